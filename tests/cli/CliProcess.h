#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
  unsigned long processId = 0;  // the program's own, as the system numbers processes
};

// The line end of what the program writes on stdout and stderr: LF on Linux; CR LF on Windows, where the
// run time writes both in text mode, as Windows programs' output is read.
extern const char* const kLineEnd;
// A device every write to fails on as the disk were full (/dev/full); nullptr where there is none.
extern const char* const kFullDevice;
// Whether runProcess can give the program a terminal on stderr: not on Windows.
extern const bool kTerminalOnStderr;

// A path as runProcess takes it: UTF-8, also where the system's narrow names are not.
inline std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// `text` with each LF written as kLineEnd.
std::string withLineEnds(const std::string& text);

// What a --verbose run writes on stderr after its first line, which must name the settings file it
// looked for and say how it was read (`readAs`, "not found" when there is none); "(no settings file
// line)" and stderr as it is when it does not.
inline std::string afterSettingsFileNote(const std::string& err, const std::string& readAs = "not found") {
  const std::string end = "RaduzizoKRU.ini: " + readAs + kLineEnd;
  const std::size_t lineEnd = err.find(kLineEnd);
  if (!err.starts_with("raduzizokru-cli: settings file ") || lineEnd == std::string::npos ||
      err.substr(0, lineEnd + std::string(kLineEnd).size()).ends_with(end) == false) {
    return "(no settings file line)" + err;
  }
  return err.substr(lineEnd + std::string(kLineEnd).size());
}

// Runs `program` with `arguments` in `directory` and waits for it. Its environment is this process's
// without the KRU_* and PG* variables, plus `environment`. Stdin is /dev/null (NUL), or the file
// `stdinFile` when one is given; stdout and stderr are pipes, or stderr is a pseudo terminal when
// `stderrOnTerminal`, and stdout is `stdoutFile` (such as /dev/full) when one is given. On Windows both
// are always pipes.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::map<std::string, std::string>& environment,
                         bool stderrOnTerminal = false, const std::optional<std::string>& stdoutFile = {},
                         const std::optional<std::string>& stdinFile = {});

// The status of a program that runProcessKilledWhen killed: 128 + SIGKILL as a shell reports it; on
// Windows the exit code given to TerminateProcess, the same number.
inline constexpr int kKilledStatus = 137;

// As runProcess with stdout and stderr on pipes, but while the program runs `killWhen` is asked about
// every 20 ms; once it answers true the program is killed at once (SIGKILL, TerminateProcess: nothing of
// it runs any more, no buffer is written out) and the result is collected as for a program that ended.
// An exception from `killWhen` kills the program too and is thrown once it has gone.
ProcessResult runProcessKilledWhen(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& directory,
                                   const std::map<std::string, std::string>& environment,
                                   const std::function<bool()>& killWhen);

}  // namespace clitest

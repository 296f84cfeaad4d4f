/*
 * Starts a program with CreateProcessW, gathers its stdout and stderr from two pipes and returns
 * them with its exit code. Both public functions go through run, which builds one quoted command
 * line and one environment block in UTF-16. One thread per pipe reads to its end while the calling
 * thread waits for the process and, for runProcessKilledWhen, asks between short waits whether to
 * kill it. The result is complete once the process has ended and both readers are joined.
 */
#include <windows.h>

#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "platform/Utf16.h"
#include "tests/cli/CliProcess.h"

namespace clitest {

namespace {

using platform::toUtf16;
using platform::toUtf8;

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  // For calls that store a handle through a pointer: the handle held so far is closed first, and
  // the stored one is owned from then on.
  HANDLE* out() {
    reset();
    return &handle_;
  }
  void reset() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " failed with error " + std::to_string(::GetLastError()));
}

SECURITY_ATTRIBUTES inheritable() {
  return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
}

// A pipe whose write end the child inherits.
void makePipe(Handle& readEnd, Handle& writeEnd) {
  // CreatePipe makes both ends inheritable with these attributes, so the read end is taken back at
  // once.
  SECURITY_ATTRIBUTES attributes = inheritable();
  if (!::CreatePipe(readEnd.out(), writeEnd.out(), &attributes, 0) ||
      !::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
    fail("CreatePipe");
  }
}

// One argument as the C run time's command-line parser reads it back.
std::wstring quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring result = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special to the parser only before a quote: there n of them become 2n + 1,
    // the last one escaping the quote. One backslash before a quote thus becomes three, while
    // those in C:\my dir stay single.
    result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, L'\\');
  return result + L"\"";
}

// This process's environment without the KRU_* and PG* variables, plus `extra`, which replaces a
// variable of the same name (Windows' names ignore case), as a block for CreateProcessW.
std::wstring childEnvironment(const std::map<std::string, std::string>& extra) {
  const auto replaced = [&](std::wstring_view text) {
    // The search for = starts at 1 because Windows keeps entries such as =C:=C:\dir, whose name
    // itself begins with =.
    const std::wstring name(text.substr(0, text.find(L'=', 1)));
    for (const auto& variable : extra) {
      if (::CompareStringOrdinal(name.c_str(), -1, toUtf16(variable.first).c_str(), -1, TRUE) == CSTR_EQUAL) {
        return true;
      }
    }
    return false;
  };
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wstring_view(entry).size() + 1) {
    const std::wstring_view text = entry;
    if (!text.starts_with(L"KRU_") && !text.starts_with(L"PG") && !replaced(text)) {
      block.append(text);
      block += L'\0';
    }
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : extra) {
    block += toUtf16(name + "=" + value);
    block += L'\0';
  }
  // Each entry ends in a null and one more ends the block: A=1 and B=2 give A=1\0B=2\0\0.
  block += L'\0';
  return block;
}

void readAll(HANDLE pipe, std::string& sink) {
  char buffer[4096];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    sink.append(buffer, n);
  }
}

constexpr DWORD kAskEveryMilliseconds = 20;

ProcessResult run(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& directory, const std::map<std::string, std::string>& environment,
                  const std::optional<std::string>& stdinFile, const std::function<bool()>* killWhen) {
  Handle outRead, outWrite, errRead, errWrite;
  makePipe(outRead, outWrite);
  makePipe(errRead, errWrite);
  SECURITY_ATTRIBUTES attributes = inheritable();
  Handle input(::CreateFileW(stdinFile ? toUtf16(*stdinFile).c_str() : L"NUL", GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, OPEN_EXISTING, 0, nullptr));
  if (input.get() == INVALID_HANDLE_VALUE) {
    fail("CreateFileW for stdin");
  }

  std::wstring commandLine = quoted(toUtf16(program));
  for (const std::string& argument : arguments) {
    commandLine += L' ' + quoted(toUtf16(argument));
  }
  std::wstring env = childEnvironment(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = outWrite.get();
  startup.hStdError = errWrite.get();
  PROCESS_INFORMATION info{};
  // The command line goes in as a writable buffer because CreateProcessW may change it. Handle
  // inheritance must be on for the three standard handles to reach the child, and the Unicode flag
  // tells that the environment block is UTF-16.
  if (!::CreateProcessW(toUtf16(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(), toUtf16(directory).c_str(),
                        &startup, &info)) {
    fail("CreateProcessW " + program);
  }
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  // A reader sees the end of its pipe only when no write end is open any more, this process's own
  // included.
  outWrite.reset();
  errWrite.reset();

  ProcessResult result;
  // Each pipe has its own thread, since a child blocked on one full pipe would never get to close
  // the other.
  std::thread errReader([&] { readAll(errRead.get(), result.err); });
  std::thread outReader([&] { readAll(outRead.get(), result.out); });
  std::exception_ptr askError;
  if (killWhen != nullptr) {
    bool killed = false;
    while (!killed && ::WaitForSingleObject(process.get(), kAskEveryMilliseconds) == WAIT_TIMEOUT) {
      try {
        killed = (*killWhen)();
      } catch (...) {
        askError = std::current_exception();
        killed = true;
      }
      if (killed) {
        ::TerminateProcess(process.get(), kKilledStatus);
      }
    }
  }
  ::WaitForSingleObject(process.get(), INFINITE);
  // Both joins come before the throws below: destroying a thread that is still joinable ends this
  // whole process.
  outReader.join();
  errReader.join();
  if (askError) {
    std::rethrow_exception(askError);
  }
  DWORD status = 0;
  if (!::GetExitCodeProcess(process.get(), &status)) {
    fail("GetExitCodeProcess");
  }
  result.processId = info.dwProcessId;
  // An exit code above the int range turns negative: 0xC0000005 becomes -1073741819.
  result.status = static_cast<int>(status);
  return result;
}

}  // namespace

const char* const kLineEnd = "\r\n";
const char* const kFullDevice = nullptr;
const bool kTerminalOnStderr = false;

std::string withLineEnds(const std::string& text) {
  std::string result;
  for (const char c : text) {
    // A CR already in the text is kept, so LF becomes CR LF and CR LF becomes CR CR LF, as text
    // mode writes them.
    result += c == '\n' ? std::string(kLineEnd) : std::string(1, c);
  }
  return result;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::map<std::string, std::string>& environment,
                         bool stderrOnTerminal, const std::optional<std::string>& stdoutFile,
                         const std::optional<std::string>& stdinFile) {
  // Refused rather than ignored, so that a test cannot pass on pipes while believing it ran on a
  // terminal or file.
  if (stderrOnTerminal || stdoutFile) {
    throw std::logic_error("Windows runs have stdout and stderr on pipes only");
  }
  return run(program, arguments, directory, environment, stdinFile, nullptr);
}

ProcessResult runProcessKilledWhen(const std::string& program, const std::vector<std::string>& arguments,
                                   const std::string& directory,
                                   const std::map<std::string, std::string>& environment,
                                   const std::function<bool()>& killWhen) {
  return run(program, arguments, directory, environment, std::nullopt, &killWhen);
}

}  // namespace clitest

// Reads the input as a script file through TextFile and compares the lines with a byte-at-a-time model
// of the line rules. Aborts on any difference.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "textio/IoError.h"
#include "textio/TextFile.h"

namespace {

std::vector<std::string> modelLines(const uint8_t* data, std::size_t size) {
  enum class State { LineStart, InText, SkippingRest };
  std::vector<std::string> lines;
  std::string line;
  State state = State::LineStart;
  // A UTF-8 byte order mark as the first three bytes is no text.
  const std::size_t first = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
  for (std::size_t i = first; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (state == State::LineStart) {
      if (c == 26) {
        return lines;  // end-of-file mark where a line would begin
      }
      state = State::InText;
    }
    if (state == State::SkippingRest) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
        state = State::LineStart;
      }
      continue;
    }
    if (c == '\r' && i + 1 < size && data[i + 1] == '\n') {
      lines.push_back(line);  // CR LF line end
      line.clear();
      state = State::LineStart;
      ++i;
    } else if (c == '\r') {
      // dropped; the line goes on
    } else if (c == '\n') {
      lines.push_back(line);
      line.clear();
      state = State::LineStart;
    } else if (c == 26) {
      state = State::SkippingRest;
    } else {
      line += c;
    }
  }
  if (state != State::LineStart) {
    lines.push_back(line);  // last line without a break
  }
  return lines;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "ScriptLineReaderFuzz: %s\n", what);
  std::abort();
}

// An unlinked temporary file, named through /proc so that nothing is left behind when a run aborts.
class ScratchFile {
 public:
  ScratchFile() {
    char pattern[] = "/tmp/script-fuzz-XXXXXX";
    fd_ = ::mkstemp(pattern);
    if (fd_ < 0) {
      fail("mkstemp failed");
    }
    ::unlink(pattern);
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~ScratchFile() { ::close(fd_); }

  void fill(const uint8_t* data, std::size_t size) const {
    if (::ftruncate(fd_, 0) != 0) {
      fail("cannot empty the scratch file");
    }
    for (std::size_t done = 0; done < size;) {
      ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) {
        fail("cannot write the scratch file");
      }
      done += static_cast<std::size_t>(n);
    }
  }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const ScratchFile scratch;
  scratch.fill(data, size);

  std::vector<std::string> lines;
  try {
    textio::TextFile file;
    file.bind(scratch.path());
    file.openForReading();
    while (!file.atEnd()) {
      lines.push_back(file.readLine());
      if (lines.size() > size + 1) {
        fail("more lines than bytes");
      }
    }
    if (!file.readLine().empty()) {
      fail("a line read after the end is not empty");
    }
    file.close();
  } catch (const textio::IoError& e) {
    std::fprintf(stderr, "ScriptLineReaderFuzz: %s\n", e.what());
    std::abort();
  }
  if (lines != modelLines(data, size)) {
    fail("lines differ from the model");
  }
  return 0;
}

#pragma once

#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace cli {

// Standard output could not be written: a full disk, a closed file. The text gives the system's reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A standard stream the process was started without (`>&-`) gets a descriptor that cannot be written
// (the null device, open for reading), so that no file or connection the program opens later takes its
// number and the messages meant for stdout or stderr go into it; a write to it fails as to a closed one.
// To be called first in main(). Windows gives a program started without a stream no handle to reuse.
void holdClosedStandardStreams() noexcept;

// From now on a write to a pipe whose reader has gone (`| head -1`) fails as an OutputError instead of
// ending the process in the middle of a run (SIGPIPE ignored; Windows has no such signal).
void ignoreBrokenPipe() noexcept;

// Writes `text` to `out` and flushes it, so that a failure shows at once and not unnoticed at exit.
// Throws OutputError.
void writeAndFlush(std::FILE* out, std::string_view text);
// The same for `text` followed by `end`, without joining them first: a message may be very long.
void writeLineAndFlush(std::FILE* out, std::string_view text, std::string_view end);

}  // namespace cli

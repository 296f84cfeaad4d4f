/*
 * Makes failed output show up as an error: closed standard descriptors are filled, a broken pipe
 * no longer ends the process, and both write functions share one path that writes, flushes and
 * throws OutputError.
 */
#include "cli/StandardOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace cli {

namespace {

// Empty text counts as written without calling fwrite, so the null data() of the `{}` that
// writeAndFlush() passes as `end` stays out of it.
bool written(std::FILE* out, std::string_view text) {
  return text.empty() || std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace

void holdClosedStandardStreams() noexcept {
#ifndef _WIN32
  // Ascending order matters: with 0 and 1 both closed, 0 is filled first, so the next open gives
  // 1.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free number is the stream's own.
      ::open("/dev/null", O_RDONLY);
    }
  }
#endif
}

void ignoreBrokenPipe() noexcept {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void writeAndFlush(std::FILE* out, std::string_view text) {
  writeLineAndFlush(out, text, {});
}

void writeLineAndFlush(std::FILE* out, std::string_view text, std::string_view end) {
  // Cleared so that a failure which sets no errno is not reported with an older call's reason.
  errno = 0;
  if (written(out, text) && written(out, end) && std::fflush(out) == 0) {
    return;
  }
  // Saved before the message is built, since allocating its string may change errno.
  const int err = errno;
  throw OutputError(std::string("cannot write to standard output: ") +
                    (err != 0 ? std::strerror(err) : "write failed"));
}

}  // namespace cli

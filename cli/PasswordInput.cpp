/*
 * Reads one line from standard input, through the platform's echo-free read on a console or byte
 * by byte otherwise.
 */
#include "cli/PasswordInput.h"

#include <cstdio>

namespace cli {

std::optional<std::string> readPassword(const std::string& prompt) {
  if (standardInputIsConsole()) {
    std::optional<std::string> line = readConsoleLineWithoutEcho(prompt);
    // The operator's Return was not echoed either.
    std::fputc('\n', stderr);
    return line;
  }
  std::optional<std::string> line = readLine(stdin);
  // Piped lines may end in CR LF, and readLine() removes just the LF.
  if (line && line->ends_with('\r')) {
    line->pop_back();
  }
  return line;
}

void showPrompt(const std::string& prompt) {
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
}

std::optional<std::string> readLine(std::FILE* in) {
  std::string line;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c = 0;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    line += static_cast<char>(c);
  }
  if (c == EOF && line.empty()) {
    return std::nullopt;
  }
  return line;
}

}  // namespace cli

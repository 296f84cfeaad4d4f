#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace cli {

// One password line from standard input, its line end removed. From a console it is read without echo
// after `prompt` on stderr (Linux: a terminal, echo off; Windows: the console, ENABLE_ECHO_INPUT off,
// read as UTF-16 and handed on as UTF-8); the echo comes back also when Ctrl-C (or another signal that
// ends the program) comes meanwhile. From anything else the first line is read as it is. None when the
// input ends before any character or line end.
std::optional<std::string> readPassword(const std::string& prompt);

// The platform's part (PasswordInputPosix.cpp, PasswordInputWin32.cpp): whether standard input is a
// console, and one line from it without echo, `prompt` shown on stderr once the echo is off (what is
// typed before is dropped on Linux); none at its end.
bool standardInputIsConsole();
std::optional<std::string> readConsoleLineWithoutEcho(const std::string& prompt);

// `prompt` on stderr, at once.
void showPrompt(const std::string& prompt);

// One line of `in` without its LF; none when `in` ends before any byte.
std::optional<std::string> readLine(std::FILE* in);

}  // namespace cli

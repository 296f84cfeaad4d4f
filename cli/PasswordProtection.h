#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "engine/InstallationType.h"

namespace cli {

// Where --protect-password takes the password from: one line per call of `read`, after its prompt;
// none when the input has ended. A password typed at a console (`console`) is asked for twice, against
// a typing error nobody sees.
struct PasswordSource {
  std::function<std::optional<std::string>(const std::string& prompt)> read;
  bool console = false;
};

// Standard input, read without echo from a console (readPassword()).
PasswordSource standardInputPassword();

// --protect-password: reads the password for the setting `key` (LocalPassword or StatePassword) and
// writes it into RaduzizoKRU.ini in `directory()`, sealed for this machine or, with `thisAccount`, for
// this account where the platform can seal; never shows it. No password, an empty one (Enter alone, `echo
// |`) and two that differ are refused, the ini unchanged: exit status 2. An error (the directory, the
// file) leaves the ini as it was too: 3. What it did or why not goes to `messages` in one line. Nothing
// escapes it.
int protectPassword(const std::string& key, bool thisAccount, const PasswordSource& source,
                    const std::function<std::string()>& directory, std::FILE* messages);

// With --verbose: the line saying that the chosen installation's password is empty because neither its
// variable nor RaduzizoKRU.ini in `directory` gives it (a refused login then looks like any other);
// empty when a password is given, or no installation type chosen.
std::string passwordGivenNowhereNote(engine::InstallationType type, const std::string& directory);

}  // namespace cli

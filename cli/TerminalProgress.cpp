#include "cli/TerminalProgress.h"

#include <filesystem>

namespace cli {

namespace {

// Rewriting the line for every statement would cost more than the statements on a fast server.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string trimmedEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::string passName(int pass) {
  switch (pass) {
    case 1:
      return "product inserts";
    case 2:
      return "product options";
    case 3:
      return "PEL inserts";
    default:
      return "pass " + std::to_string(pass);
  }
}

std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) {
      continue;
    }
    for (std::size_t at = text.find(secret); at != text.npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

TerminalProgress::TerminalProgress(std::FILE* out, bool showProgress, bool terminal, bool verbose,
                                   std::vector<std::string> secrets)
    : out_(out),
      showProgress_(showProgress),
      terminal_(terminal),
      verbose_(verbose),
      secrets_(std::move(secrets)) {}

void TerminalProgress::connectFailed(const std::string& reason) {
  if (verbose_) {
    pendingReason_ = withoutSecrets(trimmedEnd(reason), secrets_);
  }
}

void TerminalProgress::passStarted(int pass, const std::string& scriptFile, const std::string& logFile) {
  inPass_ = true;
  pass_ = pass;
  script_ = std::filesystem::path(scriptFile).filename().string();
  log_ = logFile;
  statements_ = 0;
  failures_ = 0;
  started_ = Clock::now();
  draw();
}

void TerminalProgress::statementDone(bool failed) {
  ++statements_;
  if (failed) {
    ++failures_;
  }
  if (Clock::now() - drawn_ >= kRedrawInterval) {
    draw();
  }
}

void TerminalProgress::passFinished() {
  if (!inPass_) {
    return;
  }
  inPass_ = false;
  if (!showProgress_) {
    return;
  }
  clearLine();
  std::fprintf(out_, "pass %d %s: %ld statements run, %ld failed, log %s\n", pass_, passName(pass_).c_str(),
               statements_, failures_, log_.c_str());
  std::fflush(out_);
}

void TerminalProgress::suspend() {
  clearLine();
}

void TerminalProgress::resume() {
  printPendingReason();
  if (inPass_) {
    draw();
  }
}

void TerminalProgress::finish() {
  if (lineShown_) {
    // A pass that an error ended keeps its last state on screen.
    std::fputc('\n', out_);
    lineShown_ = false;
    lineLength_ = 0;
  }
  inPass_ = false;
  printPendingReason();
  std::fflush(out_);
}

void TerminalProgress::draw() {
  drawn_ = Clock::now();
  if (!showProgress_) {
    return;
  }
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(drawn_ - started_).count() / 100;
  const std::string line = "pass " + std::to_string(pass_) + " " + passName(pass_) + " (" + script_ +
                           "): " + std::to_string(statements_) + " statements, " + std::to_string(failures_) +
                           " failed, " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                           " s";
  clearLine();
  std::fputs(line.c_str(), out_);
  lineShown_ = true;
  lineLength_ = line.size();
  std::fflush(out_);
}

void TerminalProgress::clearLine() {
  if (!lineShown_) {
    return;
  }
  if (terminal_) {
    std::fputs("\r\033[K", out_);
  } else {
    std::fprintf(out_, "\r%*s\r", static_cast<int>(lineLength_), "");
  }
  lineShown_ = false;
  lineLength_ = 0;
  std::fflush(out_);
}

void TerminalProgress::printPendingReason() {
  if (pendingReason_.empty()) {
    return;
  }
  std::fprintf(out_, "raduzizokru-cli: connect failed: %s\n", pendingReason_.c_str());
  pendingReason_.clear();
  std::fflush(out_);
}

}  // namespace cli

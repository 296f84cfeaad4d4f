#include "db/StatementText.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "db/DbError.h"
#include "platform/AsciiCase.h"
#include "platform/Blanks.h"

namespace db {
namespace {

using platform::isBlankByte;

constexpr char kIncorrectToken[] = "Incorrect token followed by \":\"";

// Names are ASCII letters, digits, '_' and '$', starting with a letter or '_'. Bytes from 0x80 count as
// letters so that a name written in UTF-8 or a single-byte code page stays one name.
bool isNameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Words that cannot follow ':' as a parameter name.
bool isReservedWord(std::string_view word) {
  static constexpr std::array<std::string_view, 9> kWords = {"AND", "OR",   "NOT",  "XOR",  "LIKE",
                                                             "IS",  "NULL", "TRUE", "FALSE"};
  return std::ranges::any_of(
      kWords, [&](std::string_view reserved) { return ::platform::equalIgnoringAsciiCase(word, reserved); });
}

// How a text is read: as the parameter check reads it, or as the dialect's server does (StatementText.h).
enum class Reading { ParameterCheck, Server };

// Scans one text from left to right; every byte is looked at a bounded number of times.
class Rebuild {
 public:
  Rebuild(std::string_view text, Dialect dialect, Reading reading = Reading::ParameterCheck,
          PlainStrings strings = PlainStrings::Standard, StatementCut cut = StatementCut::AsTheServer)
      : text_(text),
        dialect_(dialect),
        serverReading_(reading == Reading::Server),
        backslashEscapes_(dialect == Dialect::PostgreSQL && strings == PlainStrings::BackslashEscapes),
        cutAtEverySemicolon_(cut == StatementCut::AtEverySemicolon) {
    if (!serverReading_) {
      out_.sql.reserve(text.size());
    }
  }

  // The tokens of each statement; see serverStatements().
  std::vector<std::vector<ServerToken>> tokens() {
    std::vector<std::vector<ServerToken>> statements(1);
    while (pos_ < text_.size()) {
      if (std::size_t after = skipBlankOrComment(pos_); after != pos_) {
        pos_ = after;
        continue;
      }
      const char c = text_[pos_];
      std::size_t end = pos_;
      if (c == '\'' && backslashEscapes_) {
        end = backslashQuotedEnd(pos_ + 1);
      } else if (c == '\'' || c == '"') {
        end = quotedEnd(pos_);
      } else if (startsEscapeString(pos_)) {
        end = escapeStringEnd(pos_);
      } else if (startsAlternativeString(pos_)) {
        end = alternativeStringEnd(pos_);
      } else if (std::size_t delimiter = dollarDelimiterEnd(pos_); delimiter != pos_) {
        end = dollarQuotedEnd(pos_, delimiter);
      } else if (c == ':') {
        // PostgreSQL reads "::" (a cast) and ":=" as one token each.
        const bool pair = dialect_ == Dialect::PostgreSQL && pos_ + 1 < text_.size() &&
                          (text_[pos_ + 1] == ':' || text_[pos_ + 1] == '=');
        end = pos_ + (pair ? 2 : 1);
        push(statements, ServerToken::Kind::Symbol, std::string(text_.substr(pos_, end - pos_)));
        pos_ = end;
        continue;
      } else {
        end = plainEnd(pos_);
        plainTokens(text_.substr(pos_, end - pos_), statements);
        pos_ = end;
        continue;
      }
      push(statements, ServerToken::Kind::Quoted, {});
      pos_ = end;
    }
    std::erase_if(statements, [](const std::vector<ServerToken>& statement) { return statement.empty(); });
    return statements;
  }

  StatementText run() {
    while (pos_ < text_.size()) {
      if (std::size_t after = skipBlankOrComment(pos_); after != pos_) {
        pos_ = after;
        blankPending_ = true;
        continue;
      }
      char c = text_[pos_];
      std::size_t end = pos_;
      if (c == '\'' || c == '"') {
        end = quotedEnd(pos_);
      } else if (startsEscapeString(pos_)) {
        end = escapeStringEnd(pos_);
      } else if (std::size_t delimiter = dollarDelimiterEnd(pos_); delimiter != pos_) {
        end = dollarQuotedEnd(pos_, delimiter);
      } else if (c == ':') {
        colon();
        continue;
      } else {
        end = plainEnd(pos_);
      }
      emit(text_.substr(pos_, end - pos_));
      pos_ = end;
    }
    return std::move(out_);
  }

 private:
  void push(std::vector<std::vector<ServerToken>>& statements, ServerToken::Kind kind, std::string text) {
    statements.back().push_back({kind, std::move(text), parentheses_, brackets_});
  }

  // The tokens of plain text; a ';' that ends a statement starts the next one.
  void plainTokens(std::string_view piece, std::vector<std::vector<ServerToken>>& statements) {
    for (std::size_t at = 0; at < piece.size();) {
      if (isNameChar(piece[at])) {
        std::string word;
        for (; at < piece.size() && isNameChar(piece[at]); ++at) {
          const char c = piece[at];
          word += ::platform::asciiUpper(c);
        }
        push(statements, ServerToken::Kind::Word, std::move(word));
        continue;
      }
      const char c = piece[at++];
      if (c == ';' && (dialect_ == Dialect::PostgreSQL || cutAtEverySemicolon_)) {
        statements.emplace_back();
        parentheses_ = 0;
        brackets_ = 0;
        continue;
      }
      // A bracket that closes counts as outside, as the one that opened it.
      if (c == ')' && parentheses_ > 0) {
        --parentheses_;
      } else if (c == ']' && brackets_ > 0) {
        --brackets_;
      }
      push(statements, ServerToken::Kind::Symbol, std::string(1, c));
      if (c == '(') {
        ++parentheses_;
      } else if (c == '[') {
        ++brackets_;
      }
    }
  }

  // The end of the plain text from `at` up to the next token. A PostgreSQL name may hold '$', so a '$'
  // in it opens no dollar quote; an E'' string opens only where the E starts a word.
  std::size_t plainEnd(std::size_t at) const {
    bool inWord = false;
    bool inName = false;
    do {
      char c = text_[at];
      if (!isNameChar(c)) {
        inWord = false;
        inName = false;
      } else if (!inWord) {
        inWord = true;
        inName = isNameStart(c);
      }
      ++at;
    } while (at < text_.size() && !startsToken(at, inWord, inName));
    return at;
  }

  bool startsToken(std::size_t at, bool inWord, bool inName) const {
    char c = text_[at];
    if (isBlankByte(c) || c == '\'' || c == '"' || c == ':' || c == '/' || c == '-') {
      return true;
    }
    return (!inWord && (startsEscapeString(at) || startsAlternativeString(at))) ||
           (!inName && dollarDelimiterEnd(at) != at);
  }

  bool startsEscapeString(std::size_t at) const {
    return dialect_ == Dialect::PostgreSQL && (text_[at] == 'E' || text_[at] == 'e') &&
           at + 1 < text_.size() && text_[at + 1] == '\'';
  }

  // Firebird's q'{...}' string, as its server reads it: the byte after the quote opens it, and the same
  // byte, or the other of a pair, before a quote closes it.
  bool startsAlternativeString(std::size_t at) const {
    return serverReading_ && dialect_ == Dialect::Firebird && (text_[at] == 'q' || text_[at] == 'Q') &&
           at + 2 < text_.size() && text_[at + 1] == '\'' && !isBlankByte(text_[at + 2]);
  }

  // The position after the q'...' string at `at`. An unterminated one runs to the end of the text.
  std::size_t alternativeStringEnd(std::size_t at) const {
    static constexpr std::string_view kOpen = "([{<";
    static constexpr std::string_view kClose = ")]}>";
    const char open = text_[at + 2];
    const std::size_t pair = kOpen.find(open);
    const char close = pair == std::string_view::npos ? open : kClose[pair];
    const std::size_t end = text_.find(std::string{close, '\''}, at + 3);
    return end == std::string_view::npos ? text_.size() : end + 2;
  }

  // The position after the E'...' string at `at`.
  std::size_t escapeStringEnd(std::size_t at) const { return backslashQuotedEnd(at + 2); }

  // The position after a string with backslash escapes whose text starts at `at`: a backslash takes the
  // byte after it into the string, a doubled quote stays inside. An unterminated one runs to the end of
  // the text.
  std::size_t backslashQuotedEnd(std::size_t at) const {
    for (; at < text_.size(); ++at) {
      if (text_[at] == '\\') {
        ++at;
      } else if (text_[at] == '\'') {
        if (at + 1 < text_.size() && text_[at + 1] == '\'') {
          ++at;
        } else {
          return at + 1;
        }
      }
    }
    return text_.size();
  }

  // The position after the PostgreSQL dollar-quote delimiter "$tag$" at `at`, or `at` when there is
  // none. The tag is empty or a name without '$', so "$1" opens nothing.
  std::size_t dollarDelimiterEnd(std::size_t at) const {
    if (dialect_ != Dialect::PostgreSQL || text_[at] != '$') {
      return at;
    }
    std::size_t end = at + 1;
    if (end < text_.size() && isNameStart(text_[end])) {
      while (end < text_.size() && isNameChar(text_[end]) && text_[end] != '$') {
        ++end;
      }
    }
    return end < text_.size() && text_[end] == '$' ? end + 1 : at;
  }

  // The position after the string that the delimiter at `at`, ending at `delimiterEnd`, opens; it
  // closes at the same delimiter, tag case included. An unterminated one runs to the end of the text.
  std::size_t dollarQuotedEnd(std::size_t at, std::size_t delimiterEnd) const {
    std::size_t close = text_.find(text_.substr(at, delimiterEnd - at), delimiterEnd);
    return close == std::string_view::npos ? text_.size() : close + (delimiterEnd - at);
  }

  // The position after the run of white space or the comment at `at`, or `at` when there is none. An
  // unterminated comment runs to the end of the text.
  std::size_t skipBlankOrComment(std::size_t at) const {
    const std::size_t size = text_.size();
    if (isBlankByte(text_[at])) {
      while (at < size && isBlankByte(text_[at])) {
        ++at;
      }
      return at;
    }
    if (text_.substr(at, 2) == "/*") {
      return dialect_ == Dialect::PostgreSQL ? nestedCommentEnd(at) : flatCommentEnd(at);
    }
    // The line end after a "--" comment stays, as white space. The parameter check knows such comments
    // only on PostgreSQL; both servers know them.
    if ((dialect_ == Dialect::PostgreSQL || serverReading_) && text_.substr(at, 2) == "--") {
      std::size_t lf = text_.find('\n', at + 2);
      return lf == std::string_view::npos ? size : lf;
    }
    return at;
  }

  std::size_t flatCommentEnd(std::size_t at) const {
    std::size_t close = text_.find("*/", at + 2);
    return close == std::string_view::npos ? text_.size() : close + 2;
  }

  // PostgreSQL block comments nest: each "/*" inside needs its own "*/".
  std::size_t nestedCommentEnd(std::size_t at) const {
    std::size_t depth = 1;
    for (at += 2; at + 1 < text_.size(); ++at) {
      if (text_[at] == '/' && text_[at + 1] == '*') {
        ++depth;
        ++at;
      } else if (text_[at] == '*' && text_[at + 1] == '/') {
        ++at;
        if (--depth == 0) {
          return at + 1;
        }
      }
    }
    return text_.size();
  }

  // The position after the quoted string or name at `at`; a doubled quote stays inside. An unterminated
  // one runs to the end of the text.
  std::size_t quotedEnd(std::size_t at) const {
    const char quote = text_[at];
    std::size_t from = at + 1;
    for (;;) {
      std::size_t close = text_.find(quote, from);
      if (close == std::string_view::npos) {
        return text_.size();
      }
      if (close + 1 < text_.size() && text_[close + 1] == quote) {
        from = close + 2;
        continue;
      }
      return close + 1;
    }
  }

  bool onlyBlanksAndCommentsFrom(std::size_t at) const {
    while (at < text_.size()) {
      std::size_t after = skipBlankOrComment(at);
      if (after == at) {
        return false;
      }
      at = after;
    }
    return true;
  }

  void colon() {
    const std::size_t next = pos_ + 1;
    if (next < text_.size() && text_[next] == ':') {
      emit(":");
      pos_ = next + 1;
      return;
    }
    // Only white space and comments are left: the text's trailing line end makes this the very end.
    if (onlyBlanksAndCommentsFrom(next)) {
      pos_ = text_.size();
      return;
    }
    if (text_[next] == '"') {
      pos_ = quotedEnd(next);
      marker();
      return;
    }
    if (isNameStart(text_[next])) {
      std::size_t end = next + 1;
      while (end < text_.size() && isNameChar(text_[end])) {
        ++end;
      }
      if (isReservedWord(text_.substr(next, end - next))) {
        throw DbError(kIncorrectToken);
      }
      pos_ = end;
      marker();
      return;
    }
    throw DbError(kIncorrectToken);
  }

  void marker() {
    ++out_.parameterCount;
    if (dialect_ == Dialect::Firebird) {
      emit("?");
    } else {
      emit("$" + std::to_string(out_.parameterCount));
    }
  }

  // Blanks and comments between two pieces become one blank; at the start and the end they vanish.
  void emit(std::string_view piece) {
    if (blankPending_ && !out_.sql.empty()) {
      out_.sql += ' ';
    }
    blankPending_ = false;
    out_.sql += piece;
  }

  std::string_view text_;
  Dialect dialect_;
  bool serverReading_;
  bool backslashEscapes_;  // in '...' strings too
  bool cutAtEverySemicolon_;
  std::size_t pos_ = 0;
  int parentheses_ = 0;
  int brackets_ = 0;
  bool blankPending_ = false;
  StatementText out_;
};

}  // namespace

StatementText checkStatementText(std::string_view text, Dialect dialect) {
  std::optional<StatementText> rebuilt = rebuiltStatementText(text, dialect);
  return rebuilt ? std::move(*rebuilt) : StatementText{std::string(text), 0};
}

std::optional<StatementText> rebuiltStatementText(std::string_view text, Dialect dialect) {
  if (text.find(':') == std::string_view::npos) {
    return std::nullopt;
  }
  return Rebuild(text, dialect).run();
}

std::string withLineEnds(std::string text) {
  if (text.find_first_of("\r\n") == std::string::npos) {
    if (!text.empty()) {
      text += "\r\n";
    }
    return text;
  }
  std::string out;
  out.reserve(text.size() + 2);
  std::string::size_type start = 0;
  while (start < text.size()) {
    const std::string::size_type end = text.find_first_of("\r\n", start);
    out.append(text, start, end == std::string::npos ? std::string::npos : end - start);
    out += "\r\n";
    if (end == std::string::npos) {
      break;
    }
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

std::vector<std::vector<ServerToken>> serverStatements(std::string_view text, Dialect dialect,
                                                       PlainStrings strings, StatementCut cut) {
  return Rebuild(text, dialect, Reading::Server, strings, cut).tokens();
}

namespace {

std::vector<std::vector<std::string>> wordsOf(const std::vector<std::vector<ServerToken>>& statements) {
  std::vector<std::vector<std::string>> words;
  for (const std::vector<ServerToken>& statement : statements) {
    std::vector<std::string> own;
    for (const ServerToken& token : statement) {
      if (token.kind == ServerToken::Kind::Word) {
        own.push_back(token.text);
      }
    }
    if (!own.empty()) {
      words.push_back(std::move(own));
    }
  }
  return words;
}

}  // namespace

std::vector<std::vector<std::string>> statementWords(std::string_view text, Dialect dialect,
                                                     PlainStrings strings) {
  return wordsOf(serverStatements(text, dialect, strings));
}

std::vector<std::vector<std::string>> wordsBetweenSemicolons(std::string_view text, Dialect dialect) {
  return wordsOf(serverStatements(text, dialect, PlainStrings::Standard, StatementCut::AtEverySemicolon));
}

bool isEmptyStatement(std::string_view text) {
  for (char c : text) {
    if (!isBlankByte(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace db

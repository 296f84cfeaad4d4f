#include "db/PostgreSqlErrorText.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "db/DbError.h"
#include "db/PostgreSqlTextRules.h"
#include "platform/Blanks.h"

namespace db {

namespace {

// libpq's cursor display: the width of the shown part of the line, and how far the cursor is kept from
// its right end.
constexpr int kDisplaySize = 60;
constexpr int kMinRightCut = 10;

// One character of a query text as libpq steps through it: its byte length, within the text, and its
// width on the screen, at least 1. A tab is taken as a blank.
struct Character {
  std::size_t length;
  int width;
};

class QueryCharacters {
 public:
  QueryCharacters(const PostgreSqlClient& pq, std::string_view sql, int encoding)
      : pq_(pq), sql_(sql), encoding_(encoding) {}

  Character at(std::size_t offset) const {
    if (sql_[offset] == '\t') {
      return {1, 1};
    }
    const char* s = sql_.data() + offset;
    const auto length = static_cast<std::size_t>(std::max(pq_.mblen(s, encoding_), 1));
    return {std::min(length, sql_.size() - offset), std::max(pq_.dsplen(s, encoding_), 1)};
  }

 private:
  const PostgreSqlClient& pq_;
  std::string_view sql_;
  int encoding_;
};

// A character's place: its byte offset and its screen column, counted from the text's start.
struct Place {
  std::size_t offset = 0;
  long column = 0;
};

// The "LINE n: ..." line and the cursor line under it for the position `loc` (1-based, in characters)
// in `sql`, as libpq writes them: the line of the text holding the position, cut to 60 columns around it
// with "..." where cut. Two passes over the text and no memory of its size.
void appendCursorDisplay(std::string& out, const QueryCharacters& characters, std::string_view sql,
                         long loc) {
  --loc;
  if (loc < 0) {
    return;
  }
  // The first pass finds the line holding the position: its number, its first character, the
  // position's and the line's end (a CR or LF, or the text's end).
  long lineNumber = 1;
  long number = 0;
  Place place;
  long begin = 0;
  Place beginPlace;
  Place locPlace;
  long end = -1;
  Place endPlace;
  char previous = 0;
  while (place.offset < sql.size()) {
    const char c = sql[place.offset];
    if (number == loc) {
      locPlace = place;
    }
    if (c == '\r' || c == '\n') {
      if (number < loc) {
        if (c == '\r' || number == 0 || previous != '\r') {
          ++lineNumber;
        }
        begin = number + 1;
      } else {
        end = number;
        endPlace = place;
        break;
      }
    }
    const Character character = characters.at(place.offset);
    previous = c;
    place.offset += character.length;
    place.column += character.width;
    ++number;
    if (begin == number) {
      beginPlace = place;
    }
  }
  if (end < 0) {
    end = number;
    endPlace = place;
  }
  if (loc == number) {
    locPlace = place;
  }
  if (loc > number) {
    return;
  }
  // The second pass, only when the line is too wide, finds where to cut it.
  bool cutBegin = false;
  bool cutEnd = false;
  if (endPlace.column - beginPlace.column > kDisplaySize) {
    cutEnd = true;
    if (beginPlace.column + kDisplaySize >= locPlace.column + kMinRightCut) {
      // The line's end goes: it ends at the last character within 60 columns of its start.
      Place at = beginPlace;
      for (;;) {
        const Character character = characters.at(at.offset);
        if (at.column + character.width - beginPlace.column > kDisplaySize) {
          break;
        }
        at.offset += character.length;
        at.column += character.width;
      }
      endPlace = at;
    } else {
      // The end goes up to 10 columns after the position, then the start as far as needed for 60.
      if (locPlace.column + kMinRightCut < endPlace.column) {
        Place at = locPlace;
        for (;;) {
          const Character character = characters.at(at.offset);
          if (at.column + character.width > locPlace.column + kMinRightCut) {
            break;
          }
          at.offset += character.length;
          at.column += character.width;
        }
        endPlace = at;
      } else {
        cutEnd = false;
      }
      Place at = beginPlace;
      while (endPlace.column - at.column > kDisplaySize) {
        const Character character = characters.at(at.offset);
        at.offset += character.length;
        at.column += character.width;
        cutBegin = true;
      }
      beginPlace = at;
    }
  }
  const std::size_t lineStart = out.size();
  out += "LINE " + std::to_string(lineNumber) + ": ";
  if (cutBegin) {
    out += "...";
  }
  const long prefixWidth = static_cast<long>(out.size() - lineStart);
  for (std::size_t i = beginPlace.offset; i < endPlace.offset; ++i) {
    out += sql[i] == '\t' ? ' ' : sql[i];
  }
  if (cutEnd) {
    out += "...";
  }
  out += '\n';
  out.append(static_cast<std::size_t>(prefixWidth + locPlace.column - beginPlace.column), ' ');
  out += "^\n";
}

}  // namespace

std::string cursorMessage(const PostgreSqlClient& pq, const PGresult* result, std::string_view sql,
                          int encoding) {
  auto field = [&](int code) { return pq.resultErrorField(result, code); };
  std::string out;
  if (const char* severity = field(PG_DIAG_SEVERITY)) {
    out += severity;
    out += ":  ";
  }
  if (const char* primary = field(PG_DIAG_MESSAGE_PRIMARY)) {
    out += primary;
  }
  std::string_view cursorText;
  long cursor = 0;
  if (const char* position = field(PG_DIAG_STATEMENT_POSITION)) {
    cursorText = sql;
    cursor = std::atol(position);
  } else if (const char* internal = field(PG_DIAG_INTERNAL_POSITION)) {
    const char* internalQuery = field(PG_DIAG_INTERNAL_QUERY);
    if (internalQuery != nullptr) {
      cursorText = internalQuery;
      cursor = std::atol(internal);
    } else {
      out += " at character ";
      out += internal;
    }
  }
  out += '\n';
  if (cursor > 0) {
    appendCursorDisplay(out, QueryCharacters(pq, cursorText, encoding), cursorText, cursor);
  }
  const std::pair<int, const char*> labelled[] = {{PG_DIAG_MESSAGE_DETAIL, "DETAIL:  "},
                                                  {PG_DIAG_MESSAGE_HINT, "HINT:  "},
                                                  {PG_DIAG_INTERNAL_QUERY, "QUERY:  "},
                                                  {PG_DIAG_CONTEXT, "CONTEXT:  "}};
  for (const auto& [code, label] : labelled) {
    if (const char* value = field(code)) {
      out += label;
      out += value;
      out += '\n';
    }
  }
  return out;
}

std::string sqlErrorText(const PostgreSqlClient& pq, const PGconn* connection, const PGresult* result,
                         std::string_view sql) {
  // A result libpq made itself (a broken connection) has no fields, only its message.
  const bool fromServer = result != nullptr && pq.resultErrorField(result, PG_DIAG_SEVERITY) != nullptr;
  if (fromServer && longStatement(sql)) {
    return "SQL Error: " +
           std::string(platform::trimmed(cursorMessage(pq, result, sql, pq.clientEncoding(connection))));
  }
  const char* message = result != nullptr ? pq.resultErrorMessage(result) : pq.errorMessage(connection);
  return "SQL Error: " + std::string(platform::trimmed(message));
}

void raise(const PostgreSqlClient& pq, const PGconn* connection, std::string text) {
  if (pq.status(connection) == CONNECTION_BAD) {
    throw ConnectionLost(std::move(text));
  }
  throw DbError(std::move(text));
}

}  // namespace db

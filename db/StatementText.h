#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Dialect.h"

namespace db {

// A statement text as it goes to the server, with the number of positional parameters in it.
struct StatementText {
  std::string sql;
  int parameterCount = 0;
};

// The parameter check run when a query's text is set.
// A text without ':' comes back unchanged with no parameters. A text holding ':' is rebuilt from the
// dialect's tokens: comments removed (Firebird: block comments only; PostgreSQL: also "--" to the end
// of the line), every run of bytes 0..32 outside quoted strings made one blank, the result trimmed,
// quoted strings kept as they are. Quoted are '...' and "..." in both dialects; PostgreSQL also has
// dollar quotes ($$...$$, $tag$...$tag$), E'...' strings with backslash escapes and nesting block
// comments. ':' followed by a name (a word, or a double-quoted name) becomes a positional marker ('?'
// for Firebird, "$n" for PostgreSQL); "::" stands for ':'; a ':' at the very end is dropped. A ':'
// followed by anything else, or by AND, OR, NOT, XOR, LIKE, IS, NULL, TRUE or FALSE, throws
// DbError("Incorrect token followed by \":\"").
StatementText checkStatementText(std::string_view text, Dialect dialect);
// The same check without a copy of a text that stays as it is: nothing when the text holds no ':'.
std::optional<StatementText> rebuiltStatementText(std::string_view text, Dialect dialect);

// The text a query is given by SetSQL, as it keeps it: every line followed by CR LF, its lines ending at
// LF, CR LF or a lone CR; a break at the very end opens no line. A text without breaks keeps its buffer.
std::string withLineEnds(std::string text);

// How a PostgreSQL server reads a '...' string: as the standard says, a doubled quote inside it
// (standard_conforming_strings on, the default since 9.1), or with backslash escapes too, as E'...'
// (off). A Firebird server reads them the standard way.
enum class PlainStrings { Standard, BackslashEscapes };

// The words of each statement in a text, upper-cased, as the dialect's tokens give them: quoted strings,
// quoted names, dollar quotes and comments are left out, and so are symbols. A PostgreSQL text is split
// into statements at each ';' outside them; a Firebird text is one statement, as the server takes it.
// Statements without a word are left out.
std::vector<std::vector<std::string>> statementWords(std::string_view text, Dialect dialect,
                                                     PlainStrings strings = PlainStrings::Standard);
// The same, split at every ';' outside them in both dialects: the pieces a line would be if each ';'
// ended a statement.
std::vector<std::vector<std::string>> wordsBetweenSemicolons(std::string_view text, Dialect dialect);

// A statement text as a Firebird server reads it, where "--" to the line end is a comment too: the input
// parameters it finds (each '?' outside quoted strings, quoted names and comments), and whether anything
// but comments and blanks is left.
struct FirebirdReading {
  int markers = 0;
  bool onlyComments = true;
};
FirebirdReading firebirdReading(std::string_view sql);

// True when the text holds no statement: empty, or only bytes 0..32.
bool isEmptyStatement(std::string_view text);

}  // namespace db

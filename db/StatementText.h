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

// The statement a query sends for its lines: each line followed by CR LF, then the parameter check.
// Throws as checkStatementText().
StatementText queryStatement(const std::vector<std::string>& lines, Dialect dialect);

// The words of each statement in a text, upper-cased, as the dialect's tokens give them: quoted strings,
// quoted names, dollar quotes and comments are left out, and so are symbols. A PostgreSQL text is split
// into statements at each ';' outside them; a Firebird text is one statement, as the server takes it.
// Statements without a word are left out.
std::vector<std::vector<std::string>> statementWords(std::string_view text, Dialect dialect);
// The same, split at every ';' outside them in both dialects: the pieces a line would be if each ';'
// ended a statement.
std::vector<std::vector<std::string>> wordsBetweenSemicolons(std::string_view text, Dialect dialect);

// The input parameters a Firebird server finds in a statement text: each '?' outside quoted strings,
// quoted names and comments, where the server also takes "--" to the line end as a comment.
int firebirdMarkerCount(std::string_view sql);

// True when the text holds no statement: empty, or only bytes 0..32.
bool isEmptyStatement(std::string_view text);

}  // namespace db

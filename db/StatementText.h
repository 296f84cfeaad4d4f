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

// One token of a statement as the dialect's server reads it.
struct ServerToken {
  enum class Kind {
    Word,    // a keyword, a name or a number, upper-cased
    Quoted,  // a quoted string or name, a dollar quote; its text is left out
    Symbol,  // one byte of anything else; on PostgreSQL "::" and ":=" are one symbol each
  };
  Kind kind;
  std::string text;
  int parentheses = 0;  // the '(' open around it in its statement ('(' and ')' count as outside)
  int brackets = 0;     // the '[' open around it in its statement
};

// Where a text is cut into statements: where its server cuts it (a PostgreSQL text at each ';' outside
// quotes and comments; a Firebird text is one statement, a ';' in it a symbol), or at every such ';'.
enum class StatementCut { AsTheServer, AtEverySemicolon };

// The tokens of each statement in a text as the dialect's server reads it, which is where it differs from
// the parameter check above: a Firebird server also takes "--" to the line end for a comment and
// q'{...}' (any delimiter; (), [], {} and <> in pairs) for a string. Blanks and comments are left out; a
// statement without a token is left out.
std::vector<std::vector<ServerToken>> serverStatements(std::string_view text, Dialect dialect,
                                                       PlainStrings strings = PlainStrings::Standard,
                                                       StatementCut cut = StatementCut::AsTheServer);

// The words of each statement in serverStatements(), statements without a word left out.
std::vector<std::vector<std::string>> statementWords(std::string_view text, Dialect dialect,
                                                     PlainStrings strings = PlainStrings::Standard);
// The same, cut at every ';' outside quotes and comments in both dialects: the pieces a line would be if
// each ';' ended a statement.
std::vector<std::vector<std::string>> wordsBetweenSemicolons(std::string_view text, Dialect dialect);

// True when the text holds no statement: empty, or only bytes 0..32.
bool isEmptyStatement(std::string_view text);

}  // namespace db

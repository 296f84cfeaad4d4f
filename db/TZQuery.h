#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/StatementText.h"

namespace db {

class TZConnection;
class ResultSet;
struct CompanionRow;
class Session;

// A query component bound to one connection. Its statement text is a list of lines; the text sent is
// every line followed by CR LF, after the parameter check (StatementText.h) that runs whenever the text
// changes. It never touches the mouse cursor and writes no log.
class TZQuery {
 public:
  explicit TZQuery(TZConnection& connection);
  ~TZQuery();
  TZQuery(const TZQuery&) = delete;
  TZQuery& operator=(const TZQuery&) = delete;

  // Frees the open result, if any.
  void Close();
  void ClearSQL();
  // Throw DbError("Incorrect token followed by \":\"") when the parameter check refuses the text; the
  // text is then left as it was. SetSQL splits the text into lines at LF, CR LF and lone CR; it takes the
  // text over, so that a long line is held once (twice when the check rebuilds it).
  void AddSQL(const std::string& line);
  void SetSQL(std::string text);
  // The text as set: every line followed by CR LF, before the parameter check.
  const std::string& SQLText() const noexcept { return rebuilt_ ? text_ : statement_.sql; }

  // Connects if needed, then prepares, binds parameters as NULL, executes once and leaves the query
  // closed. Empty text: DbError("SQL Query is empty"). When the failure leaves the connection unusable
  // (ConnectionLost), the connection is ended, so that the next statement connects afresh.
  void ExecSQL();
  // ExecSQL() that inserts `row` in the statement's own transaction (Session::executeWithRow).
  void ExecSQLWithRow(const CompanionRow& row);
  // ExecSQL() that also returns how many rows the statement inserted, updated or deleted.
  std::int64_t ExecSQLCountingRows();
  // Sending ahead (Session::sendAhead()): connects if needed and sends the text, with `row` when not null,
  // as ExecSQL() or ExecSQLWithRow() would run it, without waiting for the answers to the texts sent
  // ahead before it. False when it is not to go ahead (an empty text too), `whyNot` saying why: every
  // answer is to be read (NextAnswer()) before it goes by ExecSQL(). The text may change once it is sent.
  bool SendAhead(const CompanionRow* row, std::string& whyNot);
  // Whether an answer is to be read before the next SendAhead().
  bool AheadFull();
  // The answer to the oldest text sent ahead and not yet answered: returns or throws as its ExecSQL()
  // or ExecSQLWithRow() would; a lost connection is ended as by ExecSQL().
  void NextAnswer();
  // How the connection sends its lines, for a verbose report (Session::sendingDescription()); empty when
  // not connected.
  std::string SendingDescription();
  // Connects if needed and opens the select without committing; the result stays open until Close().
  // Empty text: DbError("SQL Query is empty"). A lost connection is ended as by ExecSQL().
  void Open();
  bool Active() const noexcept { return result_ != nullptr; }
  // Fetches every row of the open result and returns their number; 0 when the query is closed.
  int RecordCount();
  // Fetches the remaining rows of the open result with their columns as text (see ResultSet); none when
  // the query is closed.
  std::vector<std::vector<std::optional<std::string>>> RowsAsText();

 private:
  // Takes over a text of lines each followed by CR LF.
  void setText(std::string text);
  // The connection's session for a statement that is not empty, connecting first when it is not.
  Session& session();
  // Runs `action` on the session; a lost connection is ended before the error goes on.
  template <class Action>
  auto onSession(Action&& action);

  TZConnection& connection_;
  // The text as set, kept only when the check rebuilt it; otherwise it is the statement's own text.
  std::string text_;
  bool rebuilt_ = false;
  StatementText statement_;
  std::unique_ptr<ResultSet> result_;
};

}  // namespace db

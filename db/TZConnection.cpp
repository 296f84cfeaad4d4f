/*
 * Keeps one database session for the settings the object holds. Connect picks the backend by
 * protocol and remembers the settings that worked, so a later call keeps a live session only while
 * they are unchanged. The accessors never connect by themselves.
 */
#include "db/TZConnection.h"

#include "db/DbError.h"
#include "db/Session.h"

namespace db {

TZConnection::TZConnection() = default;

TZConnection::~TZConnection() = default;

void TZConnection::Connect() {
  const ConnectionSettings wanted = *this;
  if (session_ != nullptr) {
    // A connection the server or the network ended while it waited is replaced, never reused.
    if (wanted == connectedWith_ && session_->alive()) {
      return;
    }
    // Dropped before the checks below, so a Connect that throws leaves no session behind.
    session_.reset();
  }
  if (!wanted.AutoCommit) {
    throw DbError("AutoCommit off is not supported");
  }
  if (wanted.Protocol == kFirebirdProtocol) {
    session_ = connectFirebird(wanted);
  } else if (wanted.Protocol == kPostgreSqlProtocol) {
    session_ = connectPostgreSql(wanted);
  } else {
    throw DbError("Unknown protocol \"" + wanted.Protocol + "\"");
  }
  connectedWith_ = wanted;
}

void TZConnection::Disconnect() noexcept {
  session_.reset();
}

// A session whose link has died still counts here; Connect is what asks alive().
bool TZConnection::Connected() const noexcept {
  return session_ != nullptr;
}

// Follows the current Protocol, even unconnected; an unknown one counts as Firebird.
Dialect TZConnection::dialect() const noexcept {
  return Protocol == kPostgreSqlProtocol ? Dialect::PostgreSQL : Dialect::Firebird;
}

std::string TZConnection::clientLibrary() const {
  return session_ != nullptr ? session_->clientLibrary() : std::string();
}

std::string TZConnection::linkDescription() const {
  return session_ != nullptr ? session_->linkDescription() : std::string();
}

Session& TZConnection::session() {
  if (session_ == nullptr) {
    throw DbError("Not connected");
  }
  return *session_;
}

}  // namespace db

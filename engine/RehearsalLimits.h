#pragma once

#include <vector>

#include "db/Dialect.h"
#include "engine/PassPlan.h"
#include "engine/ScriptNotes.h"

namespace engine {

// The lines a rehearsal runs whose outcome may differ in the real run, each a NoteKind::NotProvable
// note whose text begins with "not provable: ", in order:
// - on Firebird, a line that names an object an earlier line on the same connection creates or alters
//   (CREATE, RECREATE, CREATE OR ALTER, ALTER of a table, view, procedure, function, generator,
//   sequence, domain, exception or package): DDL takes effect at its commit, which a rehearsal never
//   reaches, so such a line fails there though the real run may run it;
// - on both servers, a line that changes a sequence or generator (NEXTVAL, SETVAL, GEN_ID, NEXT VALUE
//   FOR, SET GENERATOR, ALTER SEQUENCE): the rollback does not give the values back;
// - on PostgreSQL, a line that makes a constraint deferred (INITIALLY DEFERRED, SET CONSTRAINTS ...
//   DEFERRED): it is checked at the commit, which a rehearsal never reaches.
// Names in double quotes are not followed. A script that cannot be read is passed over.
std::vector<ScriptNote> unprovableLines(const std::vector<PassPlan>& passes, db::Dialect dialect);

}  // namespace engine

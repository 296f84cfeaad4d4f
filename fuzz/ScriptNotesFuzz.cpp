// Gives the check's notes on the input as a script line of either dialect (the first byte chooses) and
// checks what must hold for any line: each note says what its kind is, and a line that stops the run has
// that note alone. Aborts on any fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ScriptNotes.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "ScriptNotesFuzz: %s, line of %zu bytes\n", what, line.size());
  std::abort();
}

// How a note of the kind begins.
std::string_view leadOf(engine::NoteKind kind) {
  switch (kind) {
    case engine::NoteKind::StopsRun:
      return "the run stops here: ";
    case engine::NoteKind::Fails:
      return "fails: ";
    case engine::NoteKind::Warning:
      return "warning: ";
    case engine::NoteKind::NotProvable:
      return "not provable: ";
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const db::Dialect dialect = data[0] % 2 == 0 ? db::Dialect::Firebird : db::Dialect::PostgreSQL;
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<engine::LineNote> notes = engine::lineNotes(line, dialect);
  for (const engine::LineNote& note : notes) {
    const std::string_view lead = leadOf(note.kind);
    if (!note.text.starts_with(lead) || note.text.size() == lead.size()) {
      fail("a note's text does not match its kind", line);
    }
    if (note.kind == engine::NoteKind::StopsRun && notes.size() != 1) {
      fail("a note that stops the run has others beside it", line);
    }
  }
  return 0;
}

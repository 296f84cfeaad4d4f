/* The floor for Firebird: one attachment, one read-committed transaction, and for every line of the
 * script a prepare, an execute and a commit retaining, as little else as the protocol allows.
 * Usage: fb_minimal_client ATTACH_NAME SCRIPT (user SYSDBA, password from ISC_PASSWORD). */
#include <ibase.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void fail(const ISC_STATUS* status, const char* what) {
  /* The text goes to stderr one message at a time: fb_interpret moves p along the status vector
     and returns 0 when nothing is left, which ends the loop. Exiting here means callers need no
     error path of their own. */
  char text[512];
  const ISC_STATUS* p = status;
  fprintf(stderr, "%s:", what);
  while (fb_interpret(text, sizeof text, &p) > 0) fprintf(stderr, " %s", text);
  fputc('\n', stderr);
  exit(1);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s ATTACH_NAME SCRIPT\n", argv[0]);
    return 64;
  }
  const char* password = getenv("ISC_PASSWORD");
  if (password == NULL) password = "";
  char dpb[600];
  size_t n = 0;
  dpb[n++] = isc_dpb_version1;
  dpb[n++] = isc_dpb_user_name;
  /* The byte after a tag is the length of its value, here the six letters of SYSDBA without a
     terminator. */
  dpb[n++] = 6;
  memcpy(dpb + n, "SYSDBA", 6);
  n += 6;
  size_t len = strlen(password);
  /* The length has to fit in one byte. With 255 the block takes 1 + 2 + 6 + 2 + 255 = 266 bytes,
     well inside dpb. */
  if (len > 255) return 64;
  dpb[n++] = isc_dpb_password;
  dpb[n++] = (char)len;
  memcpy(dpb + n, password, len);
  n += len;

  ISC_STATUS_ARRAY status;
  /* Handles must be zero before the calls that fill them in. */
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  isc_stmt_handle stmt = 0;
  if (isc_attach_database(status, 0, argv[1], &db, (short)n, dpb)) fail(status, "attach");
  static char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                       isc_tpb_nowait};
  if (isc_start_transaction(status, &tr, 1, &db, (unsigned short)sizeof tpb, tpb)) fail(status, "start");
  if (isc_dsql_allocate_statement(status, &db, &stmt)) fail(status, "allocate");

  FILE* script = fopen(argv[2], "rb");
  if (script == NULL) return 66;
  char* line = NULL;
  size_t cap = 0;
  ssize_t got;
  long ok = 0, failed = 0;
  while ((got = getline(&line, &cap, script)) > 0) {
    while (got > 0 && (line[got - 1] == '\n' || line[got - 1] == '\r')) line[--got] = '\0';
    /* Length 0 tells the library that the line ends at its NUL. A statement that fails is counted
       and skipped without a commit, and the same transaction carries on with the next line. */
    if (isc_dsql_prepare(status, &tr, &stmt, 0, line, 3, NULL) ||
        isc_dsql_execute(status, &tr, &stmt, 1, NULL)) {
      failed++;
      continue;
    }
    /* Retaining keeps tr usable, so the next line needs no new start. */
    if (isc_commit_retaining(status, &tr)) fail(status, "commit");
    ok++;
  }
  free(line);
  fclose(script);
  isc_dsql_free_statement(status, &stmt, DSQL_drop);
  if (isc_commit_transaction(status, &tr)) fail(status, "commit");
  isc_detach_database(status, &db);
  printf("%ld ok, %ld failed\n", ok, failed);
  return 0;
}

/* Loaded with LD_PRELOAD, writes into the file $SQL_TRACE every SQL text SQLite compiles
 * ("PREPARE text") and every step of a statement with its bound values ("STEP text"), so that
 * two programs can be shown to send the same statements, with the same values, in the same
 * order (bench/check_floor.sh). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE* trace_file(void) {
  static FILE* out;
  if (out == NULL) {
    const char* path = getenv("SQL_TRACE");
    out = fopen(path != NULL ? path : "/dev/stderr", "w");
  }
  return out;
}

static void log_text(const char* what, const char* sql, int n) {
  FILE* out = trace_file();
  if (out == NULL || sql == NULL) return;
  if (n < 0) n = (int)strlen(sql);
  while (n > 0 && sql[n - 1] == '\0') --n;
  fprintf(out, "%s %.*s\n", what, n, sql);
  fflush(out);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int n, sqlite3_stmt** stmt,
                       const char** tail) {
  static int (*real)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "sqlite3_prepare_v2");
  log_text("PREPARE", sql, n);
  return real(db, sql, n, stmt, tail);
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int n, unsigned flags, sqlite3_stmt** stmt,
                       const char** tail) {
  static int (*real)(sqlite3*, const char*, int, unsigned, sqlite3_stmt**, const char**);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "sqlite3_prepare_v3");
  log_text("PREPARE", sql, n);
  return real(db, sql, n, flags, stmt, tail);
}

int sqlite3_step(sqlite3_stmt* stmt) {
  static int (*real)(sqlite3_stmt*);
  if (real == NULL) *(void**)&real = dlsym(RTLD_NEXT, "sqlite3_step");
  char* expanded = sqlite3_expanded_sql(stmt);
  log_text("STEP", expanded, -1);
  sqlite3_free(expanded);
  return real(stmt);
}

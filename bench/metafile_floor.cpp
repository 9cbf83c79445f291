// The least a program must do to produce a "MetaFile" run's output from a SQLite database, so
// that the benchmark can state our run as a ratio over it:
//   metafile_floor --db SQLITE_FILE --pages WSY_LIST --tmpfile BASE --work-dir DIR [--company CODE]
// WSY_LIST is the page list of an earlier MetaFile run of fvn27-host on the same database
// (`fvn27-host print --db DB --all --ui batch --destination MetaFile --tmpfile X/FAC`); the pages
// it names, the bytes our capture wrote, are read into memory first, before the clock starts.
// Then, timed, for every invoice in the order of `--all`:
//   - the statements and keyed lookups the procedure sends for it, with the same SQL texts: the
//     header (`SELECT * FROM FCT WHERE FCT.CNSFCT = '...'`, compiled per invoice since its text
//     holds the number), the customer and the city, the items, and per item the account and the
//     advance variable (each lookup compiled once and then bound, stepped, its values read);
//   - its pages, each written once as a file of its own into a private work folder under DIR
//     (made and locked as the capture's is, each page created exclusively);
// and at the end the export as ours makes it: the old page list removed, each page linked under
// its numbered name BASE001.wmf, ... (runtime::LinkFolder, the folder opened once: a link under
// that name when it is free, else under a temporary name and a rename), the file system synced,
// the page list BASE.wsy written in one go (temporary name, fsync, rename, fsync of the folder),
// and the work folder removed. Before the clock starts, the names it is about to write under
// BASE are removed (they would be replaced anyway) and the file system is synced, so that it
// starts where our run starts in the benchmark.
// Not done: layout, filling, building the metafiles, fonts, the logo, the host's set-up and the
// library's loading. The pages are dealt out over the invoices in order, evenly (an invoice of
// the benchmark's database fills one page); the output does not depend on it.
// Prints one JSON line: {"pages": N, "invoices": M, "seconds": S, ...}, S from connecting to the
// database to the work folder's removal, with the split between the steps.
//
// How it was checked against our run (200 invoices from bench/generate.py): the numbered files
// and the page list it writes are the same bytes as those of fvn27-host (cmp on every file, with
// the same BASE), and the SQL texts it compiles, logged by an LD_PRELOAD wrapper of
// sqlite3_prepare_v2, are the same texts in the same order and number as the host's.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/new_file.h"
#include "platform/text/cp1252.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first line of the page list our export writes.
constexpr std::string_view kPageListFirstLine =
    "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()";

// The statements and lookups of the procedure and of the data library's SQLite side.
constexpr std::string_view kSelection = "SELECT DISTINCT CNSFCT FROM FCT ORDER BY CNSFCT";
constexpr std::string_view kHeaderStatement = "SELECT * FROM FCT WHERE FCT.CNSFCT = ";
constexpr std::string_view kItemStatement = "SELECT * FROM FCTI WHERE FCTI.CNSFCT = ";
constexpr const char* kCustomerLookup =
    "SELECT CODIGO, RAZONSOCIAL, NIT, DIRECCION, CIUDAD, TELEFONOS FROM PRO WHERE CODIGO = :k0";
constexpr const char* kCityLookup = "SELECT CODIGO, NOMBRE FROM CIU WHERE CODIGO = :k0";
constexpr const char* kAccountLookup =
    "SELECT CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG FROM IPF WHERE CIA = :k0 "
    "AND IMPUTACION = :k1";
constexpr const char* kAdvanceLookup =
    "SELECT TABLA, CODIGO, VARIABLE, VALOR FROM VGSD WHERE TABLA = :k0 AND CODIGO = :k1 AND "
    "VARIABLE = :k2";
constexpr std::string_view kAccountsTable = "Cuentas";
constexpr std::string_view kAdvanceVariable = "CUE:Ind_Anticipo";
constexpr int kBusyMilliseconds = 5000;

struct Failure {
  std::string message;
};

[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

std::string Clip(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string Literal(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open the page " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    Fail("the page " + path + " is not a regular file");
  }
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      Fail("cannot read the page " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return data;
}

// The pages named by the page list PATH, in its order, read into memory.
std::vector<std::string> ReadPages(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open the page list " + path + ": " + std::strerror(errno));
  std::string line;
  if (!std::getline(in, line) || line != kPageListFirstLine)
    Fail("the page list " + path + " does not begin as a MetaFile run's list does");
  std::vector<std::string> pages;
  while (std::getline(in, line))
    if (!line.empty()) pages.push_back(ReadWhole(fvn::text::Cp1252ToUtf8(line)));
  if (pages.empty()) Fail("the page list " + path + " names no page");
  return pages;
}

// Every value of the current row read as the data library reads it: by its type.
std::uint64_t ReadRow(sqlite3_stmt* stmt) {
  std::uint64_t touched = 0;
  const int columns = sqlite3_column_count(stmt);
  for (int c = 0; c < columns; ++c) {
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_INTEGER:
        touched += static_cast<std::uint64_t>(sqlite3_column_int64(stmt, c));
        break;
      case SQLITE_FLOAT:
        touched += static_cast<std::uint64_t>(sqlite3_column_double(stmt, c) != 0.0);
        break;
      case SQLITE_NULL:
        break;
      default:
        sqlite3_column_text(stmt, c);
        touched += static_cast<std::uint64_t>(sqlite3_column_bytes(stmt, c));
    }
  }
  return touched;
}

std::string_view Text(sqlite3_stmt* stmt, int column) {
  if (column < 0) return {};
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
           : std::string_view();
}

int ColumnIndex(sqlite3_stmt* stmt, const char* name) {
  for (int c = 0; c < sqlite3_column_count(stmt); ++c)
    if (sqlite3_stricmp(sqlite3_column_name(stmt, c), name) == 0) return c;
  return -1;
}

class Database {
 public:
  explicit Database(const std::string& path) {
    // As the data library does before its first connection: nothing reads the statistics.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      Fail("cannot open the database " + path + ": " + sqlite3_errmsg(db_));
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
  }
  ~Database() {
    for (sqlite3_stmt* s : kept_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // A statement compiled for one use; the caller finalizes it.
  sqlite3_stmt* Compile(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK ||
        stmt == nullptr)
      Fail("cannot compile \"" + std::string(sql) + "\": " + sqlite3_errmsg(db_));
    return stmt;
  }
  // A statement compiled once for the run.
  sqlite3_stmt* Keep(const char* sql) {
    kept_.push_back(Compile(sql));
    return kept_.back();
  }
  // One step; true for a row, false at the end.
  bool Step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(std::string("cannot read a row: ") + sqlite3_errmsg(db_));
    return false;
  }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> kept_;
};

// A keyed lookup: its statement compiled once, its keys bound for each use.
class Lookup {
 public:
  Lookup(Database& db, const char* sql) : db_(db), stmt_(db.Keep(sql)) {}
  // Finds the record of the keys; true when there is one, its values read into *TOUCHED.
  template <typename... Keys>
  bool Find(std::uint64_t* touched, const Keys&... keys) {
    sqlite3_reset(stmt_);
    int i = 0;
    ((sqlite3_bind_text(stmt_, ++i, std::string_view(keys).data(),
                        static_cast<int>(std::string_view(keys).size()), SQLITE_STATIC)),
     ...);
    if (!db_.Step(stmt_)) return false;
    *touched += ReadRow(stmt_);
    return true;
  }
  sqlite3_stmt* statement() const { return stmt_; }

 private:
  Database& db_;
  sqlite3_stmt* stmt_;
};

struct Options {
  std::string db, pages, tmpfile, work_dir, company = "01";
};

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    std::string* field = name == "--db"         ? &o->db
                         : name == "--pages"    ? &o->pages
                         : name == "--tmpfile"  ? &o->tmpfile
                         : name == "--work-dir" ? &o->work_dir
                         : name == "--company"  ? &o->company
                                                : nullptr;
    if (field == nullptr) {
      *error = "unknown option " + std::string(name);
      return false;
    }
    if (i + 1 >= argc || argv[i + 1][0] == '\0') {
      *error = "option " + std::string(name) + " needs a value";
      return false;
    }
    *field = argv[++i];
  }
  if (o->db.empty() || o->pages.empty() || o->tmpfile.empty() || o->work_dir.empty()) {
    *error = "--db, --pages, --tmpfile and --work-dir are all needed";
    return false;
  }
  return true;
}

struct Timings {
  double sql = 0, write = 0, export_ = 0, list = 0, cleanup = 0;
};

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The capture's way of writing a page: a new file that must not exist, written whole.
void WritePage(const std::string& path, const std::string& data) {
  const int fd = fvn::runtime::CreateExclusive(path);
  if (fd < 0) Fail("cannot create " + path + ": " + fvn::runtime::FileErrorText(errno));
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      Fail("cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) Fail("cannot write " + path + ": " + std::strerror(errno));
}

// Page K of the work folder FOLDER, named as the capture names it.
std::string CapturedName(const std::string& folder, std::size_t k) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "/page-%06zu.wmf", k);
  return folder + digits;
}

std::string NumberedName(const std::string& base, std::size_t k) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%03zu", k);
  return base + digits + ".wmf";
}

std::string Run(const Options& o) {
  const std::vector<std::string> pages = ReadPages(o.pages);
  // Names as the procedure keeps them (Windows-1252) for the list; as UTF-8 for the file system.
  const std::string base = fvn::text::Utf8ToCp1252(o.tmpfile);
  const std::string base_path = fvn::text::Cp1252ToUtf8(base);
  const std::string list_path = base_path + ".wsy";
  // The run starts as ours does in the benchmark, on a folder that holds none of its names and
  // a file system with nothing left to write: replacing the earlier run's pages would cost the
  // freeing of their blocks, which our run, given an emptied folder, does not pay.
  // Nothing is removed before the database opens and both folders are there.
  const std::string out_folder = Folder(base_path);
  { Database probe(o.db); }
  for (const std::string& dir : {out_folder, o.work_dir}) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      Fail("the folder " + dir + " is not there");
  }
  for (std::size_t k = 0; k <= pages.size(); ++k) {
    const std::string name = k == 0 ? list_path : fvn::text::Cp1252ToUtf8(NumberedName(base, k));
    if (fvn::runtime::CheckFinalName(name) == 0 && ::unlink(name.c_str()) != 0 && errno != ENOENT)
      Fail("cannot remove " + name + ": " + std::strerror(errno));
  }
  fvn::runtime::SyncFileSystemOf(out_folder);
  fvn::runtime::SyncFileSystemOf(o.work_dir);

  Timings t;
  std::uint64_t touched = 0;
  std::size_t invoices = 0;

  const Clock::time_point start = Clock::now();
  Clock::time_point mark = start;
  fvn::runtime::WorkFolder folder;
  {
    Database db(o.db);
    Lookup customer(db, kCustomerLookup), city(db, kCityLookup), account(db, kAccountLookup),
        advance(db, kAdvanceLookup);
    std::vector<std::string> selection;
    sqlite3_stmt* all = db.Compile(kSelection);
    while (db.Step(all))
      if (sqlite3_column_type(all, 0) != SQLITE_NULL) selection.emplace_back(Text(all, 0));
    sqlite3_finalize(all);
    invoices = selection.size();
    t.sql += Since(mark);

    mark = Clock::now();
    if (const int err = folder.Make(o.work_dir))
      Fail("cannot make a work folder under " + o.work_dir + ": " + std::strerror(err));
    t.write += Since(mark);

    std::size_t written = 0;
    auto write_until = [&](std::size_t due) {
      mark = Clock::now();
      for (; written < due; ++written)
        WritePage(CapturedName(folder.path(), written + 1), pages[written]);
      t.write += Since(mark);
    };
    for (std::size_t i = 0; i < selection.size(); ++i) {
      mark = Clock::now();
      std::string statement(kHeaderStatement);
      statement += Literal(Clip(selection[i]));
      sqlite3_stmt* header = db.Compile(statement);
      const int cnsfct = ColumnIndex(header, "CNSFCT"), tercero = ColumnIndex(header, "TERCERO");
      while (db.Step(header)) {
        touched += ReadRow(header);
        if (!customer.Find(&touched, Text(header, tercero))) continue;
        const std::string city_code(Text(customer.statement(), 4));
        city.Find(&touched, city_code);
        std::string items_sql(kItemStatement);
        items_sql += Literal(Text(header, cnsfct));
        sqlite3_stmt* items = db.Compile(items_sql);
        const int imputacion = ColumnIndex(items, "IMPUTACION");
        const int omite = ColumnIndex(items, "IND_OMITE");
        while (db.Step(items)) {
          touched += ReadRow(items);
          if (Clip(Text(items, omite)) == "1") continue;
          const std::string_view code = Text(items, imputacion);
          account.Find(&touched, o.company, code);
          advance.Find(&touched, kAccountsTable, Clip(code), kAdvanceVariable);
        }
        sqlite3_finalize(items);
      }
      sqlite3_finalize(header);
      t.sql += Since(mark);

      write_until((i + 1) * pages.size() / selection.size());
    }
    write_until(pages.size());  // a database without invoices still gets the list's pages
  }

  // The export: the old list goes first, then each page is linked under its numbered name.
  mark = Clock::now();
  int err = fvn::runtime::CheckFinalName(list_path);
  if (err == 0 && ::unlink(list_path.c_str()) != 0 && errno != ENOENT) err = errno;
  if (err != 0)
    Fail("cannot remove the page list " + list_path + ": " + fvn::runtime::FileErrorText(err));
  if (const int dir = ::open(out_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  std::string list(kPageListFirstLine);
  list += '\n';
  fvn::runtime::LinkFolder links;
  for (std::size_t k = 1; k <= pages.size(); ++k) {
    const std::string target = NumberedName(base, k);
    if (const int err = links.LinkOrCopy(CapturedName(folder.path(), k),
                                         fvn::text::Cp1252ToUtf8(target), false))
      Fail("cannot export page " + std::to_string(k) + " as " + target + ": " +
           fvn::runtime::FileErrorText(err));
    list += target;
    list += '\n';
  }
  t.export_ = Since(mark);

  // The list in one go, once the linked pages' data is on disk.
  mark = Clock::now();
  fvn::runtime::SyncFileSystemOf(out_folder);
  fvn::runtime::NewFile file;
  if (!file.Create(list_path) || !file.Write(list) || !file.Commit(true) || !file.Close())
    Fail("cannot write the page list " + file.failed_path() + ": " +
         fvn::runtime::FileErrorText(file.error()));
  t.list = Since(mark);

  mark = Clock::now();
  folder.Remove();
  t.cleanup = Since(mark);
  const double seconds = Since(start);

  std::uint64_t bytes = 0;
  for (const std::string& p : pages) bytes += p.size();
  char json[512];
  std::snprintf(json, sizeof json,
                "{\"pages\": %zu, \"invoices\": %zu, \"seconds\": %.6f, \"sql_seconds\": %.6f, "
                "\"write_seconds\": %.6f, \"export_seconds\": %.6f, \"list_seconds\": %.6f, "
                "\"cleanup_seconds\": %.6f, \"bytes\": %llu, \"values\": %llu}",
                pages.size(), invoices, seconds, t.sql, t.write, t.export_, t.list, t.cleanup,
                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(touched));
  return json;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::string error;
  if (!ParseOptions(argc, argv, &o, &error)) {
    std::fprintf(stderr,
                 "metafile_floor: %s\nusage: metafile_floor --db SQLITE_FILE --pages WSY_LIST "
                 "--tmpfile BASE --work-dir DIR [--company CODE]\n",
                 error.c_str());
    return 1;
  }
  try {
    std::printf("%s\n", Run(o).c_str());
  } catch (const Failure& f) {
    std::fprintf(stderr, "metafile_floor: %s\n", f.message.c_str());
    return 1;
  }
  return 0;
}

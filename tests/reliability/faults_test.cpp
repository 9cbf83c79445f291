// Faults of the system around the procedure, end to end through the real fvn27-host: the disk
// filling up while pages are captured, exported or printed to a file; an unreadable or damaged
// logo; a base name in a folder that is missing or not writable; a print server that accepts
// and never answers. In each the user is told, nothing crashes, no damaged file is left as if
// it were whole, and what was there before is kept.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/output/wmf_reader.h"
#include "tests/e2e/e2e_support.h"
#include "tests/reliability/small_disk.h"
#include "tests/reliability/output_check.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunHost;

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using reliability::SmallDisk;

#define REQUIRE_MOUNTED(disk)                                                            \
  do {                                                                                   \
    if (!(disk).mounted()) {                                                             \
      if (InCi()) FAIL() << "cannot mount a tmpfs (root is needed): " << (disk).error(); \
      GTEST_SKIP() << "cannot mount a tmpfs (root is needed): " << (disk).error();       \
    }                                                                                    \
  } while (0)

class Faults : public ::testing::Test {
 protected:
  void SetUp() override { ws.Basics(); }
  // COUNT invoices 1..COUNT, each with one item and a concept.
  void Invoices(int count) {
    ws.Sql("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < " +
           std::to_string(count) +
           ") INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, F_FACTURA, F_VENCE, PLAZO, "
           "OBSERVACIONES, CONCEPTO) SELECT k, 'C1', 'FV-' || k, '2004-03-05', '2004-04-04', 0, "
           "'', 'Concepto ' || k FROM n;"
           "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) "
           "SELECT CNSFCT, '4135', 1000, 'CR', 0, '0' FROM FCT;");
  }
  e2e::RunResult Print(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"print", "--db", ws.Db(), "--all"};
    args.insert(args.end(), more.begin(), more.end());
    return RunHost(args);
  }
  e2e::Workspace ws;
};

TEST_F(Faults, DiskFullWhileCapturingPages) {
  Invoices(60);
  SmallDisk disk(ws.Path("full"), "size=200k");
  REQUIRE_MOUNTED(disk);
  const auto r = Print({"--destination", "MetaFile", "--preview", "close", "--tmpfile",
                        ws.Path("FAC"), "--work-dir", ws.Path("full")});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(Contains(r.err, "Imprimir: No se pudieron guardar todas las p\xC3\xA1ginas: "))
      << r.err;
  // The pages captured before the disk filled are exported whole and listed; the rest are not.
  const int exported = reliability::CheckExportWhole(ws.dir(), "FAC");
  EXPECT_GT(exported, 0);
  EXPECT_LT(exported, 60);
  EXPECT_TRUE(fs::exists(ws.Path("FAC.wsy")));
  // The captured pages are gone from the small disk.
  EXPECT_TRUE(fs::is_empty(ws.Path("full")));
}

TEST_F(Faults, DiskFullWhileExportingMetafiles) {
  Invoices(60);
  SmallDisk disk(ws.Path("full"), "size=200k");
  REQUIRE_MOUNTED(disk);
  const auto r =
      Print({"--destination", "MetaFile", "--preview", "close", "--tmpfile", ws.Path("full/FAC")});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(Contains(r.err, "Imprimir: No se pudo copiar la p\xC3\xA1gina ")) << r.err;
  const int exported = reliability::CheckExportWhole(ws.Path("full"), "FAC");
  EXPECT_GT(exported, 0);
  EXPECT_LT(exported, 60);
  // With the disk full the page list may not fit either: then the user is told and no part of
  // it is left.
  if (!fs::exists(ws.Path("full/FAC.wsy"))) {
    EXPECT_TRUE(Contains(r.err, "No se pudo escribir la lista de p\xC3\xA1ginas")) << r.err;
  }
}

TEST_F(Faults, DiskFullWhilePrintingToAFileKeepsTheOldFile) {
  Invoices(30);
  SmallDisk disk(ws.Path("full"), "size=200k");
  REQUIRE_MOUNTED(disk);
  const std::string pdf = ws.Path("full/FAC.pdf");
  {
    std::ofstream old(pdf);
    old << "the file printed yesterday";
  }
  disk.LeaveFree(16 * 1024);
  const auto r = Print({"--destination", "Disco", "--generic-printer", "PDF", "--preview", "print",
                        "--tmpfile", pdf});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(Contains(r.err, "Imprimir: No se pudo imprimir en el archivo " + pdf +
                                  ": no queda espacio en el disco\n"))
      << r.err;
  EXPECT_EQ(e2e::ReadFile(pdf), "the file printed yesterday");
  for (const auto& e : fs::directory_iterator(ws.Path("full"))) {
    EXPECT_TRUE(e.path().filename() == "FAC.pdf" || e.path().filename() == "filler")
        << "left behind: " << e.path();
  }
}

TEST_F(Faults, UnreadableOrDamagedLogoIsToldAndLeavesTheBoxEmpty) {
  Invoices(1);
  const std::string good =
      std::string(FVN27_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_logo_image/tiny_logo.png";
  const std::string png = e2e::ReadFile(good);
  ASSERT_FALSE(png.empty());
  fs::create_directories(ws.Path("logo-folder.png"));
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(ws.Path(name), std::ios::binary) << bytes;
    return ws.Path(name);
  };
  std::string huge = png;  // the header of a 100000 x 100000 picture
  const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  const std::string unreadable = write("unreadable.png", png);
  ::chmod(unreadable.c_str(), 0);
  struct Case {
    const char* what;
    std::string path;
    bool shown;
    bool told = true;  // a logo that is there and cannot be read is told; a missing one is not
  };
  const std::vector<Case> cases = {
      {"a good logo", good, true, false},
      {"a folder", ws.Path("logo-folder.png"), false, false},
      {"no read permission (root reads it all the same)", unreadable, ::geteuid() == 0,
       ::geteuid() != 0},
      {"empty", write("empty.png", ""), false},
      {"cut short", write("short.png", png.substr(0, png.size() / 2)), false},
      {"not a picture", write("text.png", "this is no picture at all\n"), false},
      {"a header claiming 100000 x 100000", write("huge.png", huge), false},
      {"a bitmap whose size overflows",
       write("bad.bmp", std::string("BM") + std::string(12, '\0') +
                            std::string("\x28\0\0\0\xff\xff\xff\x7f"
                                        "\xff\xff\xff\x7f\1\0\x18\0",
                                        16) +
                            std::string(24, '\0')),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ws.Sql(
        "DELETE FROM VSV WHERE CLAVE = 'Rpt:logo';"
        "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES ('Rpt:logo', '" +
        c.path + "', 'Logo', 'Alfanumerica');");
    ws.RemoveFiles("FAC");
    const auto r =
        Print({"--destination", "MetaFile", "--preview", "close", "--tmpfile", ws.Path("FAC")});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(reliability::CheckExportWhole(ws.dir(), "FAC"), 1);
    fvn::output::WmfPage page;
    std::string error;
    ASSERT_TRUE(fvn::output::ReadWmf(ws.Path("FAC001.wmf"), &page, &error)) << error;
    EXPECT_EQ(page.bitmaps.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(Contains(r.err, "Imprimir: No se pudo leer el logo " + c.path + ": "), c.told)
        << r.err;
    EXPECT_TRUE(e2e::HasText(e2e::PageTexts(ws.Path("FAC001.wmf")), "FV-1"));
  }
}

TEST_F(Faults, BaseNameInAFolderThatIsMissingOrNotWritable) {
  Invoices(2);
  std::ofstream(ws.Path("plainfile")) << "x";
  // Each folder with what the host says of it before the run: nothing is laid out for an output
  // that cannot be written (the library's own words for other hosts: Files tests).
  struct Folder {
    std::string what, path, told;
  };
  std::vector<Folder> folders = {
      {"a missing folder", ws.Path("missing"), "la carpeta " + ws.Path("missing") + " no existe"},
      {"a file, not a folder", ws.Path("plainfile"), ws.Path("plainfile") + " no es una carpeta"}};
  // Root writes into any folder whatever its mode, so for root the folder is a read-only disk.
  std::unique_ptr<SmallDisk> read_only;
  if (::geteuid() == 0) {
    read_only = std::make_unique<SmallDisk>(ws.Path("ro"), "size=64k");
    if (read_only->mounted() &&
        ::mount(nullptr, ws.Path("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
      folders.push_back({"a read-only disk", ws.Path("ro"),
                         "no se puede escribir en la carpeta " + ws.Path("ro") + ": «Read-only file system»"});
    else if (InCi())
      ADD_FAILURE() << "cannot mount a read-only tmpfs";
  } else {
    fs::create_directories(ws.Path("ro"));
    fs::permissions(ws.Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    folders.push_back({"a folder without write permission", ws.Path("ro"),
                       "no se puede escribir en la carpeta " + ws.Path("ro") + ": «Permission denied»"});
  }
  for (const auto& [what, folder, told] : folders) {
    SCOPED_TRACE(what);
    const std::string base = folder + "/FAC";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--destination", "MetaFile", "--preview", "close"},
          std::vector<std::string>{"--destination", "Archivo", "--preview", "close"},
          std::vector<std::string>{"--destination", "Disco", "--generic-printer", "PDF",
                                   "--preview", "print"}}) {
      for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(args[1] + " --jobs " + jobs);
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--tmpfile", base, "--jobs", jobs, "--chunk", "1"});
        const auto r = Print(a);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Contains(r.err, "fvn27-host: opción --tmpfile: " + told + "\n")) << r.err;
        EXPECT_FALSE(Contains(r.err, "Generando")) << r.err;
      }
    }
    EXPECT_FALSE(fs::exists(base + "001.wmf"));
    EXPECT_FALSE(fs::exists(base + ".syt"));
    EXPECT_FALSE(fs::exists(base));
  }
  if (::geteuid() != 0) fs::permissions(ws.Path("ro"), fs::perms::owner_all);
}

TEST_F(Faults, ALookupThatFailsRefusesTheInvoiceInsteadOfPrintingItShort) {
  Invoices(1);
  // Each table the run looks rows up in, made unreadable in turn: a failed lookup is not a
  // missing customer, city or account, and must not print an invoice without its items.
  for (const char* table : {"PRO", "CIU", "IPF", "VGSD"}) {
    SCOPED_TRACE(table);
    ws.Sql(std::string("ALTER TABLE ") + table + " RENAME TO GONE;");
    ws.RemoveFiles("FAC");
    const auto r =
        Print({"--destination", "MetaFile", "--preview", "close", "--tmpfile", ws.Path("FAC")});
    ws.Sql(std::string("ALTER TABLE GONE RENAME TO ") + table + ";");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(
        Contains(r.err, std::string("Imprimir: Factura 1 no impresa: la base de datos respondi\xC3\xB3 "
                                       "\xC2\xAB" "DQ55 ") +
                               table + ": "))
        << r.err;
    EXPECT_FALSE(Contains(r.err, "Tercero No Encontrado")) << r.err;
    EXPECT_EQ(reliability::CheckExportWhole(ws.dir(), "FAC"), 0);
  }
  // With every table back the same invoice prints whole.
  ws.RemoveFiles("FAC");
  const auto r =
      Print({"--destination", "MetaFile", "--preview", "close", "--tmpfile", ws.Path("FAC")});
  ASSERT_EQ(reliability::CheckExportWhole(ws.dir(), "FAC"), 1) << r.err;
  EXPECT_TRUE(e2e::HasText(e2e::PageTexts(ws.Path("FAC001.wmf")), "1,000.00"));
}

// Accepts connections on loopback and never says a word, until it is destroyed.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      std::vector<int> held;
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 100) == 1) {
          const int c = ::accept(fd_, nullptr, nullptr);
          if (c >= 0) held.push_back(c);
        }
      }
      for (int c : held) ::close(c);
    });
  }
  ~SilentServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(Faults, PrintServerThatNeverAnswersIsTold) {
  Invoices(1);
  SilentServer server;
  ASSERT_GT(server.port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  // The child inherits this process's environment first, where the test servers' CUPS_SERVER
  // may stand and would win over the one given below.
  const char* inherited = std::getenv("CUPS_SERVER");
  const std::string saved = inherited ? inherited : "";
  ::unsetenv("CUPS_SERVER");
  const auto r = RunHost({"print", "--db", ws.Db(), "--all", "--preview", "print", "--printer",
                          "Cola", "--tmpfile", ws.Path("FAC")},
                         {"CUPS_SERVER=" + address});
  if (inherited) ::setenv("CUPS_SERVER", saved.c_str(), 1);
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_TRUE(Contains(r.err,
                       "Imprimir: No se pudo imprimir en la impresora Cola: el servidor "
                       "de impresi\xC3\xB3n no responde (" +
                           address + ")."))
      << r.err;
}

}  // namespace

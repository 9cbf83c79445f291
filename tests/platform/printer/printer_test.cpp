// The printer without a print server: print-to-file writes the PDF itself and never contacts
// CUPS, and a real printer with no server answering fails with a message for the user.
#include "platform/printer/printer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/runtime/private_module.h"

#include "tests/platform/printer/printer_fixture.h"

namespace fvn::printer {
namespace {

using testing::EnvVar;
using testing::PdfPages;
using testing::PrinterTest;

// Whether libcups is mapped into this process.
bool CupsLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/libcups.so") != std::string::npos) return true;
  return false;
}

// A unix socket that listens and only remembers whether anybody connected: a print server that
// must not be asked.
class Tripwire {
 public:
  explicit Tripwire(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          ::listen(fd_, 8) == 0;
  }
  ~Tripwire() { ::close(fd_); }
  bool ok() const { return ok_; }
  bool Touched() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

 private:
  int fd_;
  bool ok_ = false;
};

TEST_F(PrinterTest, PrintToFileWritesTheCopiesOneAfterTheOtherWithoutAskingCups) {
  const std::vector<std::string> pages = Pages(3);
  Tripwire server(Path("cups.sock"));
  ASSERT_TRUE(server.ok());
  EnvVar cups("CUPS_SERVER", Path("cups.sock"));
  struct Case {
    int copies;
    int pdf_pages;
  } cases[] = {{2, 6}, {1, 3}, {0, 3}, {-4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "copies " << c.copies);
    PrinterSettings s;
    s.device = "PDF";
    s.print_to_file = true;
    s.file = Path("salida " + std::to_string(c.copies) + ".pdf");
    s.copies = c.copies;
    const PrintResult r = PrintPages(pages, s);
    EXPECT_TRUE(r.ok) << r.detail;
    EXPECT_EQ(r.job_id, 0);
    EXPECT_EQ(PdfPages(s.file), c.pdf_pages);
  }
  EXPECT_FALSE(server.Touched());

  // Nor does it need a server at all.
  EnvVar no_cups("CUPS_SERVER", std::nullopt);
  PrinterSettings s;
  s.print_to_file = true;
  s.file = Path("sin servidor.pdf");
  s.copies = 2;
  EXPECT_TRUE(PrintPages(pages, s).ok);
  EXPECT_EQ(PdfPages(s.file), 6);
  // libcups, and all it loads, comes in with the first job for a real printer only.
  EXPECT_FALSE(CupsLoaded());
}

// The CUPS module is loaded the first time a job goes to a real printer; without it the job
// fails with the module's name, and print-to-file goes on as before.
TEST_F(PrinterTest, AMissingCupsModuleIsToldByName) {
  const std::vector<std::string> pages = Pages(1);
  std::filesystem::create_directory(Path("sin-modulos"));
  runtime::SetPrivateModuleFolder(Path("sin-modulos"));
  PrinterSettings s;
  s.device = "FileQ";
  PrintResult r;
  std::string default_name = "?";
  std::thread([&] {
    r = PrintPages(pages, s);
    default_name = DefaultPrinterName();
  }).join();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, PrintError::kRefused);
  EXPECT_NE(r.detail.find("libfvn27_cups.so"), std::string::npos) << r.detail;
  EXPECT_EQ(default_name, "");
  s.print_to_file = true;
  s.file = Path("igual.pdf");
  EXPECT_TRUE(PrintPages(pages, s).ok);
  EXPECT_FALSE(CupsLoaded());

  runtime::SetPrivateModuleFolder("");
  EnvVar cups("CUPS_SERVER", Path("muerto.sock"));
  s.print_to_file = false;
  std::thread([&] { r = PrintPages(pages, s); }).join();
  EXPECT_EQ(r.error, PrintError::kServerSilent) << r.detail;
  EXPECT_TRUE(CupsLoaded());
}

TEST_F(PrinterTest, FailuresAreToldAndWriteNothing) {
  const std::vector<std::string> pages = Pages(2);
  EnvVar cups("CUPS_SERVER", Path("nadie.sock"));
  struct Case {
    const char* what;
    std::vector<std::string> files;
    bool to_file;
    std::string file;
    PrintError error;
    int system_error;
  } cases[] = {
      {"no pages", {}, true, Path("vacio.pdf"), PrintError::kNoPages, 0},
      {"no pages to a printer", {}, false, "", PrintError::kNoPages, 0},
      {"file in a missing folder", pages, true, Path("no/existe/salida.pdf"),
       PrintError::kFileNotWritten, ENOENT},
      {"no file name", pages, true, "", PrintError::kNoFileName, 0},
      {"a missing page",
       {Path("page1.wmf"), Path("falta.wmf")},
       true,
       Path("mitad.pdf"),
       PrintError::kFileNotWritten,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrinterSettings s;
    s.print_to_file = c.to_file;
    s.file = c.file;
    const PrintResult r = PrintPages(c.files, s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error) << r.detail;
    EXPECT_EQ(r.system_error, c.system_error) << r.detail;
    if (c.error == PrintError::kFileNotWritten) {
      EXPECT_FALSE(r.detail.empty());
    }
    if (!c.file.empty()) {
      EXPECT_EQ(PdfPages(c.file), -1);
    }
  }
}

// No print server answers at the address CUPS_SERVER names: the caller learns so, with the
// address, and the pages stay as they were. libcups reads CUPS_SERVER once per thread, so each
// case runs on a thread of its own.
TEST_F(PrinterTest, APrinterWithoutAServerFailsWithItsAddress) {
  const std::vector<std::string> pages = Pages(2);
  struct Case {
    std::string server;
    std::string device;
  } cases[] = {
      {Path("muerto.sock"), "FileQ"},
      {Path("muerto.sock"), ""},
      {"127.0.0.1:1", "Contabilidad/Facturas"},
      {Path("muerto.sock"), "Cajer\xED" "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server + " " + c.device);
    EnvVar cups("CUPS_SERVER", c.server);
    PrinterSettings s;
    s.device = c.device;
    s.copies = 2;
    PrintResult r;
    std::string default_name = "?";
    std::thread([&] {
      r = PrintPages(pages, s);
      default_name = DefaultPrinterName();
    }).join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.job_id, 0);
    EXPECT_EQ(r.error, PrintError::kServerSilent);
    EXPECT_EQ(r.detail, c.server);
    EXPECT_EQ(default_name, "");
  }
  for (const std::string& p : pages) EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

}  // namespace
}  // namespace fvn::printer

// The procedure's four ways through, observed in the host calls it makes and what it leaves in
// the host's variables: refused access, an abandoned dialog, a dialog that does not confirm,
// and a run. Real host libraries on a real SQLite file; only the dialog's answers are scripted,
// and where a test reads what the person saw (progress window, preview) the windows are watched.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include <soci/soci.h>

#include "host/host.h"
#include "platform/runtime/named_variables.h"
#include "platform/runtime/new_file.h"
#include "platform/runtime/text_file.h"
#include "platform/text/dates.h"
#include "procedure/gui_loader.h"
#include "procedure/procedure.h"
#include "refhost/common/call_log.h"
#include "refhost/dq55/session.h"
#include "refhost/kel55/dialog.h"
#include "refhost/kel55/host_variables.h"
#include "refhost/kel55/selection_queue.h"
#include "tests/support/watched_windows.h"

namespace {

using fvn::host::GLO;
using fvn::host::KEL;
using fvn::host::Platform;

std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : log)
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  return out;
}

int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

// A private database with the demo user's access right and the host variables as a host
// starts them, for the calling thread.
void PrepareThread(const std::string& db) {
  std::string error;
  ASSERT_TRUE(refhost::Connect(db, &error)) << error;
  ASSERT_TRUE(refhost::InitSchema(&error)) << error;
  refhost::ResetHostVariables();
  KEL().USUARIO = "demo";
  KEL().APLICACION = "FACTURAS";
  GLO().CIAUSR = "01";
  Platform().UI = FVN_UI_BATCH;
  Platform().PREVIEW_ANSWER = FVN_PREVIEW_CLOSE;
  refhost::ClearSelectionQueue();
}

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short: KEL:TMPFILE holds 60 characters.
    char tmpl[] = "/tmp/fvn27-lc-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    db_ = (dir_ / "host.sqlite").string();
    PrepareThread(db_);
    refhost::Session() << "INSERT INTO ACCESO (USUARIO, APLICACION, PROCESO) VALUES "
                          "('demo', 'FACTURAS', 'FVN27')";
    // A configured company: its legal identity is not the defaults' (which are told).
    refhost::Session() << "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Razon_Social', 'EMPRESA'),"
                          "('Fct:Nit', '900.1'), ('Fct:Resolucion', 'No. 1'),"
                          "('Fct:Fecha_Res', '2025/01/15'), ('Fct:Num_Desde', '1'),"
                          "('Fct:Num_Hasta', '9')";
    refhost::DeviceSettings settings;
    settings.copies = 5;
    settings.tmpfile = (dir_ / "FAC").string();
    script_.settings = settings;
    refhost::EnableCallLog(true);
    refhost::TakeCallLog();
  }
  void TearDown() override {
    refhost::EnableCallLog(false);
    refhost::Disconnect();
    std::filesystem::remove_all(dir_);
  }
  std::vector<std::string> Run(refhost::DialogEnd end) {
    script_.end = end;
    refhost::SetDialogScript(script_);
    fvn::procedure::RunProcedure();
    return refhost::TakeCallLog();
  }
  // The same call with its windows watched: what the person saw is in seen_.
  std::vector<std::string> RunWatched(refhost::DialogEnd end) {
    script_.end = end;
    refhost::SetDialogScript(script_);
    fvn::procedure::RunProcedure(std::make_unique<test_support::WatchedWindows>(seen_));
    return refhost::TakeCallLog();
  }
  // Invoices with these numbers, one customer in one city, selected in this order.
  void SelectInvoices(const std::vector<std::string>& numbers) {
    refhost::Session() << "INSERT INTO CIU (CODIGO, NOMBRE) VALUES ('05001', 'Medellin')";
    refhost::Session() << "INSERT INTO PRO (CODIGO, RAZONSOCIAL, CIUDAD) VALUES "
                          "('C1', 'Cliente', '05001')";
    for (const auto& n : numbers) {
      const std::string values = "('" + n + "', 'C1', 'FV-" + n + "', 0, 'Concepto')";
      refhost::Session() << "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, PLAZO, CONCEPTO) VALUES " +
                                values;
    }
    refhost::SetSelectionQueue(numbers);
  }
  // Whether another holder could lock the file at PATH for writing now.
  static bool Lockable(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
  }

  std::filesystem::path dir_;
  std::string db_;
  refhost::DialogScript script_;
  std::shared_ptr<test_support::Seen> seen_ = std::make_shared<test_support::Seen>();
};

const std::vector<std::string> kOpenOrder = {
    "DQ55_Open FCT 0", "DQ55_Open FCTI 0", "DQ55_Open IPF 0", "DQ55_Open RET 0",
    "DQ55_Open GCSS 0", "DQ55_Open DTS 0", "DQ55_Open WDUM 0"};
const std::vector<std::string> kUseOrder = {"DQ55_Use PRO 2", "DQ55_Use CIU 2", "DQ55_Use TRFI 2",
                                            "DQ55_Use VGSD 2"};
const std::vector<std::string> kCloseOrder = {
    "DQ55_Close FCT 0", "DQ55_Close FCTI 0", "DQ55_Close IPF 0", "DQ55_Close GCSS 0",
    "DQ55_Close DTS 0", "DQ55_Close RET 0", "DQ55_Close WDUM 0"};

TEST_F(Lifecycle, RefusedAccessReturnsTwoAtOnce) {
  KEL().USUARIO = "intruso";
  Platform().COPIES = 1;
  const auto log = Run(refhost::DialogEnd::kConfirm);
  EXPECT_EQ(GLO().GlobalResponse, 2);
  EXPECT_EQ(Only(log, "O_VERIFI").size(), 1u);
  EXPECT_TRUE(Only(log, "O_GETDEV").empty());
  EXPECT_TRUE(Only(log, "DQ55_").empty());
  EXPECT_EQ(GLO().FECHA, 0);
  EXPECT_EQ(GLO().HORA, 0);
  EXPECT_TRUE(KEL().PROCESO.Is("FVN27"));
  EXPECT_EQ(Platform().COPIES, 1);
}

TEST_F(Lifecycle, AbandonedDialogClosesTheTablesAndLeavesTheCopies) {
  Platform().COPIES = 1;
  const auto log = Run(refhost::DialogEnd::kAbandon);
  EXPECT_EQ(GLO().GlobalResponse, 2);
  EXPECT_EQ(Only(log, "DQ55_Open"), kOpenOrder);
  EXPECT_EQ(Only(log, "DQ55_Use"), kUseOrder);
  EXPECT_EQ(Only(log, "DQ55_Close"), kCloseOrder);
  EXPECT_EQ(Only(log, "O_GETDEV").size(), 1u);
  EXPECT_EQ(Platform().COPIES, 1);
  EXPECT_NE(GLO().FECHA, 0);
  EXPECT_EQ(refhost::GetTableState(DQ_FCT).open_count, 0);
}

TEST_F(Lifecycle, DialogWithoutConfirmationSetsTheCopiesAndReturnsTwo) {
  Platform().COPIES = 1;
  const auto log = Run(refhost::DialogEnd::kCancel);
  EXPECT_EQ(GLO().GlobalResponse, 2);
  EXPECT_EQ(Only(log, "DQ55_Close"), kCloseOrder);
  EXPECT_EQ(Platform().COPIES, 5);
  EXPECT_TRUE(Only(log, "LEERVSV").empty());
}

// The page count that pdfinfo reads in the PDF at PATH; -1 when it reads none.
int PdfPages(const std::filesystem::path& path) {
  const std::string command = "pdfinfo '" + path.string() + "' 2>/dev/null";
  std::string info;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) info.append(buf, n);
    ::pclose(p);
  }
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Hundredths of a second since midnight, local time, as the host keeps GLO:HORA.
int32_t HundredthsNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100;
}

TEST_F(Lifecycle, ARunReturnsOneAndStampsTheClock) {
  GLO().GlobalRequest = 9;  // what the host's last request left
  ::testing::internal::CaptureStderr();
  const int32_t before = HundredthsNow();
  const auto log = Run(refhost::DialogEnd::kConfirm);
  const int32_t after = HundredthsNow();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(GLO().GlobalResponse, 1);
  EXPECT_EQ(GLO().GlobalRequest, 0);
  if (after >= before) {  // not across midnight
    EXPECT_GE(GLO().HORA, before);
    EXPECT_LE(GLO().HORA, after);
  }
  EXPECT_NE(err.find("Imprimir: No Existen Facturas para Imprimir\n"), std::string::npos) << err;
  // The company settings are read even for an empty selection: fifteen reads of the legal
  // header, the last two with the flag 0, then the 24 texts of the tax-status lines, the
  // consignment sentence and the branch offices, all with the flag 0; the logo is not read.
  // Last, with the form's set-up, whether the printed copies are marked.
  const auto reads = Only(log, "LEERVSV");
  ASSERT_EQ(reads.size(), 40u);
  EXPECT_EQ(reads[0].rfind("LEERVSV Fct:Resolucion flag=1", 0), 0u) << reads[0];
  EXPECT_EQ(reads[10].rfind("LEERVSV Fct:Resolucion flag=1", 0), 0u) << reads[10];
  EXPECT_EQ(reads[12].rfind("LEERVSV Fct:Num_Hasta flag=1", 0), 0u) << reads[12];
  EXPECT_EQ(reads[13].rfind("LEERVSV Fct:Contribuyente flag=0", 0), 0u) << reads[13];
  EXPECT_EQ(reads[14].rfind("LEERVSV Fct:Retenedor flag=0", 0), 0u) << reads[14];
  EXPECT_EQ(reads[15].rfind("LEERVSV Fct:Leyenda1 flag=0", 0), 0u) << reads[15];
  EXPECT_EQ(reads[19].rfind("LEERVSV Fct:Consignacion2 flag=0", 0), 0u) << reads[19];
  EXPECT_EQ(reads[20].rfind("LEERVSV Fct:Sucursal1_Ciudad flag=0", 0), 0u) << reads[20];
  EXPECT_EQ(reads[38].rfind("LEERVSV Fct:Sucursal5_Telefono flag=0", 0), 0u) << reads[38];
  for (std::size_t k = 15; k < 39; ++k)
    EXPECT_NE(reads[k].find(" flag=0 "), std::string::npos) << reads[k];
  EXPECT_EQ(reads[39].rfind("LEERVSV Rpt:MarcaCopias flag=1", 0), 0u) << reads[39];
  EXPECT_EQ(Only(log, "DQ55_Close"), kCloseOrder);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(GLO().FECHA,
            fvn::text::DayNumberFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  EXPECT_EQ(GLO().TREG, 0);
  // The company code stays bound by name after the call.
  GLO().CIAUSR = "07";
  EXPECT_EQ(fvn::runtime::EvaluateName("GLO:CIAUSR"), std::optional<std::string>("07"));
}

// A fault from below that is no standard exception (here thrown where the first exported page is
// made) is told, and the call still closes its tables and answers the code as it stood: the
// invoices had been filled, so 1.
void ThrowSomethingOdd(const char* step) {
  if (std::string(step) == "created") throw 7;
}

TEST_F(Lifecycle, AFaultOfAnyKindClosesTheTablesAndIsTold) {
  SelectInvoices({"1"});
  script_.settings->destination = "MetaFile";
  fvn::runtime::SetFileStepHook(ThrowSomethingOdd);
  const auto log = RunWatched(refhost::DialogEnd::kConfirm);
  fvn::runtime::SetFileStepHook(nullptr);
  EXPECT_EQ(GLO().GlobalResponse, 1);
  EXPECT_EQ(Only(log, "DQ55_Close"), kCloseOrder);
  EXPECT_EQ(Only(seen_->events, "message FVN27"),
            std::vector<std::string>{"message FVN27: Error interno de FVN27: fallo desconocido"});
}

TEST_F(Lifecycle, TheTextFileIsSetUpOncePerThread) {
  Run(refhost::DialogEnd::kAbandon);
  const int after_first = fvn::runtime::Asc4SetUpsInProcess();
  Run(refhost::DialogEnd::kAbandon);
  EXPECT_EQ(fvn::runtime::Asc4SetUpsInProcess(), after_first);
  std::thread other([&] {
    PrepareThread(db_);
    KEL().USUARIO = "intruso";
    fvn::procedure::RunProcedure();
    EXPECT_EQ(GLO().GlobalResponse, 2);
    refhost::Disconnect();
  });
  other.join();
  EXPECT_EQ(fvn::runtime::Asc4SetUpsInProcess(), after_first + 1);
}

TEST_F(Lifecycle, AThousandRunsLeaveNoDescriptorOpen) {
  refhost::Session() << "INSERT INTO CIU (CODIGO, NOMBRE) VALUES ('05001', 'Medellin')";
  refhost::Session() << "INSERT INTO PRO (CODIGO, RAZONSOCIAL, CIUDAD) VALUES ('C1', 'Cliente', '05001')";
  refhost::Session() << "INSERT INTO FCT (CNSFCT, TERCERO, N_FACTURA, PLAZO, CONCEPTO) VALUES "
                        "('1', 'C1', 'FV-1', 0, 'Concepto')";
  refhost::SetSelectionQueue({"1"});
  refhost::EnableCallLog(false);
  script_.settings->destination = "MetaFile";
  script_.end = refhost::DialogEnd::kConfirm;
  refhost::SetDialogScript(script_);
  fvn::procedure::RunProcedure();  // the first run sets up what lives for the process
  ASSERT_EQ(GLO().GlobalResponse, 1);
  const int before = OpenDescriptors();
  const int runs = std::getenv("FVN27_QUICK") ? 50 : 1000;
  for (int k = 0; k < runs; ++k) {
    fvn::procedure::RunProcedure();
    ASSERT_EQ(GLO().GlobalResponse, 1) << "run " << k;
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "FAC001.wmf"));
}

TEST_F(Lifecycle, TheProgressWindowShowsOnlyOnceTheDialogConfirmed) {
  SelectInvoices({"1"});
  RunWatched(refhost::DialogEnd::kCancel);
  EXPECT_EQ(GLO().GlobalResponse, 2);
  EXPECT_EQ(seen_->events, (std::vector<std::string>{"progress created \"Report Progress...\""}));

  seen_->events.clear();
  RunWatched(refhost::DialogEnd::kConfirm);
  EXPECT_EQ(GLO().GlobalResponse, 1);
  const std::vector<std::string> opening = {
      "progress created \"Report Progress...\"",
      "progress show",
      "progress bar 0",
      "progress text 3 \"0% Proceso\"",
      "progress caption \"Generando   Reporte\"",
      "progress text 2 \"\"",
      "progress text 2 \"Generando Factura 100\"",
  };
  ASSERT_GE(seen_->events.size(), opening.size());
  EXPECT_EQ(std::vector<std::string>(seen_->events.begin(), seen_->events.begin() + 7), opening);
}

TEST_F(Lifecycle, ThePreviewOpensAtPageOneOnePageAcrossAndDownWithBothOptionsOn) {
  SelectInvoices({"1", "2", "3"});
  RunWatched(refhost::DialogEnd::kConfirm);
  EXPECT_EQ(GLO().GlobalResponse, 1);
  EXPECT_EQ(Only(seen_->events, "preview"),
            (std::vector<std::string>{"preview pages=3 first=1 across=1 down=1 print=on count=on"}));
}

TEST_F(Lifecycle, MetaFileStillShowsThePreviewAndPrintsWhenItSaysSo) {
  SelectInvoices({"1", "2"});
  script_.settings->destination = "MetaFile";
  Platform().PREVIEW_ANSWER = FVN_PREVIEW_PRINT;
  Platform().PRINT_TO_FILE = 1;
  const auto printed = dir_ / "printed.pdf";
  Platform().PRINT_FILE = printed.string();
  RunWatched(refhost::DialogEnd::kConfirm);
  EXPECT_EQ(GLO().GlobalResponse, 1);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "FAC002.wmf"));
  EXPECT_EQ(Only(seen_->events, "preview").size(), 1u);
  EXPECT_EQ(Only(seen_->events, "message"), std::vector<std::string>{});
  // Five copies of two pages, one after the other.
  ASSERT_TRUE(std::filesystem::exists(printed));
  EXPECT_EQ(PdfPages(printed), 10);
}

TEST_F(Lifecycle, TheTextFileIsHeldOpenForTheRunAndClosedAtItsEnd) {
  SelectInvoices({"1"});
  script_.settings->destination = "archivo";
  const auto syt = dir_ / "FAC.syt";
  int previews = 0;
  seen_->during_preview = [&](const fvn::report::PageFiles&) {
    ++previews;
    EXPECT_TRUE(std::filesystem::exists(syt));
    EXPECT_FALSE(Lockable(syt)) << "the .syt file is not held during the run";
  };
  RunWatched(refhost::DialogEnd::kConfirm);
  EXPECT_EQ(GLO().GlobalResponse, 1);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(std::filesystem::file_size(syt), 0u);
  EXPECT_TRUE(Lockable(syt)) << "the .syt file is still held after the run";
}

TEST_F(Lifecycle, TheProcessIsWrittenAgainAfterTheTablesOpen) {
  // A host whose table managers leave their own process name in KEL:PROCESO: the dialog must
  // still find the procedure's.
  std::string at_dialog = "(dialog not called)";
  refhost::WatchCalls([&](const std::string& call) {
    if (call == "DQ55_Open WDUM 0") KEL().PROCESO = "DQ55";
    if (call == "O_GETDEV") at_dialog = KEL().PROCESO.Str();
  });
  Run(refhost::DialogEnd::kCancel);
  refhost::WatchCalls(nullptr);
  EXPECT_EQ(at_dialog, "FVN27");
}

}  // namespace

namespace {

// The desktop module is looked for only beside a library whose folder is known: never relative
// to the current folder, where anybody's file of that name would be loaded into the host.
TEST(GuiModule, IsLookedForOnlyInTheLibrarysOwnAbsoluteFolder) {
  EXPECT_EQ(fvn::procedure::GuiModulePath("/usr/lib/x86_64-linux-gnu"),
            "/usr/lib/x86_64-linux-gnu/fvn27/libfvn27_gtk.so");
  EXPECT_EQ(fvn::procedure::GuiModulePath(""), "");
  EXPECT_EQ(fvn::procedure::GuiModulePath("."), "");
  EXPECT_EQ(fvn::procedure::GuiModulePath("build/procedure"), "");
}

}  // namespace

// The demo: data, logo, and the two runs. The outputs of an earlier demo (out/FAC*.wmf,
// out/FAC.wsy, out/FACTURAS.pdf) are removed first, so that what out/ holds afterwards is what
// this run wrote.
#include "refhost/host_main/demo.h"

#include <soci/soci.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/messages/host_text.h"
#include "platform/text/cp1252.h"
#include "refhost/dq55/session.h"
#include "refhost/host_main/demo_logo.h"
#include "refhost/host_main/host_run.h"
#include "refhost/host_main/sql_script.h"

extern const char kDemoDataSql[];

namespace refhost::host_main {
namespace fs = std::filesystem;
using fvn::messages::Format;

namespace {

constexpr const char* kOutDir = "out";
constexpr const char* kMetafileBase = "out/FAC";
constexpr const char* kPdfFile = "out/FACTURAS.pdf";

void RemoveEarlierOutput() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kOutDir, ec)) {
    const std::string name = e.path().filename().string();
    const bool page = name.rfind("FAC", 0) == 0 && e.path().extension() == ".wmf";
    if (page || name == "FAC.wsy" || name == "FACTURAS.pdf") fs::remove(e.path(), ec);
  }
}

std::string OutputSummary() {
  std::error_code ec;
  int pages = 0;
  for (const auto& e : fs::directory_iterator(kOutDir, ec))
    if (e.path().filename().string().rfind("FAC", 0) == 0 && e.path().extension() == ".wmf")
      ++pages;
  const std::string dir = fs::absolute(kOutDir).string();
  std::string s;
  s += pages > 0 ? Format(TrN("  %d metarchivo de página %s/FAC001.wmf ...\n",
                              "  %d metarchivos de página %s/FAC001.wmf ...\n",
                              static_cast<unsigned long>(pages)),
                          pages, dir.c_str())
                 : Tr("  ningún metarchivo de página (la biblioteca no escribió ninguno)\n");
  s += fs::exists("out/FAC.wsy")
           ? Format(Tr("  lista de páginas %s/FAC.wsy\n"), dir.c_str())
           : Tr("  ninguna lista de páginas (la biblioteca no escribió ninguna)\n");
  s += fs::exists(kPdfFile) ? Format(Tr("  PDF %s/FACTURAS.pdf\n"), dir.c_str())
                            : Tr("  ningún PDF (la biblioteca no imprimió ninguno)\n");
  return s;
}

}  // namespace

bool FillDemoDatabase(const std::string& logo_path, bool* filled, std::string* error) {
  *filled = false;
  if (!InitSchema(error)) {
    *error = DatabaseError(*error);
    return false;
  }
  try {
    long long invoices = 0;
    Session() << "SELECT COUNT(*) FROM FCT", soci::into(invoices);
    if (invoices > 0) return true;
    if (!DrawDemoLogo(logo_path, error)) return false;
    if (!RunSqlScript(Session(), kDemoDataSql, error)) return false;
    const std::string key = "Rpt:logo", description = "Logo de la empresa", type = "Alfanumerica";
    Session() << "INSERT INTO VSV (CLAVE, VALOR, DESCRIPCION, TIPO) VALUES (:k, :v, :d, :t)",
        soci::use(key), soci::use(logo_path), soci::use(description), soci::use(type);
    *filled = true;
    return true;
  } catch (const std::exception& e) {
    *error = Format(Tr("no se puede llenar la base de datos de demostración: «%s»"), e.what());
    return false;
  }
}

int RunDemo(const Options& o) {
  std::string error;
  auto fail = [&]() {
    std::cerr << "fvn27-host demo: " << error << "\n";
    Disconnect();
    return kExitSetUpError;
  };
  const bool server = IsServerTarget(o.db);
  // The logo lives beside a database file; a server's demo draws it in the current folder.
  const fs::path logo = fs::absolute(server ? fs::path("demo-logo.png")
                                            : fs::path(o.db).parent_path() / "demo-logo.png");
  if (!server && !fs::path(o.db).parent_path().empty()) {
    std::error_code ec;
    fs::create_directories(fs::path(o.db).parent_path(), ec);
  }
  SetDataDirectory(fvn::text::Cp1252ToUtf8(o.data_dir));
  if (!Connect(o.db, &error)) {
    error = DatabaseError(error);
    return fail();
  }
  bool filled = false;
  if (!FillDemoDatabase(logo.lexically_normal().string(), &filled, &error)) return fail();
  if (!fs::exists(logo)) {
    // A database filled earlier whose logo was deleted: draw it again where it was.
    if (!DrawDemoLogo(logo.lexically_normal().string(), &error)) return fail();
  }
  std::cerr << "fvn27-host demo: "
            << Format(filled ? Tr("se crearon los datos de demostración en %s") : Tr("se usa %s"),
                      MaskTarget(o.db).c_str())
            << "\n";

  std::error_code ec;
  fs::create_directories(kOutDir, ec);
  RemoveEarlierOutput();

  struct Pass {
    const char* destination;
    const char* tmpfile;
    const char* generic_printer;
    uint8_t preview;
  };
  const Pass passes[] = {{"MetaFile", kMetafileBase, "", FVN_PREVIEW_CLOSE},
                         {"Disco", kPdfFile, "PDF", FVN_PREVIEW_PRINT}};
  int status = kExitRun;
  for (const Pass& pass : passes) {
    Options run = o;
    run.command = Command::kPrint;
    run.destination = pass.destination;
    run.tmpfile = pass.tmpfile;
    run.generic_printer = pass.generic_printer;
    // The demo asks nothing unless told to: an explicit --preview, or --ui gui, lets the person
    // decide in the preview whether the PDF is printed.
    const bool pdf_pass = std::string_view(pass.destination) == "Disco";
    if (pdf_pass && o.preview)
      run.preview = *o.preview;
    else if (pdf_pass && o.ui == FVN_UI_GUI)
      run.preview = FVN_PREVIEW_ASK;
    else
      run.preview = pass.preview;
    run.dialog = DialogEnd::kConfirm;
    run.all = true;
    run.invoices.clear();
    run.select_file.clear();
    const auto queue = BuildSelection(run, &error);
    if (!queue) return fail();
    HostReport report;
    if (!report.Open(run.report, &error)) return fail();
    SetUpHost(run, *queue);
    KEL55_Platform()->REPORT_LINE = &HostReport::Receive;
    KEL55_Platform()->REPORT_LINE_CONTEXT = &report;
    std::cerr << "fvn27-host demo: "
              << Format(TrN("se imprime %zu número de factura con el destino «%s»",
                            "se imprimen %zu números de factura con el destino «%s»",
                            static_cast<unsigned long>(queue->size())),
                        queue->size(), pass.destination)
              << "\n";
    const int s = CallFvn27(run, &error);
    KEL55_Platform()->REPORT_LINE = nullptr;
    report.Close();
    if (s == kExitSetUpError) return fail();
    // The summary shows the demo's deliberate failures; they do not make the demo fail.
    FinishRun(run, s, report, true);
    if (s != kExitRun) status = s;
  }
  Disconnect();
  std::cout << "fvn27-host demo: "
            << Format(Tr("la salida está en %s:"), fs::absolute(kOutDir).string().c_str()) << "\n"
            << OutputSummary();
  if (status != kExitRun)
    std::cout << "fvn27-host demo: "
              << Tr("el procedimiento no llegó al final (respuesta 2)") << "\n";
  return status;
}

}  // namespace refhost::host_main

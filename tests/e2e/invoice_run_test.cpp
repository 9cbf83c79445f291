// The invoice run end to end: fvn27-host prints from a real SQLite fixture, and the test reads
// what came out: the exported page files, their texts, and the batch lines on stderr.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::HasText;
using e2e::PageTexts;
using e2e::RunHost;

constexpr const char* kProgress = "Generando facturas: ";

std::vector<std::string> ProgressLines(const e2e::RunResult& r) {
  std::vector<std::string> lines;
  for (const auto& line : r.ErrLines())
    if (line.rfind(kProgress, 0) == 0 && line.size() > 2 && line.substr(line.size() - 2) == " %")
      lines.push_back(line.substr(std::string(kProgress).size(),
                                  line.size() - 2 - std::string(kProgress).size()));
  return lines;
}

class InvoiceRun : public ::testing::Test {
 protected:
  void SetUp() override { ws.Basics(); }
  std::vector<std::string> Pages() { return e2e::Files(ws.dir(), "FAC"); }
  std::vector<std::string> Wmfs() {
    std::vector<std::string> out;
    for (const auto& f : Pages())
      if (f.size() > 4 && f.substr(f.size() - 4) == ".wmf") out.push_back(f);
    return out;
  }
  e2e::Workspace ws;
};

TEST_F(InvoiceRun, EmptySelectionTellsTheUserAndStillAnswersOne) {
  ws.Db();
  const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Imprimir: No Existen Facturas para Imprimir\n"), std::string::npos) << r.err;
  EXPECT_TRUE(ProgressLines(r).empty());
  EXPECT_TRUE(Wmfs().empty());
}

TEST_F(InvoiceRun, FourInvoicesEachOnItsOwnPageWithProgress) {
  for (const char* n : {"101", "102", "103", "104"}) {
    ws.Invoice(n, "C1", std::string("Concepto de ") + n);
    ws.Item(n, "4135", 1000, "CR");
  }
  const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "101", "102", "103", "104"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ProgressLines(r), (std::vector<std::string>{"25", "50", "75", "100"}));
  const auto wmfs = Wmfs();
  ASSERT_EQ(wmfs.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    const auto texts = PageTexts(wmfs[k]);
    EXPECT_TRUE(HasText(texts, "FV-10" + std::to_string(k + 1))) << wmfs[k];
    EXPECT_TRUE(HasText(texts, "Concepto de 10" + std::to_string(k + 1)));
    EXPECT_TRUE(HasText(texts, "FACTURA DE VENTA Nro :"));
  }
}

TEST_F(InvoiceRun, MissingNumberAndSharedNumber) {
  ws.Invoice("201", "C1");
  ws.Invoice("203", "C1");
  ws.Invoice("203", "C1", "segunda fila");
  ws.Invoice("204", "C1");
  {
    // The second entry matches no row: nothing printed, no message box, progress ends below
    // 100; the summary line names it and the exit status says that not everything went.
    const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "201", "202", "204", "201"}));
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(ProgressLines(r), (std::vector<std::string>{"25", "50", "75"}));
    EXPECT_EQ(Wmfs().size(), 3u);
    EXPECT_EQ(r.ErrLines().size(), 4u) << r.err;
  }
  ws.RemoveFiles("FAC");
  {
    // One number matching two rows prints two invoices, a page each.
    const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "203"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ProgressLines(r), (std::vector<std::string>{"100", "200"}));
    const auto wmfs = Wmfs();
    ASSERT_EQ(wmfs.size(), 2u);
    EXPECT_TRUE(HasText(PageTexts(wmfs[1]), "segunda fila"));
  }
}

TEST_F(InvoiceRun, MissingCustomerIsToldOnceAndSkippedWhole) {
  ws.Sql("INSERT INTO PRO (CODIGO, RAZONSOCIAL, CIUDAD) VALUES ('C2', 'Sin Ciudad Ltda.', '99999');");
  ws.Invoice("301", "NOBODY", "no debe salir");
  ws.Invoice("302", "C2", "sale");
  const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "301", "302"}));
  ASSERT_EQ(r.status, 3) << r.err;
  const auto lines = r.ErrLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Tercero No Encontrado (factura FV-301, tercero \"NOBODY\")"),
            1)
      << r.err;
  EXPECT_EQ(ProgressLines(r), (std::vector<std::string>{"50", "100"}));
  const auto wmfs = Wmfs();
  ASSERT_EQ(wmfs.size(), 1u);
  const auto texts = PageTexts(wmfs[0]);
  EXPECT_TRUE(HasText(texts, "sale"));
  EXPECT_TRUE(HasText(texts, "Sin Ciudad Ltda."));
  EXPECT_FALSE(HasText(texts, "no debe salir"));
  // The city code is not in CIU: the city name prints blank, no message.
  EXPECT_FALSE(HasText(texts, "Medell\xEDn"));
}

TEST_F(InvoiceRun, EveryInvoiceShowsItsOwnObservationsAndPaymentTerms) {
  ws.Invoice("401", "C1", "", "Primera obs\r\nde la 401", 0);
  ws.Invoice("402", "C1", "", "Obs de la 402", 30);
  const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "401", "402"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto wmfs = Wmfs();
  ASSERT_EQ(wmfs.size(), 2u);
  const auto first = PageTexts(wmfs[0]);
  const auto second = PageTexts(wmfs[1]);
  EXPECT_TRUE(HasText(first, "Primera obs"));
  EXPECT_TRUE(HasText(first, "de la 401"));
  EXPECT_FALSE(HasText(first, "Obs de la 402"));
  EXPECT_TRUE(HasText(second, "Obs de la 402"));
  EXPECT_FALSE(HasText(second, "Primera obs"));
  EXPECT_TRUE(HasText(first, "FORMA DE PAGO : CONTADO"));
  EXPECT_TRUE(HasText(second, "FORMA DE PAGO : TREINTA DIAS"));
}

TEST_F(InvoiceRun, CompanyDefaultsAndCutValuesInTheHeader) {
  ws.Invoice("501", "C1");
  ws.Sql("DELETE FROM VSV;"
         "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Telefono', '(57 4) 5550101 ext 12345'),"
         "('Fct:Razon_Social_Alt', 'UNA RAZON SOCIAL ALTERNA MUY LARGA DE MAS DE TREINTA');");
  const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "501"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto wmfs = Wmfs();
  ASSERT_EQ(wmfs.size(), 1u);
  const auto texts = PageTexts(wmfs[0]);
  EXPECT_TRUE(HasText(texts, "000.111.222 - 3"));
  EXPECT_TRUE(HasText(texts, "VANTORIA LTDA."));
  EXPECT_TRUE(HasText(texts, "(57 4) 5550101 ext 1"));
  EXPECT_TRUE(HasText(texts, "UNA RAZON SOCIAL ALTERNA MUY L"));
  EXPECT_TRUE(HasText(texts, "RESOLUCI\xD3N No. 55501 DE ENE. 07/1999"));
}

TEST_F(InvoiceRun, BranchOfficesTaxLinesAndConsignmentComeFromTheSettings) {
  ws.Invoice("511", "C1");
  auto print = [&] {
    ws.RemoveFiles("FAC");
    const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "511"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto wmfs = Wmfs();
    EXPECT_EQ(wmfs.size(), 1u);
    return wmfs.empty() ? std::vector<std::string>{} : PageTexts(wmfs[0]);
  };
  // Without settings the page carries the texts the form always printed.
  auto texts = print();
  for (const char* t : {"VILLA AURORA", "Carrera 5 No. 10-33", "Tel: (4) 966 4410",
                        "Fax: (4) 855 6621", "Entidad Contribuyente del",
                        "No Sujeta a Retenci\xF3n en la Fuente",
                        "Favor enviar consignacion al Fax No.",
                        "haciendo referencia al numero de factura."}) {
    EXPECT_TRUE(HasText(texts, t)) << t;
  }
  // A stored value replaces its default, cut at its capacity; blanks clear a text; the
  // database's UTF-8 arrives as Windows-1252.
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES "
         "('Fct:Sucursal2_Ciudad', 'MANIZALES'),"
         "('Fct:Sucursal2_Direccion', 'Calle 23 No. 21-41 Edificio Central Piso 4'),"
         "('Fct:Sucursal5_Telefono', '   '),"
         "('Fct:Leyenda1', 'Régimen Simple'),"
         "('Fct:Consignacion2', 'citando el número de la factura.');");
  texts = print();
  EXPECT_TRUE(HasText(texts, "MANIZALES"));
  EXPECT_FALSE(HasText(texts, "PUERTO SALINAS"));
  EXPECT_TRUE(HasText(texts, "Calle 23 No. 21-41 Edific"));
  EXPECT_FALSE(HasText(texts, "Tel: (4) 966 4410"));
  EXPECT_TRUE(HasText(texts, "R\xE9gimen Simple"));
  EXPECT_FALSE(HasText(texts, "Entidad Contribuyente del"));
  EXPECT_TRUE(HasText(texts, "citando el n\xFAmero de la factura."));
  EXPECT_TRUE(HasText(texts, "Favor enviar consignacion al Fax No."));
  EXPECT_TRUE(HasText(texts, "Tel: (4) 633 1275"));  // the rest of the column stays
}

TEST_F(InvoiceRun, LogoPathWithTrailingBlanksAndMissingLogo) {
  ws.Invoice("601", "C1");
  e2e::WritePng(ws.Path("logo.png"), 262, 142);
  // The logo's path is stored with trailing blanks: the file under the path without them is
  // drawn into the page.
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Rpt:logo', '" + ws.Path("logo.png") + "   ');");
  {
    const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "601"}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Wmfs().size(), 1u);
    EXPECT_EQ(e2e::PageBitmaps(Wmfs()[0]), 1);
  }
  // A logo file that does not exist: no logo, told once, the run goes on.
  ws.RemoveFiles("FAC");
  ws.Sql("UPDATE VSV SET VALOR = '" + ws.Path("nothere.png") + "' WHERE CLAVE = 'Rpt:logo';");
  const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "601"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ProgressLines(r).size(), 1u);
  EXPECT_EQ(r.ErrLines(),
            (std::vector<std::string>{"Imprimir: El logo de Rpt:logo no existe o no es un archivo: " +
                                          ws.Path("nothere.png") + "; la factura sale sin logo",
                                      kProgress + std::string("100 %"),
                                      "1 factura: 1 exportada (vista previa cerrada: no se imprimi\xC3\xB3), "
                                      "1 aviso"}));
  ASSERT_EQ(Wmfs().size(), 1u);
  EXPECT_EQ(e2e::PageBitmaps(Wmfs()[0]), 0);
  EXPECT_TRUE(HasText(PageTexts(Wmfs()[0]), "FV-601"));
}

}  // namespace

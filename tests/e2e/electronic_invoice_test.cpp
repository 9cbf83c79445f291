// The electronic invoice's printed form through the real host: the code computed from the
// printed figures agrees with an independent SHA-384 (openssl over the concatenation written out
// by hand), the QR code decodes with a reader that is not ours (zbarimg) from the PDF and from our
// own PNG, pdftotext finds the code and the legend, a stored code is printed as stored, and with
// the settings and columns absent or blank every page stays byte for byte what it was.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/output/renderer.h"
#include "platform/output/wmf_reader.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/run_report.h"

namespace {

namespace fs = std::filesystem;
using e2e::Files;
using e2e::ReadFile;
using e2e::RunHost;
using e2e::Workspace;

constexpr char kKey[] = "fc8eac422eba16e22ffd8c6f94b3f40a6e38162c";

// The company's NIT and, when COMPUTE, the settings that turn computing on (environment 1).
void CompanyWithElectronicInvoices(Workspace& ws, bool compute) {
  ws.Sql("UPDATE VSV SET VALOR = '900.123.456 - 7' WHERE CLAVE = 'Fct:Nit';");
  ws.Sql("ALTER TABLE FCT ADD COLUMN CUFE TEXT; ALTER TABLE FCT ADD COLUMN H_FACTURA TEXT;");
  // The numbering: prefix FV, numbers 100 to 9999 (kCompanyIdentity).
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_Prefijo', 'FV');");
  if (compute) {
    ws.Sql(std::string("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_ClaveTecnica', '") + kKey +
           "'), ('Fct:FE_Calcular', 'S');");
  }
}

std::string Sha384ByOpenssl(const std::string& dir, const std::string& text) {
  const std::string file = dir + "/concatenation.txt";
  std::ofstream(file, std::ios::binary) << text;
  const auto r = fvn_test::RunProgram("/usr/bin/openssl", {"dgst", "-sha384", "-r", file});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out.substr(0, r.out.find(' '));
}

// The text of the page element that follows "CUFE:" (the code as printed).
std::string PrintedCode(const std::string& wmf) {
  const auto texts = e2e::PageTexts(wmf);
  for (size_t i = 0; i + 1 < texts.size(); ++i)
    if (texts[i] == "CUFE:")
      return texts[i + 1] == "Fecha y hora de generaci\xF3n:" ? std::string() : texts[i + 1];
  return {};
}

std::string Decoded(const std::string& png) {
  const auto r = fvn_test::RunProgram("/usr/bin/zbarimg", {"-q", "--raw", png});
  EXPECT_EQ(r.status, 0) << png << ": " << r.err;
  std::string out = r.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ElectronicInvoice, TheComputedCodeIsTheSha384OfThePrintedFigures) {
  // Each invoice with the concatenation written out by hand from what its page prints.
  const struct {
    const char* cnsfct;
    const char* items;  // FCTI rows after the invoice number
    const char* time;   // FCT.H_FACTURA
    const char* concatenation;
  } cases[] = {
      {"1", "'4135', 1000000, 'CR', 0, '0'), ('1', '2408', 190000, 'CR', 19, '0'",
       "10:53:10-05",
       "FV10012004-03-0510:53:10-05:001000000.0001190000.00040.00030.001190000.00900123456800123456"},
      {"2",
       "'4135', 600000, 'CR', 0, '0'), ('2', '4140', 200000, 'CR', 0, '0'), "
       "('2', '2408', 114000, 'CR', 19, '0'), ('2', '2409', 10000, 'CR', 5, '0'",
       "08:05:00",
       "FV10022004-03-0508:05:00-05:00800000.0001124000.00040.00030.00924000.00900123456800123456"},
      {"3", "'4135', 250000.5, 'CR', 0, '0'", "16:00:01-05:00",
       "FV10032004-03-0516:00:01-05:00250000.50010.00040.00030.00250000.50900123456800123456"},
  };
  Workspace ws;
  ws.Basics();
  ws.Sql("INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) VALUES "
         "('01', '4140', 'Venta de repuestos', '', '1', 'IN'),"
         "('01', '2409', 'IVA por pagar 5', 'A', '', '');");
  CompanyWithElectronicInvoices(ws, true);
  std::vector<std::string> numbers;
  for (const auto& c : cases) {
    ws.Invoice(c.cnsfct, "C1", "Venta");
    ws.Sql(std::string("UPDATE FCT SET H_FACTURA = '") + c.time + "', N_FACTURA = 'FV100" +
           c.cnsfct + "' WHERE CNSFCT = '" + c.cnsfct + "';");
    ws.Sql(std::string("INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, "
                       "IND_OMITE) VALUES ('") +
           c.cnsfct + "', " + c.items + ");");
    numbers.push_back(c.cnsfct);
  }
  std::vector<std::string> args = {"--destination", "MetaFile"};
  args.insert(args.end(), numbers.begin(), numbers.end());
  const auto r = RunHost(ws.PrintArgs(args));
  ASSERT_EQ(r.status, 0) << r.err;
  // Nothing is told: progress lines only, then the summary.
  const auto lines = r.ErrLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::to_string(std::size(cases)) + " facturas: " +
                              std::to_string(std::size(cases)) + " exportadas (vista previa cerrada: no se imprimi\xC3\xB3)");
  for (std::size_t k = 0; k + 1 < lines.size(); ++k)
    EXPECT_EQ(lines[k].rfind("Generando", 0), 0u) << lines[k];
  const auto pages = Files(ws.dir(), "FAC0");
  ASSERT_EQ(pages.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].cnsfct);
    const std::string want =
        Sha384ByOpenssl(ws.dir(), std::string(cases[i].concatenation) + kKey + "1");
    ASSERT_EQ(want.size(), 96u);
    EXPECT_EQ(PrintedCode(pages[i]), want);
  }
}

class ElectronicInvoicePage : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.Basics();
    CompanyWithElectronicInvoices(ws, true);
    ws.Invoice("7", "C1", "Venta de herramienta");
    ws.Sql("UPDATE FCT SET H_FACTURA = '10:53:10-05:00', N_FACTURA = 'FV1007' WHERE CNSFCT = '7';"
           "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES "
           "('7', '4135', 1500000, 'CR', 0, '0'), ('7', '2408', 285000, 'CR', 19, '0');");
    code = Sha384ByOpenssl(ws.dir(),
                           "FV10072004-03-0510:53:10-05:001500000.0001285000.00040.00030.00"
                           "1785000.00900123456800123456" +
                               std::string(kKey) + "1");
    qr = "NumFac: FV1007\nFecFac: 2004-03-05\nHorFac: 10:53:10-05:00\nNitFac: 900123456\n"
         "DocAdq: 800123456\nValFac: 1500000.00\nValIva: 285000.00\nValOtroIm: 0.00\n"
         "ValTolFac: 1785000.00\nCUFE: " +
         code + "\nQRCode: https://catalogo-vpfe.dian.gov.co/document/searchqr?documentkey=" +
         code;
  }
  Workspace ws;
  std::string code, qr;
};

TEST_F(ElectronicInvoicePage, TheQrCodeDecodesFromThePdfAndFromOurOwnPng) {
  const std::string pdf = ws.Path("FE.pdf");
  const auto r = RunHost(ws.PrintArgs({"--destination", "Disco", "--generic-printer", "PDF",
                                       "--tmpfile", pdf, "--preview", "print", "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const auto raster = fvn_test::RunProgram(
      "/usr/bin/pdftoppm", {"-r", "150", "-png", "-singlefile", pdf, ws.Path("from-pdf")});
  ASSERT_EQ(raster.status, 0) << raster.err;
  EXPECT_EQ(Decoded(ws.Path("from-pdf.png")), qr);

  // The code and the legend each stand on one line of the PDF's text.
  const auto text = fvn_test::RunProgram("/usr/bin/pdftotext", {pdf, "-"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("CUFE: " + code + "\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Representaci\xC3\xB3n gr\xC3\xA1" "fica de la factura electr\xC3\xB3nica\n"),
            std::string::npos);
  EXPECT_NE(text.out.find("Fecha y hora de generaci\xC3\xB3n: 05.03.2004 10:53:10-05:00"),
            std::string::npos);

  ASSERT_EQ(RunHost(ws.PrintArgs({"--destination", "MetaFile", "7"})).status, 0);
  std::string error;
  ASSERT_TRUE(fvn::output::RenderPng(ws.Path("FAC001.wmf"), ws.Path("ours.png"), 150, &error))
      << error;
  EXPECT_EQ(Decoded(ws.Path("ours.png")), qr);
}

TEST_F(ElectronicInvoicePage, AStoredCodeIsPrintedAsStoredAndAMismatchIsTold) {
  const std::string other(96, 'a');  // a code of the right form, not this invoice's
  ws.Sql("UPDATE FCT SET CUFE = '" + other + "' WHERE CNSFCT = '7';");
  auto r = RunHost(
      ws.PrintArgs({"--destination", "MetaFile", "--report", ws.Path("run.jsonl"), "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PrintedCode(ws.Path("FAC001.wmf")), other);
  EXPECT_NE(r.err.find("Factura FV1007: el CUFE guardado no coincide"), std::string::npos) << r.err;
  // The run report names the invoice and both codes.
  const auto warnings = fvn_test::LinesWith(fvn_test::ReadReport(ws.Path("run.jsonl")), "warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0]["warning"], "cufe-mismatch");
  EXPECT_EQ(warnings[0]["invoice"], "FV1007");
  EXPECT_EQ(warnings[0]["stored"], other);
  EXPECT_EQ(warnings[0]["computed"], code);

  // The code the service stored agrees with the computed one (letter case aside): nothing told.
  std::string upper = code;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ws.Sql("UPDATE FCT SET CUFE = '" + upper + "' WHERE CNSFCT = '7';");
  ws.RemoveFiles("FAC");
  r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PrintedCode(ws.Path("FAC001.wmf")), upper);
  EXPECT_EQ(r.err.find("CUFE"), std::string::npos) << r.err;
}

TEST_F(ElectronicInvoicePage, WithoutTheTimeOfIssueOrTheDate) {
  // Computing needs the time and the date: no code is printed and the user is told why.
  ws.Sql("UPDATE FCT SET H_FACTURA = NULL WHERE CNSFCT = '7';");
  auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PrintedCode(ws.Path("FAC001.wmf")), "");
  EXPECT_NE(r.err.find("Factura FV1007: sin la hora de expedici\xC3\xB3n"), std::string::npos) << r.err;

  // Nor without the invoice's date.
  ws.Sql("UPDATE FCT SET H_FACTURA = '10:53:10', F_FACTURA = NULL WHERE CNSFCT = '7';");
  ws.RemoveFiles("FAC");
  r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PrintedCode(ws.Path("FAC001.wmf")), "");
  EXPECT_NE(r.err.find("Factura FV1007: sin la fecha de la factura"), std::string::npos) << r.err;
  ws.Sql("UPDATE FCT SET H_FACTURA = NULL, F_FACTURA = '2004-03-05' WHERE CNSFCT = '7';");

  // A stored code prints with its QR code and the date alone.
  ws.Sql("UPDATE FCT SET CUFE = '" + code + "' WHERE CNSFCT = '7';");
  ws.RemoveFiles("FAC");
  r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PrintedCode(ws.Path("FAC001.wmf")), code);
  EXPECT_TRUE(e2e::HasText(e2e::PageTexts(ws.Path("FAC001.wmf")), "05.03.2004"));
  std::string error;
  ASSERT_TRUE(fvn::output::RenderPng(ws.Path("FAC001.wmf"), ws.Path("p.png"), 150, &error));
  EXPECT_NE(Decoded(ws.Path("p.png")).find("HorFac: \nNitFac"), std::string::npos);
}

// What a reader of the printed page and of its QR code finds for each invoice that must not get
// a code, or must get it from other figures than the stored ones: one invoice of the fixture
// changed by each row, printed to PDF through the real host and read with pdftotext and zbarimg.
TEST_F(ElectronicInvoicePage, WrongOrSilentCases) {
  const std::string long_url = "https://example.test/q?" + std::string(2200 - 24, 'a') + "=";
  ws.Sql("INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) VALUES "
         "('01', '2805', 'Anticipos', '', '', ''), ('01', '2412', 'Impuesto al consumo', 'B', "
         "'', '');"
         "INSERT INTO VGSD (TABLA, CODIGO, VARIABLE, VALOR) VALUES ('Cuentas', '2805', "
         "'CUE:Ind_Anticipo', '1');");
  const struct {
    const char* name;
    std::string sql;                 // applied to the fixture's invoice, undone afterwards
    std::vector<std::string> args;   // further options of the run
    bool band;                       // the band prints (its legend is on the page)
    bool code;                       // a code is printed, and the QR code decodes
    const char* reason;              // the cufe-not-computed line's reason ("" none)
    const char* told;                // in what the run wrote on stderr ("" nothing checked)
    const char* in_qr;               // in the decoded QR text ("" nothing checked)
  } cases[] = {
      // 1: figures that are not the electronic invoice's
      {"folded 7 group", "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES ('7', '4175', 40000, 'CR', 0, '0');", {}, true,
       false, "folded", "no son los de la factura electr\xC3\xB3nica", ""},
      {"an advance", "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES ('7', '2805', 200000, 'DB', 0, '0');", {}, true,
       false, "advance", "anticipo", ""},
      {"a line netted from a debit",
       "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES ('7', '4135', 300000, 'DB', 0, '0');", {}, true, false, "lines",
       "", ""},
      {"a negative item", "UPDATE FCTI SET VALOR = -1500000 WHERE CNSFCT = '7' AND IMPUTACION = '4135';",
       {}, true, false, "lines", "", ""},
      {"another tax", "INSERT INTO FCTI (CNSFCT, IMPUTACION, VALOR, NATURALEZA, TASA, IND_OMITE) VALUES ('7', '2412', 8000, 'CR', 8, '0');", {}, true,
       false, "other-tax", "otros impuestos", ""},
      {"amounts whose printed sum is not the printed total",
       "UPDATE FCTI SET VALOR = 0.004 WHERE CNSFCT = '7';", {}, true, false, "sum",
       "ValFac + ValIva", ""},
      // 2: the environment, trimmed, 1 or 2 only
      {"environment 3", "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_Ambiente', '3');", {},
       false, false, "settings", "Fct:FE_Ambiente \"3\"", ""},
      {"environment with a leading blank",
       "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_Ambiente', ' 2');", {}, true, true, "", "",
       "QRCode: https://catalogo-vpfe-hab.dian.gov.co/document/searchqr?documentkey="},
      // 3: other offsets converted to Colombian time, the date with them
      {"UTC offset", "UPDATE FCT SET H_FACTURA = '14:12:44+00:00';", {}, true, true, "", "",
       "FecFac: 2004-03-05\nHorFac: 09:12:44-05:00\n"},
      {"Z, the day before in Colombia", "UPDATE FCT SET H_FACTURA = '02:00:00Z';", {}, true, true,
       "", "", "FecFac: 2004-03-04\nHorFac: 21:00:00-05:00\n"},
      {"west of Colombia, the day after", "UPDATE FCT SET H_FACTURA = '23:30:00-10:00';", {},
       true, true, "", "", "FecFac: 2004-03-06\nHorFac: 04:30:00-05:00\n"},
      // 4: a malformed time quoted with the expected form
      {"time without its leading zero", "UPDATE FCT SET H_FACTURA = '9:12:44';", {}, true, false,
       "time", "\"9:12:44\" no tiene la forma HH:MM:SS", ""},
      {"time of no day", "UPDATE FCT SET H_FACTURA = '25:61:99';", {}, true, false, "time",
       "\"25:61:99\"", ""},
      // 5: both identities, never the default's
      {"no customer NIT", "UPDATE PRO SET NIT = '';", {}, true, false, "customer-nit",
       "sin el NIT del cliente", ""},
      {"no company NIT stored", "DELETE FROM VSV WHERE CLAVE = 'Fct:Nit';", {}, true, false,
       "company-nit", "sin el NIT de la empresa", ""},
      // 6: a stored code must be one
      {"a stored word", "UPDATE FCT SET CUFE = 'PENDIENTE';", {}, true, false, "stored-code",
       "\"PENDIENTE\" no es un c\xC3\xB3" "digo", ""},
      {"a stored code with a line break",
       "UPDATE FCT SET CUFE = '" + std::string(48, 'a') + "' || char(10) || '" +
           std::string(48, 'b') + "';",
       {}, true, false, "stored-code", "", ""},
      // 7: an address that would not let the payload fit is refused, never cut
      {"a query address of 2,200 characters",
       "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_UrlQR', '" + long_url + "');", {}, false,
       false, "settings", "Fct:FE_UrlQR de 2200 caracteres", ""},
      // 8: a font override leaves the band's fonts alone
      {"font override", "", {"--font", "Arial,12,#000000,700"}, true, true, "", "", ""},
      // 9: the number against the numbering
      {"a separator after the prefix", "UPDATE FCT SET N_FACTURA = 'FV-0001007';", {}, true,
       false, "numbering", "no est\xC3\xA1 en la numeraci\xC3\xB3n autorizada", ""},
      {"a letter after the number", "UPDATE FCT SET N_FACTURA = 'FV1007B';", {}, true, false,
       "numbering", "", ""},
  };
  const std::string pdf = ws.Path("FE.pdf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy of the fixture's database for each case.
    const std::string db = ws.Path("case.sqlite");
    std::filesystem::copy_file(ws.Db(), db, std::filesystem::copy_options::overwrite_existing);
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(h, c.sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_close(h);
    std::vector<std::string> args = {"print", "--db", db, "--preview", "print", "--destination",
                                     "Disco", "--generic-printer", "PDF", "--tmpfile", pdf,
                                     "--report", ws.Path("run.jsonl")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("7");
    std::filesystem::remove(pdf);
    const auto r = RunHost(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = e2e::PdfPageText(pdf, 1);
    const bool band = text.find("Representaci\xC3\xB3n gr\xC3\xA1" "fica") != std::string::npos;
    EXPECT_EQ(band, c.band) << text;
    const auto cufe_at = text.find("CUFE: ");
    const bool code_printed = cufe_at != std::string::npos &&
                              text.find_first_of("\n", cufe_at) == cufe_at + 6 + 96;
    EXPECT_EQ(code_printed, c.code) << text;
    if (c.code) {
      // The whole code on its line, the same code in the QR text, nothing after it.
      const std::string code = text.substr(cufe_at + 6, 96);
      const auto raster = fvn_test::RunProgram(
          "/usr/bin/pdftoppm", {"-r", "150", "-png", "-singlefile", pdf, ws.Path("case")});
      ASSERT_EQ(raster.status, 0) << raster.err;
      const std::string qr = Decoded(ws.Path("case.png"));
      EXPECT_EQ(qr.substr(qr.size() - 96), code);
      EXPECT_NE(qr.find("CUFE: " + code + "\n"), std::string::npos) << qr;
      if (*c.in_qr) {
        EXPECT_NE(qr.find(c.in_qr), std::string::npos) << qr;
      }
    } else {
      const auto z = fvn_test::RunProgram("/usr/bin/pdftoppm", {"-r", "150", "-png",
                                                                "-singlefile", pdf,
                                                                ws.Path("case")});
      ASSERT_EQ(z.status, 0);
      EXPECT_NE(fvn_test::RunProgram("/usr/bin/zbarimg", {"-q", ws.Path("case.png")}).status, 0)
          << "a QR code was printed";
    }
    if (*c.told) {
      EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    }
    const auto report = fvn_test::ReadReport(ws.Path("run.jsonl"));
    std::string reason;
    for (const auto& line : fvn_test::LinesWith(report, "warning"))
      if (line["warning"] == "cufe-not-computed") reason = line.value("reason", "?");
    EXPECT_EQ(reason, c.reason);
    if (std::string_view(c.reason) == "numbering") {
      bool numbering = false;
      for (const auto& line : fvn_test::LinesWith(report, "warning"))
        numbering |= line["warning"] == "numbering";
      EXPECT_TRUE(numbering);
    }
    if (!c.band) {
      // Told once, not once per invoice.
      EXPECT_EQ(r.err.find(c.told), r.err.rfind(c.told));
    }
  }
}

TEST_F(ElectronicInvoicePage, TheGraphicRepresentationShowsWhatDianAsksFor) {
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_VigenciaHasta', '2027/11/20'), "
         "('Fct:FE_MedioPago', '10'), ('Fct:FE_Software', 'SISTEMAS DEL SUR S.A.S.'), "
         "('Fct:FE_SoftwareNit', '900.765.432-1');");
  auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  auto texts = e2e::PageTexts(ws.Path("FAC001.wmf"));
  for (const char* shown : {"FACTURA ELECTR\xD3NICA DE VENTA Nro :",
                            "Autorizaci\xF3n de numeraci\xF3n", "Prefijo FV hasta 2027/11/20",
                            "Medio de pago: 10 Efectivo",
                            "Software: SISTEMAS DEL SUR S.A.S. NIT 900.765.432-1"})
    EXPECT_TRUE(e2e::HasText(texts, shown)) << shown;
  for (const char* gone : {"FACTURA DE VENTA Nro :", "Facturaci\xF3n Autorizada",
                           "Por Computador"})
    EXPECT_FALSE(e2e::HasText(texts, gone)) << gone;
  EXPECT_EQ(PrintedCode(ws.Path("FAC001.wmf")), code);

  // The invoice's own means of payment comes before the company's usual one.
  ws.Sql("ALTER TABLE FCT ADD COLUMN MEDIO_PAGO TEXT; UPDATE FCT SET MEDIO_PAGO = '48';");
  ws.RemoveFiles("FAC");
  r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  texts = e2e::PageTexts(ws.Path("FAC001.wmf"));
  EXPECT_TRUE(e2e::HasText(texts, "Medio de pago: 48 Tarjeta cr\xE9" "dito"));
}

TEST_F(ElectronicInvoicePage, AStoredCodeStillPrintsOutsideTheNumbering) {
  // The service validated it: printed, and the numbering is told.
  ws.Sql("UPDATE FCT SET N_FACTURA = 'FV-0001007', CUFE = '" + code + "' WHERE CNSFCT = '7';");
  const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "7"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PrintedCode(ws.Path("FAC001.wmf")), code);
  EXPECT_NE(r.err.find("FV-0001007 no est\xC3\xA1 en la numeraci\xC3\xB3n"), std::string::npos)
      << r.err;
}

TEST(MixedIvaRates, EveryRateIsNamedAndEachRateHasItsBaseAndAmount) {
  // 19 % on 200,000 and 5 % on 100,000: the IVA line keeps the sum and names both rates; the
  // base and amount of each go under the totals, or into the electronic band when it prints.
  const std::string rates = "5 % + 19 %";
  const std::string lines =
      "IVA 5 %: base 100,000.00 valor 5,000.00    IVA 19 %: base 200,000.00 valor 38,000.00";
  for (const bool electronic : {false, true}) {
    SCOPED_TRACE(electronic ? "electronic" : "pre-electronic");
    Workspace ws;
    ws.Basics();
    ws.Sql("INSERT INTO IPF (CIA, IMPUTACION, DESCRIPCION, INDCPTORET, IND_APLICA, PYG) VALUES "
           "('01', '2409', 'IVA por pagar 5', 'A', '', '');");
    if (electronic) CompanyWithElectronicInvoices(ws, true);
    ws.Invoice("1", "C1", "Libros y papeler\xC3\xAD" "a");
    if (electronic)
      ws.Sql("UPDATE FCT SET N_FACTURA = 'FV1001', H_FACTURA = '10:00:00' WHERE CNSFCT = '1';");
    ws.Item("1", "4135", 300000, "CR");
    ws.Item("1", "2408", 38000, "CR", 19);
    ws.Item("1", "2409", 5000, "CR", 5);
    const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "1"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto texts = e2e::PageTexts(ws.Path("FAC001.wmf"));
    EXPECT_TRUE(e2e::HasText(texts, rates));
    EXPECT_TRUE(e2e::HasText(texts, "43,000.00"));  // the IVA line's amount: the sum
    EXPECT_EQ(std::count(texts.begin(), texts.end(), lines), 1);
    EXPECT_EQ(electronic, !PrintedCode(ws.Path("FAC001.wmf")).empty());
    // In the band, after its code, when the band prints; under the totals otherwise.
    const auto at = std::find(texts.begin(), texts.end(), lines);
    const auto band = std::find(texts.begin(), texts.end(), "CUFE:");
    EXPECT_EQ(electronic, band < at);
  }
  // One rate prints as it always did: its rate alone, nothing under the totals.
  Workspace ws;
  ws.Basics();
  ws.Invoice("1", "C1", "Venta");
  ws.Item("1", "4135", 1000000, "CR");
  ws.Item("1", "2408", 190000, "CR", 19);
  ASSERT_EQ(RunHost(ws.PrintArgs({"--destination", "MetaFile", "1"})).status, 0);
  const auto texts = e2e::PageTexts(ws.Path("FAC001.wmf"));
  EXPECT_TRUE(e2e::HasText(texts, "19 %"));
  for (const std::string& t : texts) EXPECT_EQ(t.find("base"), std::string::npos) << t;
}

// Every page of the demo that carries a code, as a phone would meet it: its QR code's modules at
// least 0.4 mm on paper, read by zbarimg from the PDF rendered at 150 dpi after a blur of 0.1 mm
// (a print and a camera), and from the page drawn at 100 % as the preview draws it.
TEST(ElectronicInvoiceDemo, EveryCodeOfTheDemoReadsAfterABlurAndAtOneHundredPercent) {
  Workspace ws;
  // The demo writes its output into the folder it runs in.
  const auto r = RunHost({"demo", "--ui", "batch", "--db", ws.Path("demo.sqlite"), "--work-dir",
                          ws.dir()},
                         {}, ws.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string pdf = ws.Path("out/FACTURAS.pdf");
  const auto wmfs = Files(ws.Path("out"), "FAC0");
  ASSERT_EQ(e2e::PdfPageCount(pdf), 13);
  ASSERT_EQ(wmfs.size(), 13u);
  std::vector<int> without_code;
  for (int page = 1; page <= 13; ++page) {
    SCOPED_TRACE(page);
    const std::string wmf = wmfs[static_cast<std::size_t>(page - 1)];
    const std::string code = PrintedCode(wmf);
    if (code.empty()) {
      without_code.push_back(page);
      continue;
    }
    // The smallest module on paper: the height of the QR code's rows, in 1/1000 inch.
    fvn::output::WmfPage read;
    std::string error;
    ASSERT_TRUE(fvn::output::ReadWmf(wmf, &read, &error)) << error;
    ASSERT_FALSE(read.boxes.empty());
    int module = read.boxes.front().h;
    for (const auto& b : read.boxes) module = std::min(module, b.h);
    EXPECT_GE(module * 0.0254, 0.4) << module;  // mm

    const std::string base = ws.Path("page" + std::to_string(page));
    const auto raster = fvn_test::RunProgram(
        "/usr/bin/pdftoppm", {"-r", "150", "-png", "-singlefile", "-f", std::to_string(page),
                              "-l", std::to_string(page), pdf, base});
    ASSERT_EQ(raster.status, 0) << raster.err;
    const auto blur = fvn_test::RunProgram(
        "/usr/bin/convert", {base + ".png", "-blur", "0x0.59", base + "-blur.png"});
    ASSERT_EQ(blur.status, 0) << blur.err;
    const std::string blurred = Decoded(base + "-blur.png");
    EXPECT_EQ(blurred.substr(blurred.size() < 96 ? 0 : blurred.size() - 96), code);

    ASSERT_TRUE(fvn::output::RenderPng(wmf, base + "-96.png", 96, &error)) << error;
    const std::string shown = Decoded(base + "-96.png");
    EXPECT_EQ(shown.substr(shown.size() < 96 ? 0 : shown.size() - 96), code);
  }
  // 1002 (folded freight), 1004 (an advance), 1005's second invoice (outside the numbering) and
  // 1011 (a netted line) print their band without a code.
  EXPECT_EQ(without_code, (std::vector<int>{2, 4, 6, 12}));
}

TEST(ElectronicInvoiceOff, AbsentOrBlankSettingsAndColumnsLeaveEveryPageAsItWas) {
  // The same invoice in databases that differ only in what the electronic invoice would read.
  const char* variants[] = {
      "",  // no columns, no settings
      "ALTER TABLE FCT ADD COLUMN CUFE TEXT; ALTER TABLE FCT ADD COLUMN H_FACTURA TEXT;"
      "UPDATE FCT SET CUFE = '   ', H_FACTURA = '10:00:00';",
      // computing asked, but no technical key
      "ALTER TABLE FCT ADD COLUMN CUFE TEXT; ALTER TABLE FCT ADD COLUMN H_FACTURA TEXT;"
      "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_Calcular', 'S'), ('Fct:FE_Ambiente', '2');",
      // a key, computing not asked
      "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_ClaveTecnica', 'k'), ('Fct:FE_Calcular', "
      "'N');",
  };
  std::string first;
  for (const char* extra : variants) {
    SCOPED_TRACE(extra);
    Workspace ws;
    ws.Basics();
    ws.Invoice("1", "C1", "Venta", "Observaciones");
    ws.Item("1", "4135", 1000000, "CR");
    ws.Item("1", "2408", 190000, "CR", 19);
    ws.Sql(extra);
    const auto r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "1"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = ReadFile(ws.Path("FAC001.wmf"));
    ASSERT_FALSE(page.empty());
    EXPECT_FALSE(e2e::HasText(e2e::PageTexts(ws.Path("FAC001.wmf")), "CUFE:"));
    if (first.empty())
      first = page;
    else
      EXPECT_TRUE(page == first) << "the page changed";
  }
}

}  // namespace

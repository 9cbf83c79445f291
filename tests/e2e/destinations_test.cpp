// The output destinations end to end: the destination words in their letter cases, the files
// each one leaves, the preview's answer, and printing into a PDF through the file printer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "tests/e2e/e2e_support.h"

namespace {

using e2e::RunHost;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

using e2e::CommandOutput;
using e2e::PdfPageCount;

class Destinations : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.Basics();
    ws.Invoice("11", "C1", "uno");
    ws.Item("11", "4135", 100, "CR");
    ws.Invoice("12", "C1", "dos");
  }
  e2e::Workspace ws;
};

TEST_F(Destinations, ArchivoInAnyCaseLeavesAnEmptyTextFile) {
  for (const char* word : {"archivo", "ARCHIVO", "Archivo"}) {
    SCOPED_TRACE(word);
    {
      std::ofstream old(ws.Path("FAC.syt"));
      old << "contenido anterior\n";
    }
    const auto r = RunHost(ws.PrintArgs({"--destination", word, "11"}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(Exists(ws.Path("FAC.syt")));
    EXPECT_EQ(e2e::ReadFile(ws.Path("FAC.syt")), "");
    EXPECT_FALSE(Exists(ws.Path("FAC001.wmf")));
  }
}

TEST_F(Destinations, MetaFileInAnyCaseExportsNumberedPagesAndTheirList) {
  for (const char* word : {"METAFILE", "metafile", "MetaFile"}) {
    SCOPED_TRACE(word);
    ws.RemoveFiles("FAC");
    const auto r = RunHost(ws.PrintArgs({"--destination", word, "11", "12"}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(Exists(ws.Path("FAC001.wmf")));
    ASSERT_TRUE(Exists(ws.Path("FAC002.wmf")));
    EXPECT_FALSE(Exists(ws.Path("FAC003.wmf")));
    const std::string list = e2e::ReadFile(ws.Path("FAC.wsy"));
    EXPECT_EQ(list, "#REPORT,AT(271,479,7927,10063),PAPER(PAPER:USER,8500,11000)#DETAIL,AT()\n" +
                        ws.Path("FAC001.wmf") + "\n" + ws.Path("FAC002.wmf") + "\n");
  }
  // An independent reader opens what was exported.
  const std::string svg =
      CommandOutput("wmf2svg -o /dev/stdout '" + ws.Path("FAC001.wmf") + "' 2>&1");
  EXPECT_NE(svg.find("<svg"), std::string::npos) << svg.substr(0, 400);
}

TEST_F(Destinations, TrailingBlanksOfTheBaseNameAreDropped) {
  const auto r = RunHost({"print", "--db", ws.Db(), "--preview", "close", "--tmpfile",
                          ws.Path("FAC") + "    ", "--destination", "MetaFile", "11"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Exists(ws.Path("FAC001.wmf")));
  EXPECT_TRUE(Exists(ws.Path("FAC.wsy")));
}

TEST_F(Destinations, DiscoPrintsIntoAPdfOnlyWhenThePreviewSaysPrint) {
  const std::string pdf = ws.Path("FAC.pdf");
  {
    const auto r = RunHost({"print", "--db", ws.Db(), "--preview", "close", "--tmpfile", pdf,
                            "--destination", "Disco", "--generic-printer", "PDF", "11", "12"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Exists(pdf));
  }
  {
    const auto r =
        RunHost({"print", "--db", ws.Db(), "--preview", "print", "--tmpfile", pdf, "--destination",
                 "Disco", "--generic-printer", "PDF", "--copies", "3", "11", "12"},
                {"CUPS_SERVER=/nonexistent/cups.sock"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PdfPageCount(pdf), 6);
    // The document names the invoices it holds and the company that issued them.
    const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("Title:           Facturas de venta FV-11 a FV-12\n"), std::string::npos)
        << info;
    EXPECT_NE(info.find("Author:          EMPRESA DE PRUEBA S.A.S.\n"), std::string::npos) << info;
  }
}

TEST_F(Destinations, DiscoWithoutABaseNameWritesTheHostsDefaultPdf) {
  const auto r = RunHost(
      {"print", "--db", ws.Db(), "--preview", "print", "--destination", "Disco", "11", "12"},
      {"CUPS_SERVER=/nonexistent/cups.sock"}, ws.dir());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PdfPageCount(ws.Path("out/FACTURAS.pdf")), 2);
  EXPECT_FALSE(Exists(ws.Path("out/FAC")));
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST_F(Destinations, DiscoIsExactSoOtherCasesGoToThePrinterWithAWarningFirst) {
  for (const char* word : {"disco", "DISCO", " Disco"}) {
    SCOPED_TRACE(word);
    const std::string pdf = ws.Path(std::string("FAC-") + word);
    const auto r = RunHost({"print", "--db", ws.Db(), "--preview", "print", "--tmpfile", pdf,
                            "--destination", word, "--printer", "NoSuchQueue", "11"},
                           {"CUPS_SERVER=/nonexistent/cups.sock"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_FALSE(Exists(pdf));
    // The host warns before it calls the procedure, whose messages follow.
    const auto lines = r.ErrLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].find("fvn27-host: aviso: el destino «" + std::string(word) + "»"),
              0u)
        << r.err;
    // The printer does not answer: the user is told, and the output did not go.
    EXPECT_NE(r.err.find("Imprimir: "), std::string::npos) << r.err;
  }
}

TEST_F(Destinations, DialogOutcomesGiveTheirResponses) {
  EXPECT_EQ(RunHost(ws.PrintArgs({"--dialog", "cancel", "11"})).status, 2);
  EXPECT_EQ(RunHost(ws.PrintArgs({"--dialog", "abandon", "11"})).status, 2);
  EXPECT_EQ(RunHost(ws.PrintArgs({"--user", "intruso", "11"})).status, 2);
  EXPECT_EQ(RunHost(ws.PrintArgs({"11"})).status, 0);
}

}  // namespace

// The operator's language end to end: runs of the real fvn27-host whose library tells of a
// missing customer and city, a database error, an output file that cannot be made, a settings
// problem and an electronic invoice's settings problem, each under the locale variables that
// ask for Spanish or for English. Everything the library told (its message boxes and progress
// lines on standard error, the messages of the run report) reads in the one language asked for,
// apart from the form's own texts, the data, and what the database or the system said, which
// stand between quote marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/support/run_report.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunHost;

enum class Lang { kSpanish, kEnglish };

// Common words of the other language: one of them in a line of the library gives it away.
const std::vector<std::string> kSpanishWords = {"de",  "la",  "el",  "las", "los", "del",
                                                "una", "que", "no se", "en",  "sin", "por"};
const std::vector<std::string> kEnglishWords = {"the", "of",  "could not", "is",  "and",
                                                "not", "was", "cannot",    "from", "with"};

// LINE without what stands between quote marks (the database's or the system's words, and the
// data the library names: «...» and "..."), without paths (a word of a folder's name is no
// word of a sentence), lower case, every character that is no letter a blank, and a blank at
// each end, so that a word is found as " word ".
std::string Words(const std::string& line) {
  std::string kept;
  bool in_guillemets = false, in_quotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 2, "\xC2\xAB") == 0 || line.compare(i, 2, "\xC2\xBB") == 0) {
      in_guillemets = line.compare(i, 2, "\xC2\xAB") == 0;
      ++i;
      kept += ' ';
    } else if (line[i] == '"' && !in_guillemets) {
      in_quotes = !in_quotes;
      kept += ' ';
    } else if (!in_guillemets && !in_quotes) {
      kept += line[i];
    }
  }
  std::string out = " ";
  std::size_t at = 0;
  while (at < kept.size()) {
    const std::size_t end = std::min(kept.find(' ', at), kept.size());
    const std::string token = kept.substr(at, end - at);
    at = end + 1;
    if (token.find('/') != std::string::npos) continue;
    for (const char ch : token) {
      const unsigned char c = static_cast<unsigned char>(ch);
      const char letter = c >= 0x80 || std::isalpha(c) ? static_cast<char>(std::tolower(c)) : ' ';
      if (letter != ' ' || out.back() != ' ') out += letter;
    }
    if (out.back() != ' ') out += ' ';
  }
  return out;
}

// The word of the other language found in LINE, or "".
std::string OtherLanguageWord(const std::string& line, Lang lang) {
  const std::string words = Words(line);
  for (const std::string& w : lang == Lang::kEnglish ? kSpanishWords : kEnglishWords)
    if (words.find(" " + w + " ") != std::string::npos) return w;
  return "";
}

// What the library told in a run: the lines on standard error and output but the host's own (named
// "fvn27-host: ..." and the closing summary "N facturas: ..."), and the messages of the run
// report (its keys and fixed values are for machines and stay as they are).
std::vector<std::string> LibraryLines(const e2e::RunResult& r, const std::string& report) {
  static const std::regex kSummary("^[0-9]+ (facturas?|invoices?): .*");
  std::vector<std::string> lines;
  std::vector<std::string> out = r.ErrLines();
  for (std::size_t at = 0, end; at < r.out.size(); at = end + 1) {
    end = std::min(r.out.find('\n', at), r.out.size());
    out.push_back(r.out.substr(at, end - at));
  }
  for (const std::string& line : out)
    if (!line.empty() && line.rfind("fvn27-host", 0) != 0 && !std::regex_match(line, kSummary))
      lines.push_back(line);
  for (const fvn_test::Json& j : fvn_test::ReadReport(report)) {
    for (const char* key : {"message", "reason"})
      if (j.contains(key)) lines.push_back(j[key].get<std::string>());
    if (j.contains("errors"))
      for (const fvn_test::Json& e : j["errors"]) lines.push_back(e.get<std::string>());
    if (j.contains("jobs"))
      for (const fvn_test::Json& job : j["jobs"])
        if (job.contains("reason")) lines.push_back(job["reason"].get<std::string>());
  }
  return lines;
}

class OperatorLanguage : public ::testing::Test {
 protected:
  void SetUp() override { ws.Basics(); }
  e2e::Workspace ws;
};

TEST_F(OperatorLanguage, EachRunTellsInTheLanguageItsLocaleAsksFor) {
  // A customer "C2" whose city is not in CIU; invoice 2 names a customer that does not exist.
  ws.Sql("INSERT INTO PRO (CODIGO, RAZONSOCIAL, NIT, DIRECCION, CIUDAD, TELEFONOS) VALUES "
         "('C2', 'Distribuidora del Norte', '900.555.111-2', 'Carrera 1', '99999', '555');");
  ws.Invoice("1", "C2", "Concepto de la factura");
  ws.Item("1", "4135", 1000, "CR");
  ws.Invoice("2", "NOBODY");
  ws.Item("2", "4135", 1000, "CR");
  struct Scenario {
    const char* what;
    std::string sql;   // applied before the run, undone by UNDO after it
    std::string undo;
    std::vector<std::string> args;
    // A text of the library's that must be told, in Spanish and in English (UTF-8), so that a
    // run that told nothing cannot pass.
    std::string spanish, english;
  };
  const std::string syt = ws.Path("FAC.syt");
  const Scenario scenarios[] = {
      {"a missing customer and a missing city", "", "", {"--destination", "MetaFile"},
       "Ciudad No Encontrada (factura FV-1, tercero", "City not found (invoice FV-1, customer"},
      {"a database error: a table that is not there", "ALTER TABLE IPF RENAME TO GONE;",
       "ALTER TABLE GONE RENAME TO IPF;", {"--destination", "MetaFile"},
       "Factura 1 no impresa: la base de datos respondi\xC3\xB3 \xC2\xAB",
       "Invoice 1 not printed: the database answered \""},
      {"an output file that cannot be made", "", "", {"--destination", "Archivo"},
       "No se pudo crear el archivo " + syt + ": \xC2\xAB",
       "Could not create the file " + syt + ": \""},
      {"settings: a numbering range that ends below its start, a logo that is not there",
       "UPDATE VSV SET VALOR = '00000000000050' WHERE CLAVE = 'Fct:Num_Hasta';"
       "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Rpt:logo', '/no/such/logo.png');",
       "UPDATE VSV SET VALOR = '00000000009999' WHERE CLAVE = 'Fct:Num_Hasta';"
       "DELETE FROM VSV WHERE CLAVE = 'Rpt:logo';",
       {"--destination", "MetaFile"},
       "La numeraci\xC3\xB3n autorizada termina antes de empezar",
       "The authorised numbering ends before it starts"},
      {"an electronic invoice's settings: an environment that is neither 1 nor 2",
       "ALTER TABLE FCT ADD COLUMN CUFE TEXT; UPDATE FCT SET CUFE = '" + std::string(96, 'a') +
           "' WHERE CNSFCT = '1';"
           "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_Ambiente', '3');",
       "UPDATE FCT SET CUFE = NULL; DELETE FROM VSV WHERE CLAVE = 'Fct:FE_Ambiente';",
       {"--destination", "MetaFile"},
       "no se imprime la representaci\xC3\xB3n gr\xC3\xA1" "fica de la factura electr\xC3\xB3nica",
       "the electronic invoice's printed representation is not printed"},
  };
  struct Locale {
    const char* what;
    std::vector<std::string> env;
    Lang lang;
  };
  // Empty counts as not set: each run names all three, so the tests' own locale decides nothing.
  const Locale locales[] = {
      {"LANG=en_US.UTF-8", {"LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"}, Lang::kEnglish},
      {"LANG=es_CO.UTF-8", {"LC_ALL=", "LC_MESSAGES=", "LANG=es_CO.UTF-8"}, Lang::kSpanish},
      {"LC_ALL=en_US.UTF-8 over LANG=es_CO.UTF-8",
       {"LC_ALL=en_US.UTF-8", "LC_MESSAGES=", "LANG=es_CO.UTF-8"},
       Lang::kEnglish},
      {"LC_MESSAGES=es_CO.UTF-8 over LANG=en_US.UTF-8",
       {"LC_ALL=", "LC_MESSAGES=es_CO.UTF-8", "LANG=en_US.UTF-8"},
       Lang::kSpanish},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    if (!s.sql.empty()) ws.Sql(s.sql);
    for (const Locale& l : locales) {
      SCOPED_TRACE(l.what);
      ws.RemoveFiles("FAC");
      ws.RemoveFiles("run.jsonl");
      // The text file's name taken by a folder: it cannot be made.
      if (s.args.back() == "Archivo") fs::create_directories(syt);
      const std::string report = ws.Path("run.jsonl");
      std::vector<std::string> args = ws.PrintArgs(s.args);
      args.insert(args.end(), {"--report", report, "1", "2"});
      const e2e::RunResult r = RunHost(args, l.env);
      fs::remove_all(syt);
      EXPECT_EQ(r.status, 3) << r.err;
      const std::vector<std::string> lines = LibraryLines(r, report);
      const std::string& expected = l.lang == Lang::kEnglish ? s.english : s.spanish;
      bool told = false;
      for (const std::string& line : lines) {
        if (line.find(expected) != std::string::npos) told = true;
        EXPECT_EQ(OtherLanguageWord(line, l.lang), "") << line;
      }
      EXPECT_TRUE(told) << expected << "\n" << r.err;
      // The form's own message reads the same in every language.
      EXPECT_NE(r.err.find("Tercero No Encontrado ("), std::string::npos) << r.err;
    }
    if (!s.undo.empty()) ws.Sql(s.undo);
  }
}

// The form is the invoice's, in Spanish in every language: a code the run cannot print is told
// to an English operator in English, while the page says why in Spanish.
TEST_F(OperatorLanguage, TheFormSpeaksSpanishToAnEnglishOperator) {
  ws.Invoice("1", "C1", "Concepto");
  ws.Item("1", "4135", 1000, "CR");
  ws.Sql("ALTER TABLE FCT ADD COLUMN CUFE TEXT; UPDATE FCT SET CUFE = 'xyz';"
         "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:FE_Ambiente', '2');");
  const e2e::RunResult r = RunHost(ws.PrintArgs({"--destination", "MetaFile", "1"}),
                                   {"LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Print: Invoice FV-1: the stored CUFE (FCT.CUFE) \"xyz\" is not a code of "
                       "96 hexadecimal digits; printed without a code"),
            std::string::npos)
      << r.err;
  const std::vector<std::string> texts = e2e::PageTexts(ws.Path("FAC001.wmf"));
  EXPECT_TRUE(e2e::HasText(texts, "Sin CUFE: el CUFE guardado (FCT.CUFE) \"xyz\" no es un "
                                  "c\xF3" "digo de 96 d\xED" "gitos hexadecimales"))
      << ::testing::PrintToString(texts);
  EXPECT_TRUE(e2e::HasText(texts, "FACTURA ELECTR\xD3" "NICA DE VENTA Nro :"));
}

}  // namespace

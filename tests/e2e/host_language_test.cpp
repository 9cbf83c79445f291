// One language for the operator: the real fvn27-host, run on a real SQLite database under the
// locale variables an operator's shell may have, answers in Spanish or in English, never in a
// mix. Each run's whole output (standard output and error: the host's messages and the
// library's) is searched for the common words of the other language. Left out of the search:
// the procedure's own messages, which are Spanish in every language ("Tercero No Encontrado"),
// and whatever stands between quote marks (the values given, the data, and the database's and
// the system's own words, quoted whole).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

// Words of a Spanish sentence that no English message of the host holds, and the other way round.
const std::set<std::string> kSpanishWords = {
    "de",        "la",        "el",       "los",        "las",         "del",
    "una",       "que",       "se",       "para",       "con",         "por",
    "sin",       "es",        "hay",      "falta",      "orden",       "opción",
    "factura",   "facturas",  "archivo",  "carpeta",    "ninguna",     "ningún",
    "impresa",   "impresas",  "preparada", "preparadas", "exportada",  "exportadas",
    "encontrada", "encontradas", "rechazada", "rechazadas", "fallida",  "fallidas",
    "enviada",   "enviadas",  "aviso",    "avisos",     "tercero",     "puede"};
const std::set<std::string> kEnglishWords = {
    "the",     "of",       "is",      "and",     "not",      "could",    "cannot",
    "with",    "from",     "invoice", "invoices", "option",  "file",     "printed",
    "refused", "found",    "warning", "warnings", "there",   "missing",  "folder",
    "prepared", "exported", "failed", "sent",    "without",  "unknown",  "needs"};

// The procedure's own messages, whose words are its definition's and are Spanish whatever the
// host's language: what follows them on their line is in the operator's language.
std::string WithoutProcedureTexts(std::string line) {
  for (const char* text : {"Tercero No Encontrado", "No Existen Facturas para Imprimir"})
    for (size_t at; (at = line.find(text)) != std::string::npos;) line.erase(at, strlen(text));
  return line;
}

// The words of TEXT that the search looks at: the procedure's own texts and quoted text left out,
// and every word that holds anything but letters (an option, a path, a key, a number).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = WithoutProcedureTexts(line);
    std::string plain;
    for (size_t i = 0; i < line.size();) {
      if (line[i] == '"') {
        const size_t end = line.find('"', i + 1);
        i = end == std::string::npos ? line.size() : end + 1;
        plain += ' ';
      } else if (line.compare(i, 2, "\xC2\xAB") == 0) {  // «
        const size_t end = line.find("\xC2\xBB", i + 2);  // »
        i = end == std::string::npos ? line.size() : end + 2;
        plain += ' ';
      } else {
        plain += line[i++];
      }
    }
    for (char& c : plain)
      if (std::string_view(",;()!?[]").find(c) != std::string_view::npos) c = ' ';
    std::istringstream in(plain);
    for (std::string w; in >> w;) {
      while (!w.empty() && (w.back() == '.' || w.back() == ':')) w.pop_back();
      if (w.rfind("\xC2\xBF", 0) == 0) w.erase(0, 2);  // ¿
      bool letters = !w.empty();
      for (const char c : w)
        if (!(std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80))) letters = false;
      if (letters) words.push_back(w);
    }
  }
  return words;
}

// The words of TEXT that belong to the other language than LANGUAGE ("es" or "en").
std::vector<std::string> OtherLanguage(const std::string& text, const std::string& language) {
  const std::set<std::string>& other = language == "es" ? kEnglishWords : kSpanishWords;
  std::vector<std::string> found;
  for (const std::string& w : Words(text))
    if (other.count(w)) found.push_back(w);
  return found;
}

class HostLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.Basics();
    ws_.Invoice("101", "C1", "venta de prueba");
    ws_.Item("101", "4135", 1000, "CR");
    ws_.Sql("ALTER TABLE PRO ADD COLUMN EMAIL TEXT; UPDATE PRO SET EMAIL = 'compras@cliente.test';"
            "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Correo_Remitente', "
            "'facturas@empresa.test');");
    // A run report whose invoice has a file of its own, for deliver.
    std::filesystem::create_directories(ws_.Path("pdf"));
    const RunResult printed =
        RunHost({"print", "--db", ws_.Db(), "--destination", "Disco", "--generic-printer", "PDF",
                 "--preview", "print", "--tmpfile", ws_.Path("pdf/{factura}.pdf"), "--report",
                 ws_.Path("burst.jsonl"), "101"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    std::ofstream(ws_.Path("bad.conf")) << "[print]\nthis line has no value\n";
  }

  // The outputs an operator meets, each a run of the real program under ENV.
  struct Output {
    const char* what;
    std::function<RunResult(const std::vector<std::string>& env)> run;
  };
  std::vector<Output> Outputs() {
    const std::string db = ws_.Db();
    auto host = [](std::vector<std::string> args) {
      return [args](const std::vector<std::string>& env) { return RunHost(args, env); };
    };
    auto program = [](std::vector<std::string> args) {  // deliver takes no --ui
      return [args](const std::vector<std::string>& env) {
        return fvn_test::RunProgram(FVN27_HOST_PROGRAM, args, env);
      };
    };
    return {
        {"--help", host({"--help"})},
        {"deliver --help", program({"deliver", "--help"})},
        {"an unknown option", host({"print", "--bogus"})},
        {"a bad value", host({"print", "--copies", "tres", "101"})},
        {"a missing database", host({"print", "--db", ws_.Path("none.sqlite"), "101"})},
        {"a database that is no database",
         host({"init-db", "--db", ws_.Path("no-folder/x.sqlite")})},
        {"a print run's summary", host(ws_.PrintArgs({"101", "999"}))},
        {"a refused access", host(ws_.PrintArgs({"--user", "nadie", "101"}))},
        {"settings", host({"settings", "--db", db})},
        {"settings --check", host({"settings", "--check", "--db", db})},
        {"a configuration file's error",
         host({"print", "--config", ws_.Path("bad.conf"), "--db", db, "101"})},
        {"--show-config", host({"print", "--show-config", "--db", db})},
        {"deliver with no server",
         program({"deliver", "--db", db, "--report", ws_.Path("burst.jsonl"), "--journal",
                  ws_.Path("journal.sqlite"), "--smtp", "smtp://127.0.0.1:1", "--smtp-retries",
                  "0"})},
        {"deliver refused", program({"deliver", "--db", db})},
        // The demo's database and its two runs, with their deliberate failures, in a folder of
        // their own (made once, then used).
        {"demo",
         [this](const std::vector<std::string>& env) {
           std::filesystem::create_directories(ws_.Path("demo"));
           return RunHost({"demo"}, env, ws_.Path("demo"));
         }},
    };
  }

  Workspace ws_;
};

TEST_F(HostLanguage, EachRunSpeaksOneLanguage) {
  // The locale variables as an operator's shell may have them, and the language they give:
  // LC_ALL over LC_MESSAGES over LANG, LANGUAGE never read, Spanish unless English is asked for
  // (whether or not the locale is installed on this machine).
  const struct {
    std::vector<std::string> env;
    const char* language;
  } kLocales[] = {
      {{"LANG=en_US.UTF-8"}, "en"},
      {{"LANG=es_CO.UTF-8"}, "es"},
      {{"LC_ALL=en_US.UTF-8", "LANG=es_CO.UTF-8"}, "en"},
      {{"LC_MESSAGES=en_GB.UTF-8", "LANG=es_CO.UTF-8"}, "en"},
      {{"LANGUAGE=en", "LANG=es_CO.UTF-8"}, "es"},
      {{"LANG=C"}, "es"},
  };
  for (const auto& locale : kLocales) {
    std::string env_text;
    for (const std::string& e : locale.env) env_text += e + " ";
    SCOPED_TRACE(env_text);
    for (const Output& output : Outputs()) {
      SCOPED_TRACE(output.what);
      const RunResult r = output.run(locale.env);
      const std::string all = r.out + r.err;
      ASSERT_FALSE(Words(all).empty()) << all;  // every case says something
      const auto other = OtherLanguage(all, locale.language);
      EXPECT_TRUE(other.empty()) << "words of the other language: " << other.front() << "\n"
                                 << all;
    }
  }
}

// The search itself finds a message left in the other language, in a sentence or alone, and
// leaves quoted words and the procedure's own texts alone.
TEST(HostLanguageSearch, FindsTheOtherLanguageOutsideQuotesOnly) {
  EXPECT_EQ(OtherLanguage("fvn27-host: option --copies: «x» no es un número\n", "es"),
            std::vector<std::string>{"option"});
  EXPECT_EQ(OtherLanguage("fvn27-host: opción --copies: \"x\" is not a number\n", "en"),
            std::vector<std::string>{"opción"});
  EXPECT_EQ(OtherLanguage("Generando facturas: 50 %\n", "en"),
            std::vector<std::string>{"facturas"});
  EXPECT_TRUE(OtherLanguage("fvn27-host: error de la base de datos: «the file is not a database»\n"
                            "Tercero No Encontrado (factura FV1012, tercero \"C099\")\n",
                            "es")
                  .empty());
  EXPECT_TRUE(OtherLanguage("Tercero No Encontrado (invoice FV1012, customer \"C099\")\n"
                            "1 invoice: 1 printed\n",
                            "en")
                  .empty());
}

}  // namespace
}  // namespace e2e

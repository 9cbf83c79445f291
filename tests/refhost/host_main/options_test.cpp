// fvn27-host's command line: arguments the host's variables cannot hold exactly are refused
// with the option's name (by the parser, and by the real program with exit status 1), values
// that just fit are taken, --font's notation, and --help's list of options and defaults.
#include "refhost/host_main/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/fvn27_host.h"
#include "tests/refhost/host_main/run_program.h"

namespace {

using refhost::host_main::Command;
using refhost::host_main::Options;
using refhost::host_main::ParseOptions;

std::vector<std::string> Print(std::vector<std::string> more) {
  more.insert(more.begin(), "print");
  return more;
}

TEST(Options, RefusalsNameTheOptionAndExitWithOne) {
  struct Case {
    std::vector<std::string> args;
    const char* named;  // must appear in the message
  };
  const std::string a61(61, 'a');
  const Case cases[] = {
      {Print({"--tmpfile", "out/\xE2\x9C\x93", "1"}), "--tmpfile"},  // a check mark: not cp1252
      {Print({"--generic-printer", std::string(31, 'P')}), "--generic-printer"},
      {Print({"--destination", "MetaFile10"}), "--destination"},
      {Print({"--company", std::string(21, '0')}), "--company"},
      {Print({"--user", "\xE7\x94\xA8\xE6\x88\xB7"}), "--user"},  // Chinese: not cp1252
      {Print({"--user", std::string(31, 'u')}), "--user"},
      {Print({"--app", "FACTURACION13"}), "--app"},
      {Print({"--printer", std::string(256, 'q')}), "--printer"},
      {Print({"--work-dir", "/tmp/\xF0\x9F\x93\x84"}), "--work-dir"},
      {Print({"--copies", "0"}), "--copies"},
      {Print({"--copies", "tres"}), "--copies"},
      {Print({"--copies", "10000"}), "--copies"},
      {Print({"--font", "Arial,10,#000080"}), "--font"},
      {Print({"--font", "Arial,grande,#000080,700"}), "--font"},
      {Print({"--font", "Arial,10,azul,700"}), "--font"},
      {Print({"--font", "Arial,10,#00008G,700"}), "--font"},
      {Print({"--font", "Arial,10,#000080,negrita"}), "--font"},
      {Print({"--font", "Arial,10,#000080,950"}), "--font"},
      {Print({"--font", "A very long face name,10,0,400"}), "--font"},
      {Print({"--dialog", "maybe"}), "--dialog"},
      {Print({"--preview", "later"}), "--preview"},
      {Print({"--ui", "web"}), "--ui"},
      {Print({"--bogus"}), "--bogus"},
      {Print({"--db"}), "--db"},
      {Print({"--landscape=yes"}), "--landscape"},
      {Print({std::string(41, '7')}), "número de factura"},
      {Print({"\xE2\x9C\x93"}), "número de factura"},
      {{"demo", "1001"}, "orden print"},
      {{"frobnicate"}, "frobnicate"},
      {{}, "ninguna orden"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, &error).has_value());
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    const auto r = host_main_test::RunProgram(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

TEST(Options, FileNamesWithControlCharactersAndWorkFoldersTooLongForThePagesAreRefused) {
  // A line end in a name would split the page list's lines; the reference host refuses every
  // byte below 0x20 and 0x7F in a file name, naming the option.
  for (const char* option :
       {"--db", "--tmpfile", "--work-dir", "--stats", "--select-file", "--library"}) {
    for (const std::string value : {"nl\nX", "tab\tX", "soh\x01X", "del\x7FX"}) {
      SCOPED_TRACE(std::string(option) + " " + value);
      std::string error;
      EXPECT_FALSE(ParseOptions(Print({option, value, "1"}), &error).has_value());
      EXPECT_NE(error.find(std::string("opción ") + option + ": "), std::string::npos) << error;
      EXPECT_NE(error.find("carácter de control"), std::string::npos) << error;
    }
  }
  const auto r = host_main_test::RunProgram(Print({"--tmpfile", "nl\nX", "1"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("opción --tmpfile"), std::string::npos) << r.err;

  // Captured pages are named WORK-DIR/fvn27p-XXXXXX/page-NNNNNN.wmf, at most 254 characters.
  std::string error;
  const std::string longest = "/" + std::string(FVN_WORK_DIR_MAX - 1, 'w');
  EXPECT_TRUE(ParseOptions(Print({"--work-dir", longest}), &error).has_value()) << error;
  EXPECT_FALSE(ParseOptions(Print({"--work-dir", longest + "w"}), &error).has_value());
  EXPECT_NE(error.find("opción --work-dir: "), std::string::npos) << error;
  EXPECT_NE(error.find("254"), std::string::npos) << error;
}

TEST(Options, ValuesThatFitExactlyAreTaken) {
  const std::string tmpfile = "out/" + std::string(56, 'x');  // 60 characters
  std::string error;
  const auto o = ParseOptions(Print({"--tmpfile", tmpfile, "--destination=Archivo",
                                     "--generic-printer", std::string(30, 'P'), "--company",
                                     "\xC3\x91"
                                     "1",
                                     "--copies", "9999", "--user", std::string(30, 'u'), "--app",
                                     "FACTURACION1", "1001", "--", "--not-an-option",
                                     "\xE2\x82\xAC"
                                     "12"}),  // "€12": the euro sign is in Windows-1252
                              &error);
  ASSERT_TRUE(o.has_value()) << error;
  EXPECT_EQ(o->command, Command::kPrint);
  EXPECT_EQ(o->tmpfile, tmpfile);
  EXPECT_EQ(o->destination, "Archivo");
  EXPECT_EQ(o->company,
            "\xD1"
            "1");  // Windows-1252
  EXPECT_EQ(o->copies, 9999);
  EXPECT_EQ(o->invoices, (std::vector<std::string>{"1001", "--not-an-option",
                                                   "\x80"
                                                   "12"}));
}

TEST(Options, DefaultsAreThoseHelpLists) {
  std::string error;
  const auto o = ParseOptions({"print"}, &error);
  ASSERT_TRUE(o.has_value()) << error;
  EXPECT_EQ(o->db, "demo.sqlite");
  EXPECT_EQ(o->company, "01");
  EXPECT_EQ(o->user, "demo");
  EXPECT_EQ(o->app, "FACTURAS");
  EXPECT_EQ(o->destination, "");
  EXPECT_EQ(o->tmpfile, "out/FAC");
  EXPECT_EQ(o->copies, 1);
  EXPECT_EQ(o->dialog, refhost::DialogEnd::kConfirm);
  EXPECT_FALSE(o->preview.has_value());
  EXPECT_EQ(o->ui, FVN_UI_AUTO);
  EXPECT_FALSE(o->font_override);
  EXPECT_FALSE(o->landscape);
}

TEST(Options, DiscoTakesItsOwnDefaultFileAndNearMissesAreWarnedAbout) {
  struct Case {
    std::vector<std::string> args;
    const char* tmpfile;
    bool warned;
  };
  const Case cases[] = {
      {Print({"--destination", "Disco"}), "out/FACTURAS.pdf", false},
      {Print({"--destination", "Disco   "}), "out/FACTURAS.pdf", false},  // trailing blanks
      {Print({"--destination", "Disco", "--tmpfile", "x/FAC"}), "x/FAC", false},
      {Print({"--tmpfile", "out/FAC", "--destination", "Disco"}), "out/FAC", false},
      {Print({"--destination", "disco"}), "out/FAC", true},
      {Print({"--destination", "DISCO"}), "out/FAC", true},
      {Print({"--destination", "  Disco"}), "out/FAC", true},
      {Print({"--destination", " dIsCo  "}), "out/FAC", true},
      {Print({"--destination", "Discos"}), "out/FAC", false},
      {Print({"--destination", "Archivo"}), "out/FAC", false},
      {Print({"--destination", "   "}), "out/FAC", false},
      {Print({}), "out/FAC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 2 ? "[" + c.args[2] + "]" : "no destination");
    std::string error;
    const auto o = ParseOptions(c.args, &error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->tmpfile, c.tmpfile);
    const std::string warning = refhost::host_main::DestinationWarning(o->destination);
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
    if (c.warned) {
      EXPECT_NE(warning.find("impresora"), std::string::npos) << warning;
    }
  }
}

TEST(Options, VersionIsTheProjectsVersion) {
  for (const auto& args : {std::vector<std::string>{"--version"},
                           std::vector<std::string>{"print", "--version"}}) {
    const auto r = host_main_test::RunProgram(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string("fvn27-host ") + FVN27_VERSION + "\n");
  }
}

TEST(Options, FontNotation) {
  struct Case {
    const char* value;
    const char* face;
    int32_t size, color, style;
  };
  const Case cases[] = {
      {"Arial,10,#000080,700italic", "Arial", 10, 0x800000, 700 | FVN_FONTSTYLE_ITALIC},
      {"Arial,10,#FF8000,400", "Arial", 10, 0x0080FF, 400},
      {"Garamond,12,255,400 italic", "Garamond", 12, 255, 400 | FVN_FONTSTYLE_ITALIC},
      {"Sans, Narrow,8,0,900", "Sans, Narrow", 8, 0, 900},  // the face may hold commas
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string error;
    const auto o = ParseOptions(Print({"--font", c.value}), &error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_TRUE(o->font_override);
    EXPECT_EQ(o->typeface, c.face);
    EXPECT_EQ(o->font_size, c.size);
    EXPECT_EQ(o->font_color, c.color);
    EXPECT_EQ(o->font_style, c.style);
  }
}

// The help in both languages: every option, and the defaults in its words (a phrase may be
// broken over lines).
TEST(Options, HelpListsEveryOptionWithItsDefault) {
  struct Case {
    const char* lang;
    std::vector<std::string> defaults;
  };
  const Case cases[] = {
      {"LANG=es_CO.UTF-8",
       {"por omisión: demo.sqlite", "por omisión: 01)", "por omisión: demo)",
        "por omisión: FACTURAS)", "por omisión: out/FAC;", "out/FACTURAS.pdf",
        "siempre el PDF propio de este sistema", "por omisión: 1)", "por omisión: confirm)",
        "por omisión: ask cuando", "si no, close", "#RRGGBB", "0x00BBGGRR", "italic",
        "PGPASSWORD"}},
      {"LANG=en_US.UTF-8",
       {"default: demo.sqlite", "default: 01)", "default: demo)", "default: FACTURAS)",
        "default: out/FAC;", "out/FACTURAS.pdf", "always this system's own PDF", "default: 1)",
        "default: confirm)", "default: ask when a", "close otherwise", "#RRGGBB", "0x00BBGGRR",
        "italic", "PGPASSWORD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    const auto r = host_main_test::RunProgram({"--help"}, ".", {c.lang});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* option : {"print",     "init-db",  "demo",       "--select-file",
                               "--all",     "--db",     "--company",  "--user",
                               "--app",     "--destination", "--tmpfile", "--printer",
                               "--generic-printer", "--copies", "--font", "--landscape",
                               "--dialog",  "--preview", "--ui",      "--work-dir",
                               "--library", "--trace",  "--stats",    "--version"})
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
    std::string words;
    for (const char ch : r.out) {
      if ((ch == ' ' || ch == '\n') && (words.empty() || words.back() == ' ')) continue;
      words += ch == '\n' ? ' ' : ch;
    }
    for (const std::string& text : c.defaults)
      EXPECT_NE(words.find(text), std::string::npos) << text;
    // Under 80 columns, counted in characters.
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      size_t columns = 0;
      for (const char ch : line) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
      EXPECT_LT(columns, 80u) << line;
    }
  }
  EXPECT_EQ(host_main_test::RunProgram({"print", "--help"}).status, 0);
}

}  // namespace

// fvn27-host settings: the listing of what the procedure will read, and its check of the
// settings that will not print as stored, on real SQLite databases made for them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/setting_places.h"
#include "tests/e2e/e2e_support.h"

namespace {

using e2e::RunHost;

// "KEY SOURCE "VALUE"" of the listing's line of KEY, the blanks between the columns made one
// (the source may be words of its own).
std::string SettingLine(const std::string& out, const std::string& key) {
  // Finds the line whose first word is exactly the key, then treats its two parts differently:
  // blanks are squeezed in the source and left alone in the value. A line with the key, some
  // blanks, "base de datos", more blanks and a value of two blanks in quotes gives one blank
  // between the columns and still two inside the quotes. An absent key gives an empty string.
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    // Reading a word skips the indent, and the getline below then takes the rest of the same line
    // from where the word ended.
    words >> first;
    if (first != key) continue;
    std::string rest;
    std::getline(words, rest);
    // The first quote divides source from value; the source is a text such as "por omisión" and
    // holds none itself.
    const size_t quote = rest.find('"');
    std::string source;
    for (const char ch : rest.substr(0, quote))
      if (!(ch == ' ' && (source.empty() || source.back() == ' '))) source += ch;
    while (!source.empty() && source.back() == ' ') source.pop_back();
    return first + " " + source + " " + rest.substr(quote);
  }
  return "";
}

// A final newline adds no empty element, so comparing the result with a whole vector proves that
// nothing else was printed.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Three blank values are stored, and only the flag a setting is read with decides whether they
// count. The two blanks of Fct:Sucursal5_Ciudad must come back as two, which is why SettingLine
// leaves the quoted part untouched.
TEST(Settings, AValueStoredBlankUnderFlagZeroIsTheDatabasesNotTheDefault) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Retenedor', ''), ('Fct:Sucursal5_Ciudad', '  '),"
         "('Fct:Fax', '  ');");
  const auto r = RunHost({"settings", "--db", ws.Db()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SettingLine(r.out, "Fct:Retenedor"), "Fct:Retenedor base de datos \"\"");
  EXPECT_EQ(SettingLine(r.out, "Fct:Sucursal5_Ciudad"), "Fct:Sucursal5_Ciudad base de datos \"  \"");
  // Under flag 1 a blank value is none: the default is in force.
  EXPECT_EQ(SettingLine(r.out, "Fct:Fax"), "Fct:Fax por omisión \"(57 4) 5550102\"");
}

// The counterpart of the tests below: with no finding the status is 0 and the count is the only
// line, whereas a single finding makes it 3.
TEST(SettingsCheck, ACompanyConfiguredToFitHasNothingToMend) {
  e2e::Workspace ws;
  ws.Basics();
  const auto r = RunHost({"settings", "--check", "--db", ws.Db()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"0 hallazgos"})) << r.out;
}

// Plants six misfits in one database and compares the complete listing, in two languages. The
// findings come in the order of the check, not in that of the rows inserted: Fct:Fax is stored
// first and told third.
TEST(SettingsCheck, EachMisfitIsOneLineNamingItsKey) {
  e2e::Workspace ws;
  ws.Basics();
  // The file is named in lower case while the setting stores "Logo.png", so the check has a near
  // name to suggest. This needs a file system that tells letter case apart.
  e2e::WritePng(ws.Path("logo.png"), 262, 142);
  // The misfits differ in kind. The telephone has 26 characters and loses 6 when the procedure
  // keeps 20; the fax has 17 and is cut to 14 by its control; the city code has 8 where 5 are
  // compared; and the range ends at 99 though it starts at 100.
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Fax', '(57 604) 444 5555'),"
         "('Fct:Retenedor', 'AGENTES RETENEDORES DE IVA SEGUN RESOLUCION 000123 DE 2024'),"
         "('Fct:Telefono', '(57 604) 444 5555 ext 1234'),"
         "('Rpt:logo', '" + ws.Path("Logo.png") + "');"
         "UPDATE VSV SET VALOR = '00000000000099' WHERE CLAVE = 'Fct:Num_Hasta';"
         "INSERT INTO PRO (CODIGO, RAZONSOCIAL, CIUDAD) VALUES ('C9', 'Lejana', '05001000');");
  const std::string logo = ws.Path("Logo.png");
  // In the default language, and in English.
  const auto es = RunHost({"settings", "--check", "--db", ws.Db()});
  EXPECT_EQ(es.status, 3) << es.out << es.err;
  EXPECT_EQ(Lines(es.out),
            (std::vector<std::string>{
                "Fct:Telefono: el procedimiento guarda 20 de sus 26 caracteres: \"(57 604) 444 "
                "5555 ex\" de \"(57 604) 444 5555 ext 1234\"",
                "Fct:Retenedor: el control 9 imprime \"AGENTES RETENEDORES DE IVA SEGUN\" de "
                "\"AGENTES RETENEDORES DE IVA SEGUN RESOLUCION 000123 DE 2024\"",
                "Fct:Fax: el control 95 imprime \"(57 604) 444 5\" de \"(57 604) 444 5555\"",
                "PRO.CIUDAD: 1 fila más larga que los 5 caracteres que se comparan con CIU.CODIGO "
                "(por ejemplo «05001000»): la búsqueda no encuentra nada, u otra fila",
                "Rpt:logo: falta «" + logo + "» (hay «" + ws.Path("logo.png") +
                    "»: los nombres difieren en mayúsculas y minúsculas)",
                "Fct:Num_Hasta: \"00000000000099\" es menor que Fct:Num_Desde \"00000000000100\": "
                "la numeración acaba antes de empezar",
                "6 hallazgos"}))
      << es.out;
  // The database is the same and only the language changes, so both lists must hold the same
  // findings in the same order.
  const auto r = RunHost({"settings", "--check", "--db", ws.Db()}, {"LANG=en_US.UTF-8"});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "Fct:Telefono: the procedure keeps 20 of its 26 characters: \"(57 604) 444 5555 "
                "ex\" of \"(57 604) 444 5555 ext 1234\"",
                "Fct:Retenedor: control 9 prints \"AGENTES RETENEDORES DE IVA SEGUN\" of "
                "\"AGENTES RETENEDORES DE IVA SEGUN RESOLUCION 000123 DE 2024\"",
                "Fct:Fax: control 95 prints \"(57 604) 444 5\" of \"(57 604) 444 5555\"",
                "PRO.CIUDAD: 1 row longer than the 5 characters compared with CIU.CODIGO (for "
                "example \"05001000\"): the lookup finds nothing, or another row",
                "Rpt:logo: \"" + logo + "\" is missing (there is \"" + ws.Path("logo.png") +
                    "\": names differ in letter case)",
                "Fct:Num_Hasta: \"00000000000099\" is below Fct:Num_Desde \"00000000000100\": the "
                "numbering range ends before it starts",
                "6 findings"}))
      << r.out;

  // A file that is there but no image.
  e2e::Workspace other;
  // A fresh workspace keeps the six misfits above out of this output.
  other.Basics();
  // The unnamed stream closes at the end of the statement, so the text is on disk before the host
  // reads it.
  std::ofstream(other.Path("logo.png")) << "not a picture";
  other.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Rpt:logo', '" + other.Path("logo.png") + "');");
  const auto bad = RunHost({"settings", "--check", "--db", other.Db()});
  EXPECT_EQ(bad.status, 3) << bad.out << bad.err;
  // Only the beginning is compared; the cause that follows the last colon is left open.
  EXPECT_EQ(bad.out.rfind("Rpt:logo: «" + other.Path("logo.png") + "» no se puede leer como imagen: ", 0),
            0u)
      << bad.out;
}

// Whatever a setting holds, it is clipped to its place: every setting at its field's full width
// in the widest letter overlaps nothing, and is told as cut where it is.
TEST(SettingsCheck, NoSettingIsDrawnOverAnotherWhateverItHolds) {
  e2e::Workspace ws;
  ws.Basics();
  std::string rows;
  // The keys and widths come from the host's own table, so a setting added there is tested without
  // a change here. A place of width 3 is filled with "WWW".
  for (const fvn::host::SettingPlace& p : fvn::host::kSettingPlaces) {
    if (!rows.empty()) rows += ", ";
    rows += "('" + std::string(p.key) + "', '" + std::string(p.width, 'W') + "')";
  }
  // The settings from Basics are deleted first, so that each key has just the row made here.
  ws.Sql("DELETE FROM VSV; INSERT INTO VSV (CLAVE, VALOR) VALUES " + rows + ";");
  const auto r = RunHost({"settings", "--check", "--db", ws.Db()});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(r.out.find("dibujado sobre"), std::string::npos) << r.out;
  // Without this line the test would also pass on a check that reported nothing about overlaps
  // because it never looked at the controls.
  EXPECT_NE(r.out.find("Fct:Consignacion2: el control 96 imprime"), std::string::npos) << r.out;
}

}  // namespace

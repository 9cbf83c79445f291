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

std::string SettingLine(const std::string& out, const std::string& key) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first != key) continue;
    std::string source, rest;
    words >> source;
    std::getline(words, rest);
    return first + " " + source + " " + rest.substr(rest.find_first_not_of(' '));
  }
  return "";
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Settings, AValueStoredBlankUnderFlagZeroIsTheDatabasesNotTheDefault) {
  e2e::Workspace ws;
  ws.Basics();
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Retenedor', ''), ('Fct:Sucursal5_Ciudad', '  '),"
         "('Fct:Fax', '  ');");
  const auto r = RunHost({"settings", "--db", ws.Db()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SettingLine(r.out, "Fct:Retenedor"), "Fct:Retenedor database \"\"");
  EXPECT_EQ(SettingLine(r.out, "Fct:Sucursal5_Ciudad"), "Fct:Sucursal5_Ciudad database \"  \"");
  // Under flag 1 a blank value is none: the default is in force.
  EXPECT_EQ(SettingLine(r.out, "Fct:Fax"), "Fct:Fax default \"(57 4) 5550102\"");
}

TEST(SettingsCheck, ACompanyConfiguredToFitHasNothingToMend) {
  e2e::Workspace ws;
  ws.Basics();
  const auto r = RunHost({"settings", "--check", "--db", ws.Db()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"0 findings"})) << r.out;
}

TEST(SettingsCheck, EachMisfitIsOneLineNamingItsKey) {
  e2e::Workspace ws;
  ws.Basics();
  e2e::WritePng(ws.Path("logo.png"), 262, 142);
  ws.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Fax', '(57 604) 444 5555'),"
         "('Fct:Retenedor', 'AGENTES RETENEDORES DE IVA SEGUN RESOLUCION 000123 DE 2024'),"
         "('Fct:Telefono', '(57 604) 444 5555 ext 1234'),"
         "('Rpt:logo', '" + ws.Path("Logo.png") + "');"
         "UPDATE VSV SET VALOR = '00000000000099' WHERE CLAVE = 'Fct:Num_Hasta';"
         "INSERT INTO PRO (CODIGO, RAZONSOCIAL, CIUDAD) VALUES ('C9', 'Lejana', '05001000');");
  const auto r = RunHost({"settings", "--check", "--db", ws.Db()});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  const std::string logo = ws.Path("Logo.png");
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
  other.Basics();
  std::ofstream(other.Path("logo.png")) << "not a picture";
  other.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Rpt:logo', '" + other.Path("logo.png") + "');");
  const auto bad = RunHost({"settings", "--check", "--db", other.Db()});
  EXPECT_EQ(bad.status, 3) << bad.out << bad.err;
  EXPECT_EQ(bad.out.rfind("Rpt:logo: \"" + other.Path("logo.png") + "\" cannot be read as an image: ", 0),
            0u)
      << bad.out;
}

// Whatever a setting holds, it is clipped to its place: every setting at its field's full width
// in the widest letter overlaps nothing, and is told as cut where it is.
TEST(SettingsCheck, NoSettingIsDrawnOverAnotherWhateverItHolds) {
  e2e::Workspace ws;
  ws.Basics();
  std::string rows;
  for (const fvn::host::SettingPlace& p : fvn::host::kSettingPlaces) {
    if (!rows.empty()) rows += ", ";
    rows += "('" + std::string(p.key) + "', '" + std::string(p.width, 'W') + "')";
  }
  ws.Sql("DELETE FROM VSV; INSERT INTO VSV (CLAVE, VALOR) VALUES " + rows + ";");
  const auto r = RunHost({"settings", "--check", "--db", ws.Db()});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(r.out.find("drawn over"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Fct:Consignacion2: control 96 prints"), std::string::npos) << r.out;
}

}  // namespace

// fvn27-host's configuration files, read from real files: the order of the layers (machine, user,
// --config, command line), --no-config, the section of the subcommand only, flags, and the
// settings a file is refused for, each named with its file and key.
#include "refhost/host_main/config_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/refhost/host_main/run_program.h"

namespace {

using refhost::host_main::ApplyConfigFiles;
using refhost::host_main::ConfiguredArgs;
using refhost::host_main::Options;
using refhost::host_main::ParseOptions;
using refhost::host_main::ShowConfigText;
using refhost::host_main::UserConfigFile;
using refhost::host_main::WithConfigOrigin;

class ConfigFiles : public testing::Test {
 protected:
  host_main_test::TempDir dir_;
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string system_ = dir_ / "etc.conf";
  std::string user_ = dir_ / "user.conf";

  // The options ARGS leads to with the files as written; fails the test on a refusal.
  Options Parse(const std::vector<std::string>& args, ConfiguredArgs* configured = nullptr) {
    std::string error;
    const auto c = ApplyConfigFiles(args, system_, user_, &error);
    EXPECT_TRUE(c) << error;
    if (!c) return {};
    const auto o = ParseOptions(c->args, &error);
    EXPECT_TRUE(o) << error;
    if (configured) *configured = *c;
    return o ? *o : Options{};
  }
};

TEST_F(ConfigFiles, EachLayerOverridesTheOneBeforeAndTheCommandLineAllOfThem) {
  Write("etc.conf",
        "; the machine's settings\n"
        "[print]\ndb = /srv/etc.sqlite\ncompany = 10\ncopies = 2\nuser = etc\nlandscape = true\n"
        "[settings]\ncompany = 99\n");
  Write("user.conf", "[print]\ncompany = 20\ncopies = 3\n# a comment\n");
  const std::string own = Write("own.conf", "[print]\ncopies = 4\nlandscape = false\n");

  ConfiguredArgs c;
  const Options o = Parse({"print", "--config", own, "--user", "cli", "1001"}, &c);
  EXPECT_EQ(o.db, "/srv/etc.sqlite");  // only the machine's file says it
  EXPECT_EQ(o.company, "20");          // the user's file over the machine's
  EXPECT_EQ(o.copies, 4);              // --config over both
  EXPECT_EQ(o.user, "cli");            // the command line over all
  EXPECT_FALSE(o.landscape);           // a later "false" takes an earlier "true" back
  EXPECT_EQ(o.invoices, std::vector<std::string>{"1001"});
  EXPECT_EQ(c.origins["--db"], system_ + " [print]");
  EXPECT_EQ(c.origins["--company"], user_ + " [print]");
  EXPECT_EQ(c.origins["--copies"], own + " [print]");
  EXPECT_EQ(c.origins["--user"], "command line");
  EXPECT_EQ(c.origins.count("--app"), 0u);

  // --config stands after the subcommand as well as before it; --no-config leaves out the
  // machine's and the user's files but not the one named.
  const Options before = Parse({"--config", own, "print", "1001"});
  EXPECT_EQ(before.copies, 4);
  EXPECT_EQ(before.company, "20");
  const Options bare = Parse({"print", "--no-config", "--config=" + own, "1001"});
  EXPECT_EQ(bare.copies, 4);
  EXPECT_EQ(bare.company, "01");
  EXPECT_EQ(bare.db, "demo.sqlite");

  // A selection on the command line replaces the file's: the numbers alone, not all as well.
  const std::string month = Write("month.conf", "[print]\nall = true\nselect-file = /srv/sel.txt\n"
                                                "db = /srv/month.sqlite\n");
  const Options whole = Parse({"print", "--config", month});
  EXPECT_TRUE(whole.all);
  EXPECT_EQ(whole.select_file, "/srv/sel.txt");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"print", "--config", month, "--db", "/srv/x.sqlite", "1002"},
        std::vector<std::string>{"print", "--config", month, "--", "1002"}}) {
    const Options one = Parse(args);
    EXPECT_FALSE(one.all);
    EXPECT_EQ(one.select_file, "");
    EXPECT_EQ(one.invoices, std::vector<std::string>{"1002"});
  }
  EXPECT_TRUE(Parse({"print", "--config", month, "--db", "/srv/x.sqlite"}).all);  // a value, no number

  // Another subcommand reads its own section only.
  EXPECT_EQ(Parse({"settings"}).company, "99");
}

TEST_F(ConfigFiles, KeysAreTheLongOptionsWithTheirInnerDashesAndFlagsAreTrueOrFalse) {
  const std::string own = Write(
      "own.conf",
      "[print]\ngeneric-printer = PDF file\nstatement-timeout = 7\nall = true\n"
      "tmpfile = out/Marzo 2027\npreview = print\nui = batch\ndestination = MetaFile\n");
  const Options o = Parse({"print", "--no-config", "--config", own});
  EXPECT_EQ(o.generic_printer, "PDF file");
  EXPECT_EQ(o.statement_timeout, 7);
  EXPECT_TRUE(o.all);
  EXPECT_EQ(o.tmpfile, "out/Marzo 2027");  // the blank inside is kept, the outer ones not
  EXPECT_EQ(o.destination, "MetaFile");
}

TEST_F(ConfigFiles, RefusedSettingsNameTheFileAndTheKey) {
  struct Case {
    const char* text;
    const char* said;  // with the file's name, in the message
  };
  const Case cases[] = {
      {"[print]\ndb = postgresql://clerk:s3cret@db.example/contab\n", "[print] db: la URL lleva una contraseña"},
      {"[print]\ndb = postgresql://clerk@db.example/contab?password=s3cret\n", "lleva una contraseña"},
      {"[print]\ndb = postgresql://clerk@db.example/contab?passfile=/etc/fvn27/pgpass\n"
       "bogus = 1\n", "[print] bogus: opción desconocida --bogus"},
      {"[print]\nlandscape = yes\n", "[print] landscape: una opción sin valor es true o false"},
      {"[print]\ncompany = 01\ncompany = 02\n", "[print] company: dada dos veces"},
      {"[print]\ntmpfile = out/a\n  out/b\n", "[print] tmpfile: dada dos veces"},
      {"db = demo.sqlite\n[print]\n", "«db» está fuera de una sección"},
      {"[print]\nthis line has no value\n", "la línea 2 no es"},
      {"[print]\nconfig = other.conf\n", "--config se da solo en la línea de órdenes"},
      {"[print]\nDB = demo.sqlite\n", "[print] DB: una clave es el nombre largo de una opción"},
      {"[print]\ndb = /srv/a\ntmpfile = out/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n",
       "la línea 3 tiene más de 198 caracteres"},
      {"[settings]\nall = true\n", "[settings] all: los números de factura, --all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string own = Write("own.conf", c.text);
    const std::string command = std::string(c.text).find("[settings]") == 0 ? "settings" : "print";
    std::string error;
    EXPECT_FALSE(ApplyConfigFiles({command, "--config", own}, system_, user_, &error));
    EXPECT_NE(error.find(own), std::string::npos) << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }

  // A file named with --config must be there; the machine's and the user's need not.
  std::string error;
  EXPECT_FALSE(ApplyConfigFiles({"print", "--config", dir_ / "missing.conf"}, system_, user_,
                                &error));
  EXPECT_NE(error.find("missing.conf"), std::string::npos) << error;
  EXPECT_TRUE(ApplyConfigFiles({"print"}, dir_ / "no-etc.conf", dir_ / "no-user.conf", &error));

  // A value the option itself refuses is told with the file it came from.
  const std::string own = Write("own.conf", "[print]\ncopies = tres\n");
  const auto c = ApplyConfigFiles({"print", "--config", own}, system_, user_, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_FALSE(ParseOptions(c->args, &error));
  EXPECT_NE(WithConfigOrigin(error, *c).find("--copies: «tres»"), std::string::npos);
  EXPECT_NE(WithConfigOrigin(error, *c).find("(puesta en " + own + " [print])"), std::string::npos);
}

// deliver parses its own options in the module the program loads for it; its section is read by
// the table of those options, with the same rules as the others'.
TEST_F(ConfigFiles, TheDeliverSectionGivesDeliverItsOptions) {
  Write("etc.conf", "[deliver]\ndb = /srv/etc.sqlite\nsmtp-retries = 2\n[print]\ncopies = 2\n");
  const std::string own = Write(
      "own.conf", "[deliver]\nreport = /srv/runs/march.jsonl\nsmtp-insecure = true\n"
                  "smtp-password-file = /etc/fvn27/smtp-password\n");
  std::string error;
  const auto c = ApplyConfigFiles({"deliver", "--config", own, "--smtp-retries", "5"}, system_,
                                  user_, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->args, (std::vector<std::string>{
                         "deliver", "--db=/srv/etc.sqlite", "--smtp-retries=2",
                         "--report=/srv/runs/march.jsonl", "--smtp-insecure",
                         "--smtp-password-file=/etc/fvn27/smtp-password", "--smtp-retries",
                         "5"}));

  const struct {
    const char* text;
    const char* said;
  } refused[] = {
      {"[deliver]\ncopies = 2\n", "[deliver] copies: deliver: argumento desconocido «--copies»"},
      {"[deliver]\nsmtp-insecure = yes\n", "[deliver] smtp-insecure: una opción sin valor es"},
      {"[deliver]\nsmtp-password = s3cret\n", "argumento desconocido «--smtp-password»"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.text);
    const std::string bad = Write("bad.conf", r.text);
    EXPECT_FALSE(ApplyConfigFiles({"deliver", "--config", bad}, system_, user_, &error));
    EXPECT_NE(error.find(r.said), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
}

TEST_F(ConfigFiles, ShowConfigTellsEachOptionsOriginAndMasksThePassword) {
  Write("etc.conf", "[print]\ncompany = 10\npreview = print\n");
  ConfiguredArgs c;
  const Options o =
      Parse({"print", "--show-config", "--db", "postgresql://clerk:s3cret@db.example/contab"}, &c);
  EXPECT_TRUE(c.show_config);
  const std::string text = ShowConfigText(o, c);
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_NE(text.find("db = postgresql://clerk:***@db.example/contab"), std::string::npos) << text;
  EXPECT_NE(text.find("(línea de órdenes)"), std::string::npos) << text;
  EXPECT_NE(text.find("company = 10"), std::string::npos) << text;
  EXPECT_NE(text.find("(" + system_ + " [print])"), std::string::npos) << text;
  EXPECT_NE(text.find("copies = 1"), std::string::npos) << text;
  EXPECT_NE(text.find(user_ + " (no existe)"), std::string::npos) << text;
}

TEST(UserConfigFile, IsUnderXdgConfigHomeWhenThatIsAbsoluteElseUnderHome) {
  struct Case {
    const char* xdg;   // nullptr: unset
    const char* home;  // nullptr: unset
    const char* file;
  };
  const Case cases[] = {
      {"/srv/cfg", "/home/ana", "/srv/cfg/fvn27/fvn27-host.conf"},
      {"cfg", "/home/ana", "/home/ana/.config/fvn27/fvn27-host.conf"},  // relative: ignored
      {nullptr, "/home/ana", "/home/ana/.config/fvn27/fvn27-host.conf"},
      {nullptr, nullptr, ""},
  };
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  const auto xdg = saved("XDG_CONFIG_HOME");
  const auto home = saved("HOME");
  auto put = [](const char* name, const char* value) {
    value ? setenv(name, value, 1) : unsetenv(name);
  };
  for (const Case& c : cases) {
    put("XDG_CONFIG_HOME", c.xdg);
    put("HOME", c.home);
    EXPECT_EQ(UserConfigFile(), c.file) << (c.xdg ? c.xdg : "(unset)");
  }
  put("XDG_CONFIG_HOME", xdg ? xdg->c_str() : nullptr);
  put("HOME", home ? home->c_str() : nullptr);
}

}  // namespace

// fvn27-host deliver end to end: invoices printed by the real fvn27-host into a file each (a
// --tmpfile template), their run report, a real SQLite database, and the private aiosmtpd server of scripts/servers.sh on
// loopback (STARTTLS with a self-signed certificate and a password). The tests read what the
// server received: envelope, subject, attachments byte for byte, the ZIP's entries. Each test
// sends to a domain of its own, so the server keeps its messages apart from the other tests'.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The server scripts/servers.sh started, from its environment.
struct SmtpServer {
  std::string dir, starttls, plain, tls;
  std::string ca() const { return dir + "/cert.pem"; }
  std::string password_file() const { return dir + "/password"; }
};

std::optional<SmtpServer> FindServer() {
  const char* dir = std::getenv("FVN27_TEST_SMTP_DIR");
  const char* starttls = std::getenv("FVN27_TEST_SMTP_STARTTLS");
  const char* plain = std::getenv("FVN27_TEST_SMTP_PLAIN");
  const char* tls = std::getenv("FVN27_TEST_SMTP_TLS");
  if (!dir || !starttls || !plain || !tls) return std::nullopt;
  return SmtpServer{dir, starttls, plain, tls};
}

std::vector<json> JsonLines(const std::string& path) {
  std::vector<json> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

int FreePort() {
  const auto r = fvn_test::RunProgram(
      "/usr/bin/python3",
      {"-c", "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); "
             "print(s.getsockname()[1])"});
  return std::atoi(r.out.c_str());
}

std::string Sha256(const std::string& path) {
  const std::string out = CommandOutput("sha256sum '" + path + "'");
  return out.substr(0, 64);
}

class DeliverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto server = FindServer();
    if (!server) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true")
        FAIL() << "FVN27_TEST_SMTP_DIR and its ports are not set (scripts/servers.sh start DIR)";
      GTEST_SKIP() << "no test SMTP server (scripts/servers.sh start DIR)";
    }
    smtp_ = *server;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name (cut short: a label of a domain holds at most 63 characters), its process
    // and a random number: a later run of the same test (another engine's, or the same process
    // number again) never reads the mail an earlier one left.
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(std::random_device{}()));
    const std::string unique = std::string(info->name()).substr(0, 30) + "-" +
                               std::to_string(getpid()) + "-" + tag;
    for (char c : unique)
      domain_ += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    domain_ += ".test";
    ws_.Basics();
    ws_.Sql("ALTER TABLE PRO ADD COLUMN EMAIL TEXT; ALTER TABLE FCT ADD COLUMN XML_ADJUNTO TEXT;"
            "INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Correo_Remitente', 'facturas@empresa.test');");
  }

  // An address of this test's domain: LOCAL@DOMAIN.
  std::string Address(const std::string& local) const { return local + "@" + domain_; }

  // A customer with these addresses (PRO.EMAIL as given; nullptr: NULL) and one invoice of it.
  void InvoiceFor(const std::string& cnsfct, const char* email, const std::string& xml = "") {
    const std::string code = "K" + cnsfct;
    ws_.Sql("INSERT INTO PRO (CODIGO, RAZONSOCIAL, NIT, DIRECCION, CIUDAD, TELEFONOS, EMAIL) "
            "VALUES ('" + code + "', 'Cliente " + cnsfct + "', '900.555." + cnsfct + "-1', "
            "'Calle 1', '05001', '555', " +
            (email ? "'" + std::string(email) + "'" : std::string("NULL")) + ");");
    ws_.Invoice(cnsfct, code, "concepto " + cnsfct);
    ws_.Item(cnsfct, "4135", 1000.0 * std::stoi(cnsfct), "CR");
    if (!xml.empty()) ws_.Sql("UPDATE FCT SET XML_ADJUNTO = '" + xml + "' WHERE CNSFCT = '" + cnsfct + "';");
  }

  // Prints the invoices with the real fvn27-host into one PDF each (a --tmpfile template) and
  // answers its run report, whose invoice lines name their files.
  std::string PrintEach(const std::vector<std::string>& numbers) {
    fs::create_directories(ws_.Path("pdf"));
    const std::string report = ws_.Path("burst.jsonl");
    std::vector<std::string> args = {"print", "--db", ws_.Db(), "--destination", "Disco",
                                     "--generic-printer", "PDF", "--preview", "print",
                                     "--tmpfile", ws_.Path("pdf/{factura}.pdf"), "--report", report};
    args.insert(args.end(), numbers.begin(), numbers.end());
    const RunResult r = RunHost(args);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const json& line : JsonLines(report))
      if (line.contains("file")) files_[line["invoice"]] = line["file"];
    EXPECT_EQ(files_.size() >= numbers.size(), true) << ReadFile(report);
    return report;
  }

  std::vector<std::string> Url(const std::string& port) const {
    return {"--smtp", "smtp://fvn27@127.0.0.1:" + port, "--smtp-cacert", smtp_.ca(),
            "--smtp-password-file", smtp_.password_file()};
  }

  RunResult Deliver(const std::string& report, std::vector<std::string> more = {},
                    bool default_server = true) {
    std::vector<std::string> args = {"deliver", "--db", ws_.Db(), "--report", report};
    if (default_server) {
      const auto url = Url(smtp_.starttls);
      args.insert(args.end(), url.begin(), url.end());
    }
    args.insert(args.end(), more.begin(), more.end());
    return fvn_test::RunProgram(FVN27_HOST_PROGRAM, args);
  }

  // What the server received for this test, in order.
  std::vector<json> Received() const {
    std::vector<json> out;
    for (const std::string& f : Files(smtp_.dir + "/mail/" + domain_, ""))
      if (f.size() > 5 && f.compare(f.size() - 5, 5, ".json") == 0) out.push_back(json::parse(ReadFile(f)));
    return out;
  }
  std::string PartPath(int message, const std::string& name) const {
    char n[8];
    std::snprintf(n, sizeof n, "%05d", message);
    return smtp_.dir + "/mail/" + domain_ + "/" + n + ".parts/" + name;
  }
  // The statuses of this command's report, by invoice.
  static std::map<std::string, std::string> Statuses(const std::string& report) {
    std::map<std::string, std::string> out;
    for (const json& l : JsonLines(report))
      if (l.contains("invoice")) out[l["invoice"]] = l["status"];
    return out;
  }
  // How many messages the server received for each invoice, by subject.
  std::map<std::string, int> CountBySubject() const {
    std::map<std::string, int> out;
    for (const json& m : Received()) ++out[m["subject"].get<std::string>()];
    return out;
  }

  Workspace ws_;
  SmtpServer smtp_;
  std::string domain_;
  std::map<std::string, std::string> files_;
};

TEST_F(DeliverTest, EachInvoiceGoesToItsBuyersOnceWithItsOwnFile) {
  InvoiceFor("101", (Address("compras") + "; " + Address("pagos")).c_str());
  InvoiceFor("102", Address("uno").c_str());
  ws_.Sql("INSERT INTO VSV (CLAVE, VALOR) VALUES ('Fct:Correo_Asunto', "
          "'Facturaci\xC3\xB3n {prefijo} {numero} del {dia}/{mes}/{anio}, NIT {nit}');");
  const std::string report = PrintEach({"101", "102"});
  const RunResult r = Deliver(report);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2 facturas: 2 enviadas"), std::string::npos) << r.err;

  const auto got = Received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["mail_from"], "facturas@empresa.test");
  EXPECT_EQ(got[0]["rcpt_tos"], json({Address("compras"), Address("pagos")}));
  EXPECT_EQ(got[1]["rcpt_tos"], json({Address("uno")}));
  EXPECT_EQ(got[0]["subject"], "Facturaci\xC3\xB3n FV 101 del 05/03/2004, NIT 900.555.101-1");
  EXPECT_NE(got[1]["body"].get<std::string>().find("factura de venta FV-102"), std::string::npos);
  for (int k = 0; k < 2; ++k) {
    const std::string invoice = k == 0 ? "FV-101" : "FV-102";
    ASSERT_EQ(got[k]["attachments"].size(), 1u);
    EXPECT_EQ(got[k]["attachments"][0]["filename"], invoice + ".pdf");
    EXPECT_EQ(got[k]["attachments"][0]["content_type"], "application/pdf");
    const std::string sent = ReadFile(PartPath(k + 1, invoice + ".pdf"));
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(sent, ReadFile(files_[invoice])) << invoice;
  }

  // The journal holds each message with its file's hash and its addresses.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ws_.Path("burst.delivery.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT invoice, sha256, addresses, outcome, answer FROM sends ORDER BY id",
                     -1, &s, nullptr);
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < 5; ++c) row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
    rows.push_back(row);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "FV-101");
  EXPECT_EQ(rows[0][1], Sha256(files_["FV-101"]));
  EXPECT_EQ(rows[0][2], Address("compras") + "; " + Address("pagos"));
  EXPECT_EQ(rows[0][3], "sent");
  EXPECT_EQ(rows[0][4].substr(0, 3), "250");

  // A rerun sends nothing and says so; --resend sends one again.
  const RunResult again = Deliver(report);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Received().size(), 2u);
  EXPECT_EQ(Statuses(ws_.Path("burst.delivery.jsonl")),
            (std::map<std::string, std::string>{{"FV-101", "already-sent"}, {"FV-102", "already-sent"}}));
  const RunResult resend = Deliver(report, {"--resend", "FV-102"});
  EXPECT_EQ(resend.status, 0) << resend.err;
  ASSERT_EQ(Received().size(), 3u);
  EXPECT_EQ(Received()[2]["rcpt_tos"], json({Address("uno")}));
}

TEST_F(DeliverTest, TheElectronicInvoiceGoesAsOneZipOfItsPdfAndItsXml) {
  const std::string xml = "<?xml version=\"1.0\"?><AttachedDocument><cbc:ID>FV-103</cbc:ID></AttachedDocument>";
  InvoiceFor("103", Address("fe").c_str(), xml);
  const std::string report = PrintEach({"103"});
  const RunResult r = Deliver(report);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto got = Received();
  ASSERT_EQ(got.size(), 1u);
  // The company's NIT 900.000.001 - 1 without its check digit, own software, 2004, 103 = 0x67.
  const std::string stem = "090000000100004" "00000067";
  ASSERT_EQ(got[0]["attachments"].size(), 1u);
  EXPECT_EQ(got[0]["attachments"][0]["filename"], "z" + stem + ".zip");
  EXPECT_EQ(got[0]["attachments"][0]["content_type"], "application/zip");
  const std::string zip = PartPath(1, "z" + stem + ".zip");
  const auto listed = fvn_test::RunProgram(
      "/usr/bin/python3",
      {"-c", "import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
             "print(' '.join(i.filename for i in z.infolist())); z.extractall(sys.argv[2])",
       zip, ws_.Path("unzipped")});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "ad" + stem + ".pdf ad" + stem + ".xml\n");
  EXPECT_EQ(ReadFile(ws_.Path("unzipped/ad" + stem + ".pdf")), ReadFile(files_["FV-103"]));
  EXPECT_EQ(ReadFile(ws_.Path("unzipped/ad" + stem + ".xml")), xml);
}

// The fault table: each row sets up its buyers and its server, runs deliver once, and says
// what the command answers and what the server received.
TEST_F(DeliverTest, FaultTable) {
  struct Row {
    const char* name;
    std::vector<const char*> locals;  // the buyer of invoice 201, 202, 203 (nullptr: no address)
    enum { kServer, kDown, kWrongPassword } server;
    int exit;
    std::vector<const char*> statuses;
    int received;
  } rows[] = {
      {"all well", {"a", "b", "c"}, Row::kServer, 0, {"sent", "sent", "sent"}, 3},
      {"451 then success", {"a", "b+t451x1", "c"}, Row::kServer, 0, {"sent", "sent", "sent"}, 3},
      {"550 for one buyer", {"a", "b+r550", "c"}, Row::kServer, 3, {"sent", "rejected", "sent"}, 2},
      {"no address", {"a", nullptr, "c"}, Row::kServer, 3, {"sent", "no-address", "sent"}, 2},
      {"malformed address", {"a", "b b", "c"}, Row::kServer, 3, {"sent", "bad-address", "sent"}, 2},
      // The server took the message but its answer was lost: told, and never tried again.
      {"connection lost after the content", {"a", "b+drop", "c"}, Row::kServer, 3,
       {"sent", "maybe-sent", "sent"}, 3},
      {"server down at the start", {"a", "b", "c"}, Row::kDown, 1,
       {"not-sent", "not-sent", "not-sent"}, 0},
      {"wrong password", {"a", "b", "c"}, Row::kWrongPassword, 1,
       {"not-sent", "not-sent", "not-sent"}, 0},
  };
  const std::string wrong = "secreto-equivocado-" + std::to_string(getpid());
  { std::ofstream(ws_.Path("wrong")) << wrong << "\n"; }
  const std::string right = ReadFile(smtp_.password_file());
  int row_number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row has invoices and a domain of its own.
    const std::string base = domain_;
    domain_ = "row" + std::to_string(++row_number) + "-" + base;
    std::vector<std::string> numbers;
    for (int k = 0; k < 3; ++k) {
      const std::string n = std::to_string(200 + 10 * row_number + k);
      const std::string email = row.locals[k] ? Address(row.locals[k]) : "";
      InvoiceFor(n, row.locals[k] ? email.c_str() : nullptr);
      numbers.push_back(n);
    }
    const std::string report = PrintEach(numbers);
    const std::string out = ws_.Path("out" + std::to_string(row_number) + ".jsonl");
    std::vector<std::string> args = {"--delivery-report", out, "--journal",
                                     ws_.Path("j" + std::to_string(row_number) + ".sqlite"),
                                     "--smtp-retries", "1"};
    std::vector<std::string> url = Url(smtp_.starttls);
    if (row.server == Row::kDown) url[1] = "smtp://fvn27@127.0.0.1:" + std::to_string(FreePort());
    if (row.server == Row::kWrongPassword) url[5] = ws_.Path("wrong");
    args.insert(args.end(), url.begin(), url.end());
    const RunResult r = Deliver(report, args, false);
    EXPECT_EQ(r.status, row.exit) << r.err;
    const auto statuses = Statuses(out);
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(statuses.at("FV-" + numbers[k]), row.statuses[k]) << numbers[k];
    EXPECT_EQ(static_cast<int>(Received().size()), row.received);
    // The secret is never shown, whether it was the right one or not.
    const std::string everything = r.out + r.err + ReadFile(out);
    EXPECT_EQ(everything.find(wrong), std::string::npos);
    EXPECT_EQ(everything.find(right.substr(0, right.find('\n'))), std::string::npos);
    if (row.server == Row::kWrongPassword) {
      EXPECT_NE(r.err.find("refused the user or the password"), std::string::npos) << r.err;
    }
    if (row.server == Row::kDown) {
      EXPECT_NE(r.err.find("no se puede usar"), std::string::npos) << r.err;
    }
    if (std::string(row.name) == "550 for one buyer") {
      for (const json& l : JsonLines(out))
        if (l.value("status", "") == "rejected") {
          EXPECT_EQ(l.value("answer", "").substr(0, 3), "550");
        }
    }
    if (std::string(row.name) == "451 then success") {
      for (const json& l : JsonLines(out))
        if (l.value("invoice", "") == "FV-" + numbers[1]) {
          EXPECT_EQ(l.value("attempts", 0), 2);
        }
    }
    domain_ = base;
  }
}

// The server is killed after message k of n: the rest are not sent and told; a rerun against a
// server that is up sends the n - k others, and no invoice reaches its buyer twice.
TEST_F(DeliverTest, ServerKilledAfterMessageKOfNThenRerunSendsTheRest) {
  std::vector<std::string> numbers;
  for (int k = 0; k < 5; ++k) {
    numbers.push_back(std::to_string(301 + k));
    InvoiceFor(numbers.back(), Address("b" + numbers.back()).c_str());
  }
  const std::string report = PrintEach(numbers);
  // A private server that ends itself after the second message it takes, plain text on loopback.
  const int port = FreePort();
  const std::string dir = ws_.Path("private");
  const pid_t server = fork();
  if (server == 0) {
    execl("/usr/bin/python3", "python3", FVN27_SOURCE_DIR "/scripts/smtp_server.py", "--dir",
          dir.c_str(), "--plain-port", std::to_string(port).c_str(), "--stop-after", "2",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100 && !fs::exists(dir + "/ready"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(dir + "/ready"));
  const RunResult first = Deliver(report, {"--smtp", "smtp://127.0.0.1:" + std::to_string(port),
                                           "--smtp-insecure", "--smtp-retries", "1"},
                                  false);
  // The server ends itself after its second message; one that got fewer is stopped, so that a
  // run that sent nothing fails here instead of waiting for ever.
  int status = 0;
  for (int i = 0; i < 100 && waitpid(server, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (waitpid(server, &status, WNOHANG) == 0) {
    kill(server, SIGTERM);
    waitpid(server, &status, 0);
    ADD_FAILURE() << "the private server never got its two messages";
  }
  EXPECT_EQ(first.status, 3) << first.err;
  EXPECT_NE(first.err.find("3 no enviadas"), std::string::npos) << first.err;
  const auto before = Statuses(ws_.Path("burst.delivery.jsonl"));
  EXPECT_EQ(before.at("FV-301"), "sent");
  EXPECT_EQ(before.at("FV-302"), "sent");
  for (int k = 2; k < 5; ++k) EXPECT_EQ(before.at("FV-" + numbers[k]), "not-sent");
  // Once the server is gone the invoices after the first that found it so are not tried.
  for (const json& l : JsonLines(ws_.Path("burst.delivery.jsonl"))) {
    if (l.value("invoice", "") == "FV-304" || l.value("invoice", "") == "FV-305") {
      EXPECT_EQ(l.value("reason", "").rfind("not tried: ", 0), 0u) << l.dump();
    }
  }
  EXPECT_EQ(Files(dir + "/mail/" + domain_, "").size(), 2u * 3);  // .eml, .json, .parts each

  const RunResult rerun = Deliver(report);
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_NE(rerun.err.find("5 facturas: 3 enviadas, 2 ya enviadas antes"), std::string::npos)
      << rerun.err;
  const auto counts = CountBySubject();
  EXPECT_EQ(counts, (std::map<std::string, int>{{"Factura FV-303", 1}, {"Factura FV-304", 1},
                                                {"Factura FV-305", 1}}));
}

// deliver itself is killed while the server holds message 3 of 4 unanswered: the journal has
// its intent without a result, so the rerun says "maybe sent" and sends only the fourth; only
// --resend sends the third again.
TEST_F(DeliverTest, KilledWhileSendingLeavesMaybeSentNeverSentTwice) {
  const std::vector<std::string> numbers = {"401", "402", "403", "404"};
  for (const std::string& n : numbers)
    InvoiceFor(n, Address(n == "403" ? "b403+hang" : "b" + n).c_str());
  const std::string report = PrintEach(numbers);
  const auto url = Url(smtp_.starttls);
  std::vector<std::string> args = {FVN27_HOST_PROGRAM, "deliver", "--db", ws_.Db(), "--report", report};
  args.insert(args.end(), url.begin(), url.end());
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const std::string marker = smtp_.dir + "/hang/b403+hang@" + domain_;
  for (int i = 0; i < 300 && !fs::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(fs::exists(marker));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(Received().size(), 2u);

  const RunResult rerun = Deliver(report);
  EXPECT_EQ(rerun.status, 3) << rerun.err;
  EXPECT_EQ(Statuses(ws_.Path("burst.delivery.jsonl")),
            (std::map<std::string, std::string>{{"FV-401", "already-sent"},
                                                {"FV-402", "already-sent"},
                                                {"FV-403", "maybe-sent"},
                                                {"FV-404", "sent"}}));
  EXPECT_NE(rerun.err.find("quiz\xC3\xA1 enviada"), std::string::npos) << rerun.err;
  EXPECT_EQ(Received().size(), 3u);

  // Its buyer's address is fixed and the message asked for again.
  ws_.Sql("UPDATE PRO SET EMAIL = '" + Address("b403") + "' WHERE CODIGO = 'K403';");
  const RunResult resend = Deliver(report, {"--resend", "FV-403"});
  EXPECT_EQ(resend.status, 0) << resend.err;
  EXPECT_EQ(CountBySubject(),
            (std::map<std::string, int>{{"Factura FV-401", 1}, {"Factura FV-402", 1},
                                        {"Factura FV-403", 1}, {"Factura FV-404", 1}}));
}

// What is refused before anything is sent: exit 1, told, the server untouched.
TEST_F(DeliverTest, RefusedBeforeSending) {
  InvoiceFor("501", Address("a").c_str());
  const std::string report = PrintEach({"501"});
  const std::string printed = ReadFile(report);
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(ws_.Path(name)) << text;
    return ws_.Path(name);
  };
  std::string no_files = printed;
  for (size_t at; (at = no_files.find(",\"file\":")) != std::string::npos;)
    no_files.erase(at, no_files.find('"', no_files.find('"', at + 8) + 1) + 1 - at);
  // The report without its last line, {"run": "complete", ...}.
  const std::string unfinished = printed.substr(0, printed.rfind('\n', printed.size() - 2) + 1);
  ASSERT_EQ(unfinished.find("\"run\""), std::string::npos);
  // Each case gives the report and the server options it differs in; the rest are the usual.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* told;
  } cases[] = {
      {"a report without files", {"--report", write("nofiles.jsonl", no_files)}, "no nombra ningún archivo por factura"},
      {"a run that did not finish", {"--report", write("unfinished.jsonl", unfinished)}, "la impresión no terminó"},
      {"a password in the URL", {"--smtp", "smtp://fvn27:clave-en-url@127.0.0.1:" + smtp_.starttls},
       "lleva una contraseña"},
      {"a password option", {"--smtp-password", "x"}, "nunca se da en la línea de órdenes"},
      {"no STARTTLS", {"--smtp", "smtp://127.0.0.1:" + smtp_.plain}, "does not offer STARTTLS"},
      {"another scheme", {"--smtp", "http://127.0.0.1:" + smtp_.plain}, "smtp:// o smtps://"},
      // Written files that would be the database or the run report.
      {"the journal is the database", {"--journal", ws_.Db()}, "es la base de datos"},
      {"the delivery report is the run report", {"--delivery-report", report}, "es el informe de la ejecución"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto has = [&](const char* option) {
      return std::find(c.args.begin(), c.args.end(), option) != c.args.end();
    };
    std::vector<std::string> all = {"deliver", "--db", ws_.Db(), "--journal", ws_.Path("refused.sqlite")};
    if (!has("--report")) all.insert(all.end(), {"--report", report});
    if (!has("--smtp")) {
      const auto url = Url(smtp_.starttls);
      all.insert(all.end(), url.begin(), url.end());
    }
    all.insert(all.end(), c.args.begin(), c.args.end());
    const RunResult r = fvn_test::RunProgram(FVN27_HOST_PROGRAM, all);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.told), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("clave-en-url"), std::string::npos) << r.err;
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(ReadFile(report), printed);
  }
  // Without a sender the command does not start.
  ws_.Sql("DELETE FROM VSV WHERE CLAVE = 'Fct:Correo_Remitente';");
  const RunResult r = Deliver(report);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fct:Correo_Remitente"), std::string::npos) << r.err;
}

// smtp:// without TLS only when asked for, and smtps:// from the first byte.
TEST_F(DeliverTest, PlainOnlyWhenAskedAndImplicitTls) {
  InvoiceFor("601", Address("a").c_str());
  const std::string report = PrintEach({"601"});
  const RunResult plain = Deliver(report, {"--smtp", "smtp://127.0.0.1:" + smtp_.plain, "--smtp-insecure",
                                           "--journal", ws_.Path("plain.sqlite")}, false);
  EXPECT_EQ(plain.status, 0) << plain.err;
  const RunResult tls = Deliver(report, {"--smtp", "smtps://fvn27@127.0.0.1:" + smtp_.tls, "--smtp-cacert",
                                         smtp_.ca(), "--smtp-password-file", smtp_.password_file(),
                                         "--journal", ws_.Path("tls.sqlite")}, false);
  EXPECT_EQ(tls.status, 0) << tls.err;
  // A certificate that is not trusted is refused, not overlooked.
  const RunResult untrusted = Deliver(report, {"--smtp", "smtps://fvn27@127.0.0.1:" + smtp_.tls,
                                               "--smtp-password-file", smtp_.password_file(),
                                               "--journal", ws_.Path("untrusted.sqlite")}, false);
  EXPECT_EQ(untrusted.status, 1) << untrusted.err;
  EXPECT_EQ(Received().size(), 2u);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The script of docs/integration.md, as it stands there: a month printed one PDF per invoice
// with --from/--to, then delivered; an invoice of another month neither printed nor sent.
TEST_F(DeliverTest, TheMonthToBuyersScriptOfTheIntegrationNotes) {
  const std::string notes = ReadFile(FVN27_SOURCE_DIR "/docs/integration.md");
  const std::string marker = "<!-- month-to-buyers.sh -->\n```sh\n";
  const size_t at = notes.find(marker);
  ASSERT_NE(at, std::string::npos);
  const size_t begin = at + marker.size();
  const std::string script = notes.substr(begin, notes.find("\n```", begin) - begin + 1);
  { std::ofstream(ws_.Path("month-to-buyers.sh")) << script; }

  InvoiceFor("701", Address("a701").c_str());
  InvoiceFor("702", Address("a702").c_str());
  InvoiceFor("703", Address("a703").c_str());
  ws_.Sql("UPDATE FCT SET F_FACTURA = '2004-04-01' WHERE CNSFCT = '703';");
  const std::string path = fs::path(FVN27_HOST_PROGRAM).parent_path().string() + ":" +
                           std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  std::vector<std::string> args = {ws_.Path("month-to-buyers.sh"), "2004-03"};
  const auto url = Url(smtp_.starttls);
  args.insert(args.end(), url.begin(), url.end());
  const std::vector<std::string> env = {"PATH=" + path, "FVN27_DB=" + ws_.Db(),
                                        "HOME=" + ws_.dir(), "XDG_CONFIG_HOME=" + ws_.dir()};
  const RunResult r = fvn_test::RunProgram("/bin/sh", args, env, ws_.dir());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(CountBySubject(),
            (std::map<std::string, int>{{"Factura FV-701", 1}, {"Factura FV-702", 1}}));
  EXPECT_TRUE(fs::exists(ws_.Path("archivo/2004/03/FV-701.pdf")));
  EXPECT_FALSE(fs::exists(ws_.Path("archivo/2004/04/FV-703.pdf")));
  EXPECT_EQ(ReadFile(PartPath(1, "FV-701.pdf")), ReadFile(ws_.Path("archivo/2004/03/FV-701.pdf")));
  EXPECT_EQ(Statuses(ws_.Path("archivo/2004-03.delivery.jsonl")),
            (std::map<std::string, std::string>{{"FV-701", "sent"}, {"FV-702", "sent"}}));

  // Again: the month printed anew, nothing sent twice.
  const RunResult again = fvn_test::RunProgram("/bin/sh", args, env, ws_.dir());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Received().size(), 2u);
  EXPECT_EQ(Statuses(ws_.Path("archivo/2004-03.delivery.jsonl")),
            (std::map<std::string, std::string>{{"FV-701", "already-sent"}, {"FV-702", "already-sent"}}));
}

}  // namespace
}  // namespace e2e

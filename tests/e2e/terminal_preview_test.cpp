// The preview on a terminal, end to end: fvn27-host runs on a pseudo-terminal as a person at a
// tty would start it, and the test answers its questions. The page images it lists are
// metafiles, so it offers the run's PDF; the PDF written there is the one "Disco" prints.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"

namespace {

struct Session {
  std::string screen;  // all that the program wrote on the terminal
  int status = -1;
};

// Runs fvn27-host with ARGS on a new pseudo-terminal, from folder CWD, with the variables ENV
// ("NAME=value") added to its environment (without a locale variable in ENV it speaks
// Spanish); each time the screen shows the next prompt of REPLIES, its answer is typed.
Session RunOnTerminal(std::vector<std::string> args, const std::string& cwd,
                      const std::vector<std::pair<std::string, std::string>>& replies,
                      const std::vector<std::string>& env = {}) {
  Session s;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return s;
  if (pid == 0) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The default language (Spanish) whatever the machine's locale, unless ENV names one.
    for (const char* name : {"LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
    ::setenv("LANG", "C.UTF-8", 1);
    for (const std::string& e : env) {
      const std::size_t eq = e.find('=');
      ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::string host = FVN27_HOST_PROGRAM;
    std::vector<char*> argv{host.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(host.c_str(), argv.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::size_t next = 0, searched = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program has gone and closed the terminal
    s.screen.append(buf, static_cast<std::size_t>(n));
    if (next < replies.size()) {
      const auto at = s.screen.find(replies[next].first, searched);
      if (at != std::string::npos) {
        searched = at + replies[next].first.size();
        const std::string& r = replies[next].second;
        [[maybe_unused]] ssize_t w = ::write(master, r.data(), r.size());
        ++next;
      }
    }
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(master);
  s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return s;
}

class TerminalPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.Basics();
    ws.Invoice("11", "C1", "uno");
    ws.Item("11", "4135", 100, "CR");
    ws.Invoice("12", "C1", "dos");
    ws.Item("12", "4135", 250, "CR");
  }
  std::vector<std::string> Print(const std::string& destination, const std::string& base,
                                 const std::string& preview) {
    return {"print",         "--db",      ws.Db(), "--ui", "terminal", "--preview", preview,
            "--destination", destination, "--generic-printer", "PDF", "--tmpfile", base,
            "11",            "12"};
  }
  e2e::Workspace ws;
};

TEST_F(TerminalPreview, OffersTheRunsPdfAsDiscoWritesItWhateverTheDestination) {
  if (e2e::CommandOutput("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is missing";
  // What Disco prints for the same invoices.
  const auto disco = e2e::RunHost(Print("Disco", ws.Path("disco.pdf"), "print"));
  ASSERT_EQ(disco.status, 0) << disco.err;
  const int pages = e2e::PdfPageCount(ws.Path("disco.pdf"));
  ASSERT_GE(pages, 2);

  // On a terminal, to metafiles: the PDF under a name relative to the folder the run started
  // in, its full path told; then the person declines to print.
  const auto s = RunOnTerminal(Print("MetaFile", ws.Path("FAC"), "ask"), ws.dir(),
                               {{"Guardar como PDF", "vista.pdf\n"}, {"Imprimir?", "n\n"}});
  EXPECT_EQ(s.status, 0) << s.screen;
  const std::string saved = std::filesystem::canonical(ws.dir()).string() + "/vista.pdf";
  EXPECT_NE(s.screen.find("PDF guardado: " + saved), std::string::npos) << s.screen;
  ASSERT_EQ(e2e::PdfPageCount(saved), pages);
  for (int p = 1; p <= pages; ++p)
    EXPECT_EQ(e2e::PdfPageText(saved, p), e2e::PdfPageText(ws.Path("disco.pdf"), p)) << p;
  // The metafiles went out as ever.
  EXPECT_EQ(e2e::Files(ws.dir(), "FAC0").size(), static_cast<std::size_t>(pages));

  // A name that cannot be written is told and asked again; Enter alone writes nothing.
  const auto again = RunOnTerminal(
      Print("MetaFile", ws.Path("FAC"), "ask"), ws.dir(),
      {{"Guardar como PDF", "no-hay-carpeta/x.pdf\n"}, {"Guardar como PDF", "\n"},
       {"Imprimir?", "n\n"}});
  EXPECT_EQ(again.status, 0) << again.screen;
  EXPECT_NE(again.screen.find("No se pudo guardar el PDF"), std::string::npos) << again.screen;
  EXPECT_EQ(again.screen.find("PDF guardado"), std::string::npos) << again.screen;
}

// An English operator is asked in English and answers in English: "y" prints (Disco, into its
// file).
TEST_F(TerminalPreview, AnEnglishOperatorIsAskedAndAnswersInEnglish) {
  const auto s = RunOnTerminal(Print("Disco", ws.Path("disco.pdf"), "ask"), ws.dir(),
                               {{"Save as PDF (file name; Enter: do not save): ", "\n"},
                                {"Print? [y/N] ", "y\n"}},
                               {"LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"});
  EXPECT_EQ(s.status, 0) << s.screen;
  EXPECT_NE(s.screen.find("Preview: 2 pages. Images of the pages:"), std::string::npos)
      << s.screen;
  EXPECT_GE(e2e::PdfPageCount(ws.Path("disco.pdf")), 2) << s.screen;
}

// The device dialog on a terminal asks in the operator's language; its answers' letters are
// taken in both ("s" or "y" confirms).
TEST_F(TerminalPreview, TheDeviceDialogAsksInTheOperatorsLanguage) {
  const struct {
    std::vector<std::string> locale;
    std::vector<std::pair<std::string, std::string>> replies;
    const char* heading;
    const char* other_heading;
  } kCases[] = {
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=es_CO.UTF-8"},
       {{"Destino (Enter = sin cambio", "\n"}, {"Copias [1]: ", "2\n"}, {"Imprimir? (s = ", "s\n"}},
       "Dispositivo de salida",
       "Output device"},
      {{"LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"},
       {{"Destination (Enter = no change", "\n"}, {"Copies [1]: ", "2\n"}, {"Print? (y = ", "y\n"}},
       "Output device",
       "Dispositivo de salida"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.heading);
    ws.RemoveFiles("FAC");
    const auto s = RunOnTerminal({"print", "--db", ws.Db(), "--ui", "terminal", "--preview",
                                  "close", "--dialog", "ask", "--destination", "MetaFile",
                                  "--tmpfile", ws.Path("FAC"), "11"},
                                 ws.dir(), c.replies, c.locale);
    EXPECT_EQ(s.status, 0) << s.screen;
    EXPECT_NE(s.screen.find(c.heading), std::string::npos) << s.screen;
    EXPECT_EQ(s.screen.find(c.other_heading), std::string::npos) << s.screen;
    // Confirmed: the pages went out.
    EXPECT_FALSE(e2e::Files(ws.dir(), "FAC0").empty()) << s.screen;
  }
}

}  // namespace

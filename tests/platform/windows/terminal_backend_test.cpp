// The terminal back end on a real pseudo-terminal: the probe program runs with the pty as its
// controlling terminal, and the test answers its questions as the person at it would.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Session {
  std::string screen;  // everything the program wrote on the terminal
  int status = -1;
};

// Runs the probe with ARGS on a new pty; each time the screen shows a prompt of REPLIES (in
// order), the reply is typed. Gives up after PATIENCE.
Session RunOnTerminal(std::vector<std::string> args,
                      std::vector<std::pair<std::string, std::string>> replies = {},
                      std::chrono::milliseconds patience = std::chrono::seconds(10)) {
  Session s;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return s;
  if (pid == 0) {
    std::vector<char*> argv;
    std::string probe = TERMINAL_PROBE;
    argv.push_back(probe.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(probe.c_str(), argv.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::size_t next = 0, searched = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[1024];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO: the program has gone and closed the terminal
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
  s.status = status;
  return s;
}

bool Has(const std::string& screen, const std::string& piece) {
  return screen.find(piece) != std::string::npos;
}

TEST(TerminalBackend, PreviewAsksOnlyWhenTheHostLeftItToThePerson) {
  struct Case {
    const char* answer;
    const char* typed;  // nullptr: no question is expected
    const char* result;
  } cases[] = {
      {"ask", "s\n", "print=1"}, {"ask", "S\n", "print=1"},     {"ask", "n\n", "print=0"},
      {"ask", "\n", "print=0"},  {"print", nullptr, "print=1"}, {"close", nullptr, "print=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + " typed " + (c.typed ? c.typed : "(nothing)"));
    std::vector<std::pair<std::string, std::string>> replies;
    if (c.typed) replies.emplace_back("¿Imprimir? [s/N] ", c.typed);
    const Session s = RunOnTerminal({"preview", c.answer, "3", "1"}, replies);
    EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << s.screen;
    EXPECT_TRUE(Has(s.screen, "backend=2")) << s.screen;
    EXPECT_TRUE(Has(s.screen, c.result)) << s.screen;
    EXPECT_EQ(Has(s.screen, "¿Imprimir?"), c.typed != nullptr) << s.screen;
    if (c.typed) {
      EXPECT_TRUE(Has(s.screen, "Vista previa: 3 páginas")) << s.screen;
      EXPECT_TRUE(Has(s.screen, "/tmp/fvn27-paginas/p1.wmf")) << s.screen;
      EXPECT_TRUE(Has(s.screen, "/tmp/fvn27-paginas/p3.wmf")) << s.screen;
    }
  }
}

TEST(TerminalBackend, PreviewWithoutPrintingOnlyCloses) {
  const Session s = RunOnTerminal({"preview", "ask", "12", "0"}, {{"Pulse Intro", "s\n"}});
  EXPECT_TRUE(Has(s.screen, "print=0")) << s.screen;
  EXPECT_FALSE(Has(s.screen, "¿Imprimir?")) << s.screen;
  // Twelve pages: the first nine, a note of what is left out, and the last.
  EXPECT_TRUE(Has(s.screen, "9: /tmp/fvn27-paginas/p9.wmf")) << s.screen;
  EXPECT_TRUE(Has(s.screen, "... (2 más)")) << s.screen;
  EXPECT_FALSE(Has(s.screen, "p10.wmf")) << s.screen;
  EXPECT_TRUE(Has(s.screen, "12: /tmp/fvn27-paginas/p12.wmf")) << s.screen;
}

TEST(TerminalBackend, MessageBoxWaitsForEnter) {
  const Session s = RunOnTerminal({"message"}, {{"Pulse Intro para continuar...", "\n"}});
  EXPECT_TRUE(Has(s.screen, "Imprimir: Factura 12 sin cliente en Bogotá")) << s.screen;
  EXPECT_TRUE(Has(s.screen, "done")) << s.screen;
  EXPECT_LT(s.screen.find("Pulse Intro"), s.screen.find("done")) << s.screen;

  // Nobody presses Enter: the program is still waiting when the test gives up.
  const Session waiting = RunOnTerminal({"message"}, {}, std::chrono::milliseconds(700));
  EXPECT_TRUE(Has(waiting.screen, "Pulse Intro para continuar...")) << waiting.screen;
  EXPECT_FALSE(Has(waiting.screen, "done")) << waiting.screen;
}

TEST(TerminalBackend, ProgressIsOneLiveLine) {
  const Session s = RunOnTerminal({"progress"});
  EXPECT_TRUE(Has(s.screen, "\rGenerando   Reporte: Generando Factura 50\x1b[K")) << s.screen;
  EXPECT_TRUE(Has(s.screen, "\rGenerando   Reporte: Generando Factura 100\x1b[K\r\n")) << s.screen;
  EXPECT_TRUE(Has(s.screen, "done")) << s.screen;
}

}  // namespace

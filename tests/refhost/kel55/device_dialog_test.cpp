// O_GETDEV: the scripted ends (confirm, cancel, abandon), a script that keeps the settings the
// host set itself, and "ask", where a person answers on a pseudo-terminal that the test holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/fvn27_host.h"
#include "refhost/kel55/dialog.h"
#include "refhost/kel55/host_variables.h"
#include "tests/support/default_language.h"

namespace {

using refhost::DeviceSettings;
using refhost::DialogEnd;
using refhost::DialogScript;

DeviceSettings Sample() {
  DeviceSettings s;
  s.destination = "MetaFile";
  s.generic_printer = "PDF";
  s.tmpfile = "out/FAC";
  s.copies = 3;
  s.font_override = true;
  s.typeface = "Arial";
  s.font_size = 10;
  s.font_color = 0x800000;
  s.font_style = 700 | FVN_FONTSTYLE_ITALIC;
  s.landscape = true;
  return s;
}

class DeviceDialog : public testing::Test {
 protected:
  void SetUp() override {
    refhost::ResetHostVariables();
    KEL55_Kel()->PROCESO = "FVN27";
    KEL55_Globals()->GlobalResponse = 0;
  }
  void TearDown() override { refhost::SetDialogScript(DialogScript{}); }

  static void Run(DialogEnd end, std::optional<DeviceSettings> settings = Sample(),
                  const std::string& terminal = "/dev/tty") {
    DialogScript script;
    script.end = end;
    script.settings = std::move(settings);
    script.terminal = terminal;
    refhost::SetDialogScript(script);
    O_GETDEV();
  }
  static void ExpectSample() {
    const FvnKel& kel = *KEL55_Kel();
    EXPECT_EQ(kel.DESTINO.View(), "MetaFile ");
    EXPECT_TRUE(kel.GENPRINT.Is("PDF"));
    EXPECT_TRUE(kel.TMPFILE.Is("out/FAC"));
    EXPECT_EQ(kel.TMPFILE.View().size(), 60u);
    EXPECT_EQ(kel.NCOPIAS, 3);
    EXPECT_EQ(kel.SLCFONT, 1);
    EXPECT_TRUE(kel.TYPEFACE.Is("Arial"));
    EXPECT_EQ(kel.FONTSIZE, 10);
    EXPECT_EQ(kel.FONTCOLOR, 0x800000);
    EXPECT_EQ(kel.FONTSTYLE, 700 | FVN_FONTSTYLE_ITALIC);
    EXPECT_EQ(kel.LANDSCAPE, 1);
  }
};

TEST_F(DeviceDialog, ConfirmWritesTheSettingsAndAnswersOne) {
  Run(DialogEnd::kConfirm);
  ExpectSample();
  EXPECT_EQ(KEL55_Globals()->GlobalResponse, 1);
  EXPECT_TRUE(KEL55_Kel()->PROCESO.Is("FVN27"));
}

TEST_F(DeviceDialog, CancelWritesTheSettingsButLeavesTheResponse) {
  Run(DialogEnd::kCancel);
  ExpectSample();
  EXPECT_EQ(KEL55_Globals()->GlobalResponse, 0);
  EXPECT_TRUE(KEL55_Kel()->PROCESO.Is("FVN27"));
}

TEST_F(DeviceDialog, AbandonBlanksTheProcessAndChangesNothingElse) {
  Run(DialogEnd::kAbandon);
  EXPECT_TRUE(KEL55_Kel()->PROCESO.IsBlank());
  EXPECT_EQ(KEL55_Kel()->PROCESO.View(), std::string(25, ' '));
  EXPECT_EQ(KEL55_Globals()->GlobalResponse, 0);
  EXPECT_TRUE(KEL55_Kel()->DESTINO.IsBlank());
  EXPECT_EQ(KEL55_Kel()->NCOPIAS, 0);
}

TEST_F(DeviceDialog, WithoutSettingsTheHostsOwnStay) {
  KEL55_Kel()->DESTINO = "Archivo";
  KEL55_Kel()->NCOPIAS = 2;
  Run(DialogEnd::kConfirm, std::nullopt);
  EXPECT_TRUE(KEL55_Kel()->DESTINO.Is("Archivo"));
  EXPECT_EQ(KEL55_Kel()->NCOPIAS, 2);
  EXPECT_EQ(KEL55_Globals()->GlobalResponse, 1);
}

TEST_F(DeviceDialog, AskWithoutATerminalCancels) {
  Run(DialogEnd::kAsk, Sample(), "/nonexistent/tty");
  EXPECT_EQ(KEL55_Globals()->GlobalResponse, 0);
  EXPECT_TRUE(KEL55_Kel()->PROCESO.Is("FVN27"));
  ExpectSample();
}

// A pseudo-terminal: the dialog opens the slave by name, the test types on the master.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
      slave_name_ = ptsname(master_);
    // Held open so the terminal keeps what is typed before the dialog opens it.
    if (!slave_name_.empty()) slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  const std::string& slave_name() const { return slave_name_; }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // What the terminal showed (prompts and the echo of the keys).
  std::string Shown() {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

TEST_F(DeviceDialog, AskLetsThePersonChooseOnTheTerminal) {
  struct Case {
    const char* keys;
    uint8_t response;
    bool abandoned;
    const char* destination;  // 9 bytes as KEL:DESTINO holds it
    int16_t copies;
  };
  const Case cases[] = {
      {"Archivo\n2\ns\n", 1, false, "Archivo  ", 2},
      {"\n\n\n", 1, false, "MetaFile ", 3},    // Enter keeps everything and confirms
      {"-\n\nn\n", 0, false, "         ", 3},  // "-" chooses the printer; then cancel
      {"\n\na\n", 0, true, "         ", 0},    // abandoned: nothing written
      {"Demasiado largo\nDisco\n0\n7\nS\n", 1, false, "Disco    ", 7},  // refused, asked again
      {"\xC3\xB1"
       "and\xC3\xBA\n\ns\n",
       1, false,
       "\xF1"
       "and\xFA    ",
       3},                                 // UTF-8 typed
      {"\x04", 0, false, "MetaFile ", 3},  // end of input: cancelled as the script stood
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    PseudoTerminal tty;
    ASSERT_TRUE(tty.ok());
    tty.Type(c.keys);
    Run(DialogEnd::kAsk, Sample(), tty.slave_name());
    EXPECT_EQ(KEL55_Globals()->GlobalResponse, c.response);
    EXPECT_EQ(KEL55_Kel()->PROCESO.IsBlank(), c.abandoned);
    EXPECT_EQ(KEL55_Kel()->DESTINO.View(), c.destination);
    EXPECT_EQ(KEL55_Kel()->NCOPIAS, c.copies);
    const std::string shown = tty.Shown();
    EXPECT_NE(shown.find("Destino"), std::string::npos) << shown;
  }
}

}  // namespace

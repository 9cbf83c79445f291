// The batch back end's lines on stderr, its preview answers, and the choice of back end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/windows/window_system.h"
#include "tests/platform/windows/stderr_capture.h"

namespace fvn::ui {
namespace {

using fvn::testing::FdRedirect;
using fvn::testing::StderrCapture;

TEST(BatchBackend, MessageBoxWritesOneUtf8LinePerMessage) {
  struct Case {
    const char* text;
    const char* caption;
    const char* line;
  } cases[] = {
      {"No hay facturas seleccionadas", "Imprimir", "Imprimir: No hay facturas seleccionadas\n"},
      {"Sin t\xEDtulo", "", "Sin título\n"},
      {"Facturaci\xF3n \x80 100", "Atenci\xF3n", "Atención: Facturación € 100\n"},
      {"dos\r\nl\xEDneas\nen una", "Aviso", "Aviso: dos líneas en una\n"},
      {"", "Aviso", "Aviso: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto windows = OpenWindowSystem(Backend::kBatch);
    ASSERT_EQ(windows->Kind(), Backend::kBatch);
    StderrCapture err;
    windows->MessageBox(c.text, c.caption);
    EXPECT_EQ(err.Text(), c.line);
  }
}

// The opening and two invoices of a run, as the procedure drives the window.
TEST(BatchBackend, ProgressWritesEachChangeOfTheMessageLineWithTheCaptionOfThen) {
  auto windows = OpenWindowSystem(Backend::kBatch);
  ProgressLayout layout;
  layout.caption = "Report Progress...";
  auto progress = windows->CreateProgress(layout);
  StderrCapture err;
  progress->SetText(2, "antes de mostrarse");
  EXPECT_EQ(err.Text(), "");
  progress->SetText(2, "");
  progress->Show();
  progress->SetBar(0);
  progress->SetText(3, "0% Proceso");
  progress->SetCaption("Generando   Reporte");
  progress->SetText(2, "");
  EXPECT_EQ(err.Text(), "");
  progress->SetText(2, "Generando Factura 50");
  progress->SetText(2, "Generando Factura 50");
  progress->SetText(3, "50%");
  progress->SetCaption("");
  progress->SetText(2, "Generando Factura 100");
  progress->SetCaption("Generando   Reporte");
  EXPECT_EQ(err.Text(),
            "Generando   Reporte: Generando Factura 50\n"
            "Generando Factura 100\n");
}

TEST(BatchBackend, ShowWritesAMessageSetBeforeIt) {
  auto windows = OpenWindowSystem(Backend::kBatch);
  ProgressLayout layout;
  layout.caption = "Report Progress...";
  auto progress = windows->CreateProgress(layout);
  StderrCapture err;
  progress->SetText(2, "Preparando");
  progress->Show();
  progress->Show();
  EXPECT_EQ(err.Text(), "Report Progress...: Preparando\n");
}

TEST(BatchBackend, PreviewPrintsOnlyWhenTheHostSaysPrint) {
  auto windows = OpenWindowSystem(Backend::kBatch);
  const std::vector<std::string> pages = {"/tmp/p1.wmf", "/tmp/p2.wmf"};
  PreviewOptions allowed;
  PreviewOptions refused;
  refused.allow_print = false;
  StderrCapture err;
  EXPECT_FALSE(windows->Preview(pages, allowed, PreviewAnswer::kAsk));
  EXPECT_TRUE(windows->Preview(pages, allowed, PreviewAnswer::kPrint));
  EXPECT_FALSE(windows->Preview(pages, allowed, PreviewAnswer::kClose));
  EXPECT_FALSE(windows->Preview(pages, refused, PreviewAnswer::kPrint));
  EXPECT_EQ(err.Text(), "");
}

// A stand-in for the gui library: it only says which back end served.
class FakeGui : public WindowSystem {
 public:
  Backend Kind() const override { return Backend::kGui; }
  void MessageBox(std::string_view, std::string_view) override {}
  std::unique_ptr<ProgressWindow> CreateProgress(const ProgressLayout&) override { return {}; }
  bool Preview(const report::PageFiles&, const PreviewOptions&, PreviewAnswer) override {
    return false;
  }
};
std::unique_ptr<WindowSystem> MakeFakeGui() { return std::make_unique<FakeGui>(); }
std::unique_ptr<WindowSystem> MakeNoGui() { return nullptr; }

// Sets (or, with nullopt, unsets) an environment variable for the scope.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(OpenWindowSystem, ChoosesTheBestBackEndThatCanServe) {
  // No tty on stdin here, whatever ran the test.
  const int null_fd = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  FdRedirect no_tty(0, null_fd);
  EnvVar wayland("WAYLAND_DISPLAY", std::nullopt);

  struct Case {
    GuiFactory factory;
    std::optional<std::string> display;
    Backend requested;
    Backend got;
  } cases[] = {
      {nullptr, ":99", Backend::kAuto, Backend::kBatch},
      {nullptr, ":99", Backend::kGui, Backend::kBatch},
      {nullptr, ":99", Backend::kTerminal, Backend::kBatch},
      {MakeFakeGui, ":99", Backend::kAuto, Backend::kGui},
      {MakeFakeGui, ":99", Backend::kGui, Backend::kGui},
      {MakeFakeGui, ":99", Backend::kBatch, Backend::kBatch},
      {MakeFakeGui, ":99", Backend::kTerminal, Backend::kBatch},
      {MakeFakeGui, std::nullopt, Backend::kAuto, Backend::kBatch},
      {MakeFakeGui, "", Backend::kGui, Backend::kBatch},
      {MakeNoGui, ":99", Backend::kGui, Backend::kBatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "requested " << int(c.requested) << " display " << c.display.value_or("(none)")
                 << " factory " << (c.factory == nullptr ? "none" : "set"));
    EnvVar display("DISPLAY", c.display);
    RegisterGuiBackend(c.factory);
    EXPECT_EQ(OpenWindowSystem(c.requested)->Kind(), c.got);
  }
  RegisterGuiBackend(nullptr);
  ::close(null_fd);
}

}  // namespace
}  // namespace fvn::ui

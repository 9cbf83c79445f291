// The desktop back end on a real X display (Xvfb): the progress window's caption and placement,
// the message box, and the preview window, driven with the pointer and keyboard of xdotool while
// the windows wait for a person. The preview's page area on screen is compared pixel by pixel
// with our own PNG render of the same page file at the same scale.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "layout/invoice_form.h"
#include "layout/progress_window.h"
#include "platform/output/wmf_reader.h"
#include "platform/windows/print_preview.h"
#include "tests/layout/filled_pages.h"
#include "tests/platform/output/output_fixture.h"
#include "tests/support/glyph_gaps.h"
#include "platform/output/renderer.h"
#include "platform/output/wmf_writer.h"
#include "platform/page/page.h"
#include "platform/windows/gui/gui_window_system.h"
#include "platform/windows/gui/library_gui_services.h"

namespace fvn::ui::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reports arrive on the toolkit's thread; the driving thread waits for the one it needs.
class Reports {
 public:
  void Add(const GuiWindowReport& report) {
    std::lock_guard lock(mutex_);
    all_.push_back(report);
    changed_.notify_all();
  }
  // The latest report from number SINCE on that MATCH accepts, waiting for one up to TIMEOUT.
  std::optional<GuiWindowReport> WaitFor(const std::function<bool(const GuiWindowReport&)>& match,
                                         size_t since = 0,
                                         std::chrono::milliseconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    std::optional<GuiWindowReport> found;
    changed_.wait_for(lock, timeout, [&] {
      for (size_t i = all_.size(); i > since; --i)
        if (match(all_[i - 1])) return found = all_[i - 1], true;
      return false;
    });
    return found;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    all_.clear();
  }
  size_t Count() {
    std::lock_guard lock(mutex_);
    return all_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<GuiWindowReport> all_;
};

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool Sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// The folder of the suite's files (set up once for the suite).
std::filesystem::path* GuiWindowsTestFolder();

// Keeps the part of the screenshot SHOT around FRAME, for the documentation.
void Crop(const std::string& shot, const ScreenRect& frame, int margin, const std::string& out) {
  Sh("convert '" + shot + "' -crop " + std::to_string(frame.w + 2 * margin) + "x" +
     std::to_string(frame.h + 2 * margin) + "+" + std::to_string(std::max(0, frame.x - margin)) +
     "+" + std::to_string(std::max(0, frame.y - margin)) + " +repage '" + out + "'");
}

void Click(const ScreenRect& r) {
  Sh("xdotool mousemove " + std::to_string(r.CenterX()) + " " + std::to_string(r.CenterY()) +
     " click 1");
}

// Keys go to the window under the pointer: there is no window manager to give focus.
void Key(const GuiWindowReport& window, const std::string& key) {
  const ScreenRect& page = window.parts.at("page");
  Sh("xdotool mousemove " + std::to_string(page.CenterX()) + " " + std::to_string(page.CenterY()) +
     " key " + key);
}

struct Surface {
  cairo_surface_t* s = nullptr;
  explicit Surface(cairo_surface_t* surface) : s(surface) {}
  ~Surface() {
    if (s) cairo_surface_destroy(s);
  }
  bool ok() const { return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(s); }
  int height() const { return cairo_image_surface_get_height(s); }
  // 0x00RRGGBB of the pixel, composed onto white where the image has alpha.
  uint32_t At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return p & 0xFFFFFF;
    uint32_t a = p >> 24, out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      uint32_t c = (p >> shift) & 0xFF;  // premultiplied
      out |= std::min<uint32_t>(255, c + (255 - a)) << shift;
    }
    return out;
  }
};

// How far the page area of SCREEN (at RECT) is from the picture in RENDER: the share of pixels
// whose colour differs by more than a small tolerance in some channel. Antialiasing of the two
// surfaces is alike but not identical, so a few edge pixels may differ.
double MismatchShare(const Surface& screen, const ScreenRect& rect, const Surface& render) {
  int w = std::min(rect.w, render.width()), h = std::min(rect.h, render.height());
  if (w <= 0 || h <= 0 || rect.x < 0 || rect.y < 0 || rect.x + w > screen.width() ||
      rect.y + h > screen.height())
    return 1.0;
  long differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t a = screen.At(rect.x + x, rect.y + y), b = render.At(x, y);
      for (int shift = 0; shift < 24; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 40 || d < -40) {
          ++differing;
          break;
        }
      }
    }
  return static_cast<double>(differing) / (static_cast<double>(w) * h);
}

// Share of the page area that is not white: a page with content must show some.
double InkShare(const Surface& screen, const ScreenRect& rect) {
  long ink = 0;
  for (int y = rect.y; y < rect.y + rect.h; ++y)
    for (int x = rect.x; x < rect.x + rect.w; ++x)
      if (screen.At(x, y) != 0xFFFFFF) ++ink;
  return static_cast<double>(ink) / (static_cast<double>(rect.w) * rect.h);
}

// A page whose content tells it apart: its number in large type, a rule under the title, and a
// box of texts in another place on each page.
report::Page MakePage(int number) {
  report::Page page;
  page.number = number;
  report::PageText title;
  title.x = 600;
  title.y = 500;
  title.w = 7300;
  title.h = 600;
  title.clip = true;
  title.font.size_pt = 28;
  title.font.weight = 700;
  title.text = "FACTURA DE VENTA " + std::to_string(number);
  page.texts.push_back(title);
  for (int i = 0; i < 12; ++i) {
    report::PageText line;
    line.x = 700 + 900 * ((number - 1) % 3);
    line.y = 1800 + i * 300 + 800 * (number - 1);
    line.font.size_pt = 12;
    line.font.face = i % 2 ? "Garamond" : "Arial";
    line.text =
        "Descripci\xF3n del art\xED"
        "culo " +
        std::to_string(i + 1);
    page.texts.push_back(line);
  }
  report::PageText amount;
  amount.x = 5000;
  amount.y = 9500;
  amount.w = 2900;
  amount.h = 300;
  amount.clip = true;
  amount.align = report::Align::kRight;
  amount.font.size_pt = 14;
  amount.text = std::to_string(number * 1234567) + ",00";
  page.texts.push_back(amount);
  page.lines.push_back({600, 1200, 7900, 1200, 20, 0, 0});
  page.lines.push_back({600, 9400, 7900, 9400, 10, 0x0000FF, 0});
  return page;
}

class GuiWindowsTest;

class GuiWindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* display = std::getenv("FVN27_TEST_DISPLAY");
    if (!display || !*display) return;
    setenv("DISPLAY", display, 1);
    // A locale of the environment that differs from the process's own "C", which the toolkit
    // must leave alone.
    setenv("LC_ALL", "C.UTF-8", 1);
    folder_ = new fs::path(fs::temp_directory_path() / ("fvn27-gui-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    for (int n = 1; n <= 3; ++n) {
      std::string path = (*folder_ / ("page-00000" + std::to_string(n) + ".wmf")).string();
      std::string error;
      ASSERT_TRUE(output::WriteWmf(MakePage(n), path, &error)) << error;
      pages_.push_back(path);
    }
    SetGuiReportHook([](const GuiWindowReport& r) { reports_.Add(r); });
  }

  static void TearDownTestSuite() {
    SetGuiReportHook({});
    if (folder_) fs::remove_all(*folder_);
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (!std::getenv("FVN27_TEST_DISPLAY") || !*std::getenv("FVN27_TEST_DISPLAY")) {
      if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")
        FAIL() << "FVN27_TEST_DISPLAY is not set (CI needs the Xvfb display)";
      GTEST_SKIP() << "FVN27_TEST_DISPLAY is not set";
    }
    InstallGuiServices(LibraryGuiServices());
    windows_ = OpenGuiWindowSystem();
    ASSERT_NE(windows_, nullptr) << "cannot open the display " << std::getenv("DISPLAY");
    ASSERT_EQ(windows_->Kind(), Backend::kGui);
    reports_.Clear();
  }

  // Runs the preview on this (the toolkit's) thread while DRIVE works the window from another.
  bool PreviewDrivenBy(const std::function<void()>& drive, PreviewOptions options = {},
                       const std::vector<std::string>* files = nullptr,
                       const std::function<bool()>& show = {}) {
    std::atomic<bool> returned{false};
    std::thread driver([&] {
      drive();
      // Whatever failed in DRIVE, the window must not wait for a person who is not there.
      for (int i = 0; i < 50 && !returned; ++i) std::this_thread::sleep_for(100ms);
      if (returned) return;
      ADD_FAILURE() << "the preview was still open after the test drove it";
      if (auto shown = reports_.WaitFor([](auto& r) { return r.kind == "preview"; }, 0, 1ms))
        Click(shown->parts.at("close"));
      for (int i = 0; i < 50 && !returned; ++i) std::this_thread::sleep_for(100ms);
      if (!returned) std::_Exit(2);
    });
    bool answer =
        show ? show() : windows_->Preview(files ? *files : pages_, options, PreviewAnswer::kAsk);
    returned = true;
    driver.join();
    return answer;
  }

  static std::optional<GuiWindowReport> WaitForPage(int page, size_t since = 0) {
    return reports_.WaitFor(
        [page](const GuiWindowReport& r) { return r.kind == "preview" && r.page == page; }, since);
  }

  static std::string Shot(const std::string& name) {
    std::string path = (*folder_ / name).string();
    Sh("import -window root '" + path + "'");
    return path;
  }

  static std::string Render(int page, double scale) {
    std::string png = (*folder_ / ("render-" + std::to_string(page) + ".png")).string();
    std::string error;
    EXPECT_TRUE(output::RenderPng(pages_[page - 1], png, scale * 1000.0, &error)) << error;
    return png;
  }

  // Compares what the preview shows (REPORT) with our render of page EXPECTED.
  static double Mismatch(const GuiWindowReport& report, int expected, const std::string& shot) {
    Surface screen(cairo_image_surface_create_from_png(shot.c_str()));
    Surface render(cairo_image_surface_create_from_png(Render(expected, report.scale).c_str()));
    EXPECT_TRUE(screen.ok() && render.ok());
    if (!screen.ok() || !render.ok()) return 1.0;
    return MismatchShare(screen, report.parts.at("page"), render);
  }

  friend fs::path* GuiWindowsTestFolder();
  static inline fs::path* folder_ = nullptr;
  static inline std::vector<std::string> pages_;
  static inline Reports reports_;
  std::unique_ptr<WindowSystem> windows_;
};

fs::path* GuiWindowsTestFolder() { return GuiWindowsTest::folder_; }

TEST_F(GuiWindowsTest, ProgressWindowShowsTheRunsCaptionCentredAndCancelDoesNothing) {
  auto progress = windows_->CreateProgress(layout::ProgressWindowLayout());
  progress->Show();
  progress->SetBar(0);
  progress->SetText(3, "0% Proceso");
  progress->SetCaption("Generando   Reporte");
  progress->SetText(2, "");
  for (int percent : {25, 50, 75, 100})
    progress->SetText(2, "Generando Factura " + std::to_string(percent));
  RunGuiEventsFor(300ms);

  auto shown = reports_.WaitFor([](auto& r) { return r.kind == "progress"; }, 0, 1ms);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->title, "Generando   Reporte");
  char xid[32];
  std::snprintf(xid, sizeof xid, "0x%lx", shown->xid);
  EXPECT_EQ(Output(std::string("xprop -id ") + xid + " WM_NAME"),
            "WM_NAME(STRING) = \"Generando   Reporte\"\n");

  // Centred on the screen, and as large as its dialog units make it (not a default size).
  std::string root = Output("xwininfo -root");
  int screen_w = 0, screen_h = 0;
  std::sscanf(root.c_str() + root.find("Width:"), "Width: %d", &screen_w);
  std::sscanf(root.c_str() + root.find("Height:"), "Height: %d", &screen_h);
  EXPECT_NEAR(shown->frame.CenterX(), screen_w / 2, 2);
  EXPECT_NEAR(shown->frame.CenterY(), screen_h / 2, 2);
  EXPECT_GT(shown->frame.w, 142);
  EXPECT_LT(shown->frame.w, 142 * 4);
  // The bar sits above the percent line, which sits above the button, as the form places them.
  EXPECT_LT(shown->parts.at("message").y, shown->parts.at("bar").y);
  EXPECT_LT(shown->parts.at("bar").y, shown->parts.at("percent").y);
  EXPECT_LT(shown->parts.at("percent").y, shown->parts.at("cancel").y);

  Click(shown->parts.at("cancel"));
  RunGuiEventsFor(200ms);
  progress->SetText(2, "Generando Factura 100");
  RunGuiEventsFor(200ms);
  std::string shot = Shot("progress.png");
  Crop(shot, shown->frame, 20, "progress_window.png");
  // Still there after Cancel: the run goes on with its window.
  EXPECT_EQ(Output(std::string("xprop -id ") + xid + " WM_NAME"),
            "WM_NAME(STRING) = \"Generando   Reporte\"\n");
  progress.reset();
  RunGuiEventsFor(100ms);
  EXPECT_NE(Output(std::string("xwininfo -id ") + xid + " 2>&1 | grep -c 'IsViewable'"), "1\n");
}

TEST_F(GuiWindowsTest, MessageBoxWaitsForOk) {
  std::atomic<bool> clicked{false};
  std::thread driver([&] {
    auto shown = reports_.WaitFor([](auto& r) { return r.kind == "message"; });
    if (!shown) {
      ADD_FAILURE() << "no message box reported";
      std::_Exit(2);  // the box would wait forever
    }
    std::this_thread::sleep_for(300ms);  // the box must not return before OK
    EXPECT_EQ(shown->title, "Facturaci\xC3\xB3n");
    Crop(Shot("message.png"), shown->frame, 20, "message_box.png");
    clicked = true;
    Click(shown->parts.at("ok"));
  });
  windows_->MessageBox("No hay facturas seleccionadas para imprimir.", "Facturaci\xF3n");
  EXPECT_TRUE(clicked);
  driver.join();
}

// As in a run: the progress window stays up, under the preview, until the procedure ends.
TEST_F(GuiWindowsTest, PreviewShowsPageOneAsItPrintsAndTurnsPages) {
  auto progress = windows_->CreateProgress(layout::ProgressWindowLayout());
  progress->Show();
  progress->SetCaption("Generando   Reporte");
  progress->SetText(2, "Generando Factura 100");
  bool answer = PreviewDrivenBy([&] {
    auto first = WaitForPage(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->page_count, 3);
    EXPECT_EQ(first->title, "Vista previa");
    std::string shot = Shot("preview-1.png");
    EXPECT_GT(InkShare(Surface(cairo_image_surface_create_from_png(shot.c_str())),
                       first->parts.at("page")),
              0.002);
    EXPECT_LT(Mismatch(*first, 1, shot), 0.002);
    // The comparison tells pages apart: page 2 differs from what is shown.
    EXPECT_GT(Mismatch(*first, 2, shot), 0.01);
    Crop(shot, first->frame, 0, "preview_window.png");

    size_t mark = reports_.Count();
    Key(*first, "End");
    auto last = WaitForPage(3, mark);
    ASSERT_TRUE(last);
    EXPECT_LT(Mismatch(*last, 3, Shot("preview-3.png")), 0.002);
    mark = reports_.Count();
    Key(*last, "Page_Up");
    ASSERT_TRUE(WaitForPage(2, mark));
    mark = reports_.Count();
    Key(*last, "Home");
    ASSERT_TRUE(WaitForPage(1, mark));
    mark = reports_.Count();
    Click(first->parts.at("next"));
    auto second = WaitForPage(2, mark);
    ASSERT_TRUE(second);
    EXPECT_LT(Mismatch(*second, 2, Shot("preview-2.png")), 0.002);

    // A page number typed into the entry, confirmed with Enter.
    mark = reports_.Count();
    Click(first->parts.at("page_number"));
    Sh("xdotool key ctrl+a type 3");
    Sh("xdotool key Return");
    ASSERT_TRUE(WaitForPage(3, mark));
    mark = reports_.Count();
    Click(first->parts.at("previous"));
    second = WaitForPage(2, mark);
    ASSERT_TRUE(second);

    // At page width the page is larger than when it fits whole, and still the same page.
    mark = reports_.Count();
    Click(first->parts.at("fit_width"));
    auto wide = reports_.WaitFor(
        [&](const GuiWindowReport& r) {
          return r.kind == "preview" && r.scale > second->scale * 1.001;
        },
        mark);
    ASSERT_TRUE(wide);
    EXPECT_GT(wide->parts.at("page").w, second->parts.at("page").w);
    // The page as wide as the view, within its margins (and a scrollbar's width).
    EXPECT_NEAR(wide->parts.at("page").w, wide->parts.at("view").w - 24, 16);
    EXPECT_EQ(wide->page, 2);
    mark = reports_.Count();
    Click(first->parts.at("actual_size"));
    auto actual = reports_.WaitFor(
        [&](const GuiWindowReport& r) { return r.kind == "preview" && r.scale != wide->scale; },
        mark);
    ASSERT_TRUE(actual);
    EXPECT_NEAR(actual->scale, 0.096, 0.001);  // 96 pixels an inch
    Click(first->parts.at("print"));
  });
  EXPECT_TRUE(answer);
}

TEST_F(GuiWindowsTest, PreviewAnswersWhatThePersonChose) {
  struct Case {
    const char* how;
    bool answer;
  } cases[] = {
      {"click print", true}, {"click close", false}, {"key Escape", false}, {"key ctrl+p", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    reports_.Clear();
    std::string how = c.how;
    bool answer = PreviewDrivenBy([&] {
      auto shown = WaitForPage(1);
      ASSERT_TRUE(shown);
      if (how == "click print") Click(shown->parts.at("print"));
      if (how == "click close") Click(shown->parts.at("close"));
      if (how.rfind("key ", 0) == 0) Key(*shown, how.substr(4));
    });
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(GuiWindowsTest, PreviewWithoutPrintingAllowedOffersOnlyClose) {
  PreviewOptions options;
  options.allow_print = false;
  bool answer = PreviewDrivenBy(
      [&] {
        auto shown = WaitForPage(1);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->parts.count("print"), 0u);
        Key(*shown, "ctrl+p");  // ignored
        std::this_thread::sleep_for(300ms);
        Key(*shown, "Escape");
      },
      options);
  EXPECT_FALSE(answer);
}

TEST_F(GuiWindowsTest, HostAnswerDecidesWithoutAWindow) {
  EXPECT_TRUE(windows_->Preview(pages_, {}, PreviewAnswer::kPrint));
  EXPECT_FALSE(windows_->Preview(pages_, {}, PreviewAnswer::kClose));
  PreviewOptions no_print;
  no_print.allow_print = false;
  EXPECT_FALSE(windows_->Preview(pages_, no_print, PreviewAnswer::kPrint));
  RunGuiEventsFor(100ms);
  EXPECT_EQ(reports_.Count(), 0u);
}

TEST_F(GuiWindowsTest, DamagedPageFileShowsItsReasonInsteadOfFailing) {
  std::string empty = (*folder_ / "page-empty.wmf").string();
  {
    FILE* f = std::fopen(empty.c_str(), "w");
    std::fclose(f);
  }
  std::vector<std::string> files = {empty, pages_[0]};
  bool answer = PreviewDrivenBy(
      [&] {
        auto shown = WaitForPage(1);
        ASSERT_TRUE(shown);
        Key(*shown, "Page_Down");
        auto good = WaitForPage(2);
        ASSERT_TRUE(good);
        EXPECT_LT(Mismatch(*good, 1, Shot("preview-after-empty.png")), 0.002);
        Click(shown->parts.at("close"));
      },
      {}, &files);
  EXPECT_FALSE(answer);
}

TEST_F(GuiWindowsTest, ToolkitLeavesTheHostsLocaleAlone) {
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(GuiWindowsTest, OnlyTheOwningThreadGetsTheDesktop) {
  std::unique_ptr<WindowSystem> other;
  Backend chosen = Backend::kGui;
  InstallGuiBackend(LibraryGuiServices());
  std::thread([&] {
    other = OpenGuiWindowSystem();
    chosen = OpenWindowSystem(Backend::kGui)->Kind();
  }).join();
  RegisterGuiBackend(nullptr);
  EXPECT_EQ(other, nullptr);
  EXPECT_NE(chosen, Backend::kGui);
}

// Writes PAGE as a page file NAME in the test's folder.
std::string WritePage(const report::Page& page, const std::string& name) {
  std::string path = (*GuiWindowsTestFolder() / name).string();
  std::string error;
  EXPECT_TRUE(output::WriteWmf(page, path, &error)) << error;
  return path;
}

output::WmfPage ReadPage(const std::string& path) {
  output::WmfPage page;
  std::string error;
  EXPECT_TRUE(output::ReadWmf(path, &page, &error)) << error;
  return page;
}

void MoveTo(double x, double y) {
  Sh("xdotool mousemove " + std::to_string(static_cast<int>(std::lround(x))) + " " +
     std::to_string(static_cast<int>(std::lround(y))));
}

// The report after zooming to PERCENT, once the view has scrolled to its new place.
std::optional<GuiWindowReport> WaitForZoom(Reports& reports, int percent, size_t since) {
  return reports.WaitFor(
      [percent](const GuiWindowReport& r) {
        return r.kind == "preview" && r.zoom_percent == percent && r.settled;
      },
      since);
}

TEST_F(GuiWindowsTest, TextKeepsItsShapeBelowFullSize) {
  // The demo's customer lines near the middle of the page, where zooming about the pointer on
  // the page's centre keeps them in sight. Their letter gaps on the screen at 100 %, 60 % and
  // 40 % are measured ink to ink and held against the page drawn at 400 % and scaled down.
  const std::string file = WritePage(fvn::testing::DemoLinesPage(4200), "lines.wmf");
  const output::WmfPage page = ReadPage(file);
  const double full = 0.096;
  cairo_surface_t* drawn = cairo_image_surface_create(
      CAIRO_FORMAT_RGB24, int(page.width * 4 * full) + 1, int(page.height * 4 * full) + 1);
  cairo_t* cr = cairo_create(drawn);
  output::DrawPage(cr, page, 4 * full);
  cairo_destroy(cr);
  const fvn::testing::InkImage large = fvn::testing::InkOf(drawn);
  cairo_surface_destroy(drawn);
  std::vector<std::string> files = {file};
  bool answer = PreviewDrivenBy(
      [&] {
        auto shown = WaitForPage(1);
        ASSERT_TRUE(shown);
        // 100 %, then down a step at a time: 75, 60, 50, 40.
        const std::pair<const char*, int> steps[] = {
            {"0", 100}, {"minus", 75}, {"KP_Subtract", 60}, {"minus", 50}, {"minus", 40}};
        for (const auto& [key, percent] : steps) {
          SCOPED_TRACE(std::to_string(percent) + " %");
          size_t mark = reports_.Count();
          Key(*shown, key);
          auto zoomed = WaitForZoom(reports_, percent, mark);
          ASSERT_TRUE(zoomed);
          if (percent != 100 && percent != 60 && percent != 40) continue;
          std::this_thread::sleep_for(200ms);
          Surface screen(cairo_image_surface_create_from_png(
              Shot("lines-" + std::to_string(percent) + ".png").c_str()));
          ASSERT_TRUE(screen.ok());
          const fvn::testing::InkImage seen = fvn::testing::InkOf(screen.s);
          const ScreenRect& at = zoomed->parts.at("page");
          const double scale = zoomed->scale;
          EXPECT_NEAR(scale, full * percent / 100, 1e-6);
          const fvn::testing::InkImage reference = fvn::testing::BoxScaledDown(
              large, scale / (4 * full), at.w, at.h);
          for (const output::WmfText& text : page.texts) {
            SCOPED_TRACE(text.text);
            // The whole line is in sight.
            ASSERT_GE(at.y + text.y * scale, zoomed->parts.at("view").y);
            ASSERT_LE(at.y + (text.y + 2 * text.em) * scale,
                      zoomed->parts.at("view").y + zoomed->parts.at("view").h);
            double threshold = 0;
            const auto want = fvn::testing::GapsOfText(reference, 0, 0, text, scale, &threshold);
            const auto got = fvn::testing::GapsOfText(seen, at.x, at.y, text, scale, &threshold);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i)
              EXPECT_LE(std::abs(got[i] - want[i]), 0.5)
                  << "gap " << i << ": " << got[i] << " against " << want[i];
            if (text.text == "800111222-3") {
              EXPECT_LE(*std::max_element(got.begin(), got.end()),
                        *std::max_element(want.begin(), want.end()) + 0.05);
            }
          }
        }
        Key(*shown, "Escape");
      },
      {}, &files);
  EXPECT_FALSE(answer);
}

// The QR code's modules on screen, read across each pixel row of the code: every stretch of
// dark or light inside the code is a whole number of modules of MODULE pixels. BOX is where
// the code is on screen, give or take a module.
void ExpectWholePixelModules(const Surface& screen, const ScreenRect& box, int module) {
  auto dark = [&](int x, int y) { return (screen.At(x, y) & 0xFF) < 128; };
  int left = box.x + box.w, right = box.x, top = box.y + box.h, bottom = box.y;
  for (int y = box.y - 2 * module; y < box.y + box.h + 2 * module; ++y)
    for (int x = box.x - 2 * module; x < box.x + box.w + 2 * module; ++x)
      if (dark(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
  ASSERT_GT(right - left, 20 * module);
  EXPECT_EQ((right - left) % module, 0) << right - left;
  EXPECT_EQ(right - left, bottom - top);
  int bad = 0, runs = 0;
  for (int y = top; y < bottom; ++y) {
    int run = 1;
    for (int x = left + 1; x <= right; ++x) {
      if (x < right && dark(x, y) == dark(x - 1, y)) {
        ++run;
        continue;
      }
      ++runs;
      if (run % module != 0) ++bad;
      run = 1;
    }
  }
  EXPECT_EQ(bad, 0) << "of " << runs << " runs of modules";
}

TEST_F(GuiWindowsTest, ZoomKeepsThePointAndTheQrCodeReadsAtFullAndDoubleSize) {
  FVN27_REQUIRE_TOOL("zbarimg");
  const std::string file =
      WritePage(layout_test::FillElectronic(""), "electronic.wmf");
  const output::WmfPage page = ReadPage(file);
  ASSERT_FALSE(page.boxes.empty());
  int qx0 = page.width, qy0 = page.height, qx1 = 0, qy1 = 0;
  for (const output::WmfBox& b : page.boxes) {
    qx0 = std::min(qx0, b.x);
    qy0 = std::min(qy0, b.y);
    qx1 = std::max(qx1, b.x + b.w);
    qy1 = std::max(qy1, b.y + b.h);
  }
  const int module_units = page.boxes.front().h;
  const std::vector<std::string> files = {file};
  bool answer = PreviewDrivenBy(
      [&] {
        auto shown = WaitForPage(1);
        ASSERT_TRUE(shown);
        // Each step with the pointer on the QR code's middle: zooming keeps the point under
        // it where the page is larger than the view, and centres the page where it is not.
        GuiWindowReport last = *shown;
        const std::pair<const char*, int> steps[] = {
            {"0", 100}, {"plus", 125}, {"KP_Add", 150}, {"equal", 200}};
        for (const auto& [key, percent] : steps) {
          SCOPED_TRACE(std::to_string(percent) + " %");
          const ScreenRect& was = last.parts.at("page");
          const double px = was.x + (qx0 + qx1) / 2.0 * last.scale + 3;
          const double py = was.y + (qy0 + qy1) / 2.0 * last.scale + 2;
          size_t mark = reports_.Count();
          MoveTo(px, py);
          Sh(std::string("xdotool key ") + key);
          auto zoomed = WaitForZoom(reports_, percent, mark);
          ASSERT_TRUE(zoomed);
          const ScreenRect& now = zoomed->parts.at("page");
          const ScreenRect view = zoomed->parts.at("view");
          if (now.w > view.w) {
            EXPECT_NEAR((px - now.x) / zoomed->scale, (px - was.x) / last.scale, 2 / last.scale);
          } else {
            EXPECT_NEAR(now.CenterX(), view.CenterX(), 8);
          }
          if (now.h > view.h) {
            EXPECT_NEAR((py - now.y) / zoomed->scale, (py - was.y) / last.scale, 2 / last.scale);
          }
          last = *zoomed;
          if (percent != 100 && percent != 200) continue;
          // The arrow keys bring the whole code into the view.
          auto qr_on_screen = [&](const GuiWindowReport& r) {
            const ScreenRect& at = r.parts.at("page");
            return ScreenRect{at.x + static_cast<int>(qx0 * r.scale),
                              at.y + static_cast<int>(qy0 * r.scale),
                              static_cast<int>((qx1 - qx0) * r.scale),
                              static_cast<int>((qy1 - qy0) * r.scale)};
          };
          for (int i = 0; i < 20; ++i) {
            const ScreenRect qr = qr_on_screen(*zoomed);
            const char* key = qr.x < view.x + 8                       ? "Left"
                              : qr.x + qr.w > view.x + view.w - 24    ? "Right"
                              : qr.y < view.y + 8                     ? "Up"
                              : qr.y + qr.h > view.y + view.h - 24    ? "Down"
                                                                      : nullptr;
            if (!key) break;
            mark = reports_.Count();
            Sh(std::string("xdotool key ") + key);
            auto moved = reports_.WaitFor(
                [&](const GuiWindowReport& r) {
                  return r.kind == "preview" && (r.parts.at("page").x != zoomed->parts.at("page").x ||
                                                 r.parts.at("page").y != zoomed->parts.at("page").y);
                },
                mark);
            ASSERT_TRUE(moved) << key;
            zoomed = moved;
          }
          std::this_thread::sleep_for(200ms);
          const std::string shot = Shot("qr-" + std::to_string(percent) + ".png");
          // Read from the view alone: the thumbnail's code is readable too.
          const std::string in_view = (*folder_ / ("qr-view-" + std::to_string(percent) + ".png")).string();
          Crop(shot, view, 0, in_view);
          EXPECT_EQ(Output("zbarimg -q --raw '" + in_view + "'"),
                    "https://catalogo-vpfe.example/document/searchqr?documentkey="
                    "0123456789abcdef\n");
          const ScreenRect& at = zoomed->parts.at("page");
          // The renderer rounds a module down to whole pixels, so that the code never grows.
          const int module =
              std::max(1, static_cast<int>(std::floor(module_units * zoomed->scale + 1e-9)));
          ExpectWholePixelModules(
              Surface(cairo_image_surface_create_from_png(shot.c_str())),
              {at.x + static_cast<int>(qx0 * zoomed->scale), at.y + static_cast<int>(qy0 * zoomed->scale),
               static_cast<int>((qx1 - qx0) * zoomed->scale), static_cast<int>((qy1 - qy0) * zoomed->scale)},
              module);
          last = *zoomed;
        }
        Sh("xdotool key Escape");
      },
      {}, &files);
  EXPECT_FALSE(answer);
}

TEST_F(GuiWindowsTest, ZoomRangeWheelAndTheRenderedPiecesKept) {
  bool answer = PreviewDrivenBy([&] {
    auto shown = WaitForPage(1);
    ASSERT_TRUE(shown);
    const ScreenRect view = shown->parts.at("view");
    // Ctrl + wheel over the view, up to the largest zoom and down to the smallest; the
    // page shown at 400 % costs only the pieces in sight, not the whole page.
    MoveTo(view.CenterX(), view.CenterY());
    // One click of the wheel with Ctrl held, BUTTON 4 up or 5 down: the report of the zoom it
    // led to.
    auto wheel = [&](int button, int from) {
      size_t mark = reports_.Count();
      Sh("xdotool keydown ctrl click " + std::to_string(button) + " keyup ctrl");
      return reports_.WaitFor(
          [&](const GuiWindowReport& r) {
            return r.kind == "preview" && r.settled && r.zoom_percent != from;
          },
          mark, 3s);
    };
    std::vector<int> seen;
    std::optional<GuiWindowReport> at = shown;
    while (at && at->zoom_percent < 300 && seen.size() < 12) {
      at = wheel(4, at->zoom_percent);
      if (at) seen.push_back(at->zoom_percent);
    }
    EXPECT_EQ(seen, (std::vector<int>{100, 125, 150, 200, 300}));
    ASSERT_TRUE(at);
    std::this_thread::sleep_for(300ms);
    auto at_300 = reports_.WaitFor([](const GuiWindowReport& r) { return r.kind == "preview"; },
                                   0, 1ms);
    ASSERT_EQ(at_300->zoom_percent, 300);
    ASSERT_TRUE(wheel(4, 300));
    std::this_thread::sleep_for(300ms);
    auto at_400 = reports_.WaitFor([](const GuiWindowReport& r) { return r.kind == "preview"; },
                                   0, 1ms);
    EXPECT_EQ(at_400->zoom_percent, 400);
    // Pieces of 512 pixels: at most those the view can show, where the whole page is 63.
    const int in_sight = (view.w / 512 + 2) * (view.h / 512 + 2);
    EXPECT_GT(at_400->tiles_rendered, at_300->tiles_rendered);
    EXPECT_LE(at_400->tiles_rendered - at_300->tiles_rendered, in_sight);
    EXPECT_FALSE(wheel(4, 400)) << "zoomed in past 400 %";
    seen.clear();
    at = at_400;
    while (at && at->zoom_percent > 25 && seen.size() < 12) {
      at = wheel(5, at->zoom_percent);
      if (at) seen.push_back(at->zoom_percent);
    }
    EXPECT_EQ(seen, (std::vector<int>{300, 200, 150, 125, 100, 75, 60, 50, 40, 25}));
    size_t mark = reports_.Count();
    // The wheel without Ctrl scrolls and does not zoom.
    mark = reports_.Count();
    Sh("xdotool click 5");
    std::this_thread::sleep_for(300ms);
    auto last = reports_.WaitFor([](const GuiWindowReport& r) { return r.kind == "preview"; }, 0, 1ms);
    EXPECT_EQ(last->zoom_percent, 25);

    // A page and zoom seen once are drawn again from what was kept: going a zoom up and back,
    // or a page on and back, a second time renders nothing new.
    auto latest = [&] {
      std::this_thread::sleep_for(300ms);
      return *reports_.WaitFor([](const GuiWindowReport& r) { return r.kind == "preview"; }, 0,
                               1ms);
    };
    auto zoom_round = [&] {
      size_t since = reports_.Count();
      Key(*shown, "ctrl+plus");
      EXPECT_TRUE(WaitForZoom(reports_, 125, since));
      since = reports_.Count();
      Key(*shown, "ctrl+minus");
      EXPECT_TRUE(WaitForZoom(reports_, 100, since));
      return latest();
    };
    auto page_round = [&] {
      size_t since = reports_.Count();
      Key(*shown, "Page_Down");
      EXPECT_TRUE(WaitForPage(2, since));
      since = reports_.Count();
      Key(*shown, "Page_Up");
      EXPECT_TRUE(WaitForPage(1, since));
      return latest();
    };
    mark = reports_.Count();
    Key(*shown, "ctrl+0");
    ASSERT_TRUE(WaitForZoom(reports_, 100, mark));
    const int before_pages = latest().tiles_rendered;
    const int after_pages = page_round().tiles_rendered;
    EXPECT_GT(after_pages, before_pages);  // page 2 at 100 % was new
    EXPECT_EQ(page_round().tiles_rendered, after_pages);
    const int after_zoom = zoom_round().tiles_rendered;
    EXPECT_EQ(zoom_round().tiles_rendered, after_zoom);
    EXPECT_EQ(latest().zoom_percent, 100);

    // With the pointer off the view (over the thumbnails), a zoom keeps the point in the
    // middle of the view.
    {
      const GuiWindowReport was = latest();
      const ScreenRect thumbs = was.parts.at("thumbnails");
      MoveTo(thumbs.CenterX(), thumbs.CenterY());
      mark = reports_.Count();
      Sh("xdotool key plus");
      auto zoomed = WaitForZoom(reports_, 125, mark);
      ASSERT_TRUE(zoomed);
      const ScreenRect& v = zoomed->parts.at("view");
      auto middle = [&](const GuiWindowReport& r) {
        return std::pair((v.CenterX() - r.parts.at("page").x) / r.scale,
                         (v.CenterY() - r.parts.at("page").y) / r.scale);
      };
      EXPECT_NEAR(middle(*zoomed).first, middle(was).first, 2 / was.scale + 8 / zoomed->scale);
      EXPECT_NEAR(middle(*zoomed).second, middle(was).second, 2 / was.scale);
    }

    // The fit buttons are zooms of their own: the whole page again.
    mark = reports_.Count();
    Click(shown->parts.at("fit_page"));
    auto fit = reports_.WaitFor(
        [&](const GuiWindowReport& r) { return r.kind == "preview" && r.scale == shown->scale; },
        mark);
    ASSERT_TRUE(fit);
    Key(*shown, "Escape");
  });
  EXPECT_FALSE(answer);
}

// Page N of a run of sixty: its number in large type, a customer, items. Two customers have
// "tornillo" in their names, on pages 12 and 37.
report::Page RunPage(int number) {
  report::Page page = MakePage(1);
  page.number = number;
  page.texts[0].text = "FACTURA DE VENTA " + std::to_string(1000 + number);
  report::PageText customer;
  customer.x = 1063;
  customer.y = 1400;
  customer.font.face = "Garamond";
  customer.font.size_pt = 12;
  customer.font.weight = 700;
  customer.text = number == 12   ? "Tornillos y Tuercas S.A.S."
                  : number == 37 ? "FERRETER\xCD" "A EL TORNILLO FELIZ LTDA."
                                 : "Cliente de mostrador " + std::to_string(number);
  page.texts.push_back(customer);
  return page;
}

TEST_F(GuiWindowsTest, SixtyPagesToJumpThroughAndFindTextIn) {
  std::vector<std::string> files;
  for (int n = 1; n <= 60; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "run-%02d.wmf", n);
    files.push_back(WritePage(RunPage(n), name));
  }
  auto latest = [&] {
    std::this_thread::sleep_for(400ms);
    return *reports_.WaitFor([](const GuiWindowReport& r) { return r.kind == "preview"; }, 0, 1ms);
  };
  auto has = [](const std::vector<int>& v, int n) { return std::count(v.begin(), v.end(), n) > 0; };
  bool answer = PreviewDrivenBy(
      [&] {
        auto shown = WaitForPage(1);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->page_count, 60);
        EXPECT_EQ(shown->page_number_text, "1");
        // The thumbnails drawn are those in sight, and only those.
        auto start = latest();
        ASSERT_FALSE(start.thumbnails.empty());
        for (int n : start.thumbnails)
          EXPECT_TRUE(start.parts.count("thumbnail_" + std::to_string(n))) << n;
        EXPECT_FALSE(has(start.thumbnails, 60));

        // Ctrl+G, a number, Enter.
        size_t mark = reports_.Count();
        Key(*shown, "ctrl+g");
        Sh("xdotool type 42");
        Sh("xdotool key Return");
        auto at_42 = WaitForPage(42, mark);
        ASSERT_TRUE(at_42);
        EXPECT_EQ(latest().page_number_text, "42");
        const std::pair<const char*, int> keys[] = {
            {"End", 60}, {"Page_Up", 59}, {"Home", 1}, {"Page_Down", 2}, {"KP_Page_Down", 3}};
        for (const auto& [key, page] : keys) {
          SCOPED_TRACE(key);
          mark = reports_.Count();
          Key(*shown, key);
          ASSERT_TRUE(WaitForPage(page, mark));
        }
        auto now = latest();
        EXPECT_TRUE(has(now.thumbnails, 42));
        EXPECT_TRUE(has(now.thumbnails, 60));
        EXPECT_FALSE(has(now.thumbnails, 25));  // never in sight
        // A thumbnail in sight, clicked, shows its page.
        int target = 0;
        for (int n = 1; n <= 60; ++n)
          if (n != now.page && now.parts.count("thumbnail_" + std::to_string(n))) target = n;
        ASSERT_GT(target, 0);
        mark = reports_.Count();
        Click(now.parts.at("thumbnail_" + std::to_string(target)));
        ASSERT_TRUE(WaitForPage(target, mark));

        // Ctrl+F finds from the page shown on; Enter the next match, Shift+Enter the one
        // before; the match is outlined where the page's own data puts the text.
        mark = reports_.Count();
        Key(*shown, "Home");
        ASSERT_TRUE(WaitForPage(1, mark));
        Key(*shown, "ctrl+f");
        Sh("xdotool type tornillo");
        struct Step {
          const char* key;
          int page, match;
          size_t at;  // the match's first character in the customer's text
        } steps[] = {{"Return", 12, 1, 0}, {"Return", 37, 2, 14}, {"shift+Return", 12, 1, 0},
                     {"F3", 37, 2, 14}};
        for (const Step& step : steps) {
          SCOPED_TRACE(std::string(step.key) + " to page " + std::to_string(step.page));
          mark = reports_.Count();
          Sh(std::string("xdotool key ") + step.key);
          auto found = reports_.WaitFor(
              [&](const GuiWindowReport& r) {
                return r.kind == "preview" && r.page == step.page && r.match == step.match &&
                       r.parts.count("match");
              },
              mark);
          ASSERT_TRUE(found);
          EXPECT_EQ(found->match_count, 2);
          const output::WmfPage data = ReadPage(files[static_cast<size_t>(step.page - 1)]);
          const output::WmfText& text = data.texts.back();
          double left = text.x, right = text.x;
          for (size_t i = 0; i < step.at + 8; ++i) (i < step.at ? left : right) += text.dx[i];
          right += left - text.x;
          const ScreenRect& page = found->parts.at("page");
          const ScreenRect& match = found->parts.at("match");
          EXPECT_NEAR(match.x, page.x + left * found->scale, 4);
          EXPECT_NEAR(match.x + match.w, page.x + right * found->scale, 4);
          EXPECT_NEAR(match.y, page.y + text.y * found->scale, 4);
          EXPECT_GT(match.h, text.em * 0.8 * found->scale);
          EXPECT_LT(match.h, text.em * 1.6 * found->scale + 8);
          // The outline is on the screen: orange around the box.
          std::this_thread::sleep_for(200ms);
          Surface screen(cairo_image_surface_create_from_png(Shot("find.png").c_str()));
          int orange = 0;
          for (int x = match.x; x < match.x + match.w; ++x) {
            const uint32_t p = screen.At(x, match.y - 2);
            if ((p >> 16) > 200 && ((p >> 8) & 255) > 60 && ((p >> 8) & 255) < 160 && (p & 255) < 80)
              ++orange;
          }
          EXPECT_GT(orange, match.w * 8 / 10);
        }
        // Letters are found whatever their case and accents.
        mark = reports_.Count();
        Sh("xdotool key ctrl+a");
        Sh("xdotool type ferreteria");
        Sh("xdotool key Return");
        auto accented = reports_.WaitFor(
            [&](const GuiWindowReport& r) {
              return r.kind == "preview" && r.page == 37 && r.match_count == 1 && r.match == 1;
            },
            mark);
        EXPECT_TRUE(accented);
        // Escape closes the search first, then the preview.
        Sh("xdotool key Escape");
        std::this_thread::sleep_for(300ms);
        Key(*shown, "Escape");
      },
      {}, &files);
  EXPECT_FALSE(answer);
}

// The text pdftotext reads on each page of PDF.
std::vector<std::string> PdfPageTexts(const std::string& pdf) {
  const int pages = std::atoi(
      Output("pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'").c_str());
  std::vector<std::string> texts;
  for (int p = 1; p <= pages; ++p)
    texts.push_back(Output("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) +
                           " '" + pdf + "' -"));
  return texts;
}

TEST_F(GuiWindowsTest, SaveAsPdfWritesThePagesAsTheFilePrinterDoes) {
  FVN27_REQUIRE_TOOL("pdftotext");
  const std::string saved = (*folder_ / "guardado.pdf").string();
  const report::PageMark mark = layout::CopyMark("ORIGINAL");
  windows::PrintPreviewClass preview;
  preview.Init(report::PageFiles(pages_));
  preview.SetOption(windows::PrintPreviewClass::kAllowPrint, 1);
  preview.SetOption(windows::PrintPreviewClass::kShowPageCount, 1);
  PreviewOptions options;
  options.mark = mark;
  uint8_t answer = 9;
  PreviewDrivenBy(
      [&] {
        auto shown = WaitForPage(1);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->parts.count("save_pdf"));
        // Twice: once given up with Escape, once saved with Enter.
        for (const char* how : {"Escape", "Return"}) {
          SCOPED_TRACE(how);
          size_t mark_at = reports_.Count();
          Key(*shown, "ctrl+s");
          auto dialog = reports_.WaitFor(
              [](const GuiWindowReport& r) { return r.kind == "save_pdf"; }, mark_at);
          ASSERT_TRUE(dialog);
          EXPECT_EQ(dialog->title, "Guardar como PDF");
          Click(dialog->parts.at("name"));
          Sh("xdotool key ctrl+a type '" + saved + "'");
          mark_at = reports_.Count();
          Sh(std::string("xdotool key ") + how);
          auto after = reports_.WaitFor([](const GuiWindowReport& r) { return r.kind == "preview"; },
                                        mark_at);
          ASSERT_TRUE(after);
          if (std::string(how) == "Escape") {
            std::this_thread::sleep_for(300ms);
            EXPECT_FALSE(fs::exists(saved));
          }
        }
        auto told = reports_.WaitFor(
            [](const GuiWindowReport& r) {
              return r.kind == "preview" && r.status.rfind("PDF guardado: ", 0) == 0;
            });
        ASSERT_TRUE(told);
        EXPECT_EQ(told->status, "PDF guardado: " + saved);
        EXPECT_TRUE(told->parts.count("status"));
        // The preview stays open for printing.
        Click(shown->parts.at("close"));
      },
      {}, nullptr,
      [&] { return (answer = preview.Display(*windows_, options, PreviewAnswer::kAsk)) != 0; });
  EXPECT_EQ(answer, 0);
  // The pages as the print-to-file of the "Disco" destination writes them, mark included.
  const std::string printed = (*folder_ / "impreso.pdf").string();
  std::string error;
  ASSERT_TRUE(output::RenderPdf(pages_, 1, printed, &error, {}, nullptr, {mark})) << error;
  const std::vector<std::string> want = PdfPageTexts(printed), got = PdfPageTexts(saved);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got, want);
  EXPECT_NE(got[1].find("FACTURA DE VENTA 2"), std::string::npos) << got[1];
  EXPECT_NE(got[0].find("ORIGINAL"), std::string::npos) << got[0];
}
}  // namespace
}  // namespace fvn::ui::gui

// PrintPreviewClass: its two flags, what it hands to the window system, and its answer byte.
#include "platform/windows/print_preview.h"

#include <gtest/gtest.h>

#include "platform/windows/window_system.h"

namespace fvn::windows {
namespace {

using ui::PreviewAnswer;

// Stands for the person at the preview: records what was shown and answers as told.
class RecordingWindows : public ui::WindowSystem {
 public:
  bool answer = true;
  int calls = 0;
  std::vector<std::string> pages;
  ui::PreviewOptions options;

  ui::Backend Kind() const override { return ui::Backend::kGui; }
  void MessageBox(std::string_view, std::string_view) override {}
  std::unique_ptr<ui::ProgressWindow> CreateProgress(const ui::ProgressLayout&) override {
    return {};
  }
  bool Preview(const report::PageFiles& p, const ui::PreviewOptions& o,
               PreviewAnswer) override {
    ++calls;
    pages.assign(p.begin(), p.end());
    options = o;
    return answer;
  }
};

const std::vector<std::string> kPages = {"/tmp/a/p001.wmf", "/tmp/a/p002.wmf", "/tmp/a/p003.wmf"};

TEST(PrintPreviewClass, AnswersPrintOnlyWithPrintingAllowed) {
  auto batch = ui::OpenWindowSystem(ui::Backend::kBatch);
  struct Case {
    int allow;  // value given to option 1; -1 leaves it unset
    PreviewAnswer answer;
    uint8_t result;
  } cases[] = {
      {1, PreviewAnswer::kPrint, 1}, {1, PreviewAnswer::kClose, 0},  {1, PreviewAnswer::kAsk, 0},
      {0, PreviewAnswer::kPrint, 0}, {-1, PreviewAnswer::kPrint, 0}, {7, PreviewAnswer::kPrint, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "allow " << c.allow << " answer " << int(c.answer));
    PrintPreviewClass preview;
    preview.Init(kPages);
    if (c.allow >= 0) preview.SetOption(PrintPreviewClass::kAllowPrint, c.allow);
    preview.SetOption(PrintPreviewClass::kShowPageCount, 1);
    EXPECT_EQ(preview.Display(*batch, ui::PreviewOptions{}, c.answer), c.result);
  }
}

TEST(PrintPreviewClass, HandsItsPagesAndFlagsToTheWindowSystem) {
  RecordingWindows person;
  PrintPreviewClass preview;
  preview.Init(kPages);
  preview.SetOption(1, 1);
  preview.SetOption(2, 1);
  preview.SetOption(99, 1);  // not an option of the component: ignored
  ui::PreviewOptions options;
  options.first_page = 1;
  EXPECT_EQ(preview.Display(person, options, PreviewAnswer::kAsk), 1);
  EXPECT_EQ(person.pages, kPages);
  EXPECT_TRUE(person.options.allow_print);
  EXPECT_TRUE(person.options.show_page_count);
  EXPECT_EQ(person.options.first_page, 1);

  // The person closes: nothing to print.
  person.answer = false;
  EXPECT_EQ(preview.Display(person, options, PreviewAnswer::kAsk), 0);

  // Flags set back to 0 are off again; the first page is kept inside the pages.
  preview.SetOption(2, 0);
  options.first_page = 9;
  preview.Display(person, options, PreviewAnswer::kAsk);
  EXPECT_FALSE(person.options.show_page_count);
  EXPECT_EQ(person.options.first_page, 3);
  options.first_page = 0;
  preview.Display(person, options, PreviewAnswer::kAsk);
  EXPECT_EQ(person.options.first_page, 1);
}

TEST(PrintPreviewClass, NothingToPrintWithoutPagesOrAfterRelease) {
  RecordingWindows person;
  PrintPreviewClass preview;
  preview.SetOption(1, 1);
  EXPECT_EQ(preview.Display(person, {}, PreviewAnswer::kPrint), 0);  // never initialised
  EXPECT_EQ(person.calls, 1);
  EXPECT_TRUE(person.pages.empty());

  preview.Init(kPages);
  EXPECT_EQ(preview.Display(person, {}, PreviewAnswer::kPrint), 1);
  preview.Release();
  EXPECT_EQ(preview.Display(person, {}, PreviewAnswer::kPrint), 0);
  EXPECT_TRUE(person.pages.empty());
  EXPECT_FALSE(person.options.allow_print);  // Release puts the options back off
}

}  // namespace
}  // namespace fvn::windows

// The batch back end. Each line is written with one call on the unbuffered stderr, so lines of
// two threads printing at once do not interleave inside a line.
#include "platform/windows/batch_backend.h"

#include <cstdio>

#include "platform/text/cp1252.h"

namespace fvn::ui {
namespace {

void WriteLine(const std::string& line) {
  const std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

std::string OneLine(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (std::size_t i = 0; i < cp1252.size(); ++i) {
    const char c = cp1252[i];
    if (c == '\r' && i + 1 < cp1252.size() && cp1252[i + 1] == '\n') continue;
    out += (c == '\r' || c == '\n') ? ' ' : c;
  }
  return out;
}

// Only the message line speaks: one line each time its text changes while the window is shown,
// with the caption as it stands then. The percent line and the bar stay silent.
class BatchProgress : public ProgressWindow {
 public:
  explicit BatchProgress(const ProgressLayout& layout) : caption_(layout.caption) {}
  void Show() override {
    if (shown_) return;
    shown_ = true;
    if (!message_.empty()) WriteLine(BatchLine(message_, caption_));
  }
  void SetCaption(std::string_view cp1252) override { caption_ = cp1252; }
  void SetText(int control, std::string_view cp1252) override {
    if (control != 2 || cp1252 == message_) return;
    message_ = cp1252;
    if (shown_) WriteLine(BatchLine(message_, caption_));
  }
  void SetBar(int) override {}

 private:
  std::string caption_;
  std::string message_;
  bool shown_ = false;
};

class BatchBackend : public WindowSystem {
 public:
  Backend Kind() const override { return Backend::kBatch; }
  void MessageBox(std::string_view text_cp1252, std::string_view caption_cp1252) override {
    WriteLine(BatchLine(text_cp1252, caption_cp1252));
  }
  std::unique_ptr<ProgressWindow> CreateProgress(const ProgressLayout& layout) override {
    return std::make_unique<BatchProgress>(layout);
  }
  // No person to ask: only the host's answer "print" prints.
  bool Preview(const report::PageFiles&, const PreviewOptions& options,
               PreviewAnswer answer) override {
    return options.allow_print && answer == PreviewAnswer::kPrint;
  }
};

}  // namespace

std::string BatchLine(std::string_view text_cp1252, std::string_view caption_cp1252) {
  std::string line;
  if (!caption_cp1252.empty()) line = OneLine(caption_cp1252) + ": ";
  line += OneLine(text_cp1252);
  return text::Cp1252ToUtf8(line);
}

std::unique_ptr<WindowSystem> MakeBatchBackend() { return std::make_unique<BatchBackend>(); }

}  // namespace fvn::ui

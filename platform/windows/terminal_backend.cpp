// The terminal back end. Everything shown goes to stderr (stdout belongs to the host); answers
// are read from /dev/tty, so a host that pipes its stdin still reaches the person. When
// /dev/tty cannot be opened there is nobody to answer: a message box does not wait and the
// preview does not print.
#include "platform/windows/terminal_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/messages/library_text.h"
#include "platform/text/cp1252.h"
#include "platform/windows/batch_backend.h"

namespace fvn::ui {
namespace {

// The terminal's cursor is shared by the progress line and everything else: before other
// output, a live progress line is ended so that it is not overwritten.
struct Screen {
  bool live_line = false;

  void Write(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stderr);
    std::fflush(stderr);
  }
  void EndLiveLine() {
    if (live_line) Write("\n");
    live_line = false;
  }
  // Writes PROMPT on the terminal and reads one line of answer; nothing when nobody can answer.
  bool Ask(const std::string& prompt, std::string* answer) {
    EndLiveLine();
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    [[maybe_unused]] ssize_t w = ::write(fd, prompt.data(), prompt.size());
    answer->clear();
    char c;
    bool got = false;
    while (::read(fd, &c, 1) == 1) {
      got = true;
      if (c == '\n') break;
      *answer += c;
    }
    ::close(fd);
    return got;
  }
};

class TerminalProgress : public ProgressWindow {
 public:
  TerminalProgress(std::shared_ptr<Screen> screen, const ProgressLayout& layout)
      : screen_(std::move(screen)), caption_(layout.caption) {}
  ~TerminalProgress() override { screen_->EndLiveLine(); }
  void Show() override {
    shown_ = true;
    Draw();
  }
  void SetCaption(std::string_view cp1252) override {
    if (cp1252 == caption_) return;
    caption_ = cp1252;
    Draw();
  }
  void SetText(int control, std::string_view cp1252) override {
    if (control != 2 || cp1252 == message_) return;
    message_ = cp1252;
    Draw();
  }
  void SetBar(int) override {}

 private:
  // Carriage return, the line, and clear to the end of the line.
  void Draw() {
    if (!shown_) return;
    std::string line(1, '\r');
    line.append(BatchLine(message_, caption_)).append("\x1b[K");
    screen_->Write(line);
    screen_->live_line = true;
  }
  std::shared_ptr<Screen> screen_;
  std::string caption_;
  std::string message_;
  bool shown_ = false;
};

bool IsYes(const std::string& answer) {
  std::size_t i = answer.find_first_not_of(" \t\r");
  // "s" (sí) or "y" (yes), whichever language the question was put in.
  return i != std::string::npos &&
         (answer[i] == 's' || answer[i] == 'S' || answer[i] == 'y' || answer[i] == 'Y');
}

std::string Trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// The name the person typed, as a full path: a relative one is under the current folder.
std::string FullPath(const std::string& typed) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(typed, ec);
  return ec ? typed : full.lexically_normal().string();
}

class TerminalBackend : public WindowSystem {
 public:
  Backend Kind() const override { return Backend::kTerminal; }

  void MessageBox(std::string_view text_cp1252, std::string_view caption_cp1252) override {
    screen_->EndLiveLine();
    screen_->Write(BatchLine(text_cp1252, caption_cp1252) + "\n");
    std::string ignored;
    screen_->Ask(Tr("Pulse Intro para continuar..."), &ignored);
  }

  std::unique_ptr<ProgressWindow> CreateProgress(const ProgressLayout& layout) override {
    return std::make_unique<TerminalProgress>(screen_, layout);
  }

  // A host's answer decides; only kAsk asks, after telling what there is to see.
  bool Preview(const report::PageFiles& page_files, const PreviewOptions& options,
               PreviewAnswer answer) override {
    if (answer != PreviewAnswer::kAsk)
      return options.allow_print && answer == PreviewAnswer::kPrint;
    screen_->EndLiveLine();
    if (page_files.empty()) {
      screen_->Write(std::string(Tr("Vista previa: no hay páginas.")) + "\n");
      return false;
    }
    std::string text =
        options.show_page_count
            ? messages::Format(TrN("Vista previa: %zu página. Imágenes de las páginas:",
                                   "Vista previa: %zu páginas. Imágenes de las páginas:",
                                   page_files.size()),
                               page_files.size())
            : std::string(Tr("Vista previa. Imágenes de las páginas:"));
    text += "\n";
    constexpr std::size_t kListed = 10;
    for (std::size_t i = 0; i < page_files.size(); ++i) {
      if (page_files.size() > kListed && i == kListed - 1) {
        text += "  ... (" +
                messages::Format(Tr("%zu más"), page_files.size() - kListed) + ")\n";
        i = page_files.size() - 1;
      }
      text += "  " + std::to_string(i + 1) + ": " + page_files[i] + "\n";
    }
    screen_->Write(text);
    std::string reply;
    // The page images are metafiles, which a person cannot open: the run's PDF is offered,
    // under a name the person gives, until it is written or the person declines.
    while (options.save_pdf &&
           screen_->Ask(Tr("Guardar como PDF (nombre del archivo; Intro: no guardar): "), &reply)) {
      const std::string typed = Trimmed(reply);
      if (typed.empty()) break;
      const std::string pdf = FullPath(typed);
      std::string error;
      if (options.save_pdf(pdf, &error)) {
        screen_->Write(messages::Format(Tr("PDF guardado: %s"), pdf.c_str()) + "\n");
        break;
      }
      screen_->Write(
          messages::Format(Tr("No se pudo guardar el PDF %s: %s"), pdf.c_str(), error.c_str()) +
          "\n");
    }
    if (!options.allow_print) {
      screen_->Ask(Tr("Pulse Intro para cerrar..."), &reply);
      return false;
    }
    return screen_->Ask(Tr("¿Imprimir? [s/N] "), &reply) && IsYes(reply);
  }

 private:
  std::shared_ptr<Screen> screen_ = std::make_shared<Screen>();
};

}  // namespace

bool HaveTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

std::unique_ptr<WindowSystem> MakeTerminalBackend() { return std::make_unique<TerminalBackend>(); }

}  // namespace fvn::ui

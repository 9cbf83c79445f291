// PrintPreviewClass: the component's state and how it turns into the window system's preview.
#include "platform/windows/print_preview.h"

#include <algorithm>

#include "platform/messages/library_text.h"
#include "platform/printer/printer.h"

namespace fvn::windows {

void PrintPreviewClass::Init(report::PageFiles page_files) {
  pages_ = std::move(page_files);
}

void PrintPreviewClass::SetOption(int which, int value) {
  if (which == kAllowPrint) allow_print_ = value != 0;
  if (which == kShowPageCount) show_page_count_ = value != 0;
}

uint8_t PrintPreviewClass::Display(ui::WindowSystem& windows, const ui::PreviewOptions& options,
                                   ui::PreviewAnswer answer) {
  ui::PreviewOptions shown = options;
  shown.allow_print = allow_print_;
  shown.show_page_count = show_page_count_;
  const int count = static_cast<int>(pages_.size());
  shown.first_page = std::clamp(options.first_page, 1, std::max(count, 1));
  shown.pages_across = std::max(options.pages_across, 1);
  shown.pages_down = std::max(options.pages_down, 1);
  // "Guardar como PDF": one copy of the pages as shown, written by the same print-to-file
  // that the "Disco" destination prints with.
  if (!shown.save_pdf && count > 0) {
    shown.save_pdf = [this, mark = options.mark](const std::string& pdf, std::string* error) {
      printer::PrinterSettings settings;
      settings.print_to_file = true;
      settings.file = pdf;
      settings.copies = 1;
      if (!mark.text.empty()) settings.marks = {mark};
      const printer::PrintResult result = printer::PrintPages(pages_, settings);
      // UTF-8: the printer's own words, quoted, after the back end's sentence.
      if (!result.ok && error)
        *error = result.detail.empty() ? std::string(Tr("no se pudo escribir"))
                                       : messages::Format(Tr("«%s»"), result.detail.c_str());
      return result.ok;
    };
  }
  const bool print = windows.Preview(pages_, shown, answer);
  return print && allow_print_ && count > 0 ? 1 : 0;
}

void PrintPreviewClass::Release() {
  pages_ = report::PageFiles();
  allow_print_ = false;
  show_page_count_ = false;
}

}  // namespace fvn::windows

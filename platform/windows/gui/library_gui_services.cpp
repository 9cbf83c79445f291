// Each entry of the table wraps one function of the page output or text library; a page crosses
// the table as an opaque pointer to the WmfPage the reader filled.
#include "platform/windows/gui/library_gui_services.h"

#include <memory>

#include "platform/output/page_placement.h"
#include "platform/output/renderer.h"
#include "platform/output/wmf_reader.h"
#include "platform/text/cp1252.h"

namespace fvn::ui {
namespace {

const output::WmfPage& PageOf(const void* page) { return *static_cast<const output::WmfPage*>(page); }

void* OpenPage(const std::string& path, std::string* error) {
  auto page = std::make_unique<output::WmfPage>();
  if (!output::ReadWmf(path, page.get(), error)) return nullptr;
  return page.release();
}

void ClosePage(void* page) { delete static_cast<output::WmfPage*>(page); }
int PageWidth(const void* page) { return PageOf(page).width; }
int PageHeight(const void* page) { return PageOf(page).height; }
void DrawPage(cairo_t* cr, const void* page, double scale) { output::DrawPage(cr, PageOf(page), scale); }
std::string ToUtf8(std::string_view cp1252) { return text::Cp1252ToUtf8(cp1252); }
void MarkPage(void* page, const report::PageMark& mark) {
  output::AddMark(mark, static_cast<output::WmfPage*>(page));
}

void PageTexts(const void* page, std::vector<PageTextPlace>* out) {
  out->clear();
  output::PlacedText placed;
  std::vector<double> edges;
  for (const output::WmfText& text : PageOf(page).texts) {
    if (!output::PlaceTextWithEdges(text, &placed, &edges)) continue;
    PageTextPlace& place = out->emplace_back();
    place.text = text.text;
    for (double e : edges) place.edges.push_back(placed.x + e);
    place.top = placed.y - placed.face->ascent * placed.em;
    place.bottom = placed.y + placed.face->descent * placed.em;
  }
}

std::string FromUtf8(std::string_view utf8) { return text::Utf8ToCp1252(utf8); }

messages::Language Language() { return messages::ThreadLanguage(); }

}  // namespace

const GuiServices& LibraryGuiServices() {
  static const GuiServices services{&OpenPage, &ClosePage, &PageWidth, &PageHeight, &DrawPage, &ToUtf8,
                                      &MarkPage, &PageTexts, &FromUtf8, &Language};
  return services;
}

}  // namespace fvn::ui

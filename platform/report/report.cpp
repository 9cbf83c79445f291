// The filler: bands of a form turned into pages of positioned texts, lines and images. Boxes and
// fixed texts are prepared once (and again when a font changes); printing a band only formats
// its variables and offsets its controls.
#include "platform/report/report.h"

#include <algorithm>
#include <cmath>

#include "platform/barcode/qr_code.h"
#include "platform/fonts/font_metrics.h"
#include "platform/text/cp1252.h"

namespace fvn::report {
namespace {

int Units(double v) { return static_cast<int>(std::lround(std::ceil(v))); }

std::string_view TextOf(const VarRef& v) {
  const char* p = static_cast<const char*>(v.ptr);
  if (v.kind == VarRef::Kind::kFixed) return {p, v.size};
  return {p, strnlen(p, v.size)};
}

// Draws the QR code of TEXT (Windows-1252) into the square at the top-left of the box X, Y, SIDE
// as whole modules of the page's unit, each row's dark modules merged into runs. Nothing is drawn
// for a blank value or one that does not fit a QR code.
void PlaceQrCode(std::string_view text, int x, int y, int side, int number, Page* page) {
  text = Clip(text);
  if (text.empty() || side <= 0) return;
  barcode::QrMatrix matrix;
  if (!barcode::EncodeQr(text::Cp1252ToUtf8(text), &matrix, nullptr)) return;
  const int span = matrix.size + 2 * barcode::kQuietZone;
  const int module = std::max(1, side / span);
  const int left = x + barcode::kQuietZone * module;
  const int top = y + barcode::kQuietZone * module;
  for (int row = 0; row < matrix.size; ++row) {
    for (int col = 0; col < matrix.size;) {
      if (!matrix.Dark(row, col)) {
        ++col;
        continue;
      }
      int end = col + 1;
      while (end < matrix.size && matrix.Dark(row, end)) ++end;
      page->boxes.push_back(
          {left + col * module, top + row * module, (end - col) * module, module, 0, number});
      col = end;
    }
  }
}

}  // namespace

Report::Report(const FormDef& form) : form_(form) {
  bands_.reserve(form.bands.size());
  element_.assign(static_cast<std::size_t>(form.HighestElement()) + 1, {-1, -1});
  for (const BandDef& b : form.bands) {
    const int bi = static_cast<int>(bands_.size());
    FilledBand& rt = bands_.emplace_back();
    rt.def = &b;
    if (b.number > 0) element_[static_cast<std::size_t>(b.number)] = {bi, -1};
    for (const ControlDef& c : b.controls) {
      FilledControl& ctl = rt.controls.emplace_back();
      ctl.def = &c;
      ctl.font = c.font;
      if (c.kind == ControlKind::kVariable) ctl.picture_ok = ParsePicture(c.picture, &ctl.picture);
      Measure(ctl);
      if (c.number > 0)
        element_[static_cast<std::size_t>(c.number)] = {bi,
                                                        static_cast<int>(rt.controls.size()) - 1};
    }
    if (b.kind == BandKind::kPageHeader) header_ = bi;
    if (b.kind == BandKind::kPageFooter) footer_ = bi;
  }
  for (FilledBand& rt : bands_) {
    if (rt.def->kind == BandKind::kBreak) {
      for (std::size_t k = 0; k < bands_.size(); ++k)
        if (bands_[k].def->kind == BandKind::kGroupFooter &&
            bands_[k].def->parent == rt.def->number)
          rt.footer = static_cast<int>(k);
    }
    if (rt.def->kind == BandKind::kDetail) {
      // Enclosing breaks, innermost first; a bounded walk so a cyclic definition cannot hang.
      int parent = rt.def->parent;
      for (std::size_t guard = 0; parent != 0 && guard < bands_.size(); ++guard) {
        const int pi = BandIndex(parent);
        if (pi < 0) break;
        if (bands_[static_cast<std::size_t>(pi)].def->kind == BandKind::kBreak)
          rt.breaks.push_back(pi);
        parent = bands_[static_cast<std::size_t>(pi)].def->parent;
      }
    }
    for (const FilledControl& c : rt.controls) {
      const int gi = BandIndex(c.def->group_end);
      if (group_break_ < 0 && gi >= 0 &&
          bands_[static_cast<std::size_t>(gi)].def->kind == BandKind::kBreak)
        group_break_ = gi;
    }
  }
  page_.texts.reserve(128);
  page_.lines.reserve(8);
  page_.images.reserve(2);
}

// A control with a size keeps it; one without is as wide as its content (a fixed text's
// measured width, a variable's whole picture, each of its characters a digit wide at least) and
// one line high. A variable text is clipped at
// its box, so a long value cannot run over its neighbours; a number never is, because a number
// that lost its leading digits would read as another amount (one too long for its picture
// prints as a row of '#' instead). A fixed text clips only at a size the form gives it.
void Report::Measure(FilledControl& c) const {
  const ControlDef& d = *c.def;
  c.w = d.w;
  c.h = d.h;
  c.clip = false;
  if (d.kind != ControlKind::kFixed && d.kind != ControlKind::kVariable) return;
  if (d.kind == ControlKind::kFixed)
    c.clip = d.w > 0 || d.h > 0;
  else
    c.clip = !(c.picture_ok && c.picture.kind == Picture::Kind::kNumber);
  if (d.w <= 0) {
    if (d.kind == ControlKind::kFixed)
      c.w = Units(fonts::TextWidth(c.font, d.text));
    else
      c.w = Units((c.picture_ok ? c.picture.width : 0) * fonts::PictureSlotWidth(c.font));
  }
  if (d.h <= 0) c.h = Units(fonts::Vertical(c.font).height);
}

int Report::BandIndex(int number) const {
  if (number <= 0 || number >= static_cast<int>(element_.size())) return -1;
  const auto& e = element_[static_cast<std::size_t>(number)];
  return e.second < 0 ? e.first : -1;
}

Report::FilledControl* Report::FindControl(int number) {
  if (number <= 0 || number >= static_cast<int>(element_.size())) return nullptr;
  const auto& e = element_[static_cast<std::size_t>(number)];
  if (e.first < 0 || e.second < 0) return nullptr;
  return &bands_[static_cast<std::size_t>(e.first)].controls[static_cast<std::size_t>(e.second)];
}

bool Report::Open(const Bindings& bindings, std::string* error) {
  if (page_open_) FinishPage();
  ReleaseGroup();
  open_ = false;
  refs_.clear();
  std::string problems;
  auto resolve = [&](std::string_view name) -> int {
    for (const auto& [n, ref] : bindings) {
      if (n == name) {
        refs_.push_back(ref);
        return static_cast<int>(refs_.size()) - 1;
      }
    }
    if (!problems.empty()) problems += ", ";
    problems += "unbound ";
    problems += name;
    return -1;
  };
  for (FilledBand& rt : bands_) {
    rt.has_last = false;
    rt.last.clear();
    if (rt.def->kind == BandKind::kBreak) rt.watch_ref = resolve(rt.def->break_binding);
    for (FilledControl& c : rt.controls) {
      if (c.def->group_end != 0 && (c.def->kind != ControlKind::kFixed ||
                                    BandIndex(c.def->group_end) != group_break_)) {
        if (!problems.empty()) problems += ", ";
        problems += "control " + std::to_string(c.def->number) +
                    " is taken at the end of a group other than that of break " +
                    (group_break_ < 0 ? std::string("(none)")
                                      : std::to_string(bands_[static_cast<std::size_t>(
                                                                  group_break_)].def->number));
      }
      if (c.def->kind != ControlKind::kVariable && c.def->kind != ControlKind::kQrCode) continue;
      c.ref = resolve(c.def->binding);
      if (c.def->kind == ControlKind::kVariable && !c.picture_ok) {
        if (!problems.empty()) problems += ", ";
        problems += "bad picture \"" + std::string(c.def->picture) + "\" of control " +
                    std::to_string(c.def->number);
      }
    }
  }
  if (!problems.empty()) {
    if (error != nullptr) *error = "form " + std::string(form_.name) + ": " + problems;
    return false;
  }
  open_ = true;
  return true;
}

bool Report::TextFits(std::string_view binding, std::string_view text) const {
  for (const FilledBand& band : bands_) {
    for (const FilledControl& c : band.controls) {
      if (c.def->kind != ControlKind::kVariable || c.def->binding != binding) continue;
      return c.def->indent + fonts::TextWidth(c.font, Clip(text)) <= c.w;
    }
  }
  return true;
}

std::vector<const ControlDef*> Report::ControlsOffPaper() const {
  const int width = landscape_ ? form_.paper_h : form_.paper_w;
  const int height = landscape_ ? form_.paper_w : form_.paper_h;
  std::vector<const ControlDef*> off;
  for (const int bi : {header_, footer_}) {
    if (bi < 0) continue;
    const FilledBand& band = bands_[static_cast<std::size_t>(bi)];
    for (const FilledControl& c : band.controls) {
      const int x = band.def->x + c.def->x, y = band.def->y + c.def->y;
      if (y + c.h > height || x + c.w > width) off.push_back(c.def);
    }
  }
  return off;
}

void Report::SetImageFile(int number, std::string path) {
  FilledControl* c = FindControl(number);
  if (c != nullptr && c->def->kind == ControlKind::kImage) c->image = std::move(path);
}

void Report::SetFont(int number, const Font& font) {
  FilledControl* c = FindControl(number);
  if (c == nullptr || c->def->own_font) return;
  c->font = font;
  Measure(*c);
}

void Report::WatchedValue(const FilledBand& brk, std::string* out) const {
  const VarRef& v = refs_[static_cast<std::size_t>(brk.watch_ref)];
  if (v.kind == VarRef::Kind::kFixed || v.kind == VarRef::Kind::kZText)
    out->assign(Clip(TextOf(v)));
  else
    out->assign(static_cast<const char*>(v.ptr), v.size);
}

void Report::StartPage() {
  deferred_.clear();
  page_.texts.reserve(128);
  page_.texts.clear();
  page_.lines.clear();
  page_.images.clear();
  page_.boxes.clear();
  page_.landscape = landscape_;
  page_.width = landscape_ ? form_.paper_h : form_.paper_w;
  page_.height = landscape_ ? form_.paper_w : form_.paper_h;
  page_.number = pages_finished_ + 1;
  page_open_ = true;
  cursor_y_ = form_.detail_y;
  if (header_ >= 0) {
    const FilledBand& h = bands_[static_cast<std::size_t>(header_)];
    PlaceBand(h, h.def->x, h.def->y);
  }
}

// Where the text of T ends on its line, for a text that follows it: a text that prints nothing
// takes no room, so its follower stands where it would have started.
int Report::FollowFrom(const PageText& t) {
  const std::string_view shown = Clip(t.text);
  if (shown.empty()) return t.x;
  const double width = fonts::TextWidth(t.font, shown);
  double end = t.x + t.indent + width;
  if (t.align == Align::kRight) end = t.x + t.w;
  if (t.align == Align::kCenter) end = t.x + (t.w + width) / 2;
  if (t.clip) end = std::min(end, static_cast<double>(t.x + t.w));
  return Units(end + fonts::TextWidth(t.font, " "));
}

void Report::PlaceBand(const FilledBand& band, int x, int y) {
  const std::size_t band_first_text = page_.texts.size();
  for (const FilledControl& c : band.controls) {
    const ControlDef& d = *c.def;
    switch (d.kind) {
      case ControlKind::kFixed:
      case ControlKind::kVariable: {
        PageText& t = page_.texts.emplace_back();
        t.x = x + d.x;
        t.y = y + d.y;
        t.w = c.w;
        t.h = c.h;
        t.clip = c.clip;
        t.align = d.align;
        t.indent = d.indent;
        t.font = c.font;
        t.number = d.number;
        if (d.kind == ControlKind::kFixed && d.group_end != 0 && group_break_ >= 0)
          deferred_.emplace_back(page_.texts.size() - 1, &c);
        else if (d.kind == ControlKind::kFixed)
          t.text.assign(d.text);
        else if (c.ref >= 0)
          FormatValue(c.picture, refs_[static_cast<std::size_t>(c.ref)], &t.text);
        if (d.follows != 0) {
          for (std::size_t k = page_.texts.size() - 1; k-- > band_first_text;) {
            if (page_.texts[k].number == d.follows) {
              t.x = FollowFrom(page_.texts[k]);
              break;
            }
          }
        }
        if (d.kind == ControlKind::kVariable && cut_listener_) TellCut(c, t);
        break;
      }
      case ControlKind::kImage:
        if (!c.image.empty())
          page_.images.push_back({x + d.x, y + d.y, c.w, c.h, c.image, d.number});
        break;
      case ControlKind::kLine:
        page_.lines.push_back({x + d.x, y + d.y, x + d.x + d.w, y + d.y + d.h, 0, 0, d.number});
        break;
      case ControlKind::kQrCode:
        if (c.ref >= 0) {
          PlaceQrCode(TextOf(refs_[static_cast<std::size_t>(c.ref)]), x + d.x, y + d.y,
                      std::min(d.w, d.h), d.number, &page_);
        }
        break;
    }
  }
  GiveWayToUnclipped(band_first_text);
}

// Only texts held as texts are told: a number is never cut (it prints as '#' instead), and a date
// is always whole.
void Report::TellCut(const FilledControl& c, const PageText& t) const {
  if (c.ref < 0 || !c.picture_ok || c.picture.kind != Picture::Kind::kText) return;
  const VarRef& ref = refs_[static_cast<std::size_t>(c.ref)];
  if (ref.kind != VarRef::Kind::kFixed && ref.kind != VarRef::Kind::kZText) return;
  const std::string_view value = Clip(TextOf(ref));
  std::size_t shown = t.text.size();
  const double room = t.w - t.indent;
  if (t.clip && fonts::TextWidth(t.font, t.text) > room) {
    // The longest beginning that the box holds whole.
    std::size_t lo = 0, hi = t.text.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (fonts::TextWidth(t.font, std::string_view(t.text).substr(0, mid)) <= room) lo = mid;
      else hi = mid - 1;
    }
    shown = lo;
  }
  if (shown < value.size()) cut_listener_(CutText{c.def, value, shown});
}

// A number is never cut and may reach left of its box. A clipped text of the same band and line
// that it would reach into is cut short instead, one blank before the number's first digit.
void Report::GiveWayToUnclipped(std::size_t first) {
  for (std::size_t i = first; i < page_.texts.size(); ++i) {
    const PageText& u = page_.texts[i];
    if (u.clip || u.align != Align::kRight) continue;
    const std::string_view shown = Clip(u.text);
    if (shown.empty()) continue;
    const double start = u.x + u.w - fonts::TextWidth(u.font, shown);
    if (start >= u.x) continue;
    for (std::size_t j = first; j < page_.texts.size(); ++j) {
      PageText& c = page_.texts[j];
      if (!c.clip || c.y >= u.y + u.h || u.y >= c.y + c.h) continue;
      const int stop = static_cast<int>(std::floor(start - fonts::TextWidth(c.font, " ")));
      if (c.x < stop && stop < c.x + c.w) c.w = stop - c.x;
    }
  }
}

void Report::PrintBand(int number) {
  if (!open_) return;
  const int bi = BandIndex(number);
  if (bi < 0) return;
  const FilledBand& band = bands_[static_cast<std::size_t>(bi)];
  if (band.def->kind != BandKind::kDetail) return;
  const int bottom = form_.detail_y + form_.detail_h;

  for (const int k : band.breaks) {
    FilledBand& brk = bands_[static_cast<std::size_t>(k)];
    WatchedValue(brk, &scratch_);
    if (brk.has_last && scratch_ != brk.last && page_open_) {
      if (brk.footer >= 0) {
        const FilledBand& f = bands_[static_cast<std::size_t>(brk.footer)];
        if (cursor_y_ + f.def->h <= bottom) {
          PlaceBand(f, form_.detail_x, cursor_y_);
          cursor_y_ += f.def->h;
        }
      }
      FinishPage();
    }
    if (brk.has_last && scratch_ != brk.last && k == group_break_) ReleaseGroup();
    brk.last.swap(scratch_);
    brk.has_last = true;
  }

  if (!page_open_) StartPage();
  if (cursor_y_ + band.def->h > bottom && cursor_y_ > form_.detail_y) {
    FinishPage();
    StartPage();
  }
  PlaceBand(band, form_.detail_x, cursor_y_);
  cursor_y_ += band.def->h;
}

void Report::FinishPage() {
  if (!page_open_) return;
  if (footer_ >= 0) {
    const FilledBand& f = bands_[static_cast<std::size_t>(footer_)];
    PlaceBand(f, f.def->x, f.def->y);
  }
  page_open_ = false;
  ++pages_finished_;
  if (group_break_ >= 0) {
    // The page changes places with a held slot, so the next page reuses an earlier one's storage.
    if (held_count_ == held_.size()) {
      held_.emplace_back();
      held_deferred_.emplace_back();
    }
    std::swap(held_[held_count_], page_);
    std::swap(held_deferred_[held_count_], deferred_);
    ++held_count_;
    return;
  }
  if (sink_ != nullptr) sink_->PageFinished(page_);
}

void Report::EndGroup(int number) {
  FinishPage();
  if (group_break_ >= 0 && BandIndex(number) == group_break_) ReleaseGroup();
}

// The group's pages are all finished: each text taken at its end gets its value, or leaves the
// pages it does not print on, and the pages go to the sink in order.
void Report::ReleaseGroup() {
  const std::size_t count = held_count_;
  const std::string pages = std::to_string(count);
  std::vector<std::size_t> unprinted;
  for (std::size_t i = 0; i < count; ++i) {
    Page& page = held_[i];
    unprinted.clear();
    for (const auto& [index, ctl] : held_deferred_[i]) {
      const ControlDef& d = *ctl->def;
      const bool prints = d.print_when == PrintWhen::kAlways ||
                          (d.print_when == PrintWhen::kSeveralPages && count > 1) ||
                          (d.print_when == PrintWhen::kNotLastPage && i + 1 < count);
      if (!prints) {
        unprinted.push_back(index);
        continue;
      }
      PageText& t = page.texts[index];
      t.text.assign(d.text);
      for (const auto& [field, value] :
           {std::pair<std::string_view, std::string>{"{pages}", pages},
            std::pair<std::string_view, std::string>{"{page}", std::to_string(i + 1)}}) {
        for (auto at = t.text.find(field); at != std::string::npos;
             at = t.text.find(field, at + value.size()))
          t.text.replace(at, field.size(), value);
      }
      if (d.w <= 0) t.w = Units(fonts::TextWidth(t.font, t.text));
    }
    for (auto it = unprinted.rbegin(); it != unprinted.rend(); ++it)
      page.texts.erase(page.texts.begin() + static_cast<std::ptrdiff_t>(*it));
    if (sink_ != nullptr) sink_->PageFinished(page);
  }
  held_count_ = 0;
}

void Report::Close() {
  FinishPage();
  ReleaseGroup();
  open_ = false;
}

}  // namespace fvn::report

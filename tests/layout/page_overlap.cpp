// The widest values of a form's variables and the pairwise check of a page's drawn extents.
#include "tests/layout/page_overlap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/fonts/font_metrics.h"
#include "platform/report/picture.h"
#include "platform/report/report.h"
#include "platform/text/dates.h"

namespace fvn::layout_test {
namespace {

using report::ControlDef;
using report::ControlKind;
using report::Font;
using report::Picture;

// The codes of Windows-1252 that stand for a printable character.
bool Printable(int code) {
  if (code < 0x20 || code == 0x7F) return false;
  return code != 0x81 && code != 0x8D && code != 0x8F && code != 0x90 && code != 0x9D;
}

// The sum of the widths of TEXT in each of FONTS: the text that is widest over all the controls
// showing one variable.
double Width(const std::vector<Font>& fonts, std::string_view text) {
  double sum = 0;
  for (const Font& f : fonts) sum += fonts::TextWidth(f, text);
  return sum;
}

struct Uses {
  std::vector<Font> fonts;
  std::vector<Picture> pictures;
};

std::string WidestText(const Uses& u) {
  int length = 0;
  for (const Picture& p : u.pictures) length = std::max(length, p.width);
  char widest = 'W';
  double best = 0;
  for (int code = 0; code < 256; ++code) {
    if (!Printable(code)) continue;
    const std::string one(1, static_cast<char>(code));
    if (const double w = Width(u.fonts, one); w > best) {
      best = w;
      widest = one[0];
    }
  }
  return std::string(static_cast<std::size_t>(length), widest);
}

double WidestNumber(const Uses& u) {
  char digit = '9';
  double best_digit = 0;
  for (char d = '0'; d <= '9'; ++d) {
    if (const double w = Width(u.fonts, std::string(1, d)); w >= best_digit) {
      best_digit = w;
      digit = d;
    }
  }
  // Decimals as the picture has them, so that rounding does not turn the nines into zeros.
  const auto decimals = static_cast<std::size_t>(u.pictures[0].decimals);
  double widest = 0, best = -1;
  std::string out;
  for (int whole = 1; whole <= 17; ++whole) {
    for (const int sign : {1, -1}) {
      std::string digits(static_cast<std::size_t>(whole), digit);
      if (decimals > 0) digits += "." + std::string(decimals, digit);
      const double value = sign * std::stod(digits);
      double w = 0;
      for (const Picture& p : u.pictures) {
        report::FormatNumber(p, value, &out);
        if (!out.empty() && out[0] == '#') {
          w = -1;
          break;
        }
        for (const Font& f : u.fonts) w += fonts::TextWidth(f, out);
      }
      if (w > best) {
        best = w;
        widest = value;
      }
    }
  }
  return widest;
}

int32_t WidestDate(const Uses& u) {
  int32_t widest = text::DayNumberFromYmd(2000, 1, 1);
  double best = -1;
  std::string out;
  for (const int year : {1888, 2888, 8888, 9999}) {
    const int32_t first = text::DayNumberFromYmd(year, 1, 1);
    for (int32_t day = first; day < first + 365; ++day) {
      report::FormatDate(day, &out);
      if (const double w = Width(u.fonts, out); w > best) {
        best = w;
        widest = day;
      }
    }
  }
  return widest;
}

}  // namespace

WidestValues::WidestValues(const report::FormDef& form) {
  std::map<std::string_view, Uses> uses;
  std::vector<std::string_view> order;
  std::vector<std::string_view> qr;  // variables shown as QR codes
  for (const report::BandDef& band : form.bands) {
    if (!band.break_binding.empty() && !uses.count(band.break_binding)) {
      uses[band.break_binding];
      order.push_back(band.break_binding);
    }
    for (const ControlDef& c : band.controls) {
      if (c.kind == ControlKind::kQrCode) {
        qr.push_back(c.binding);
        continue;
      }
      if (c.kind != ControlKind::kVariable) continue;
      Picture p;
      if (!report::ParsePicture(c.picture, &p))
        throw std::invalid_argument("control " + std::to_string(c.number) + ": bad picture");
      if (!uses.count(c.binding)) order.push_back(c.binding);
      Uses& u = uses[c.binding];
      u.fonts.push_back(c.font);
      u.pictures.push_back(p);
    }
  }
  for (const std::string_view name : order) {
    const Uses& u = uses[name];
    const auto kind = u.pictures.empty() ? Picture::Kind::kText : u.pictures[0].kind;
    if (kind == Picture::Kind::kNumber) {
      bindings_.emplace_back(std::string(name), report::Bind(numbers_.emplace_back(WidestNumber(u))));
    } else if (kind == Picture::Kind::kDate) {
      bindings_.emplace_back(std::string(name), report::BindDate(dates_.emplace_back(WidestDate(u))));
    } else {
      ZText<256>& t = texts_.emplace_back();
      t = u.pictures.empty() ? std::string("1") : WidestText(u);
      bindings_.emplace_back(std::string(name), report::Bind(t));
    }
  }
  // A QR code at its largest: as long a text as its variable holds, so the symbol has the most
  // modules it can have.
  for (const std::string_view name : qr) {
    ZText<1024>& t = qr_texts_.emplace_back();
    t = std::string(1023, 'W');
    bindings_.emplace_back(std::string(name), report::Bind(t));
  }
}

std::vector<report::Page> FillWidestPages(const report::FormDef& form,
                                          const std::vector<int>& bands) {
  struct Sink : report::PageSink {
    std::vector<report::Page> pages;
    void PageFinished(const report::Page& p) override { pages.push_back(p); }
  } sink;
  const WidestValues values(form);
  report::Report r(form);
  std::string error;
  if (!r.Open(values.bindings(), &error)) throw std::runtime_error(error);
  r.SetPageSink(&sink);
  for (const int band : bands) r.PrintBand(band);
  r.Close();
  return sink.pages;
}

report::Page FillWidest(const report::FormDef& form, const std::vector<int>& bands) {
  std::vector<report::Page> pages = FillWidestPages(form, bands);
  if (pages.size() != 1)
    throw std::runtime_error("the bands filled " + std::to_string(pages.size()) + " pages");
  return pages[0];
}

void WidenGroupEndTexts(const report::FormDef& form, report::Page* page) {
  for (report::PageText& t : page->texts) {
    const ControlDef* def = nullptr;
    for (const report::BandDef& band : form.bands)
      for (const ControlDef& c : band.controls)
        if (c.number == t.number && c.group_end != 0) def = &c;
    if (def == nullptr) continue;
    char digit = '0';
    for (char d = '0'; d <= '9'; ++d)
      if (fonts::TextWidth(t.font, std::string(1, d)) > fonts::TextWidth(t.font, std::string(1, digit)))
        digit = d;
    const std::string widest(3, digit);
    t.text.assign(def->text);
    for (const std::string_view field : {"{pages}", "{page}"})
      for (auto at = t.text.find(field); at != std::string::npos; at = t.text.find(field))
        t.text.replace(at, field.size(), widest);
    if (def->w <= 0) t.w = static_cast<int>(std::ceil(fonts::TextWidth(t.font, t.text)));
  }
}

report::PageText MarkText(const report::PageMark& mark) {
  report::PageText t;
  const double width = fonts::TextWidth(mark.font, mark.text);
  t.w = static_cast<int>(std::ceil(width));
  t.h = static_cast<int>(std::ceil(fonts::Vertical(mark.font).height));
  t.x = mark.x;
  if (mark.align == report::Align::kRight) t.x = mark.x - t.w;
  if (mark.align == report::Align::kCenter) t.x = mark.x - t.w / 2;
  t.y = mark.y;
  t.align = report::Align::kLeft;
  t.font = mark.font;
  t.text = mark.text;
  return t;
}

Extent DrawnExtent(const report::PageText& t) { return report::DrawnExtent(t); }

std::vector<std::string> Overlaps(const report::Page& page) {
  std::vector<std::string> out;
  for (const report::Overlap& o : report::FindOverlaps(page)) out.push_back(o.what);
  return out;
}

}  // namespace fvn::layout_test

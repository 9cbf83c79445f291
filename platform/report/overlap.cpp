// The pairwise check of a page's drawn extents.
#include "platform/report/overlap.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/fonts/font_metrics.h"
#include "platform/text/fixed_text.h"

namespace fvn::report {
namespace {

std::string Describe(const char* kind, int number, std::string_view text, const Extent& e) {
  char where[96];
  std::snprintf(where, sizeof where, " [%.0f,%.0f %.0f,%.0f]", e.x1, e.y1, e.x2, e.y2);
  std::string out = std::string(kind) + " " + std::to_string(number);
  if (!text.empty()) out += " \"" + std::string(text) + "\"";
  return out + where;
}

}  // namespace

Extent DrawnExtent(const PageText& t) {
  const std::string_view shown = Clip(t.text);
  const double width = fonts::TextWidth(t.font, shown);
  double x = t.x + t.indent;
  if (t.align == Align::kRight) x = t.x + t.w - width;
  if (t.align == Align::kCenter) x = t.x + (t.w - width) / 2;
  Extent e{x, static_cast<double>(t.y), x + width, t.y + fonts::Vertical(t.font).ascent};
  if (t.clip) {
    e.x1 = std::max(e.x1, static_cast<double>(t.x));
    e.x2 = std::min(e.x2, static_cast<double>(t.x + t.w));
    e.y2 = std::min(e.y2, static_cast<double>(t.y + t.h));
  }
  return e;
}

std::vector<Overlap> FindOverlaps(const Page& page) {
  struct Item {
    std::string name;
    Extent e;
    bool text;
    int number;
  };
  std::vector<Item> items;
  for (const PageText& t : page.texts) {
    const Extent e = DrawnExtent(t);
    if (!e.Empty()) items.push_back({Describe("text", t.number, Clip(t.text), e), e, true, t.number});
  }
  for (const PageImage& im : page.images) {
    const Extent e{static_cast<double>(im.x), static_cast<double>(im.y),
                   static_cast<double>(im.x + im.w), static_cast<double>(im.y + im.h)};
    items.push_back({Describe("image", im.number, "", e), e, false, im.number});
  }
  for (const PageLine& l : page.lines) {
    const Extent e{static_cast<double>(std::min(l.x1, l.x2)),
                   static_cast<double>(std::min(l.y1, l.y2)),
                   static_cast<double>(std::max(l.x1, l.x2)),
                   static_cast<double>(std::max(l.y1, l.y2))};
    items.push_back({Describe("rule", l.number, "", e), e, false, l.number});
  }
  // The filled boxes of one control (a QR code's modules) as the one square they cover.
  std::map<int, Extent> codes;
  for (const PageBox& b : page.boxes) {
    auto [it, fresh] = codes.try_emplace(b.number, Extent{static_cast<double>(b.x),
                                                          static_cast<double>(b.y),
                                                          static_cast<double>(b.x + b.w),
                                                          static_cast<double>(b.y + b.h)});
    Extent& e = it->second;
    e.x1 = std::min<double>(e.x1, b.x);
    e.y1 = std::min<double>(e.y1, b.y);
    e.x2 = std::max<double>(e.x2, b.x + b.w);
    e.y2 = std::max<double>(e.y2, b.y + b.h);
  }
  for (const auto& [number, e] : codes) items.push_back({Describe("QR code", number, "", e), e, false, number});
  // Boxes overlap when they share more than an edge; a rule (no height) lies over a text when
  // it passes between the text's top and baseline.
  auto over = [](const Extent& a, const Extent& b) {
    const bool across = a.x1 < b.x2 && b.x1 < a.x2;
    const bool down = (a.y1 < b.y2 && b.y1 < a.y2) || (a.y1 == a.y2 && b.y1 < a.y1 && a.y1 < b.y2) ||
                      (b.y1 == b.y2 && a.y1 < b.y1 && b.y1 < a.y2);
    return across && down;
  };
  std::vector<Overlap> out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (!items[i].text && !items[j].text) continue;  // rules and images may meet each other
      if (over(items[i].e, items[j].e))
        out.push_back({items[i].number, items[j].number, items[i].name + " over " + items[j].name});
    }
  }
  return out;
}

}  // namespace fvn::report

// The shared check that no text of a page is drawn over another: a form filled with the widest
// content each of its variables can show, and the drawn extents of a page's texts, rules and
// images compared pair by pair. Every feature that adds something to the invoice page checks
// itself with it:
//
//   fvn::layout_test::WidestValues values(form);       // every variable of the form, widest
//   report::Report r(form);
//   r.Open(values.bindings(), &error);                  // (plus any bindings of its own)
//   ... print the bands, collect the finished pages ...
//   EXPECT_THAT(fvn::layout_test::Overlaps(page), ::testing::IsEmpty());
//
// or, for the invoice form's bands in their usual order, FillWidest(form) gives the page
// (FillWidestPages the pages of an invoice of several). Texts known only at an invoice's end
// are widened with WidenGroupEndTexts; a copy's mark joins the page as MarkText(mark).
#ifndef FVN27_TESTS_LAYOUT_PAGE_OVERLAP_H
#define FVN27_TESTS_LAYOUT_PAGE_OVERLAP_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/text/fixed_text.h"
#include "platform/report/binding.h"
#include "platform/report/form.h"
#include "platform/page/page.h"
#include "platform/report/overlap.h"

namespace fvn::layout_test {

// A value for every variable of a form (and its break's watched variable), the widest that the
// controls showing it can print: a text is its longest picture's length of the character that
// is widest in its controls' fonts; a number is the widest value its picture prints without
// overflowing, of the font's widest digit; a date the widest date.
class WidestValues {
 public:
  explicit WidestValues(const report::FormDef& form);
  WidestValues(const WidestValues&) = delete;
  WidestValues& operator=(const WidestValues&) = delete;

  const report::Bindings& bindings() const { return bindings_; }

 private:
  std::deque<ZText<256>> texts_;
  std::deque<ZText<1024>> qr_texts_;
  std::deque<double> numbers_;
  std::deque<int32_t> dates_;
  report::Bindings bindings_;
};

// The page of FORM with every variable at its widest: BANDS (detail band numbers) printed in
// order onto one page, under the page header and above the page footer the form prints itself.
report::Page FillWidest(const report::FormDef& form, const std::vector<int>& bands);
// The same for bands that fill several pages: every page, in order.
std::vector<report::Page> FillWidestPages(const report::FormDef& form,
                                          const std::vector<int>& bands);

// The texts of PAGE known only when its invoice ends ("Página X de Y") at their widest: each
// number of pages three of the font's widest digit, as an invoice of up to 999 pages shows.
void WidenGroupEndTexts(const report::FormDef& form, report::Page* page);

// MARK as a text of the page, where an output draws it over the page (a copy's mark).
report::PageText MarkText(const report::PageMark& mark);

// The engine's own check (platform/report/overlap.h), under the names the tests use.
using report::Extent;
Extent DrawnExtent(const report::PageText& text);

// Every pair of elements of PAGE drawn over each other: text and text, text and image, text and
// rule (a rule through a text's letters), text and QR code. Each pair as "text 94 "..." [x1,y1 x2,y2] over
// text 95 ...", so a failure says where. Empty when nothing overlaps.
std::vector<std::string> Overlaps(const report::Page& page);

}  // namespace fvn::layout_test

#endif  // FVN27_TESTS_LAYOUT_PAGE_OVERLAP_H

// Whether anything of a finished page is drawn over something else: the drawn extent of each
// text (where its letters are, cut at its box when it is clipped), image, rule and QR code,
// compared pair by pair. The form's tests fill it at its widest and expect nothing; the host's
// settings check fills it with a company's own settings and names what meets.
#ifndef FVN27_PLATFORM_REPORT_OVERLAP_H
#define FVN27_PLATFORM_REPORT_OVERLAP_H

#include <string>
#include <vector>

#include "platform/page/page.h"

namespace fvn::report {

// Where something of the page is drawn, in page units: a text from where its alignment puts its
// first letter to the end of its last (trailing blanks draw nothing), from the top of its line to
// the baseline, cut at its box when it is clipped; an image its box; a rule its segment.
struct Extent {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool Empty() const { return x2 <= x1 || y2 < y1; }
};
Extent DrawnExtent(const PageText& text);

// Two elements of a page drawn over each other; FIRST and SECOND are their element numbers.
struct Overlap {
  int first = 0, second = 0;
  std::string what;  // "text 94 "..." [x1,y1 x2,y2] over text 95 ...", so a failure says where
};

// Every pair of elements of PAGE drawn over each other: text and text, text and image, text and
// rule (a rule through a text's letters), text and QR code. Empty when nothing overlaps.
std::vector<Overlap> FindOverlaps(const Page& page);

}  // namespace fvn::report

#endif  // FVN27_PLATFORM_REPORT_OVERLAP_H

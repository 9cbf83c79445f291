// The filling engine: a form opened with bindings to program variables, detail bands printed by
// number, page headers and footers printed by themselves, detail bands stacked in the detail
// area without splitting, and the group break. Each finished page goes to the page sink; the
// engine keeps only the page under way, so memory stays flat in the number of pages.
//
// Page assembly:
//  1. A page starts when a band is printed and no page is open; its page header is printed then,
//     with the values its variables hold at that moment.
//  2. Detail bands stack downward from the detail area's top, at its left edge.
//  3. A band that would reach below the detail area's lower edge goes whole to a new page (a band
//     taller than the whole area is placed at the top of a fresh page and runs past it).
//  4. Finishing a page prints the page footer with the values of that moment.
//  5. A band inside a break compares the watched value with its value when the previous band
//     inside that break was printed; when it differs, the break's group footer takes its height
//     on the page under way (when it fits) and that page is finished, so the band starts a new
//     page. The first band after Open has nothing to compare with. The footer adds no page of its
//     own: with no page open, nothing is printed.
//  6. FinishPage() and Close() finish the page under way; with none open they add no page.
//  7. Texts whose value is known only at the end of a break's group (ControlDef::group_end:
//     "page 2 of 3", "continued") are left empty on the page; the group's finished pages are
//     held until the group ends (its watched value changes, EndGroup, Close or Open), then
//     those texts are filled in, or taken off the pages they do not print on, and the pages
//     go to the sink in order. A form without such texts hands each page over as it finishes.
//     Only the current group's pages are held (an invoice is a few pages), so memory stays flat
//     over a run.
// Pages carry every element of the form, also in landscape, where the page footer runs past the
// 8.5-inch paper: the writers cut at the paper's edge.
#ifndef FVN27_PLATFORM_REPORT_REPORT_H
#define FVN27_PLATFORM_REPORT_REPORT_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/report/binding.h"
#include "platform/report/form.h"
#include "platform/page/page.h"
#include "platform/report/picture.h"

namespace fvn::report {

// A variable text that does not print whole: its picture cut it, or its box clipped it.
struct CutText {
  const ControlDef* control = nullptr;
  std::string_view value;  // the value as held, trailing blanks removed
  std::size_t shown = 0;   // how many of its first characters print whole
};

class Report {
 public:
  // FORM must outlive the report. Fixed texts are measured here and again on SetFont.
  explicit Report(const FormDef& form);
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Resolves every variable string and every break to a binding. False, with the missing names
  // (or a picture that does not parse, or a text taken at the end of a band that is no break)
  // in *ERROR, when one is unbound; the report stays closed. Pages still held go out first.
  bool Open(const Bindings& bindings, std::string* error);
  bool IsOpen() const { return open_; }

  // The file of image control NUMBER (UTF-8 path). Empty: the control draws nothing.
  void SetImageFile(int number, std::string path);
  // Replaces the font of element NUMBER. Bands draw no text of their own, so a band's number is
  // accepted and changes nothing; the caller overrides every element 1..HighestElement(). A
  // control defined with its own font keeps it.
  void SetFont(int number, const Font& font);
  int HighestElement() const { return form_.HighestElement(); }
  // Calls F(font) with the font of every control as it prints now, so that a caller can know
  // ahead every face the pages can show.
  template <class F>
  void ForEachFont(F f) const {
    for (const FilledBand& band : bands_)
      for (const FilledControl& control : band.controls) f(control.font);
  }
  // Whether TEXT, drawn in the font of the first control bound to BINDING as it prints now,
  // stays inside that control's box; true when no control shows BINDING.
  bool TextFits(std::string_view binding, std::string_view text) const;
  void SetLandscape(bool on) { landscape_ = on; }
  // The controls of the page header and footer that reach past the paper in the orientation
  // set now (a portrait form laid on a landscape sheet loses what lies below its height), in
  // form order. Empty when everything fits.
  std::vector<const ControlDef*> ControlsOffPaper() const;
  // LISTENER hears of every text value that a band prints cut (CutText), as the band is
  // placed; an empty one hears nothing.
  void SetCutListener(std::function<void(const CutText&)> listener) {
    cut_listener_ = std::move(listener);
  }
  // Finished pages go to SINK (not owned; nullptr drops them, counting only).
  void SetPageSink(PageSink* sink) { sink_ = sink; }

  // Prints detail band NUMBER; other numbers, and calls while the report is not open, are
  // ignored.
  void PrintBand(int number);
  void FinishPage();
  // The group of break band NUMBER has ended here, whatever its watched value does next: the
  // page under way is finished and the group's held pages go to the sink. Two groups with the
  // same watched value are then counted apart.
  void EndGroup(int number);
  // Finishes the page under way and ends every group.
  void Close();
  // Pages finished since the report was made, held ones included; each page's number is one
  // more than this when it starts.
  int PagesFinished() const { return pages_finished_; }

 private:
  // A control as the filler uses it: its box, font and picture prepared once.
  struct FilledControl {
    const ControlDef* def;
    Font font;
    int w = 0, h = 0;  // the box: as defined or measured
    bool clip = false;
    Picture picture;
    bool picture_ok = false;
    int ref = -1;       // index into refs_ (variable strings)
    std::string image;  // image controls: file
  };
  struct FilledBand {
    const BandDef* def;
    std::vector<FilledControl> controls;
    int footer = -1;          // kBreak: index of its group footer band
    int watch_ref = -1;       // kBreak: index into refs_
    bool has_last = false;    // kBreak: a band inside it was printed since Open
    std::string last;         // kBreak: the watched value then
    std::vector<int> breaks;  // detail bands: enclosing breaks, innermost first
  };

  void Measure(FilledControl& c) const;
  void StartPage();
  void PlaceBand(const FilledBand& band, int x, int y);
  static int FollowFrom(const PageText& t);
  void TellCut(const FilledControl& c, const PageText& t) const;
  void GiveWayToUnclipped(std::size_t first);
  void WatchedValue(const FilledBand& brk, std::string* out) const;
  void ReleaseGroup();
  int BandIndex(int number) const;
  FilledControl* FindControl(int number);

  const FormDef& form_;
  std::vector<FilledBand> bands_;
  std::vector<VarRef> refs_;
  std::vector<std::pair<int, int>> element_;  // element number -> (band, control); control -1
  int header_ = -1, footer_ = -1;
  bool open_ = false;
  bool landscape_ = false;
  PageSink* sink_ = nullptr;
  std::function<void(const CutText&)> cut_listener_;
  bool page_open_ = false;
  int cursor_y_ = 0;
  int pages_finished_ = 0;
  Page page_;
  std::string scratch_;
  // Texts taken at a group's end: the index of the band break whose group they wait for (-1:
  // the form has none), the page under way's such texts (index into its texts, control), and
  // the group's finished pages with theirs (the first HELD_COUNT_ of the slots; the others keep
  // their storage for the next group).
  int group_break_ = -1;
  using Deferred = std::vector<std::pair<std::size_t, const FilledControl*>>;
  Deferred deferred_;
  std::vector<Page> held_;
  std::vector<Deferred> held_deferred_;
  std::size_t held_count_ = 0;
};

}  // namespace fvn::report

#endif  // FVN27_PLATFORM_REPORT_REPORT_H

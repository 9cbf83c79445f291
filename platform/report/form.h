// The form definition: the bands and controls of a banded report as plain data. A form is written
// once as tables (layout/) and never changes; the filler (report.h) keeps its own run-time state
// (fonts overridden, image files, resolved bindings) beside it.
#ifndef FVN27_PLATFORM_REPORT_FORM_H
#define FVN27_PLATFORM_REPORT_FORM_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/page/page.h"

namespace fvn::report {

// On which pages of its group a control taken at the group's end prints.
enum class PrintWhen : uint8_t {
  kAlways,
  kSeveralPages,  // only when the group has more than one page
  kNotLastPage,   // on every page of the group but its last
};

enum class ControlKind : uint8_t {
  kVariable,  // a variable's current value through a picture
  kFixed,     // a fixed text (Windows-1252 bytes)
  kImage,     // an image whose file is named at run time
  kLine,      // a straight rule from (x, y) to (x + w, y + h)
  kQrCode,    // a variable's current value as a QR code, filling the square of its box
};

// One control. Positions are relative to the top-left corner of its band, in 1/1000 inch.
struct ControlDef {
  int number = 0;  // element number, unique over the form (bands included)
  ControlKind kind = ControlKind::kFixed;
  int x = 0, y = 0, w = 0, h = 0;  // w, h 0 = sized to content (texts); lines use h 0
  Font font;                       // the effective font of the control
  Align align = Align::kLeft;
  int indent = 0;            // left indent inside the box, left alignment only
  std::string_view picture;  // variable strings: "s60", "d6.", "N(21.2)b", ...
  std::string_view text;     // fixed strings: Windows-1252 bytes
  std::string_view binding;  // variable strings: "LOC:RAZON", "FCT:CNSFCT", ...
  // Texts that continue a line: the number of an earlier control of the same band whose text
  // this one follows, one blank after where that text ends (x is then only the form's place).
  // 0: the control stands at x.
  int follows = 0;
  // A fixed text of the page header or footer whose value is known only when the group of the
  // break band GROUP_END has ended (its last page finished): "{page}" in its text becomes the
  // page's number within the group, "{pages}" the group's number of pages, and PRINT_WHEN says
  // on which of the group's pages it prints. The filler holds the group's pages until then.
  // 0: the text is taken when its band is printed.
  int group_end = 0;
  PrintWhen print_when = PrintWhen::kAlways;
  // The control keeps its font when the caller overrides the fonts of the form (a text that
  // must stay on its line whatever the user's font).
  bool own_font = false;
};

enum class BandKind : uint8_t {
  kPageHeader,   // printed by the filler when a page starts
  kBreak,        // a container: a group break on break_binding, holding detail bands
  kDetail,       // printed on request, stacked in the detail area
  kGroupFooter,  // printed by the filler when its break's watched value changes
  kPageFooter,   // printed by the filler when a page is finished
};

struct BandDef {
  int number = 0;
  std::string_view name;
  BandKind kind = BandKind::kDetail;
  // Page headers and footers stand at (x, y) on the page; detail bands and group footers are
  // stacked in the detail area and use only their height.
  int x = 0, y = 0, w = 0, h = 0;
  int parent = 0;                  // number of the enclosing break band, or 0
  std::string_view break_binding;  // kBreak: the watched variable
  std::vector<ControlDef> controls;
};

struct FormDef {
  std::string_view name;
  int paper_w = 8500, paper_h = 11000;  // portrait, as defined
  int detail_x = 0, detail_y = 0, detail_w = 0, detail_h = 0;
  Font base_font;
  std::vector<BandDef> bands;

  // The highest element number over bands and controls.
  int HighestElement() const;
  // The band with NUMBER, or nullptr.
  const BandDef* FindBand(int number) const;
};

}  // namespace fvn::report

#endif  // FVN27_PLATFORM_REPORT_FORM_H

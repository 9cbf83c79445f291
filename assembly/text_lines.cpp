// The four text routines on the shared frame: they run the two passes of text_pieces on the
// block of further locals and LOC:ENTERS, reading the texts straight from the FCT buffer. With
// "Rpt:AjustarTexto" they wrap instead (text_pieces' WrapText), measuring each line against the
// control that shows it. Either way every stored line that does not print whole is noted in
// the run's state for the invoice run to tell.
#include "assembly/text_lines.h"

#include <array>
#include <cstdint>
#include <string>

#include "assembly/text_pieces.h"
#include "host/host.h"
#include "layout/invoice_form.h"
#include "platform/report/report.h"

namespace fvn::assembly {
namespace {

constexpr const char* kConcepto = "CONCEPTO";
constexpr const char* kObservaciones = "OBSERVACIONES";

SplitCursor Cursor(Frame& f) { return SplitCursor{f.locals->POS_INI, f.locals->POS_SEP}; }

// The observation slots the page footer shows (LOC:OBSERVACIONES1, 2, ...), counted on the form.
std::size_t ShownObservationSlots() {
  static const std::size_t shown = [] {
    std::size_t n = 0;
    for (const report::BandDef& band : layout::InvoiceForm().bands)
      for (const report::ControlDef& c : band.controls)
        if (c.binding.rfind("LOC:OBSERVACIONES", 0) == 0) ++n;
    return n;
  }();
  return shown;
}

}  // namespace

void NoteTextLoss(Frame& f, const char* field, int32_t line, std::size_t lost, bool bare_lf) {
  if (lost == 0 && !bare_lf) return;
  for (TextCut& c : f.run.text_cuts) {
    if (std::string_view(c.field) == field && c.line == line) {
      c.lost += lost;
      c.bare_lf = c.bare_lf || bare_lf;
      return;
    }
  }
  f.run.text_cuts.push_back(TextCut{field, line, lost, bare_lf});
}

void CountConceptBreaks(Frame& f) {
  CountBreaks(host::FCT().CONCEPTO.View(), Cursor(f), f.loc->ENTERS);
}

void PrintConceptLines(Frame& f) {
  Loc& loc = *f.loc;
  loc.CONCEPTO.Clear();
  CountConceptBreaks(f);
  if (f.run.wrap_text) {
    WrapText(
        host::FCT().CONCEPTO.View(),
        [&](std::string_view text) { return f.report->TextFits("LOC:CONCEPTO", text); },
        [&](int32_t line, std::string_view text) {
          f.run.concept_line = line;
          loc.CONCEPTO = text;
          f.report->PrintBand(layout::kBandConcepto);
          return true;
        });
    return;
  }
  ExtractPieces(host::FCT().CONCEPTO.View(), Cursor(f), f.locals->NUM_LINEA, loc.ENTERS,
                [&](int32_t number, std::string_view piece, std::string_view whole) {
                  f.run.concept_line = number;
                  loc.CONCEPTO = piece;
                  f.report->PrintBand(layout::kBandConcepto);
                  NoteTextLoss(f, kConcepto, number, whole.size() - piece.size(),
                           HasBareLineFeed(whole));
                  return true;
                });
}

void CountObservationBreaks(Frame& f) {
  CountBreaks(host::FCT().OBSERVACIONES.View(), Cursor(f), f.loc->ENTERS);
}

void SplitObservations(Frame& f) {
  Loc& loc = *f.loc;
  FurtherLocals& l = *f.locals;
  constexpr auto kSlots = static_cast<int32_t>(std::tuple_size_v<decltype(loc.OBSERVACIONES)>);
  const auto shown = static_cast<int32_t>(ShownObservationSlots());
  CountObservationBreaks(f);
  if (f.run.wrap_text) {
    // The lines wrap within the slots; what takes a slot the footer does not show, or none, is
    // lost and told.
    int32_t slot = 0;
    WrapText(
        host::FCT().OBSERVACIONES.View(),
        [&](std::string_view text) { return f.report->TextFits("LOC:OBSERVACIONES1", text); },
        [&](int32_t line, std::string_view text) {
          ++slot;
          if (slot <= kSlots) {
            loc.OBSERVACIONES[static_cast<std::size_t>(slot - 1)] = text;
            f.run.observation_lines[static_cast<std::size_t>(slot - 1)] = line;
          }
          if (slot > shown) NoteTextLoss(f, kObservaciones, line, text.size(), false);
          return true;
        });
    for (l.IDX_VACIA = slot + 1; l.IDX_VACIA <= kSlots; ++l.IDX_VACIA)
      loc.OBSERVACIONES[static_cast<std::size_t>(l.IDX_VACIA - 1)].Clear();
    return;
  }
  // Lines past the last slot are dropped, and those past the slots the page footer shows do not
  // print: both are told with the lines cut short.
  ExtractPieces(host::FCT().OBSERVACIONES.View(), Cursor(f), l.NUM_LINEA, loc.ENTERS,
                [&](int32_t number, std::string_view piece, std::string_view whole) {
                  if (number <= kSlots) {
                    loc.OBSERVACIONES[static_cast<std::size_t>(number - 1)] = piece;
                    f.run.observation_lines[static_cast<std::size_t>(number - 1)] = number;
                  }
                  const std::size_t lost =
                      number <= shown ? whole.size() - piece.size() : whole.size();
                  NoteTextLoss(f, kObservaciones, number, lost, HasBareLineFeed(whole));
                  return true;
                });
  for (l.IDX_VACIA = loc.ENTERS + 2; l.IDX_VACIA <= kSlots; ++l.IDX_VACIA)
    loc.OBSERVACIONES[static_cast<std::size_t>(l.IDX_VACIA - 1)].Clear();
}

}  // namespace fvn::assembly

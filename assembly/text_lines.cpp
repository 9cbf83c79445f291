// The four text routines on the shared frame: they run the two passes of text_pieces on the
// block of further locals and LOC:ENTERS, reading the texts straight from the FCT buffer.
#include "assembly/text_lines.h"

#include <array>
#include <cstdint>

#include "assembly/text_pieces.h"
#include "host/host.h"
#include "layout/invoice_form.h"
#include "platform/report/report.h"

namespace fvn::assembly {
namespace {

SplitCursor Cursor(Frame& f) { return SplitCursor{f.locals->POS_INI, f.locals->POS_SEP}; }

}  // namespace

void CountConceptBreaks(Frame& f) {
  CountBreaks(host::FCT().CONCEPTO.View(), Cursor(f), f.loc->ENTERS);
}

void PrintConceptLines(Frame& f) {
  Loc& loc = *f.loc;
  loc.CONCEPTO.Clear();
  CountConceptBreaks(f);
  ExtractPieces(host::FCT().CONCEPTO.View(), Cursor(f), f.locals->NUM_LINEA, loc.ENTERS,
                [&](int32_t, std::string_view piece) {
                  loc.CONCEPTO = piece;
                  f.report->PrintBand(layout::kBandConcepto);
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
  CountObservationBreaks(f);
  // Lines past the last slot are dropped: the form shows the first five in any case.
  ExtractPieces(host::FCT().OBSERVACIONES.View(), Cursor(f), l.NUM_LINEA, loc.ENTERS,
                [&](int32_t number, std::string_view piece) {
                  loc.OBSERVACIONES[static_cast<std::size_t>(number - 1)] = piece;
                  return number < kSlots;
                });
  for (l.IDX_VACIA = loc.ENTERS + 2; l.IDX_VACIA <= kSlots; ++l.IDX_VACIA)
    loc.OBSERVACIONES[static_cast<std::size_t>(l.IDX_VACIA - 1)].Clear();
}

}  // namespace fvn::assembly

// The concept and observation texts of the invoice header cut into printed lines: the concept
// text as one DETAIL_CONCEPTO band per line, the observations as the ten LOC:OBSERVACIONES
// slots that the page footer shows.
#ifndef FVN27_ASSEMBLY_TEXT_LINES_H
#define FVN27_ASSEMBLY_TEXT_LINES_H

#include <cstddef>
#include <cstdint>

#include "assembly/frame.h"

namespace fvn::assembly {

// LOC:ENTERS = the number of line breaks of FCT:CONCEPTO (trailing blanks removed).
void CountConceptBreaks(Frame& f);

// One DETAIL_CONCEPTO band per line of FCT:CONCEPTO, each with the line in LOC:CONCEPTO; at
// least one band, blank for an empty text. The form must be open.
void PrintConceptLines(Frame& f);

// LOC:ENTERS = the number of line breaks of FCT:OBSERVACIONES (trailing blanks removed).
void CountObservationBreaks(Frame& f);

// Slot k of LOC:OBSERVACIONES = line k of FCT:OBSERVACIONES, the slots after the last line
// emptied; prints nothing. A text of more than ten lines keeps its first ten.
void SplitObservations(Frame& f);

// Adds LOST characters (and a bare line feed) to what the run notes of stored line LINE of
// FIELD ("CONCEPTO", "OBSERVACIONES") for the current invoice; nothing lost, nothing noted.
void NoteTextLoss(Frame& f, const char* field, int32_t line, std::size_t lost, bool bare_lf);

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_TEXT_LINES_H

// Cutting a free text of the invoice into printed lines at its carriage returns. The two passes
// (count the separators, then take the pieces between them) work on the caller's position
// variables, so the invoice routines run them on their shared locals and tests on their own.
#ifndef FVN27_ASSEMBLY_TEXT_PIECES_H
#define FVN27_ASSEMBLY_TEXT_PIECES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fvn::assembly {

// A line separator is a carriage return; the byte right after it (the LF of a CR LF pair in the
// stored texts) is stepped over without being looked at.
inline constexpr char kLineSeparator = '\r';
// A printed line keeps at most this many bytes (its field holds 99).
inline constexpr std::size_t kPieceMax = 99;

// The positions both passes move, 1-based like the host's string positions.
struct SplitCursor {
  int32_t& POS_INI;  // start of the next piece
  int32_t& POS_SEP;  // the separator just found, 0 when there is none
};

// Counting pass: the number of separators in TEXT with its trailing blanks removed, stepping over
// each separator and the byte after it. Leaves the count in ENTERS as well.
int32_t CountBreaks(std::string_view text, SplitCursor cursor, int32_t& ENTERS);

// Extraction pass over SOURCE as stored, for the ENTERS + 1 pieces that the counting pass found:
// piece NUM_LINEA runs from POS_INI up to the next separator (or to the end of SOURCE), with its
// trailing blanks removed and cut to kPieceMax bytes; leading blanks stay. ON_PIECE receives each
// piece's number and text; returning false stops the pass.
void ExtractPieces(std::string_view source, SplitCursor cursor, int32_t& NUM_LINEA, int32_t ENTERS,
                   const std::function<bool(int32_t number, std::string_view piece)>& on_piece);

// The same pass, ON_PIECE receiving besides each piece as printed the whole piece before its cut
// (trailing blanks removed), so that a caller can tell what the cut lost.
void ExtractPieces(
    std::string_view source, SplitCursor cursor, int32_t& NUM_LINEA, int32_t ENTERS,
    const std::function<bool(int32_t number, std::string_view piece, std::string_view whole)>&
        on_piece);

// Whether a piece holds a line feed that no carriage return comes before: a text stored with
// bare LF line ends, which the separator does not break.
bool HasBareLineFeed(std::string_view piece);

// The wrapping way of cutting a text: lines end at CR LF, at a lone CR and at a lone LF (no byte
// after a separator is skipped unseen), and a line that FITS refuses is broken at the last blank
// of its longest beginning that fits (at that beginning when it holds no blank), each printed
// line kPieceMax bytes at most. The blanks at a break are dropped; a line's leading blanks stay.
// ON_LINE receives the number of the stored line (from 1) and each printed line; returning false
// stops. Trailing blanks of SOURCE are removed first, as the counting pass does; an empty text
// gives one empty line.
void WrapText(std::string_view source, const std::function<bool(std::string_view)>& fits,
              const std::function<bool(int32_t line, std::string_view text)>& on_line);

// Both passes on local positions: the pieces of SOURCE in order, always at least one.
std::vector<std::string> TextPieces(std::string_view source);

}  // namespace fvn::assembly

#endif  // FVN27_ASSEMBLY_TEXT_PIECES_H

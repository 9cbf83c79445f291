// The two passes over a text. Both find a separator from POS_INI on and continue two bytes past
// it, so they always agree on the number of pieces; the extraction's last piece is what remains
// after the last separator, empty when the text ends in a line break.
#include "assembly/text_pieces.h"

#include <algorithm>
#include <limits>

#include "platform/text/fixed_text.h"

namespace fvn::assembly {
namespace {

// Positions are 32-bit like the host's; the stored texts are a few thousand bytes, and a longer
// view is read only as far as a position can reach.
std::string_view Reachable(std::string_view text) {
  constexpr std::size_t kMax = std::numeric_limits<int32_t>::max() - 2;
  return text.size() > kMax ? text.substr(0, kMax) : text;
}

constexpr char kNoBytes[] = "";

// 1-based position of the first separator of TEXT at or after FROM, or 0.
int32_t FindSeparator(std::string_view text, int32_t from) {
  if (from < 1 || static_cast<std::size_t>(from) > text.size()) return 0;
  const std::size_t at = text.find(kLineSeparator, static_cast<std::size_t>(from - 1));
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

}  // namespace

int32_t CountBreaks(std::string_view text, SplitCursor cursor, int32_t& ENTERS) {
  text = Reachable(Clip(text));
  cursor.POS_INI = 1;
  ENTERS = 0;
  for (;;) {
    cursor.POS_SEP = FindSeparator(text, cursor.POS_INI);
    if (cursor.POS_SEP == 0) break;
    cursor.POS_INI = cursor.POS_SEP + 2;
    ENTERS += 1;
  }
  return ENTERS;
}

void ExtractPieces(std::string_view source, SplitCursor cursor, int32_t& NUM_LINEA, int32_t ENTERS,
                   const std::function<bool(int32_t number, std::string_view piece)>& on_piece) {
  ExtractPieces(source, cursor, NUM_LINEA, ENTERS,
                [&](int32_t number, std::string_view piece, std::string_view) {
                  return on_piece(number, piece);
                });
}

void ExtractPieces(
    std::string_view source, SplitCursor cursor, int32_t& NUM_LINEA, int32_t ENTERS,
    const std::function<bool(int32_t number, std::string_view piece, std::string_view whole)>&
        on_piece) {
  source = Reachable(source);
  cursor.POS_INI = 1;
  for (NUM_LINEA = 1; NUM_LINEA <= ENTERS + 1; ++NUM_LINEA) {
    cursor.POS_SEP = FindSeparator(source, cursor.POS_INI);
    // An empty piece still points at a real byte: callers copy it with memcpy.
    std::string_view piece(kNoBytes, 0);
    const auto start = static_cast<std::size_t>(cursor.POS_INI - 1);
    if (cursor.POS_SEP != 0) {
      piece = source.substr(start, static_cast<std::size_t>(cursor.POS_SEP) - 1 - start);
    } else if (start < source.size()) {
      piece = source.substr(start);
    }
    const std::string_view whole = Clip(piece);
    piece = whole.size() > kPieceMax ? whole.substr(0, kPieceMax) : whole;
    if (!on_piece(NUM_LINEA, piece, whole)) return;
    cursor.POS_INI = cursor.POS_SEP + 2;
  }
}

bool HasBareLineFeed(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i)
    if (piece[i] == '\n' && (i == 0 || piece[i - 1] != '\r')) return true;
  return false;
}

namespace {

// Breaks one stored line (no line ends in it) into printed lines.
bool WrapLine(std::string_view rest, int32_t number,
              const std::function<bool(std::string_view)>& fits,
              const std::function<bool(int32_t, std::string_view)>& on_line) {
  rest = Clip(rest);
  auto fits_here = [&](std::size_t n) {
    return n <= kPieceMax && fits(rest.substr(0, n));
  };
  for (;;) {
    if (fits_here(rest.size())) return on_line(number, rest);
    // The longest beginning that fits: the widths of longer beginnings only grow.
    std::size_t lo = 0, hi = std::min(rest.size(), kPieceMax);
    while (lo < hi) {
      const std::size_t mid = (lo + hi + 1) / 2;
      if (fits_here(mid)) lo = mid; else hi = mid - 1;
    }
    std::size_t cut = std::max<std::size_t>(lo, 1);  // at least one byte a line, or no end
    // A blank right after the beginning that fits is as good a break as one inside it.
    const std::size_t blank = rest.find_last_of(' ', cut);
    if (blank != std::string_view::npos && !Clip(rest.substr(0, blank)).empty()) cut = blank;
    if (!on_line(number, Clip(rest.substr(0, cut)))) return false;
    rest = rest.substr(cut);
    const std::size_t next = rest.find_first_not_of(' ');
    if (next == std::string_view::npos) return true;
    rest = rest.substr(next);
  }
}

}  // namespace

void WrapText(std::string_view source, const std::function<bool(std::string_view)>& fits,
              const std::function<bool(int32_t line, std::string_view text)>& on_line) {
  source = Clip(source);
  int32_t number = 1;
  for (;;) {
    const std::size_t end = source.find_first_of("\r\n");
    if (!WrapLine(source.substr(0, end == std::string_view::npos ? source.size() : end), number,
                  fits, on_line))
      return;
    if (end == std::string_view::npos) return;
    const std::size_t after =
        source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n' ? end + 2
                                                                                 : end + 1;
    source = source.substr(after);
    ++number;
  }
}

std::vector<std::string> TextPieces(std::string_view source) {
  int32_t pos_ini = 0, pos_sep = 0, num_linea = 0, enters = 0;
  const SplitCursor cursor{pos_ini, pos_sep};
  CountBreaks(source, cursor, enters);
  std::vector<std::string> pieces;
  ExtractPieces(source, cursor, num_linea, enters, [&](int32_t, std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  });
  return pieces;
}

}  // namespace fvn::assembly

// The splitting of a free text into printed lines, on its own positions: a table of texts and
// the pieces each must give.
#include "assembly/text_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fvn::assembly {
namespace {

struct PiecesCase {
  const char* name;
  std::string text;
  std::vector<std::string> pieces;
};

std::vector<PiecesCase> Cases() {
  const std::string x150(150, 'x');
  return {
      {"empty", "", {""}},
      {"blanks only", "    ", {""}},
      {"no CR, trailing blanks removed", "Servicios de marzo   ", {"Servicios de marzo"}},
      {"leading blanks kept", "   sangria", {"   sangria"}},
      {"CR LF joined", "primera linea\r\nsegunda linea", {"primera linea", "segunda linea"}},
      {"trailing CR LF", "uno\r\ndos\r\n", {"uno", "dos", ""}},
      {"blanks after the last CR LF", "uno\r\n     ", {"uno", ""}},
      {"empty line between", "uno\r\n\r\ndos", {"uno", "", "dos"}},
      {"blanks before a CR", "uno   \r\ndos", {"uno", "dos"}},
      {"CR then another character", "uno\rXdos\r\ntres", {"uno", "dos", "tres"}},
      {"CR CR: the second is skipped unseen", "uno\r\rdos", {"uno", "dos"}},
      {"lone LF stays inside", "uno\ndos", {"uno\ndos"}},
      {"CR as the last byte", "uno\r", {"uno", ""}},
      {"150 characters cut to 99", x150 + "\r\nfin", {std::string(99, 'x'), "fin"}},
      {"cut after the blanks are removed", std::string(100, 'a') + "   ", {std::string(99, 'a')}},
      {"accented Windows-1252 bytes",
       "Direcci\xf3n\r\nTel\xe9"
       "fono",
       {"Direcci\xf3n",
        "Tel\xe9"
        "fono"}},
      {"NUL inside a view is an ordinary byte",
       std::string("a\0b\r\nc", 6),
       {std::string("a\0b", 3), "c"}},
  };
}

TEST(TextPieces, TableOfTexts) {
  for (const PiecesCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextPieces(c.text), c.pieces);
  }
}

TEST(TextPieces, BothPassesMoveTheCallersPositions) {
  int32_t pos_ini = -7, pos_sep = -7, num_linea = -7, enters = -7;
  const SplitCursor cursor{pos_ini, pos_sep};
  const std::string text = "ab\r\ncd\r\n";
  EXPECT_EQ(CountBreaks(text, cursor, enters), 2);
  EXPECT_EQ(enters, 2);
  EXPECT_EQ(pos_ini, 9);  // past the last CR LF
  EXPECT_EQ(pos_sep, 0);

  std::vector<std::pair<int32_t, std::string>> seen;
  ExtractPieces(text, cursor, num_linea, enters, [&](int32_t n, std::string_view piece) {
    seen.emplace_back(n, std::string(piece));
    EXPECT_EQ(n, num_linea);
    return true;
  });
  const std::vector<std::pair<int32_t, std::string>> expected = {{1, "ab"}, {2, "cd"}, {3, ""}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(num_linea, 4);
}

TEST(TextPieces, ThePassStopsWhenTheReceiverSaysSo) {
  int32_t pos_ini = 0, pos_sep = 0, num_linea = 0, enters = 0;
  const SplitCursor cursor{pos_ini, pos_sep};
  const std::string text = "1\r\n2\r\n3\r\n4";
  CountBreaks(text, cursor, enters);
  int calls = 0;
  ExtractPieces(text, cursor, num_linea, enters, [&](int32_t n, std::string_view) {
    ++calls;
    return n < 2;
  });
  EXPECT_EQ(calls, 2);
}

// The wrapping way, with a line that fits when it has at most ten bytes: each case the printed
// lines, each with the number of the stored line it comes from.
TEST(WrapText, BreaksAtEveryLineEndAndAtTheLastBlankThatFits) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<int32_t, std::string>> lines;
  };
  const Case cases[] = {
      {"empty", "", {{1, ""}}},
      {"short", "uno dos", {{1, "uno dos"}}},
      {"CR LF, lone CR, lone LF", "a\r\nb\rc\nd", {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}}},
      {"trailing line end", "a\n", {{1, "a"}, {2, ""}}},
      {"at the last blank", "uno dos tres cuatro", {{1, "uno dos"}, {1, "tres"}, {1, "cuatro"}}},
      {"a blank right after what fits", "0123456789 fin", {{1, "0123456789"}, {1, "fin"}}},
      {"a word longer than the line", "abcdefghijklmno", {{1, "abcdefghij"}, {1, "klmno"}}},
      {"leading blanks stay on the first", "   uno dos tres", {{1, "   uno dos"}, {1, "tres"}}},
      {"blanks at the break dropped", "uno dos     tres", {{1, "uno dos"}, {1, "tres"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int32_t, std::string>> seen;
    WrapText(
        c.text, [](std::string_view t) { return t.size() <= 10; },
        [&](int32_t line, std::string_view text) {
          seen.emplace_back(line, std::string(text));
          return true;
        });
    EXPECT_EQ(seen, c.lines);
  }
  // However wide the line may be, a printed line keeps at most kPieceMax bytes.
  std::vector<std::string> wide;
  WrapText(
      std::string(150, 'x'), [](std::string_view) { return true; },
      [&](int32_t, std::string_view text) {
        wide.emplace_back(text);
        return true;
      });
  EXPECT_EQ(wide, (std::vector<std::string>{std::string(99, 'x'), std::string(51, 'x')}));
}

}  // namespace
}  // namespace fvn::assembly

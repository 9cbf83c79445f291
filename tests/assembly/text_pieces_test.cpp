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

}  // namespace
}  // namespace fvn::assembly

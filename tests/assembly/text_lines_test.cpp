// The concept lines as printed DETAIL_CONCEPTO bands and the observation lines in their ten
// slots, read from the FCT record as the invoice run leaves it.
#include "assembly/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/assembly/assembly_fixture.h"

namespace {

using assembly_test::FormRun;
using fvn::host::FCT;

constexpr int kConceptLine = 52;  // DETAIL_CONCEPTO: LOC:CONCEPTO

// N lines "linea 1" .. "linea N" joined by CR LF.
std::string Lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) text += "\r\n";
    text += "linea " + std::to_string(i);
  }
  return text;
}

struct ConceptCase {
  const char* name;
  std::string concepto;
  std::vector<std::string> bands;
  int enters;
};

TEST(PrintConceptLines, OneBandPerLine) {
  const std::string x150(150, 'x');
  const ConceptCase cases[] = {
      {"empty text: one blank band", "", {""}, 0},
      {"no CR", "Servicios de marzo  ", {"Servicios de marzo"}, 0},
      {"CR LF joined", "uno\r\ndos", {"uno", "dos"}, 1},
      {"trailing CR LF: a third, blank band", "uno\r\ndos\r\n", {"uno", "dos", ""}, 2},
      {"empty line between", "uno\r\n\r\ndos", {"uno", "", "dos"}, 2},
      {"CR then another character", "uno\rXdos", {"uno", "dos"}, 1},
      {"150 characters", x150, {std::string(99, 'x')}, 0},
  };
  for (const ConceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormRun run;
    FCT().CONCEPTO = c.concepto;
    run.loc().CONCEPTO = "anterior";
    fvn::assembly::PrintConceptLines(run.frame());
    EXPECT_EQ(run.loc().ENTERS, c.enters);
    EXPECT_EQ(run.loc().CONCEPTO.Clipped(), c.bands.back());
    run.Finish();
    EXPECT_EQ(run.Texts(kConceptLine), c.bands);
  }
}

TEST(CountConceptBreaks, CountsTheTextAsTheExtractionSplitsIt) {
  FormRun run;
  FCT().CONCEPTO = "a\r\nb\rc\r\n   ";  // the c after the second CR is skipped unseen
  fvn::assembly::CountConceptBreaks(run.frame());
  EXPECT_EQ(run.loc().ENTERS, 3);
  FCT().OBSERVACIONES = "\r\n\r\n\r\n";
  fvn::assembly::CountObservationBreaks(run.frame());
  EXPECT_EQ(run.loc().ENTERS, 3);
}

struct ObservationCase {
  const char* name;
  std::string text;
  std::vector<std::string> slots;  // all ten
  int enters;
};

TEST(SplitObservations, SlotsFilledAndTheRestEmptied) {
  const std::string e;
  const ObservationCase cases[] = {
      {"empty", "", {e, e, e, e, e, e, e, e, e, e}, 0},
      {"a lone LF stays inside", "uno\ndos", {"uno\ndos", e, e, e, e, e, e, e, e, e}, 0},
      {"empty line between", "uno\r\n\r\ndos", {"uno", e, "dos", e, e, e, e, e, e, e}, 2},
      {"three lines", Lines(3), {"linea 1", "linea 2", "linea 3", e, e, e, e, e, e, e}, 2},
      {"seven lines",
       Lines(7),
       {"linea 1", "linea 2", "linea 3", "linea 4", "linea 5", "linea 6", "linea 7", e, e, e},
       6},
      {"ten lines: nothing emptied afterwards",
       Lines(10),
       {"linea 1", "linea 2", "linea 3", "linea 4", "linea 5", "linea 6", "linea 7", "linea 8",
        "linea 9", "linea 10"},
       9},
      {"twelve lines: the first ten kept",
       Lines(12),
       {"linea 1", "linea 2", "linea 3", "linea 4", "linea 5", "linea 6", "linea 7", "linea 8",
        "linea 9", "linea 10"},
       11},
      {"three thousand line breaks", std::string(3000, '\r'), {e, e, e, e, e, e, e, e, e, e}, 1500},
  };
  for (const ObservationCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormRun run;
    FCT().OBSERVACIONES = c.text;
    for (auto& slot : run.loc().OBSERVACIONES) slot = "de la factura anterior";
    // CONCEPTO follows the ten slots in the record: a write past slot 10 would land on it.
    run.loc().CONCEPTO = "centinela";
    fvn::assembly::SplitObservations(run.frame());
    EXPECT_EQ(run.loc().ENTERS, c.enters);
    std::vector<std::string> slots;
    for (const auto& slot : run.loc().OBSERVACIONES) slots.emplace_back(slot.Clipped());
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(run.loc().CONCEPTO.Str(), "centinela");
    EXPECT_TRUE(run.Finish().empty()) << "the observations print no band";
  }
}

}  // namespace

// The shared variables and the selection queue: the state a thread starts with, and that every
// thread has its own.
#include "refhost/kel55/host_variables.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "host/fvn27_host.h"
#include "refhost/kel55/dialog.h"
#include "refhost/kel55/selection_queue.h"

namespace {

template <typename Fixed>
bool AllBlank(const Fixed& f) {
  return f.View() == std::string(f.View().size(), ' ');
}

void ExpectInitialState() {
  const FvnGlobals& glo = *KEL55_Globals();
  const FvnKel& kel = *KEL55_Kel();
  const FvnPlatformSettings& p = *KEL55_Platform();
  EXPECT_EQ(glo.CIAUSR.View(), "");
  EXPECT_EQ(glo.FECHA, 0);
  EXPECT_EQ(glo.GlobalResponse, 0);
  EXPECT_TRUE(AllBlank(kel.APLICACION));
  EXPECT_TRUE(AllBlank(kel.PROCESO));
  EXPECT_TRUE(AllBlank(kel.DESTINO));
  EXPECT_TRUE(AllBlank(kel.SAVPRINTER));
  EXPECT_TRUE(AllBlank(kel.TMPFILE));
  EXPECT_TRUE(AllBlank(kel.TYPEFACE));
  EXPECT_EQ(kel.USUARIO.View(), "");
  EXPECT_EQ(kel.GENPRINT.View(), "");
  EXPECT_EQ(kel.NCOPIAS, 0);
  EXPECT_EQ(kel.SLCFONT, 0);
  EXPECT_EQ(p.PRINTER.View(), "");
  EXPECT_EQ(p.PRINT_TO_FILE, 0);
  EXPECT_EQ(p.PRINT_FILE.View(), "");
  EXPECT_EQ(p.WORK_DIR.View(), "");
  EXPECT_EQ(p.STATS_FILE.View(), "");
  EXPECT_EQ(p.COPIES, 1);
  EXPECT_EQ(p.PREVIEW_ANSWER, FVN_PREVIEW_ASK);
  EXPECT_EQ(p.UI, FVN_UI_AUTO);
  EXPECT_EQ(KEL55_QgcigCount(), 0);
}

TEST(HostVariables, ANewThreadStartsAsTheHostInitialisesASession) {
  std::thread([] { ExpectInitialState(); }).join();
  KEL55_Kel()->DESTINO = "Disco";
  KEL55_Platform()->COPIES = 4;
  KEL55_Platform()->STATS_FILE = "/tmp/stats";
  KEL55_Globals()->GlobalResponse = 1;
  refhost::ResetHostVariables();
  ExpectInitialState();
}

TEST(HostVariables, EachThreadHasItsOwnVariablesQueueAndDialog) {
  constexpr int kThreads = 4;
  std::barrier sync(kThreads);
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string mine = "T" + std::to_string(t);
      KEL55_Globals()->CIAUSR = mine;
      KEL55_Kel()->DESTINO = mine;
      KEL55_Platform()->PRINTER = mine;
      refhost::SetSelectionQueue(std::vector<std::string>(static_cast<size_t>(t + 1), mine));
      refhost::DialogScript script;
      script.settings = refhost::DeviceSettings{};
      script.settings->tmpfile = mine;
      script.end = t % 2 ? refhost::DialogEnd::kConfirm : refhost::DialogEnd::kCancel;
      refhost::SetDialogScript(script);
      sync.arrive_and_wait();  // every thread has written before any reads
      KEL55_Kel()->PROCESO = "FVN27";
      O_GETDEV();
      char entry[FVN_QGCIG_ENTRY_CAP];
      if (KEL55_Globals()->CIAUSR.View() != mine || !KEL55_Platform()->PRINTER.Is(mine) ||
          KEL55_QgcigCount() != t + 1 || KEL55_QgcigGet(t + 1, entry) != 0 ||
          std::string(entry) != mine || !KEL55_Kel()->TMPFILE.Is(mine) ||
          KEL55_Globals()->GlobalResponse != (t % 2 ? 1 : 0))
        failures[static_cast<size_t>(t)] = mine + " saw another thread's values";
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

TEST(SelectionQueue, PositionsAreOneBasedAndEntriesCutAtTheirCapacity) {
  refhost::SetSelectionQueue({"1001", "", std::string(50, '9')});
  ASSERT_EQ(KEL55_QgcigCount(), 3);
  char entry[FVN_QGCIG_ENTRY_CAP];
  ASSERT_EQ(KEL55_QgcigGet(1, entry), 0);
  EXPECT_STREQ(entry, "1001");
  ASSERT_EQ(KEL55_QgcigGet(2, entry), 0);
  EXPECT_STREQ(entry, "");
  ASSERT_EQ(KEL55_QgcigGet(3, entry), 0);
  EXPECT_EQ(std::string(entry), std::string(FVN_QGCIG_ENTRY_CAP - 1, '9'));
  EXPECT_NE(KEL55_QgcigGet(0, entry), 0);
  EXPECT_NE(KEL55_QgcigGet(4, entry), 0);
  EXPECT_NE(KEL55_QgcigGet(-1, entry), 0);
  refhost::AddToSelectionQueue("2002");
  EXPECT_EQ(KEL55_QgcigCount(), 4);
  refhost::ClearSelectionQueue();
  EXPECT_EQ(KEL55_QgcigCount(), 0);
}

}  // namespace

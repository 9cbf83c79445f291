// The operator's language is the calling thread's: two host threads of one process call the
// procedure at the same time, one whose platform setting LANGUAGE is "en" and one whose is
// "es", and each hears the library in its own language, call after call, while the form's own
// message reads the same on both.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/reliability_support.h"

namespace {

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line == text) return true;
  return false;
}

TEST(OperatorLanguage, EachThreadHearsTheLibraryInItsOwnLanguage) {
  reliability::KeepSanitizerReportsVisible();
  reliability::TempDir root;
  ASSERT_FALSE(root.path().empty());
  const std::string db = root.path() + "/demo.sqlite";
  reliability::MakeDemoDatabase(db, root.path() + "/logo.png");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  struct Speaker {
    std::string language;
    std::string city_not_found, progress;  // what this thread must hear, UTF-8
    std::vector<std::vector<std::string>> calls;
    std::string error;
  };
  // Invoice 1006's customer lives in a city that is not in CIU; 1012's customer is missing.
  Speaker speakers[] = {
      {"en",
       "Print: City not found (invoice FV1006, customer \"C006\", city \"17999\"): CIUDAD "
       "prints blank",
       "Generating invoices: 100 %", {}, {}},
      {"es",
       "Imprimir: Ciudad No Encontrada (factura FV1006, tercero \"C006\", ciudad \"17999\"): "
       "CIUDAD se imprime en blanco",
       "Generando facturas: 100 %", {}, {}},
  };
  constexpr int kCalls = 6;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (Speaker& s : speakers) {
    threads.emplace_back([&s, &ready, &db, &root] {
      if (!reliability::PrepareThread(db, &s.error)) return;
      const std::string out = root.path() + "/" + s.language;
      std::filesystem::create_directories(out);
      // Both threads start their calls together, so that they overlap.
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      for (int k = 0; k < kCalls; ++k) {
        reliability::RunPlan plan;
        plan.selection = {"1005", "1006", "1012"};
        plan.destination = "MetaFile";
        plan.out_dir = out;
        plan.language = s.language;
        std::vector<std::string> lines;
        plan.batch_lines = &lines;
        reliability::RunOnce(plan);
        s.calls.push_back(std::move(lines));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (const Speaker& s : speakers) {
    SCOPED_TRACE(s.language);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.calls.size(), static_cast<std::size_t>(kCalls));
    for (const std::vector<std::string>& lines : s.calls) {
      EXPECT_TRUE(Has(lines, s.city_not_found)) << ::testing::PrintToString(lines);
      EXPECT_TRUE(Has(lines, s.progress)) << ::testing::PrintToString(lines);
      EXPECT_TRUE(Has(lines, s.language == "en"
                                 ? "Tercero No Encontrado (invoice FV1012, customer \"C099\")"
                                 : "Tercero No Encontrado (factura FV1012, tercero \"C099\")"))
          << ::testing::PrintToString(lines);
    }
  }
}

}  // namespace

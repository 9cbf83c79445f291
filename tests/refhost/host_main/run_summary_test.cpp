// Reading the run report back: the output line's files are left out as the line is read, and
// nothing else of any line is lost, whatever the names of the files hold.
#include "refhost/host_main/run_summary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace refhost::host_main {
namespace {

using nlohmann::ordered_json;

TEST(ReadReportLine, LeavesOutTheFilesOfTheOutputLineAndKeepsEverythingElse) {
  // File names that look like the end of the array or of the line, or like another key.
  const std::vector<std::string> names = {
      "/tmp/FAC001.wmf", "/tmp/a]b}c.wmf", "/tmp/\"files\":[x].wmf", "/tmp/back\\slash\\",
      "/tmp/tab\tand\nline.wmf", "/tmp/a\"],\"preview\":\"print\"}.wmf"};
  ordered_json files = ordered_json::array();
  for (const std::string& name : names) files.push_back({{"path", name}, {"bytes", 34123}});
  const ordered_json output = {{"output", "MetaFile \"files\":[1]"},
                               {"files", files},
                               {"preview", "close"},
                               {"jobs", ordered_json::array({{{"printer", "PDF"}, {"id", nullptr}}})},
                               {"not_exported", {3, 7}},
                               {"errors", {"No se pudo [copiar] \"la\" p\xC3\xA1gina"}}};
  ordered_json expected = output;
  expected["files"] = ordered_json::array();
  const ordered_json invoice = {{"entry", "1001 \"files\":[2]"}, {"status", "printed"},
                                {"files", {1, 2}}};  // only the output line's own are left out
  std::istringstream in(invoice.dump() + "\n" + output.dump() + "\n" + invoice.dump());
  std::string line;
  ASSERT_TRUE(ReadReportLine(in, &line));
  EXPECT_EQ(line, invoice.dump());
  ASSERT_TRUE(ReadReportLine(in, &line));
  EXPECT_EQ(line, expected.dump());
  ASSERT_TRUE(ReadReportLine(in, &line));  // the last line needs no line end
  EXPECT_EQ(line, invoice.dump());
  EXPECT_FALSE(ReadReportLine(in, &line));
}

}  // namespace
}  // namespace refhost::host_main

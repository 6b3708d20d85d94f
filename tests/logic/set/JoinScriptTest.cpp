// The batch file that joins a file's parts, read as DOS and cmd.exe read
// it: every line DOS runs fits its command line, and no name the batch
// gives COPY or DEL is a wildcard.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "app/set/JoinScript.h"

namespace vantrel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

JoinPlan ThreeParts(const std::string& fileName, const std::string& stem) {
  JoinPlan plan{fileName, stem, 3'000'000, {}};
  for (int k = 1; k <= 3; ++k) plan.parts.push_back({stem + ".00" + std::to_string(k), k});
  return plan;
}

TEST(JoinBatch, LongestFolderTheHelpGives_EveryLineDosRunsFitsItsCommandLine) {
  const std::string folder = "C:\\" + std::string(kLongestDosFolder - 3, 'F');
  ASSERT_EQ(folder.size(), static_cast<std::size_t>(kLongestDosFolder));
  // The longest names a batch holds: an 8-character stem, an 8.3 target.
  const std::string batch = JoinBatchText(ThreeParts("Game Archive Collection.zip", "GAMEARCH"));
  std::istringstream lines(batch);
  std::string line;
  bool dos = true;  // DOS runs the lines outside the blocks cmd.exe jumps to
  int checked = 0;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with(":")) dos = !line.starts_with(":N");
    if (!dos) continue;
    std::string expanded = std::regex_replace(line, std::regex("%1"), folder);
    expanded = std::regex_replace(expanded, std::regex("%3|%2"), "B:");
    expanded = std::regex_replace(expanded, std::regex("%0"), "A:\\GAMEARCH");
    EXPECT_LE(expanded.size(), 127u) << expanded;
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

TEST(JoinBatch, NamesWithWildcards_CmdJoinsUnderTheDosNameAndNoLineHoldsAWildcard) {
  for (const std::string name : {"Why?.zip", "all*.iso", "a:b.bin", "trailing."}) {
    const std::string batch = JoinBatchText(ThreeParts(name, "WHY"));
    EXPECT_EQ(batch.find_first_of("?*"), std::string::npos) << name << "\n" << batch;
    EXPECT_THAT(batch, Not(HasSubstr(name))) << name;
  }
}

TEST(JoinBatch, DosNameGiven_BothSystemsUseItWhenTold) {
  JoinPlan plan = ThreeParts("Report 2023 draft.pdf", "REPORT~1");
  plan.dosName = "REPORT~1.PDF";
  EXPECT_THAT(JoinBatchText(plan), HasSubstr("COPY /B %3\\REPORT~1.001 %1\\REPORT~1.PDF"));
  EXPECT_THAT(JoinBatchText(plan), HasSubstr("\"%~1\\Report 2023 draft.pdf\""));
  plan.dosNameOnNt = true;
  EXPECT_THAT(JoinBatchText(plan), Not(HasSubstr("Report 2023 draft.pdf")));
}

}  // namespace
}  // namespace vantrel

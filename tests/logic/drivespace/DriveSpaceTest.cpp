// The drive-space record: bytes free and in all, and the shares used and free.

#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "drivespace/DriveSpace.h"

namespace vantrel {
namespace {

// Lets each case set the raw figures the query gets back, and records the root it was asked for,
// so the test can check that the record's root is passed through unchanged.
class RawSpacePlatform : public testing::FakePlatform {
 public:
  RawDiskSpace QueryRawDiskSpace(const std::string& root) override {
    asked = root;
    return raw;
  }
  RawDiskSpace raw;
  std::string asked;
};

// Raw figures fed to QueryDiskSpace, then what the record must hold afterwards: the success flag,
// both byte counts and both percentages.
struct SpaceCase {
  const char* situation;
  RawDiskSpace raw;
  std::int32_t success;
  std::int32_t freeBytes, totalBytes;
  float percentUsed, percentFree;
};

// Test names show the situation, not the bytes of the case.
void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.situation; }

class DriveSpaceTable : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(DriveSpaceTable, FillsTheRecord) {
  const SpaceCase& c = GetParam();
  RawSpacePlatform platform;
  platform.raw = c.raw;
  DiskSpaceInfo info;
  info.RootPath = "a:\\";
  // Every field starts at 99, so a failed query is seen to write its zeros rather than leave old
  // values standing.
  info.FreeBytes = 99;
  info.TotalBytes = 99;
  info.PercentFree = 99;
  info.PercentUsed = 99;

  EXPECT_EQ(QueryDiskSpace(platform, info) != 0, c.success != 0);
  EXPECT_EQ(platform.asked, "a:\\");
  EXPECT_EQ(info.RootPath.str(), "a:\\");
  EXPECT_EQ(info.FreeBytes, c.freeBytes);
  EXPECT_EQ(info.TotalBytes, c.totalBytes);
  EXPECT_FLOAT_EQ(info.PercentUsed, c.percentUsed);
  EXPECT_FLOAT_EQ(info.PercentFree, c.percentFree);
}

constexpr std::uint64_t kTiB = std::uint64_t{1} << 40;

// Byte counts are the first two raw numbers times each cluster count: 2*100*1=200 free and
// 2*100*4=800 in all, so 3 of 4 clusters are used, which is 75 used and 25 free. A count above
// 2,147,483,647 is held at that value, while the percentages still come from the true counts.
INSTANTIATE_TEST_SUITE_P(
    DriveSpace, DriveSpaceTable,
    ::testing::Values(
        SpaceCase{"WorkedExample", {true, 2, 100, 1, 4}, 1, 200, 800, 75, 25},
        SpaceCase{"NothingUsed", {true, 1, 512, 2880, 2880}, 1, 1'474'560, 1'474'560, 0, 100},
        SpaceCase{"FailedQuery_ReadsZeroOfZero", {false, 2, 100, 1, 4}, 0, 0, 0, 0, 0},
        SpaceCase{"ZeroClusters_NoDivisionByZero", {true, 1, 4096, 0, 0}, 1, 0, 0, 0, 0},
        SpaceCase{"LargeDisk_HeldAtLargestValueNeverNegative",
                  {true, 1, 4096, kTiB / 4096 / 4, kTiB / 4096},
                  1,
                  2'147'483'647,
                  2'147'483'647,
                  75,
                  25},
        SpaceCase{"JustOverTwoGiBFree_HeldNotWrapped",
                  {true, 1, 1, 2'147'483'648u, 3'000'000'000u},
                  1,
                  2'147'483'647,
                  2'147'483'647,
                  28.4172160f,
                  71.5827840f},
        SpaceCase{"ProductOverflowingSixtyFourBits_Held",
                  {true, std::uint64_t{1} << 40, std::uint64_t{1} << 40, 1, 2},
                  1,
                  2'147'483'647,
                  2'147'483'647,
                  50,
                  50}),
    [](const ::testing::TestParamInfo<SpaceCase>& info) { return info.param.situation; });

// A shorter root is padded with a space and a longer one is cut, so the stored root is always
// three characters.
TEST(DriveSpace, RootPathIsAlwaysThreeCharacters) {
  DiskSpaceInfo info;
  info.RootPath = "a:";
  EXPECT_EQ(info.RootPath.str(), "a: ");
  info.RootPath = "c:\\home";
  EXPECT_EQ(info.RootPath.str(), "c:\\");
}

}  // namespace
}  // namespace vantrel

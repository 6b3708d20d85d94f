// A set's contents as people and other programs read them: the volume
// label each diskette takes, the text DOS shows with TYPE, the CSV a
// spreadsheet reads, and the lines of a diskette's label.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DisketteSet.h"

namespace vantrel {
namespace {

struct LabelCase {
  const char* setName;
  std::int64_t number;
  const char* label;
};

class VolumeLabel : public ::testing::TestWithParam<LabelCase> {};

// 11 characters at most, in capitals a label holds, the number always whole.
TEST_P(VolumeLabel, FromTheSetsNameAndTheDiskettesNumber) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(VolumeLabelFor(c.setName, c.number), c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Names, VolumeLabel,
    ::testing::Values(LabelCase{"src", 3, "SRC 3"}, LabelCase{"Game Archive", 12, "GAME ARC 12"},
                      LabelCase{"Game  Archive", 1, "GAME ARCH 1"},
                      LabelCase{"naïve résumé", 2, "NAIVE RES 2"},
                      LabelCase{"photos.2024", 4, "PHOTOS 20 4"},
                      LabelCase{"a very long folder name", 100, "A VERY 100"},
                      LabelCase{"Ελληνικά", 5, "DISK 5"}, LabelCase{"", 1, "DISK 1"},
                      LabelCase{"ab   ", 7, "AB 7"}, LabelCase{"C", 1, "C 1"}));

}  // namespace
}  // namespace vantrel

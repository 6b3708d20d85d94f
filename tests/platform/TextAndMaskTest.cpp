/*
 * Checks two portable helpers against tables: number-to-text conversion in grouped, plain and
 * signed forms, and DOS-style mask matching of file names. Each row runs under a trace naming its
 * input, so a failure shows which row broke.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/portable/DosMask.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {
namespace {

TEST(TextFormat, NumbersShowAsTheWindowPrintsThem) {
  struct Row {
    std::int64_t value;
    std::string grouped;
    std::string plain;
    std::string withSign;
  };
  // Zero groups to an empty string while plain text shows "0". Non-negative numbers get a leading
  // space in the signed form, and negatives keep their minus.
  const Row rows[] = {
      {0, "", "0", " 0"},
      {7, "7", "7", " 7"},
      {12, "12", "12", " 12"},
      {999, "999", "999", " 999"},
      {1000, "1,000", "1000", " 1000"},
      {1234567, "1,234,567", "1234567", " 1234567"},
      {1440000, "1,440,000", "1440000", " 1440000"},
      {2147483647, "2,147,483,647", "2147483647", " 2147483647"},
      {-3, "-3", "-3", "-3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(FormatGrouped(row.value), row.grouped);
    EXPECT_EQ(TextFromNumber(row.value), row.plain);
    EXPECT_EQ(SignedTextFromNumber(row.value), row.withSign);
    // Only the plain form is parsed back.
    EXPECT_EQ(NumberFromText(row.plain), row.value);
  }
}

TEST(DosMask, MatchesAsDosDoes) {
  struct Row {
    const char* mask;
    const char* name;
    bool matches;
  };
  // Per these rows, matching ignores case, "*.*" matches a name with no dot, and "?" takes exactly
  // one character.
  const Row rows[] = {
      {"*.*", "README", true},    {"*.*", "report.final.doc", true},
      {"*.TXT", "a.txt", true},   {"*.txt", "a.txt.bak", false},
      {"?.c", "x.c", true},       {"?.c", "xy.c", false},
      {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false},
      {"A*B*C", "abc", true},     {"*.doc", "README", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.mask) + " / " + row.name);
    EXPECT_EQ(MatchesDosMask(row.mask, row.name), row.matches);
  }
}

}  // namespace
}  // namespace vantrel

// A set's contents as people and other programs read them: the volume
// label each diskette takes, the text DOS shows with TYPE, the CSV a
// spreadsheet reads, and the lines of a diskette's label.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/set/DisketteSet.h"
#include "app/set/LabelSheet.h"
#include "app/set/SetContentsFormats.h"

#ifndef _WIN32
#include "ScratchFiles.h"
#endif

namespace vantrel {
namespace {

struct LabelCase {
  const char* setName;
  std::int64_t number;
  const char* label;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.setName << " " << c.number; }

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

SetFile File(const std::string& name, const std::string& shortName, const std::string& source,
             std::int64_t size, std::int64_t modified, std::uint32_t crc) {
  SetFile file;
  file.name = name;
  file.shortName = shortName;
  file.sourceName = source;
  file.size = size;
  file.modified = modified;
  file.crc32 = crc;
  return file;
}

// Two diskettes: a whole file with an accented name, a long name, a file in
// two parts with its batch and check file, as a run of images leaves them.
DisketteSet SetWithParts() {
  DisketteSet set;
  set.name = "naïve";
  set.source = "c:\\home\\ann\\naïve";
  set.made = 1'700'000'000'000'000'000;
  const std::int64_t day = 1'650'000'000'000'000'000;
  SetDiskette one{1, "DSKA0000.IMG", "NAIVE 1", 0x1234ABCD, 1'000, {}};
  one.files.push_back(File("naïve résumé.txt", "NAVERS~1.TXT", "", 1'234, day, 0xDEADBEEF));
  one.files.push_back(File("Ein ganz langer Dateiname, mit Kommas und \"Anführung\" dazu.document",
                           "EINGAN~1.DOC", "", 56'789, day, 0x01020304));
  SetFile first = File("GAMEARCH.001", "", "Game Archive.zip", 1'400'000, day, 0x11111111);
  first.part = 1;
  first.parts = 2;
  first.wholeCrc32 = 0xCAFEF00D;
  first.joinBatch = "GAMEARCH.BAT";
  one.files.push_back(first);
  SetDiskette two{2, "DSKA0001.IMG", "NAIVE 2", 0x5678EF01, 2'000, {}};
  SetFile second = first;
  second.name = "GAMEARCH.002";
  second.part = 2;
  second.size = 100'000;
  second.crc32 = 0x22222222;
  two.files.push_back(second);
  SetFile batch =
      File("GAMEARCH.BAT", "", "Game Archive.zip", 900, day + 60'000'000'000, 0x33333333);
  batch.joins = true;
  two.files.push_back(batch);
  SetFile check =
      File("GAMEARCH.CRC", "", "Game Archive.zip", 60, day + 60'000'000'000, 0x44444444);
  check.joins = true;
  two.files.push_back(check);
  set.diskettes = {one, two};
  return set;
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + " <no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(DosList, CodePage437Within80ColumnsWithItsColumnsAligned) {
  const std::string text = ContentsAsText(SetWithParts());
  std::size_t crcColumn = std::string::npos;
  for (const std::string& line : CrLfLines(text)) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 79u) << "DOS shows it on one line of its 80 columns";
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The CRC-32 of each file's line stands in one column.
    for (const char* crc : {"DEADBEEF", "01020304", "11111111", "22222222", "33333333"}) {
      if (const std::size_t at = line.find(crc); at != std::string::npos) {
        if (crcColumn == std::string::npos) crcColumn = at;
        EXPECT_EQ(at, crcColumn) << crc;
      }
    }
  }
  // é is 0x82 and ï 0x8B in code page 437; " as it is; no UTF-8 is left.
  EXPECT_NE(text.find("na\x8Bve r\x82sum\x82.txt"), std::string::npos);
  EXPECT_NE(text.find("Anf\x81hrung"), std::string::npos);
  EXPECT_EQ(text.find("\xC3"), std::string::npos) << "a UTF-8 byte";
  EXPECT_NE(text.find("3 files (1 in 2 parts), 1,558,983 bytes on 2 diskettes"), std::string::npos)
      << "the headline counts as the summary does";
  EXPECT_NE(text.find("label NAIVE 1, serial 1234-ABCD"), std::string::npos);
  EXPECT_NE(text.find("\r\nDOSBox Staging, DOSBox-X (Ctrl+F4 changes the image): imgmount a "
                      "DSKA0000.IMG\r\n  DSKA0001.IMG -t floppy\r\n"),
            std::string::npos)
      << "a DOSBox mount line for the set";
}

TEST(DosList, CharactersCodePage437LacksAreTheirPlainLetterOrAQuestionMark) {
  DisketteSet set = SetWithParts();
  set.diskettes[0].files[0].name = "Łódź – Ελλάδα.txt";
  const std::string text = ContentsAsText(set);
  // δ and α are in code page 437 (0xEB, 0xE0); Ε, λ and ά are not.
  EXPECT_NE(text.find("L\xA2"
                      "dz - ????\xEB\xE0.txt"),
            std::string::npos)
      << text;
}

#ifndef _WIN32
// (Python and a POSIX shell are at hand on Linux, not in the Windows build.)
// The CSV as Python's csv module reads it: one row a file, with the
// diskette's label, the DOS name, the source of a part, which part, and the
// whole file's CRC-32; batches and check files carry their date.
TEST(ContentsCsv, ReadBackByPythonsCsvModule) {
  const testing::TempDir folder;
  const std::string path = folder / "contents.csv";
  std::ofstream(path, std::ios::binary) << ContentsAsCsv(SetWithParts());
  const std::string command =
      "python3 -c \"import csv,sys\n"
      "for row in csv.reader(open(sys.argv[1], newline='', encoding='utf-8-sig')):\n"
      "  print('|'.join(row))\" " +
      path;
  std::string rows;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) rows.append(chunk, n);
    ::pclose(pipe);
  }
  const std::string day = SetDateText(1'650'000'000'000'000'000);
  const std::string later = SetDateText(1'650'000'060'000'000'000);
  EXPECT_EQ(rows,
            "disk|label|dos name|name|source name|part|size|date|crc32|whole crc32\n"
            "1|NAIVE 1|NAVERS~1.TXT|naïve résumé.txt|||1234|" +
                day +
                "|DEADBEEF|\n"
                "1|NAIVE 1|EINGAN~1.DOC|Ein ganz langer Dateiname, mit Kommas und \"Anführung\" "
                "dazu.document|||56789|" +
                day +
                "|01020304|\n"
                "1|NAIVE 1|GAMEARCH.001|GAMEARCH.001|Game Archive.zip|1 of 2|1400000|" +
                day +
                "|11111111|CAFEF00D\n"
                "2|NAIVE 2|GAMEARCH.002|GAMEARCH.002|Game Archive.zip|2 of 2|100000|" +
                day +
                "|22222222|CAFEF00D\n"
                "2|NAIVE 2|GAMEARCH.BAT|GAMEARCH.BAT|Game Archive.zip||900|" +
                later +
                "|33333333|\n"
                "2|NAIVE 2|GAMEARCH.CRC|GAMEARCH.CRC|Game Archive.zip||60|" +
                later + "|44444444|\n");
}
#endif

// The web page keeps names in UTF-8 and says so before any text, as a
// browser or spreadsheet that opens it needs.
TEST(ContentsHtml, DeclaresUtf8BeforeItsTextAndKeepsNamesInIt) {
  const std::string html = ContentsAsHtml(SetWithParts());
  const std::size_t charset = html.find("<meta charset=\"utf-8\">");
  ASSERT_NE(charset, std::string::npos) << html.substr(0, 200);
  EXPECT_LT(charset, html.find("<title>"));
  EXPECT_NE(html.find("na\xC3\xAFve r\xC3\xA9sum\xC3\xA9.txt"), std::string::npos);
}

TEST(DisketteLabel, APartSaysWhichFileWhichPartAndWhatJoinsIt) {
  const DisketteSet set = SetWithParts();
  EXPECT_EQ(LabelFileLines(set.diskettes[1], 10),
            (std::vector<std::string>{"Game Archive.zip (2 of 2, join: GAMEARCH.BAT)",
                                      "GAMEARCH.BAT", "GAMEARCH.CRC"}));
}

}  // namespace
}  // namespace vantrel

// The contents of a set of diskette images, checked against what other FAT
// readers make of the images: after a run with long names, names beyond
// ASCII and a stop that is gone on with, the contents file beside the
// images, the saved text and the CSV name each file once, on the image that
// holds it, with the 8.3 name, size and date mdir shows (the 8.3 name also
// as DOS lists it in DOSBox) and the CRC-32 of the bytes mcopy reads out.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FakeView.h"
#include "ImageRuns.h"
#include "MediaDrives.h"
#include "ScratchFiles.h"
#include "app/form/MainFormLogic.h"
#include "app/set/DisketteSet.h"
#include "app/set/DosText.h"
#include "app/set/SetContentsFormats.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/linux/ChildProcess.h"
#include "platform/linux/SystemPlatform.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using testing::FailOnceHost;
using testing::FakeView;
using testing::ImagePlatform;
using testing::RandomBytes;
using testing::ReadFile;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteFile;

// One file as mdir lists it.
struct MdirFile {
  std::string shortName;  // "ALONGN~1.DOC"
  std::int64_t size = 0;
  std::string date;  // "2024-05-01 06:56"
  std::string name;  // the long name, else the short one
};

std::vector<MdirFile> Mdir(const std::string& image) {
  const auto run =
      RunCommand({"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1", "mdir", "-i", image, "::"});
  std::vector<MdirFile> files;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // "ALONGN~1 DOC         2 2026-12-14   6:56  A long name.doc"
    std::istringstream words(line);
    std::string base, ext, size, date, time;
    if (line.empty() || line[0] == ' ') continue;
    words >> base >> ext >> size >> date >> time;
    if (date.size() != 10 || date[4] != '-') {  // a name without extension
      std::istringstream again(line);
      again >> base >> size >> date >> time;
      ext.clear();
    }
    if (date.size() != 10 || time.find(':') == std::string::npos) continue;
    MdirFile file;
    file.shortName = ext.empty() ? base : base + "." + ext;
    file.size = std::stoll(size);
    if (time.size() == 4) time = "0" + time;
    file.date = date + " " + time;
    std::string rest;
    std::getline(words, rest);
    const std::size_t start = rest.find_first_not_of(' ');
    file.name = start == std::string::npos ? file.shortName : rest.substr(start);
    files.push_back(file);
  }
  return files;
}

// What DOS's DIR lists for each image in turn, as DOSBox shows it in
// drive A: (in code page 437, as DOS writes it).
std::vector<std::string> DosDirOf(const std::string& folder,
                                  const std::vector<std::string>& images) {
  const TempDir c;
  WriteFile(c / "dosbox.conf", "[sdl]\noutput=surface\n[cpu]\ncycles=max\n");
  std::vector<std::string> command = {"env",
                                      "SDL_VIDEODRIVER=dummy",
                                      "SDL_AUDIODRIVER=dummy",
                                      "HOME=" + c.path,
                                      "timeout",
                                      "120",
                                      "dosbox",
                                      "-conf",
                                      c / "dosbox.conf",
                                      "-c",
                                      "mount c " + c.path};
  for (std::size_t k = 0; k < images.size(); ++k) {
    for (const std::string& line :
         {"imgmount a " + folder + "/" + images[k] + " -t floppy",
          "dir a: > c:\\DIR" + std::to_string(k) + ".TXT", std::string("imgmount -u a")})
      command.insert(command.end(), {"-c", line});
  }
  command.insert(command.end(), {"-c", "exit"});
  const testing::CommandResult ran = RunCommand(command);
  EXPECT_EQ(ran.status, 0) << ran.output;
  std::vector<std::string> listings;
  for (std::size_t k = 0; k < images.size(); ++k)
    listings.push_back(ReadFile(c / ("DIR" + std::to_string(k) + ".TXT")));
  return listings;
}

std::string Crc32OfBytesMcopyReads(const std::string& image, const std::string& name) {
  const TempDir out;
  RunCommand({"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1", "mcopy", "-n", "-i", image,
              "::" + name, out.path + "/copy"});
  const auto run = RunCommand({"python3", "-c",
                               "import sys,zlib;print('%08X'%zlib.crc32(open(sys.argv[1],'rb')."
                               "read()))",
                               out.path + "/copy"});
  std::string crc = run.output;
  while (!crc.empty() && (crc.back() == '\n' || crc.back() == '\r')) crc.pop_back();
  return crc;
}

std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      ++i;
    } else {
      field += c;
    }
  }
  return rows;
}

TEST(ImageSetContentsTest, StoppedAndGoneOn_ListsAgreeWithMdirAndMcopyOnEveryImage) {
  ASSERT_EQ(RunCommand({"which", "mdir", "mcopy", "python3", "dosbox"}).status, 0)
      << "mtools, python3 and dosbox are needed";
  ImagePlatform<FailOnceHost> platform;
  FakeView view;
  MainFormLogic logic(view, platform);
  TempDir source, images;
  const auto choice = platform.images.UseImageFolder(images.path);
  ASSERT_TRUE(choice.driveText.has_value()) << choice.problem;
  WriteFile(images / "DSKA0000-0003.TXT", "a list the user keeps");

  std::mt19937 random(25);
  const std::map<std::string, std::size_t> sizes = {
      {"A rather long name for a file, with spaces.document", 600'000},
      {"Ünïcode Brief.txt", 5'000},
      {"naïve résumé.txt", 3'000},
      {"Ελληνικά γράμματα.txt", 300'000},
      {"README.TXT", 2'000},
      {"stop here.bin", 700'000},
      {"Photo of Ann, 1994.jpeg", 900'000},
      {"notes", 12},
      {"empty.dat", 0},
      {"Zebra, semi; colon.csv", 400'000},
  };
  for (const auto& [name, size] : sizes) WriteFile(source / name, RandomBytes(random, size));
  platform.host.failOn = "stop here.bin";
  logic.Load();
  view.destDrive = *choice.driveText;
  view.sourceDir = *platform.system.ToDosPath(source.path);
  logic.SourceDirChange();
  ASSERT_EQ(view.Text(Field::FilesToCopy), std::to_string(sizes.size()));

  // The copy error's box is answered Stop; the run is gone on with.
  platform.answer = [](const Box& box) {
    return box.text.find("Could not copy") != std::string::npos ? mb::kIdAbort : mb::kIdOk;
  };
  logic.StartItClick();
  ASSERT_TRUE(platform.host.failed);
  ASSERT_TRUE(view.offeredSet) << "a stopped run offers the diskettes it filled";
  const std::size_t imagesOfStoppedRun = view.offeredSet->diskettes.size();
  logic.StartItClick();
  ASSERT_TRUE(view.offeredSet);
  const DisketteSet& set = *view.offeredSet;
  EXPECT_TRUE(set.leftOut.empty());
  ASSERT_GT(set.diskettes.size(), imagesOfStoppedRun);

  // The contents file covers every image of the set (the stopped run's
  // first to the last) and replaced nothing: the user's list of an older
  // set stays, and the set's images take numbers past those it covers.
  const std::string first = set.diskettes.front().image, last = set.diskettes.back().image;
  ASSERT_EQ(first, "DSKA0004.IMG");
  const std::string besideName = ContentsFileName(first, last);
  EXPECT_EQ(ReadFile(images / "DSKA0000-0003.TXT"), "a list the user keeps");
  ASSERT_TRUE(fs::exists(images / besideName)) << besideName;
  const std::string beside = ReadFile(images / besideName);
  EXPECT_EQ(beside, ContentsAsText(set));
  const std::string csvText = ContentsAsCsv(set);
  ASSERT_TRUE(csvText.starts_with("\xEF\xBB\xBF")) << "UTF-8 with its byte-order mark";
  const std::vector<std::vector<std::string>> csv = CsvRows(csvText.substr(3));
  ASSERT_FALSE(csv.empty());
  EXPECT_EQ(csv.front(),
            (std::vector<std::string>{"disk", "label", "dos name", "name", "source name", "part",
                                      "size", "date", "crc32", "whole crc32"}));
  // The DOS list with each file's name, wrapped onto the lines below its
  // line, put back on one line.
  std::string flat = beside;
  for (std::size_t at; (at = flat.find("\r\n" + std::string(53, ' '))) != std::string::npos;)
    flat.replace(at, 55, " ");

  std::vector<std::string> imageNames;
  for (const SetDiskette& diskette : set.diskettes) imageNames.push_back(diskette.image);
  const std::vector<std::string> dosDirs = DosDirOf(images.path, imageNames);

  std::multiset<std::string> listed;
  std::set<std::uint32_t> serials;
  std::size_t row = 1;
  for (const SetDiskette& diskette : set.diskettes) {
    SCOPED_TRACE(diskette.image);
    // Each image its own volume: the label and serial the set shows are
    // those mlabel and minfo read, and no two images share a serial.
    const std::string image = images / diskette.image;
    EXPECT_TRUE(diskette.label.ends_with(" " + std::to_string(diskette.number)) &&
                diskette.label.size() <= 11)
        << diskette.label << " on diskette " << diskette.number;
    EXPECT_EQ(RunCommand({"env", "MTOOLS_SKIP_CHECK=1", "mlabel", "-i", image, "-s", "::"}).output,
              " Volume label is " + diskette.label + "\n");
    ASSERT_TRUE(diskette.serial.has_value());
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08X", *diskette.serial);
    EXPECT_NE(RunCommand({"env", "MTOOLS_SKIP_CHECK=1", "minfo", "-i", image, "::"})
                  .output.find("serial number: " + std::string(serial)),
              std::string::npos);
    EXPECT_TRUE(serials.insert(*diskette.serial).second) << "a serial of its own";
    const std::vector<MdirFile> shown = Mdir(images / diskette.image);
    ASSERT_EQ(shown.size(), diskette.files.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const MdirFile& mdir = shown[k];
      SCOPED_TRACE(mdir.name);
      listed.insert(mdir.name);
      ASSERT_LT(row, csv.size());
      const std::vector<std::string>& cells = csv[row++];
      ASSERT_EQ(cells.size(), 10u);
      EXPECT_EQ(cells[0], std::to_string(diskette.number));
      EXPECT_EQ(cells[1], diskette.label);
      EXPECT_EQ(cells[3], mdir.name);
      EXPECT_EQ(cells[6], std::to_string(mdir.size));
      EXPECT_EQ(cells[7], mdir.date);
      EXPECT_EQ(cells[8], Crc32OfBytesMcopyReads(images / diskette.image, mdir.name));
      // The text line: the 8.3 name first (as DOS shows it, in capitals; mdir
      // shows a name marked lower case in lower case), the long name last.
      std::string dosName = mdir.shortName;
      for (char& c : dosName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(cells[2], dosName);
      // DOS lists the file under the name the list gives ("NAIVER~1 TXT").
      const std::size_t dot = cells[2].find('.');
      const std::string base = Cp437FromUtf8(cells[2].substr(0, dot));
      const std::string ext = dot == std::string::npos ? "" : cells[2].substr(dot + 1);
      const std::string dosDir = dosDirs[&diskette - set.diskettes.data()];
      EXPECT_NE(dosDir.find("\r\n" + base + std::string(9 - base.size(), ' ') + ext +
                            std::string(4 - ext.size(), ' ')),
                std::string::npos)
          << dosName << " in\n"
          << dosDir;
      const std::size_t at = flat.find("\r\n" + Cp437FromUtf8(dosName) + " ");
      ASSERT_NE(at, std::string::npos) << "no line begins with " << dosName;
      const std::string textLine = flat.substr(at + 2, flat.find("\r\n", at + 2) - at - 2);
      EXPECT_NE(textLine.find(cells[8]), std::string::npos) << textLine;
      EXPECT_TRUE(textLine.ends_with(Cp437FromUtf8(mdir.name))) << textLine;
    }
  }
  EXPECT_EQ(row, csv.size()) << "the CSV lists files no image holds";
  std::multiset<std::string> sources;
  for (const auto& [name, size] : sizes) sources.insert(name);
  EXPECT_EQ(listed, sources) << "every file on exactly one image";
  // Every line ends in CR LF, as DOS expects.
  for (std::size_t at = beside.find('\n'); at != std::string::npos; at = beside.find('\n', at + 1))
    ASSERT_TRUE(at > 0 && beside[at - 1] == '\r') << "a bare line feed at " << at;
}

}  // namespace
}  // namespace vantrel

// The user swaps diskettes while one of the run's boxes is up, and then
// answers it: every answer is followed by a fresh look at the drive, so
// nothing is erased that the run did not list and check right then, nothing
// is lost, and the summary counts only copies that are on a diskette.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>

#include "FakePlatform.h"
#include "FakeView.h"
#include "app/form/MainFormLogic.h"

namespace vantrel {
namespace {

using testing::FakePlatform;
using testing::FakeView;
using testing::MessageCall;

constexpr std::int64_t kDiskette = 1'457'664;
constexpr std::int64_t kFile = 600'000;  // two fit a diskette

// The box at which the user swaps. SerialQuestion: "Is it diskette 1,
// emptied since?", asked about a blank diskette copied sector by sector from
// diskette 1 before the run, which has its serial and none of its files.
enum class At { Prompt, EraseOffer, ErrorBox, NothingFits, SerialQuestion };
// The diskette the user puts in there.
enum class Put { DisketteOne, Empty, WriteProtected, None };

struct SwapCase {
  At at;
  Put put;
  bool eraseSources;
};

std::string NameOf(const SwapCase& c) {
  static const char* const kAt[] = {"Prompt", "EraseOffer", "ErrorBox", "NothingFits",
                                    "SerialQuestion"};
  static const char* const kPut[] = {"DisketteOne", "Empty", "WriteProtected", "None"};
  return std::string("At") + kAt[static_cast<int>(c.at)] + "_Put" + kPut[static_cast<int>(c.put)] +
         (c.eraseSources ? "_EraseSources" : "_KeepSources");
}
void PrintTo(const SwapCase& c, std::ostream* os) { *os << NameOf(c); }

class SwapAtABox : public ::testing::TestWithParam<SwapCase> {
 protected:
  // Every diskette is a FAT one with a serial of its own.
  SwapAtABox() : logic(view, platform) {
    platform.disks["a:"] = {kDiskette, true};
    platform.disks["a:"].serial = nextSerial++;
    view.destDrive = "a: [/mnt/floppy]";
    view.sourceDir = "c:\\src";
    logic.Load();
  }

  // Takes the diskette in the drive out (losing what was never flushed to
  // it) and puts the case's diskette in.
  void PutIn(Put put) {
    platform.Pull("a:");
    platform.disks["a:"] = {kDiskette, put != Put::None, put == Put::WriteProtected};
    if (put == Put::DisketteOne) {
      platform.PutBack("a:", 0);
    } else if (put != Put::None) {
      platform.disks["a:"].serial = nextSerial++;
    }
  }

  // A new, empty diskette in place of whatever is in the drive.
  void PutInNew() {
    platform.Eject("a:");
    platform.disks["a:"] = {kDiskette, true, false};
    platform.disks["a:"].serial = nextSerial++;
  }

  // A blank diskette with the serial of diskette 1, copied from it sector by
  // sector before the run.
  void PutInBlankCopyOfDisketteOne() {
    platform.Eject("a:");
    platform.disks["a:"] = {kDiskette, true, false};
    platform.disks["a:"].serial = platform.shelvedSerials.at(0);
  }

  // A diskette that holds a file of the user's, which the run never copied.
  void PutInOld(std::int64_t size) {
    PutInNew();
    platform.AddFile("a:", "old.dat", size);
  }

  std::uint32_t nextSerial = 0x5EED0001;
  FakePlatform platform;
  FakeView view;
  MainFormLogic logic;
};

TEST_P(SwapAtABox, NothingErasedUnlookedNothingLostSummaryTrue) {
  const SwapCase& c = GetParam();
  view.eraseFiles = c.eraseSources;
  for (const char* name : {"a", "b", "c", "d"}) platform.AddFile("c:\\src", name, kFile);
  logic.SourceDirChange();

  // Diskette 1 takes a and b. The copy of d onto diskette 2 fails once.
  bool failedOnce = false;
  if (c.at == At::ErrorBox) {
    platform.copyHook = [&](const std::string& from, const std::string&) -> Outcome {
      if (!from.ends_with("\\d") || failedOnce) return {};
      failedOnce = true;
      return {err::kDeviceIo, "Input/output error"};
    };
  }
  int prompts = 0;
  int boxes = 0;
  bool swapped = false;
  platform.onMessage = [&](const MessageCall& box) -> int {
    if (++boxes > 60) {
      ADD_FAILURE() << "the run goes round in circles: " << box.text;
      return box.text.starts_with("Could not copy") ? mb::kIdAbort : mb::kIdCancel;
    }
    // An erase offer is for the diskette in the drive, never for an empty
    // drive or a diskette of this run; no copy is tried on a diskette that
    // refuses writes.
    if (box.title == "WARNING!") {
      EXPECT_TRUE(platform.disks["a:"].present) << "an erase offer for an empty drive";
      for (const char* name : {"a", "b", "c", "d"}) {
        EXPECT_FALSE(platform.Exists(std::string("a:\\") + name))
            << "an erase offer for a diskette that holds this run's copy of " << name;
      }
    }
    EXPECT_FALSE(box.text.starts_with("Could not copy") &&
                 box.text.find("Read-only file system") != std::string::npos)
        << "a copy tried on a write-protected diskette: " << box.text;
    if (box.title == "NOTE:") {
      ++prompts;
      if (prompts == 2 && c.at == At::Prompt) {
        PutIn(c.put);
        swapped = true;
      } else if (prompts == 2 && c.at == At::EraseOffer) {
        PutInOld(20'000);
      } else if (prompts == 2 && c.at == At::NothingFits) {
        PutInOld(1'000'000);  // room for no file
      } else if (prompts == 2 && c.at == At::SerialQuestion) {
        PutInBlankCopyOfDisketteOne();
      } else if (prompts >= 2) {
        PutInNew();
      }
      return mb::kIdOk;
    }
    if (box.title == "WARNING!") {
      if (c.at == At::EraseOffer && !swapped) {
        PutIn(c.put);
        swapped = true;
        return mb::kIdYes;
      }
      return c.at == At::NothingFits ? mb::kIdNo : mb::kIdYes;
    }
    if (box.text.starts_with("This diskette has the serial number of diskette 1") && !swapped) {
      PutIn(c.put);
      swapped = true;
      return mb::kIdNo;  // not diskette 1 emptied: a copy of it
    }
    if (box.text.starts_with("Could not copy")) {
      if (!swapped) {
        PutIn(c.put);
        swapped = true;
      }
      return mb::kIdRetry;
    }
    if (box.text.starts_with("No remaining file fits") && !swapped) {
      PutIn(c.put);
      swapped = true;
    }
    return mb::kIdOk;
  };

  logic.StartItClick();
  platform.Eject("a:");

  ASSERT_TRUE(swapped) << "the box was never shown";
  // What each file is on: every diskette as it was last taken out. Diskette
  // 1, put back, was taken out again later.
  std::map<std::string, std::set<std::int64_t>> onDiskettes;
  for (std::size_t k = c.put == Put::DisketteOne ? 1 : 0; k < platform.shelvedFiles.size(); ++k)
    for (const auto& file : platform.shelvedFiles[k]) onDiskettes[file.name].insert(file.size);
  for (const char* name : {"a", "b", "c", "d"}) {
    EXPECT_TRUE(onDiskettes[name].count(kFile)) << name << " is on no diskette";
  }
  if (c.at == At::EraseOffer || c.at == At::NothingFits) {
    EXPECT_FALSE(onDiskettes["old.dat"].empty())
        << "the user's file went from a diskette nobody said Yes for";
  }
  const std::string& summary = platform.messages.back().text;
  EXPECT_TRUE(summary.starts_with("Vantrel 1.0 - Complete!\r")) << summary;
  EXPECT_THAT(summary, ::testing::HasSubstr("Total Files copied.............. 4\r"));
  EXPECT_TRUE(platform.Names("c:\\src").empty() == c.eraseSources);
}

std::vector<SwapCase> AllCases() {
  std::vector<SwapCase> cases;
  for (At at : {At::Prompt, At::EraseOffer, At::ErrorBox, At::NothingFits, At::SerialQuestion})
    for (Put put : {Put::DisketteOne, Put::Empty, Put::WriteProtected, Put::None})
      for (bool erase : {true, false}) cases.push_back({at, put, erase});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(CopyRun, SwapAtABox, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<SwapCase>& info) {
                           return NameOf(info.param);
                         });

}  // namespace
}  // namespace vantrel

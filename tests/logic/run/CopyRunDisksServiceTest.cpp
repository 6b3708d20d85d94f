// A run onto a drive whose diskettes the desktop's disks service mounts:
// the run unmounts each diskette before the user is asked to take it out,
// mounts the next one after OK, says why when either cannot be done, and
// formats an unformatted diskette only on Yes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "FakePlatform.h"
#include "FakeView.h"
#include "app/form/MainFormLogic.h"

namespace vantrel {
namespace {

using testing::FakeDisk;
using testing::FakePlatform;
using testing::FakeView;
using ::testing::HasSubstr;
using testing::MessageCall;

constexpr std::int64_t kDiskette = 1'457'664;
constexpr std::int64_t kFile = 600'000;  // two fit a diskette

class DisksServiceRun : public ::testing::Test {
 protected:
  DisksServiceRun() : logic(view, platform) {
    platform.disks["a:"] = {kDiskette, true};
    platform.serviceDrives.insert("a:");
    view.destDrive = "a: [/media/ann/DISK1]";
    view.sourceDir = "c:\\src";
    logic.Load();
  }

  void AddSources(int count) {
    for (int k = 0; k < count; ++k)
      platform.AddFile("c:\\src", std::string(1, static_cast<char>('a' + k)), kFile);
    logic.SourceDirChange();
  }

  // The user takes the diskette out and puts a new one in, which nobody has
  // mounted yet. Taking out a mounted diskette is what the run must never
  // ask for.
  void Swap(FakeDisk next = {kDiskette, true, false, false, false, true}) {
    if (platform.disks["a:"].mounted && platform.disks["a:"].present) ++mountedPulls;
    platform.Eject("a:");
    platform.disks["a:"] = next;
  }

  // Answers the run's boxes; a run that goes round in circles is stopped.
  void OnBox(std::function<int(const MessageCall&)> answer) {
    platform.onMessage = [this, answer](const MessageCall& box) {
      if (++boxes > 40) {
        ADD_FAILURE() << "the run goes round in circles: " << box.text;
        return box.title == "NOTE:" ? mb::kIdCancel : mb::kIdNo;
      }
      return answer(box);
    };
  }

  // Answers OK at the prompts: at prompt 2 the user puts in what second
  // makes, at prompt 3 a new diskette. Any other box goes to answer.
  void OnBoxSwappingAtPrompts(std::function<void()> second,
                              std::function<int(const MessageCall&)> answer) {
    OnBox([this, second, answer](const MessageCall& box) {
      if (box.title == "NOTE:") {
        ++prompts;
        if (prompts == 2) second();
        if (prompts == 3) Swap();
        return mb::kIdOk;
      }
      return answer(box);
    });
  }

  int Boxes(const std::string& start) const {
    return static_cast<int>(
        std::count_if(platform.messages.begin(), platform.messages.end(),
                      [&](const MessageCall& box) { return box.text.starts_with(start); }));
  }

  std::size_t JournalIndex(const std::string& entry, std::size_t from = 0) const {
    for (std::size_t k = from; k < platform.journal.size(); ++k)
      if (platform.journal[k].starts_with(entry)) return k;
    return platform.journal.size();
  }

  FakePlatform platform;
  FakeView view;
  MainFormLogic logic;
  int prompts = 0;
  int boxes = 0;
  int mountedPulls = 0;
};

TEST_F(DisksServiceRun, EachDisketteIsUnmountedBeforeItsPromptAndTheNextMountedAfterOk) {
  view.eraseFiles = true;
  AddSources(6);
  OnBox([&](const MessageCall& box) {
    if (box.title == "NOTE:" && ++prompts > 1) Swap();
    return mb::kIdOk;
  });

  logic.StartItClick();

  EXPECT_EQ(mountedPulls, 0) << "the user was asked to take out a mounted diskette";
  ASSERT_EQ(platform.shelf.size(), 2u);
  EXPECT_EQ(platform.shelf[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(platform.shelf[1], (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(platform.Names("a:"), (std::vector<std::string>{"e", "f"}));
  // The diskette in the drive at the start is unmounted before the first
  // prompt; the last one is flushed and unmounted before the summary.
  EXPECT_LT(JournalIndex("release a:"), JournalIndex("box NOTE:"));
  EXPECT_FALSE(platform.disks["a:"].mounted) << "the last diskette is left mounted";
  const std::size_t lastFlush =
      platform.journal.size() - 1 -
      static_cast<std::size_t>(std::distance(
          platform.journal.rbegin(), std::find(platform.journal.rbegin(), platform.journal.rend(),
                                               std::string("flush a:\\"))));
  EXPECT_LT(JournalIndex("release a:", lastFlush), JournalIndex("box Note:", lastFlush));
  // Diskettes 1 and 2: flushed, unmounted, then the prompt; the next one is
  // mounted before anything is looked at or written.
  std::size_t at = 0;
  for (int diskette = 1; diskette <= 2; ++diskette) {
    const std::size_t flush = JournalIndex("flush a:", at);
    const std::size_t release = JournalIndex("release a:", flush);
    const std::size_t prompt = JournalIndex("box NOTE:", release);
    const std::size_t load = JournalIndex("load a:", prompt);
    const std::size_t copy = JournalIndex("copy ", load);
    ASSERT_LT(copy, platform.journal.size()) << "diskette " << diskette;
    at = copy;
  }
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Complete!"));
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Files copied.............. 6\r"));
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Diskettes Used......... 3\r"));
  EXPECT_TRUE(platform.Names("c:\\src").empty());
}

TEST_F(DisksServiceRun,
       OkWithoutSwapping_TheFullDisketteIsRefusedAndUnmountedAgainBeforeThePrompt) {
  AddSources(3);
  OnBox([&](const MessageCall& box) {
    // At prompt 2 the user presses OK with diskette 1 still in the drive.
    if (box.title == "NOTE:" && ++prompts > 2) Swap();
    return mb::kIdOk;
  });

  logic.StartItClick();

  EXPECT_EQ(mountedPulls, 0) << "the user was asked to take out a mounted diskette";
  EXPECT_EQ(Boxes("This diskette already holds files copied in this run: it seems to be "
                  "diskette 1."),
            1);
  EXPECT_EQ(prompts, 3);
  ASSERT_EQ(platform.shelf.size(), 1u);
  EXPECT_EQ(platform.shelf[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(platform.Names("a:"), (std::vector<std::string>{"c"}));
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Diskettes Used......... 2\r"));
}

TEST_F(DisksServiceRun, BusyDisketteGetsOneMessageWithItsCauseThenThePromptAgain) {
  AddSources(3);
  // Diskette 1 is unmounted before the first prompt; diskette 2 is busy.
  platform.service.releaseAnswers.push_back({});
  platform.service.releaseAnswers.push_back({MediumStep::Busy, "a program is using it"});
  std::string afterBusy;
  OnBox([&](const MessageCall& box) {
    if (box.text.starts_with("The diskette in drive")) afterBusy = "message";
    if (box.title == "NOTE:" && ++prompts > 1) {
      // Told that it is still mounted, the user closes the file manager
      // and presses OK without taking the diskette out.
      if (platform.disks["a:"].mounted) {
        EXPECT_EQ(afterBusy, "message") << "a prompt for a mounted diskette came unexplained";
        afterBusy = "prompt";
      } else {
        Swap();
      }
    }
    return mb::kIdOk;
  });

  logic.StartItClick();

  EXPECT_EQ(mountedPulls, 0);
  ASSERT_EQ(Boxes("The diskette in drive a: [/media/ann/DISK1] cannot be unmounted yet"), 1);
  const auto busy =
      std::find_if(platform.messages.begin(), platform.messages.end(), [](const MessageCall& box) {
        return box.text.find("cannot be unmounted") != std::string::npos;
      });
  EXPECT_THAT(busy->text, HasSubstr("a program is using it"));
  EXPECT_THAT(busy->text, HasSubstr("file manager"));
  EXPECT_EQ(afterBusy, "prompt");
  // Only diskette 1 is ever refused as this run's: the prompt came again
  // without the run looking at the busy diskette as a new one.
  EXPECT_EQ(Boxes("This diskette already holds files"), 0);
  EXPECT_EQ(platform.shelf.size(), 1u);
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Files copied.............. 3\r"));
}

// The summary is read first; then the user hears why the last diskette
// must not be taken out yet.
TEST_F(DisksServiceRun, LastDisketteBusy_TheSummaryThenWhyItIsStillMounted) {
  AddSources(1);
  platform.service.releaseAnswers.push_back({});
  platform.service.releaseAnswers.push_back({MediumStep::Busy, "a program is using it"});
  OnBox([](const MessageCall&) { return mb::kIdOk; });

  logic.StartItClick();

  ASSERT_GE(platform.messages.size(), 2u);
  const MessageCall& summary = platform.messages[platform.messages.size() - 2];
  EXPECT_EQ(summary.title, "Note:");
  EXPECT_THAT(summary.text, HasSubstr("Complete!"));
  EXPECT_THAT(summary.text, ::testing::Not(HasSubstr("unmount")));
  EXPECT_EQ(platform.messages.back().text,
            "The last diskette, in drive a: [/media/ann/DISK1], cannot be unmounted yet: a program "
            "is using it.\r\rClose what uses it (a file manager window showing it, a file opened "
            "from it), then unmount it in the file manager (Eject). Take the diskette out only "
            "once it is unmounted.");
}

TEST_F(DisksServiceRun, MountRefusedSaysToMountItInTheFileManagerAndAsksAgain) {
  AddSources(3);
  OnBox([&](const MessageCall& box) {
    if (box.title == "NOTE:" && ++prompts == 2) {
      Swap();
      platform.service.loadAnswers.push_back(
          {MediumStep::NotAuthorized, "Not authorized to perform operation"});
    } else if (box.title == "NOTE:" && prompts == 3) {
      platform.disks["a:"].mounted = true;  // mounted in the file manager
    }
    return mb::kIdOk;
  });

  logic.StartItClick();

  ASSERT_EQ(Boxes("The diskette in drive a: [/media/ann/DISK1] could not be mounted: Not "
                  "authorized"),
            1);
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(platform.Names("a:"), (std::vector<std::string>{"c"}));
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Complete!"));
}

// What the user answers at the format offer for an unformatted diskette
// put in at prompt 2, and what is in the drive when the answer comes.
struct FormatCase {
  const char* name;
  int answer;
  bool swapWhileAsked;  // a diskette with a file of the user's replaces it
  bool formatted;       // the unformatted diskette was formatted
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatOffer : public DisksServiceRun, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatOffer, FormatsOnlyOnYesAndOnlyTheDisketteAskedAbout) {
  const FormatCase& c = GetParam();
  AddSources(3);
  int offers = 0;
  OnBoxSwappingAtPrompts(
      [&] {
        Swap({kDiskette, true, false, false, false, false});
      },
      [&](const MessageCall& box) {
        if (box.text.starts_with("The diskette in drive a: has no file system")) {
          ++offers;
          EXPECT_EQ(
              box.text,
              "The diskette in drive a: has no file system that can be read: it may be new, or "
              "damaged. Format it now as a 1.44 MB diskette? Everything on it will be lost.");
          EXPECT_EQ(box.style, mb::kYesNo + mb::kQuestion + mb::kDefButton2) << "No is the default";
          if (c.swapWhileAsked) {
            Swap();
            platform.AddFile("a:", "old.dat", 20'000);
            platform.disks["a:"].mounted = true;
          }
          return c.answer;
        }
        if (box.title == "WARNING!") return mb::kIdNo;  // the erase offer: keep old.dat
        return mb::kIdOk;
      });

  logic.StartItClick();

  EXPECT_EQ(offers, 1);
  EXPECT_EQ(mountedPulls, 0);
  if (c.formatted) {
    EXPECT_EQ(platform.service.labels, (std::vector<std::string>{"SRC 2"}));
    EXPECT_EQ(platform.Names("a:"), (std::vector<std::string>{"c"}));
  } else {
    EXPECT_TRUE(platform.service.labels.empty()) << "formatted without a Yes for it";
  }
  if (c.swapWhileAsked) {
    EXPECT_EQ(Boxes("This disk has files. Erase them?"), 1);
    EXPECT_TRUE(platform.Exists("a:\\old.dat")) << "the user's file is gone";
  }
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Files copied.............. 3\r"));
}

INSTANTIATE_TEST_SUITE_P(CopyRun, FormatOffer,
                         ::testing::Values(FormatCase{"Yes", mb::kIdYes, false, true},
                                           FormatCase{"No", mb::kIdNo, false, false},
                                           FormatCase{"YesAfterASwap", mb::kIdYes, true, false}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.name);
                         });

// A blank medium of another size than 1.44 MB: the offer names what the
// format makes of it, as the drive reports the medium's size.
struct FormatSizeCase {
  const char* name;
  std::uint64_t mediumBytes;
  std::int64_t emptyBytes;  // what it holds once formatted
  std::int64_t cluster;
  const char* offer;
};

void PrintTo(const FormatSizeCase& c, std::ostream* os) { *os << c.name; }

class FormatOfferSize : public DisksServiceRun,
                        public ::testing::WithParamInterface<FormatSizeCase> {};

TEST_P(FormatOfferSize, OfferNamesTheSizeTheDriveReports_FormattedOnYes) {
  const FormatSizeCase& c = GetParam();
  AddSources(3);
  std::vector<std::string> offers;
  OnBoxSwappingAtPrompts(
      [&] {
        Swap({c.emptyBytes, true, false, false, false, false, std::nullopt, c.cluster,
              c.mediumBytes});
      },
      [&](const MessageCall& box) {
        if (box.text.starts_with("The diskette in drive a: has no file system")) {
          offers.push_back(box.text);
          return mb::kIdYes;
        }
        return mb::kIdOk;
      });

  logic.StartItClick();

  EXPECT_EQ(offers, (std::vector<std::string>{
                        std::string("The diskette in drive a: has no file system that can be read: "
                                    "it may be new, or damaged. Format it now") +
                        c.offer + "? Everything on it will be lost."}));
  EXPECT_EQ(platform.service.labels, (std::vector<std::string>{"SRC 2"}));
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Files copied.............. 3\r"));
}

INSTANTIATE_TEST_SUITE_P(
    CopyRun, FormatOfferSize,
    ::testing::Values(
        FormatSizeCase{"Diskette720KB", 737'280, 730'112, 1'024, " as a 720 KB diskette"},
        FormatSizeCase{"Diskette144MB", 1'474'560, kDiskette, 512, " as a 1.44 MB diskette"},
        FormatSizeCase{"Diskette12MB", 1'228'800, 1'213'952, 512, " as a 1.2 MB diskette"},
        // A size of no common diskette, and a drive that does not tell.
        FormatSizeCase{"OddSize", 1'000'000, 990'000, 512, " as a diskette of 1,000,000 bytes"},
        FormatSizeCase{"SizeNotReported", 0, kDiskette, 512, ""}),
    [](const ::testing::TestParamInfo<FormatSizeCase>& info) {
      return std::string(info.param.name);
    });

// A 720 KB blank swapped for a 1.44 MB blank while the offer is up: the
// offer comes again naming the diskette now in the drive, and only that one
// is formatted, once.
TEST_F(DisksServiceRun, BlankOfAnotherSizeSwappedInWhileAsked_AskedAgainForIt) {
  AddSources(3);
  std::vector<std::string> offers;
  OnBoxSwappingAtPrompts(
      [&] {
        Swap({730'112, true, false, false, false, false, std::nullopt, 1'024, 737'280});
      },
      [&](const MessageCall& box) {
        if (box.text.starts_with("The diskette in drive a: has no file system")) {
          offers.push_back(box.text);
          if (offers.size() == 1) Swap({kDiskette, true, false, false, false, false});
          return mb::kIdYes;
        }
        return mb::kIdOk;
      });

  logic.StartItClick();

  ASSERT_EQ(offers.size(), 2u) << ::testing::PrintToString(offers);
  EXPECT_THAT(offers[0], HasSubstr("Format it now as a 720 KB diskette?"));
  EXPECT_THAT(offers[1], HasSubstr("Format it now as a 1.44 MB diskette?"));
  EXPECT_EQ(std::count_if(platform.journal.begin(), platform.journal.end(),
                          [](const std::string& entry) { return entry.starts_with("format "); }),
            1);
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Files copied.............. 3\r"));
}

// What the disks service finds in the drive after OK at prompt 2, where
// nothing may be mounted, formatted or written, and the box the user reads.
struct NotForUseCase {
  const char* name;
  MediumOutcome loaded;
  const char* box;
};

void PrintTo(const NotForUseCase& c, std::ostream* os) { *os << c.name; }

class MediumNotForUse : public DisksServiceRun,
                        public ::testing::WithParamInterface<NotForUseCase> {};

TEST_P(MediumNotForUse, OneBoxSaysWhatWasFound_NoFormatOfferAndTheRunGoesOnWithTheNext) {
  const NotForUseCase& c = GetParam();
  AddSources(3);
  OnBoxSwappingAtPrompts(
      [&] {
        Swap();
        platform.service.loadAnswers.push_back(c.loaded);
      },
      [&](const MessageCall& box) {
        // Yes to anything else: nothing may come of it.
        return (box.style & 7) == mb::kYesNo ? mb::kIdYes : mb::kIdOk;
      });

  logic.StartItClick();

  EXPECT_EQ(Boxes(c.box), 1) << ::testing::PrintToString(platform.journal);
  EXPECT_EQ(Boxes("The diskette in drive a: has no file system"), 0) << "a format offered";
  EXPECT_TRUE(platform.service.labels.empty()) << "formatted";
  EXPECT_EQ(prompts, 3);
  // The medium the service refused is never looked at as a diskette.
  EXPECT_EQ(platform.shelf.size(), 2u);
  EXPECT_TRUE(platform.shelf[1].empty()) << "written onto what the service refused";
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Files copied.............. 3\r"));
  EXPECT_THAT(platform.messages.back().text, HasSubstr("Total Diskettes Used......... 2\r"));
}

INSTANTIATE_TEST_SUITE_P(
    CopyRun, MediumNotForUse,
    ::testing::Values(
        NotForUseCase{"Ext2FileSystem",
                      {MediumStep::Foreign, "an ext2 file system"},
                      "The diskette in drive a: [/media/ann/DISK1] holds an ext2 file system. "
                      "VANTREL will not change it.\r\rInsert another diskette, then press OK at "
                      "the next prompt."},
        NotForUseCase{"PartitionTable",
                      {MediumStep::Foreign, "a partition table"},
                      "The diskette in drive a: [/media/ann/DISK1] holds a partition table. "
                      "VANTREL will not change it."},
        NotForUseCase{"DriveUnplugged",
                      {MediumStep::Unplugged, {}},
                      "The diskette drive a: was unplugged. No other disk is used in its "
                      "place.\r\rPlug the diskette drive in again, then press OK at the next "
                      "prompt."},
        NotForUseCase{"AnotherDiskInItsPlace",
                      {MediumStep::NotTheDiskette,
                       "the disk there is a 64 MB disk (QEMU QEMU HARDDISK), not a diskette"},
                      "Nothing was done on drive a: [/media/ann/DISK1]: the disk there is a 64 MB "
                      "disk (QEMU QEMU HARDDISK), not a diskette.\r\rInsert a diskette in the "
                      "diskette drive, then press OK at the next prompt."}),
    [](const ::testing::TestParamInfo<NotForUseCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(DisksServiceRun, UnformattedMediumOnAnotherDriveIsNeverOfferedAFormat) {
  platform.disks["d:"] = {kDiskette, true, false, false, false, false};
  platform.serviceDrives.insert("d:");
  view.destDrive = "d: [/media/ann/STICK]";
  AddSources(1);
  OnBox([&](const MessageCall& box) {
    if (box.title == "NOTE:" && ++prompts == 2) return mb::kIdCancel;
    return mb::kIdOk;
  });

  logic.StartItClick();

  EXPECT_EQ(Boxes("The medium in drive d: [/media/ann/STICK] is not formatted."), 1);
  EXPECT_TRUE(platform.service.labels.empty());
}

}  // namespace
}  // namespace vantrel

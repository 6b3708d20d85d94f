// The gather window as a user drives it: a folder of files copied from a
// set's diskettes, the set's CSV list, a folder to gather into; Start
// gathers and reports, Check only writes nothing, the report is saved as
// shown, and a choice that cannot work is said in the report's place.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "BitwiseCrc32.h"
#include "app/set/JoinScript.h"
#include "app/set/SetContentsFormats.h"
#include "app/window/GatherWindow.h"
#include "fakes/FakePlatform.h"
#include "help/HelpAccess.h"

namespace vantrel {
namespace {

using testing::Crc32Of;

// ASSERT in a void helper only leaves the helper; the test goes on with the failure recorded.
void Write(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// A marker text instead of a failure, so a missing file shows up as a plain mismatch in the
// comparison.
std::string Read(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(cannot be read)";
  return file.readAll().toStdString();
}

// Size and CRC-32 come from the bytes given. Part 0 gives a whole file with parts 0, and any
// positive part sets parts to 2, which fits this fixture's two-part file. joins is true only for a
// whole file with a source name, here the check file.
SetFile File(const std::string& name, const std::string& sourceName, const std::string& bytes,
             int part = 0) {
  SetFile file;
  file.name = name;
  file.shortName = name;
  file.sourceName = sourceName;
  file.size = static_cast<std::int64_t>(bytes.size());
  file.crc32 = Crc32Of(bytes);
  file.part = part;
  file.parts = part > 0 ? 2 : 0;
  file.joins = part == 0 && !sourceName.empty();
  return file;
}

class GatherWindowTest : public ::testing::Test {
 protected:
  // copied holds what was copied from both diskettes, into starts empty, and set.csv is the list
  // written from the same set, so the list and the files agree until a test changes one.
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    QDir top(temp_.path());
    ASSERT_TRUE(top.mkpath("copied") && top.mkpath("into"));
    copied_ = top.filePath("copied");
    into_ = top.filePath("into");
    list_ = top.filePath("set.csv");
    // Two diskettes: a letter, and a file in two parts with its check file.
    DisketteSet set;
    set.name = "Letters";
    letter_ = std::string(3'000, 'a') + "Dear Ann";
    // 150,000 bytes split at 100,000, so part 1 is all 'x' and part 2 all 'y'; joining them in the
    // wrong order changes the CRC-32.
    large_ = std::string(100'000, 'x') + std::string(50'000, 'y');
    // The check file records the joined name, the whole size and the CRC-32 of the joined bytes.
    const std::string check = CheckFileText("Big letter.doc", 150'000, Crc32Of(large_));
    SetDiskette one{1, "", "LETTERS 1", std::nullopt, std::nullopt, {}};
    SetDiskette two{2, "", "LETTERS 2", std::nullopt, std::nullopt, {}};
    // A long non-ASCII name with its own short name, to show that the gathered file keeps the long
    // name.
    SetFile letter = File("Brief für Ann.txt", "", letter_);
    letter.shortName = "BRIEFF~1.TXT";
    // Both parts carry "Big letter.doc" as their source name, which is the name the joined file
    // gets in into.
    const SetFile part1 = File("BIGLETTE.001", "Big letter.doc", large_.substr(0, 100'000), 1);
    const SetFile part2 = File("BIGLETTE.002", "Big letter.doc", large_.substr(100'000), 2);
    const SetFile checkFile = File("BIGLETTE.CRC", "Big letter.doc", check);
    one.files = {letter, part1};
    two.files = {part2, checkFile};
    set.diskettes = {one, two};
    Write(list_, ContentsAsCsv(set));
    Write(copied_ + "/Brief für Ann.txt", letter_);
    Write(copied_ + "/BIGLETTE.001", large_.substr(0, 100'000));
    Write(copied_ + "/BIGLETTE.002", large_.substr(100'000));
    Write(copied_ + "/BIGLETTE.CRC", check);
  }

  QTemporaryDir temp_;
  QString copied_, into_, list_;
  std::string letter_, large_;
};

TEST_F(GatherWindowTest, Start_GathersTheCopiedFilesAndTheReportSavesAsShown) {
  GatherWindow window;
  window.show();
  window.SetFrom(GatherWindow::From::FilesFolder, copied_);
  window.SetList(list_);
  window.SetInto(into_);
  QTest::mouseClick(window.findChild<QPushButton*>("Start"), Qt::LeftButton);
  const std::string report = window.ReportText().toStdString();
  EXPECT_NE(report.find("The set is whole"), std::string::npos) << report;
  EXPECT_TRUE(Read(into_ + "/Brief für Ann.txt") == letter_);
  EXPECT_TRUE(Read(into_ + "/Big letter.doc") == large_);
  // Exactly two files, the letter and the joined file, so parts, the check file and any temporary
  // file are left behind.
  EXPECT_EQ(QDir(into_).entryList(QDir::Files).size(), 2) << "no part, check file or temporary";

  auto* save = window.findChild<QPushButton*>("SaveReport");
  EXPECT_TRUE(save->isEnabled());
  const QString saved = temp_.filePath("report.txt");
  ASSERT_TRUE(window.SaveReport(saved));
  // The saved file must equal the report on screen, byte for byte.
  EXPECT_EQ(QString::fromStdString(Read(saved)), window.ReportText());
  window.close();
}

// A new folder typed as Into is made when the folder it stands in is
// there; one whose parent is not is refused, and nothing is made.
TEST_F(GatherWindowTest, IntoANewFolder_MadeInAFolderThatIsThereElseRefused) {
  const QString made = into_ + "/new set";
  const QString nowhere = temp_.filePath("no parent/new set");
  // A fresh window for each folder, so the refusal cannot come from the earlier run.
  for (const QString& into : {made, nowhere}) {
    SCOPED_TRACE(into.toStdString());
    GatherWindow window;
    window.SetFrom(GatherWindow::From::FilesFolder, copied_);
    window.SetList(list_);
    window.SetInto(into);
    const bool started = window.Start();
    // Start succeeds only for the folder whose parent exists; the report is printed on a mismatch.
    EXPECT_EQ(started, into == made) << window.ReportText().toStdString();
    EXPECT_EQ(QFileInfo(into).isDir(), into == made);
  }
  EXPECT_TRUE(Read(made + "/Big letter.doc") == large_);
  // A refusal must not leave the missing parent folder behind.
  EXPECT_FALSE(QFileInfo(temp_.filePath("no parent")).exists());
}

TEST_F(GatherWindowTest, CheckOnly_WritesNothingAndNamesTheDamage) {
  // A byte changed in the second part: the file in parts is damaged, the
  // letter is whole.
  std::string part = large_.substr(100'000);
  // One byte of part 2 changed, so the size still matches and only the CRC-32 shows the damage.
  part[10] = 'z';
  Write(copied_ + "/BIGLETTE.002", part);
  GatherWindow window;
  window.show();
  window.SetFrom(GatherWindow::From::FilesFolder, copied_);
  window.SetList(list_);
  // Check only disables the Into field, and Start succeeds although no Into was set.
  window.SetCheckOnly(true);
  EXPECT_FALSE(window.findChild<QWidget*>("IntoFolder")->isEnabled());
  ASSERT_TRUE(window.Start());
  const std::string report = window.ReportText().toStdString();
  EXPECT_NE(report.find("Check of a set: 1 diskette read, checked against the set's list."),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Whole (1):\n  Brief für Ann.txt\n"), std::string::npos) << report;
  // The damaged line names the joined file, which part it is, the file, the disk and its label,
  // then the expected CRC-32 and the one found.
  EXPECT_NE(
      report.find("Damaged (1):\n  Big letter.doc, part 2 of 2 (BIGLETTE.002) on disk 2 "
                  "(label LETTERS 2): CRC-32 should be " +
                  Crc32Text(Crc32Of(large_.substr(100'000))) + ", is " + Crc32Text(Crc32Of(part))),
      std::string::npos)
      << report;
  // Check only must write nothing into the folder, not even the whole letter.
  EXPECT_TRUE(QDir(into_).isEmpty());
  window.close();
}

TEST_F(GatherWindowTest, ChoicesThatCannotWork_SaidInTheReportAndNothingRead) {
  struct Case {
    QString from, list, into;
    const char* says;
  };
  // The rows are picked by index below, so their order matters: nothing chosen, a From that is
  // missing, no Into, then a check file given as the list.
  const Case cases[] = {
      {"", "", "", "Choose the folder to gather from: none is chosen."},
      {"/no/such/folder", "", "", "/no/such/folder is no folder"},
      {"", "", "", "Choose the folder to gather into"},
      {"", "", "", " is not a list of a set that this program wrote"},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].says);
    GatherWindow window;
    // From the third case on, From is the real folder, so each case fails on the next choice in
    // turn.
    window.SetFrom(GatherWindow::From::FilesFolder, k >= 2 ? copied_ : cases[k].from);
    window.SetInto(k == 3 ? into_ : "");
    window.SetList(k == 3 ? copied_ + "/BIGLETTE.CRC" : "");
    EXPECT_FALSE(window.Start());
    EXPECT_NE(window.ReportText().toStdString().find(cases[k].says), std::string::npos)
        << window.ReportText().toStdString();
    // With no report from a run, Save report stays disabled.
    EXPECT_FALSE(window.findChild<QPushButton*>("SaveReport")->isEnabled());
  }
  EXPECT_TRUE(QDir(into_).isEmpty());
}

// With the platform's services, a diskette drive is a third source, given
// by its letter; anything else is refused before any prompt.
TEST_F(GatherWindowTest, DisketteDrive_OfferedWithThePlatformAndGivenByItsLetter) {
  // A window without a platform offers two source kinds; the platform adds the diskette drive as a
  // third.
  EXPECT_EQ(GatherWindow().findChild<QComboBox*>("FromKind")->count(), 2);
  testing::FakePlatform platform;
  GatherWindow window(&platform);
  EXPECT_EQ(window.findChild<QComboBox*>("FromKind")->count(), 3);
  // "floppy" is no drive letter, so Start fails with the message and the fake's journal stays
  // empty.
  window.SetFrom(GatherWindow::From::DisketteDrive, "floppy");
  window.SetCheckOnly(true);
  EXPECT_FALSE(window.Start());
  EXPECT_EQ(window.ReportText(), "Give the diskette drive by its letter: a: or b:.");
  EXPECT_TRUE(platform.journal.empty()) << "nothing asked of the drive";
}

// Help and F1 open the gathering topic in the main window's help file, as
// that window's owner; Help is the last stop of Tab.
TEST_F(GatherWindowTest, HelpAndF1_OpenTheGatheringTopicAndHelpIsLastInTabOrder) {
  testing::FakePlatform platform;
  platform.appDirectory = "c:\\vantrel";
  HelpAccess help(platform);
  // Owner 7 given here is the owner every help call below must carry.
  help.HelpInit(7);
  GatherWindow window(&platform, nullptr, &help);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* helpButton = window.findChild<QPushButton*>("Help");
  ASSERT_NE(helpButton, nullptr);
  EXPECT_EQ(helpButton->text(), "&Help");

  // From Close, Tab reaches Help, and the next Tab wraps round to the first choice.
  window.findChild<QPushButton*>("Close")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), helpButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), window.findChild<QComboBox*>("FromKind"))
      << "Tab goes round to the first choice";

  EXPECT_TRUE(platform.helpCalls.empty());
  // Both the button and F1, pressed from the report, must produce one call each.
  QTest::mouseClick(helpButton, Qt::LeftButton);
  window.findChild<QWidget*>("Report")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
  ASSERT_EQ(platform.helpCalls.size(), 2u);
  for (const testing::HelpCall& call : platform.helpCalls) {
    EXPECT_EQ(call.owner, 7u);
    // The help file is taken from appDirectory and joined to it with a backslash.
    EXPECT_EQ(call.file, "c:\\vantrel\\VANTREL.HLP");
    EXPECT_EQ(call.command, help::kContext);
    EXPECT_EQ(call.data.number, static_cast<std::uint32_t>(help::kGatheringTopic));
  }
  window.close();
}

}  // namespace
}  // namespace vantrel

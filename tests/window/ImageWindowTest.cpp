// The destination selector's "Diskette images..." entry and a copy run onto
// images through the window, headless, on the real file services and mtools;
// the folder chooser's answer is set by the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/set/DisketteSet.h"
#include "app/window/MainForm.h"
#include "fakes/ScratchFiles.h"
#include "platform/PlatformLayer.h"
#include "platform/SystemPlatform.h"
#include "platform/images/FatImage.h"
#include "platform/images/ImageRoutingPlatform.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

struct Box {
  std::string text;
  std::string title;
};

// The system's file services, the image folders over them, and a layer on
// top whose message boxes are answered OK and kept.
class AnsweringPlatform : public PlatformLayer {
 public:
  explicit AnsweringPlatform(Platform& below) : PlatformLayer(below) {}
  int MessageBox(const std::string& text, int, const std::string& title) override {
    boxes.push_back({text, title});
    return mb::kIdOk;
  }
  void WinHelp(std::uint32_t, const std::string&, std::uint32_t, const HelpData&) override {}
  std::vector<Box> boxes;
};

std::vector<std::string> Items(QComboBox* box) {
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  return items;
}

class ImageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source_.isValid() && folder_.isValid() && other_.isValid());
    previousDirectory_ = QDir::currentPath();
    QDir::setCurrent(source_.path());
    form_ = std::make_unique<MainForm>(platform_, PathTranslation::Of(system_));
    form_->OfferImageFolders([this](const std::string& folder, const DisketteFormat& format) {
      return images_.UseImageFolder(folder, format);
    });
    form_->chooseImageFolder = [this] { return chosen_; };
    form_->chooseImageSize = [this] { return chosenSize_; };
    dest_ = form_->findChild<QComboBox*>("DestDrive");
    sourceDrive_ = form_->findChild<QComboBox*>("SourceDrive");
    ASSERT_NE(dest_, nullptr);
    ASSERT_NE(sourceDrive_, nullptr);
  }
  void TearDown() override {
    form_.reset();
    QDir::setCurrent(previousDirectory_);
  }

  // The user picks the last entry of the destination selector.
  void ChooseTheEntry() {
    dest_->setFocus();
    QTest::keyClick(dest_, Qt::Key_End);
  }

  QTemporaryDir source_;
  QTemporaryDir folder_;
  QTemporaryDir other_;
  QString previousDirectory_;
  QString chosen_;
  std::optional<DisketteFormat> chosenSize_ = kStandardDiskette;
  SystemPlatform system_;
  ImageRoutingPlatform images_{system_, SystemImageHost(), [this](const std::string& path) {
                                 return system_.ToNativePath(path);
                               }};
  AnsweringPlatform platform_{images_};
  std::unique_ptr<MainForm> form_;
  QComboBox* dest_ = nullptr;
  QComboBox* sourceDrive_ = nullptr;
};

TEST_F(ImageWindowTest, Entry_StandsLastInTheDestinationOnlyAndCancellingPutsTheSelectorBack) {
  ASSERT_EQ(Items(dest_).back(), "Diskette images...");
  EXPECT_EQ(Items(sourceDrive_).size() + 1, Items(dest_).size());
  const QString before = dest_->currentText();

  chosen_.clear();
  ChooseTheEntry();

  EXPECT_EQ(dest_->currentText(), before);
  EXPECT_EQ(Items(dest_).back(), "Diskette images...");
  EXPECT_TRUE(platform_.boxes.empty());
}

// The size is asked in a list of the common sizes, 1.44 MB chosen at first;
// another size shows in the drive's name, and the list is made again for
// what an empty image of that size holds. Cancel puts the selector back.
TEST_F(ImageWindowTest, SizeChosenInTheList_DriveSaysItAndTheListFollowsIt) {
  // The window's own size list, answered as a user would.
  form_ = std::make_unique<MainForm>(platform_, PathTranslation::Of(system_));
  form_->OfferImageFolders([this](const std::string& folder, const DisketteFormat& format) {
    return images_.UseImageFolder(folder, format);
  });
  form_->chooseImageFolder = [this] { return chosen_; };
  dest_ = form_->findChild<QComboBox*>("DestDrive");
  testing::WriteFile(source_.filePath("song.syx").toStdString(), std::string(1'000'000, 's'));
  testing::WriteFile(source_.filePath("patch.syx").toStdString(), std::string(730'112, 'p'));
  form_->LoadAndShow();
  auto* mask = form_->findChild<QLineEdit*>("FileMask");
  mask->selectAll();
  QTest::keyClicks(mask, "*.syx");
  ASSERT_EQ(form_->Text(Field::FilesToCopy), "2");

  std::vector<std::string> offered;
  std::string first;
  bool answered = false;
  const auto answer = [&](const QString& size) {
    QTimer::singleShot(0, [&, size] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      for (const QString& item : dialog->comboBoxItems()) offered.push_back(item.toStdString());
      first = dialog->textValue().toStdString();
      answered = true;
      if (size.isEmpty()) return dialog->reject();
      dialog->setTextValue(size);
      dialog->accept();
    });
  };
  const QString before = dest_->currentText();
  chosen_ = QDir(folder_.path()).canonicalPath();
  answer("");
  ChooseTheEntry();
  ASSERT_TRUE(answered) << "no size was asked";
  EXPECT_EQ(offered,
            (std::vector<std::string>{"360 KB", "720 KB", "1.2 MB", "1.44 MB", "2.88 MB"}));
  EXPECT_EQ(first, "1.44 MB");
  EXPECT_EQ(dest_->currentText(), before) << "Cancel puts the selector back";

  answer("720 KB");
  ChooseTheEntry();
  EXPECT_EQ(dest_->currentText().toStdString().substr(2),
            " [720 KB images in " + chosen_.toStdString() + "]");
  EXPECT_EQ(form_->Text(Field::FilesToCopy), "1") << "song.syx is larger than a 720 KB diskette";

  answer("1.44 MB");
  ChooseTheEntry();
  EXPECT_EQ(dest_->currentText().toStdString().substr(2),
            " [images in " + chosen_.toStdString() + "]");
  EXPECT_EQ(form_->Text(Field::FilesToCopy), "2");
}

TEST_F(ImageWindowTest, FolderThatIsGone_OneMessageAndTheSelectorGoesBack) {
  const QString before = dest_->currentText();
  chosen_ = folder_.path() + "/gone";
  ChooseTheEntry();

  EXPECT_EQ(dest_->currentText(), before);
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_EQ(platform_.boxes[0].text,
            "The folder " + chosen_.toStdString() +
                " cannot be used for diskette images: No such file or directory.");
}

TEST_F(ImageWindowTest, ChoosingAFolder_AddsItAsADriveAndChoosingAgainPicksAnotherFolder) {
  const std::size_t drives = Items(sourceDrive_).size();
  chosen_ = QDir(folder_.path()).canonicalPath();
  ChooseTheEntry();

  const std::string text = dest_->currentText().toStdString();
  EXPECT_TRUE(text.ends_with(": [images in " + chosen_.toStdString() + "]")) << text;
  EXPECT_EQ(form_->DestDriveText(), text);
  EXPECT_EQ(Items(dest_).back(), "Diskette images...");
  EXPECT_EQ(Items(sourceDrive_).size(), drives) << "the source selector never offers images";

  chosen_ = QDir(other_.path()).canonicalPath();
  ChooseTheEntry();
  const std::string again = dest_->currentText().toStdString();
  EXPECT_EQ(again, text.substr(0, 2) + " [images in " + chosen_.toStdString() + "]");
  EXPECT_EQ(Items(dest_).size(), drives + 2) << "one image drive, one entry";
}

TEST_F(ImageWindowTest, DrivesChange_ImageDriveStaysSelectedAndTheEntryLastAndNeverASource) {
  chosen_ = QDir(folder_.path()).canonicalPath();
  ChooseTheEntry();
  const std::string chosenDrive = dest_->currentText().toStdString();

  // What a mount or unmount elsewhere on the machine makes the window do.
  form_->DrivesChanged();

  EXPECT_EQ(dest_->currentText().toStdString(), chosenDrive);
  const std::vector<std::string> destinations = Items(dest_);
  ASSERT_GE(destinations.size(), 2u);
  EXPECT_EQ(destinations[destinations.size() - 2], chosenDrive);
  EXPECT_EQ(destinations.back(), "Diskette images...");
  for (const std::string& source : Items(sourceDrive_))
    EXPECT_EQ(source.find("[images in"), std::string::npos)
        << "the source selector offers " << source;
}

// The contents window's Save As starts in the image folder chosen, then,
// across windows, in the folder the user saved into last, until another
// image folder is chosen.
TEST_F(ImageWindowTest, ContentsSaveAs_StartsInTheImageFolderThenWhereTheUserSavedLast) {
  DisketteSet set;
  set.name = "work";
  set.diskettes.push_back({1, "DSKA0000.IMG", "WORK 1", std::nullopt, 1'000, {}});
  // Opens the set's contents and its Save As: the file the dialog proposes;
  // the list is saved as path, or (path empty) not.
  const auto saveAs = [&](const QString& path) {
    std::string proposed;
    QTimer::singleShot(50, [&] {
      QWidget* window = QApplication::activeModalWidget();
      if (window == nullptr) return;
      QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        proposed = dialog->selectedFiles().value(0).toStdString();
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (path.isEmpty() || name == nullptr) return dialog->reject();
        // Set, not typed: the name field's completer would take Return.
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
        if (dialog->isVisible()) dialog->reject();  // the name was not taken
      });
      QTest::mouseClick(window->findChild<QPushButton*>("SaveAs"), Qt::LeftButton);
      QTest::keyClick(window, Qt::Key_Escape);
    });
    form_->ShowSetContents(set);
    return proposed;
  };
  const QString images = QDir(folder_.path()).canonicalPath();
  const QString elsewhere = QDir(other_.path()).canonicalPath();
  const QTemporaryDir later;
  chosen_ = images;
  ChooseTheEntry();
  EXPECT_EQ(saveAs(elsewhere + "/work.txt"), (images + "/CONTENTS.TXT").toStdString());
  ASSERT_TRUE(QFileInfo::exists(elsewhere + "/work.txt"));
  EXPECT_EQ(saveAs({}), (elsewhere + "/CONTENTS.TXT").toStdString()) << "where the user saved";
  chosen_ = QDir(later.path()).canonicalPath();
  ChooseTheEntry();
  EXPECT_EQ(saveAs({}), (chosen_ + "/CONTENTS.TXT").toStdString()) << "the new image folder";
}

TEST_F(ImageWindowTest, OkOntoImages_EveryFileOnExactlyOneImageAndEachPassesFsck) {
  std::map<std::string, std::string> files;
  for (int k = 0; k < 12; ++k) {
    const std::string name = "file number " + std::to_string(k) + ".bin";
    files[name] =
        std::string(static_cast<std::size_t>(200'000 + k * 1'000), static_cast<char>('a' + k));
    testing::WriteFile(source_.filePath(QString::fromStdString(name)).toStdString(), files[name]);
  }
  chosen_ = QDir(folder_.path()).canonicalPath();
  ChooseTheEntry();
  // The window opens on the working directory, the source.
  form_->LoadAndShow();
  // Typing the mask scans the directory.
  auto* mask = form_->findChild<QLineEdit*>("FileMask");
  mask->selectAll();
  QTest::keyClicks(mask, "*.bin");
  ASSERT_EQ(form_->Text(Field::FilesToCopy), "12");

  QTest::mouseClick(form_->findChild<QPushButton*>("StartIt"), Qt::LeftButton);

  ASSERT_EQ(platform_.boxes.size(), 1u) << platform_.boxes.front().text;
  EXPECT_NE(
      platform_.boxes[0].text.find("Images written.................. DSKA0000.IMG to DSKA0001.IMG"),
      std::string::npos)
      << platform_.boxes[0].text;
  std::map<std::string, std::string> found;
  for (const char* image : {"DSKA0000.IMG", "DSKA0001.IMG"}) {
    const std::string path = folder_.filePath(image).toStdString();
    EXPECT_EQ(std::system(("fsck.fat -n '" + path + "' >/dev/null").c_str()), 0) << image;
    const QTemporaryDir out;
    std::system(("MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 mcopy -n -i '" + path + "' '::*' '" +
                 out.path().toStdString() + "/' 2>/dev/null")
                    .c_str());
    for (const fs::directory_entry& entry : fs::directory_iterator(out.path().toStdString())) {
      EXPECT_TRUE(found.emplace(entry.path().filename(), testing::ReadFile(entry.path())).second)
          << entry.path().filename() << " is on two images";
    }
  }
  EXPECT_TRUE(found == files);
  // The two images and the list of what they hold, beside them.
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files),
            (QStringList{"DSKA0000-0001.TXT", "DSKA0000.IMG", "DSKA0001.IMG"}));
}

}  // namespace
}  // namespace vantrel

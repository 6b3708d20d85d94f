// The set's contents on the window side: the summary box's Contents button
// (OK stays the default), the labels printed to PDF on each sheet, read
// back with pdftotext label by label, and the text list typed by DOS.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/set/LabelSheet.h"
#include "app/set/SetContentsFormats.h"
#include "app/window/SetContentsWindow.h"
#include "fakes/FakePlatform.h"
#include "platform/qt/DesktopPlatform.h"

namespace vantrel {
namespace {

using testing::FakePlatform;

// A set of three diskettes; the second holds more files than a label shows.
DisketteSet ThreeDiskettes() {
  DisketteSet set;
  set.name = "Photos 1994";
  set.source = "c:\\home\\ann\\Photos 1994\\";
  set.made = 1'700'000'000'000'000'000;
  for (int k = 1; k <= 3; ++k) {
    SetDiskette diskette;
    diskette.number = k;
    diskette.image = "DSKA000" + std::to_string(k + 2) + ".IMG";
    const int files = k == 2 ? 40 : 3;
    for (int f = 1; f <= files; ++f) {
      SetFile file;
      file.name = "disk" + std::to_string(k) + "-file" + std::to_string(f) + ".jpg";
      file.shortName = "DISK" + std::to_string(k) + "-~" + std::to_string(f) + ".JPG";
      file.size = 1000 * f;
      file.modified = set.made;
      file.crc32 = 0x1234ABCDu + static_cast<std::uint32_t>(f);
      diskette.files.push_back(file);
    }
    set.diskettes.push_back(diskette);
  }
  return set;
}

std::string Output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60'000)) return "(did not finish)";
  return process.readAllStandardOutput().toStdString();
}

// The text pdftotext finds in a rectangle of a page, in millimetres.
std::string TextIn(const QString& pdf, int page, double left, double top, double width,
                   double height) {
  const auto points = [](double mm) { return QString::number(static_cast<int>(mm * 72 / 25.4)); };
  return Output("pdftotext",
                {"-f", QString::number(page), "-l", QString::number(page), "-x", points(left), "-y",
                 points(top), "-W", points(width), "-H", points(height), "-layout", pdf, "-"});
}

TEST(SetContentsWindowTest, SummaryBox_EnterIsOkAndAltCOpensTheContents) {
  FakePlatform below;
  DesktopPlatform desktop(below);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int answer;
  };
  for (const Case& press : {Case{Qt::Key_Return, Qt::NoModifier, mb::kIdOk},
                            Case{Qt::Key_C, Qt::AltModifier, mb::kIdMore}}) {
    QStringList buttons;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* button : box->buttons()) buttons << button->text();
      QTest::keyClick(box, press.key, press.modifiers);
    });
    EXPECT_EQ(desktop.MessageBoxWithMore("Vantrel 1.0 - Complete!", mb::kInformation,
                                         "Note:", "&Contents..."),
              press.answer);
    EXPECT_EQ(buttons, (QStringList{"OK", "&Contents..."}));
  }
}

struct SheetCase {
  std::size_t sheet;  // in LabelTemplates()
  int start;
};

class LabelSheetTest : public ::testing::TestWithParam<SheetCase> {};

TEST_P(LabelSheetTest, PdfShowsEachDisketteOnItsLabelFromTheStartPosition) {
  const LabelTemplate& sheet = LabelTemplates()[GetParam().sheet];
  const int start = GetParam().start;
  QTemporaryDir folder;
  const QString pdf = folder.filePath("labels.pdf");
  const DisketteSet set = ThreeDiskettes();
  SetContentsWindow window(set);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  window.PrintLabels(printer, sheet, start);

  for (int k = 0; k < 3; ++k) {
    const LabelSlot slot = SlotOf(sheet, start, k);
    const std::string text = TextIn(pdf, slot.sheet + 1, sheet.left + slot.column * sheet.pitchX,
                                    sheet.top + slot.row * sheet.pitchY, sheet.width, sheet.height);
    SCOPED_TRACE(sheet.name + ", label of disk " + std::to_string(k + 1) + ":\n" + text);
    EXPECT_NE(text.find("Photos 1994"), std::string::npos);
    EXPECT_NE(text.find("Disk " + std::to_string(k + 1) + " of 3"), std::string::npos);
    EXPECT_NE(text.find("disk" + std::to_string(k + 1) + "-file1.jpg"), std::string::npos);
    // No other diskette's files on this label.
    for (int other = 1; other <= 3; ++other) {
      if (other != k + 1) {
        EXPECT_EQ(text.find("disk" + std::to_string(other) + "-"), std::string::npos);
      }
    }
    if (k == 1) {
      EXPECT_NE(text.find(" more"), std::string::npos) << "40 files do not fit a label";
      EXPECT_EQ(text.find("disk2-file40.jpg"), std::string::npos);
    }
  }
  // The labels before the start position stay blank.
  for (int used = 0; used + 1 < start; ++used) {
    const LabelSlot slot = SlotOf(sheet, 1, used);
    const std::string text = TextIn(pdf, 1, sheet.left + slot.column * sheet.pitchX,
                                    sheet.top + slot.row * sheet.pitchY, sheet.width, sheet.height);
    EXPECT_EQ(text.find_first_not_of(" \n\f"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, LabelSheetTest,
                         ::testing::Values(SheetCase{0, 1}, SheetCase{0, 7}, SheetCase{1, 5},
                                           SheetCase{2, 9}));

// A test print on plain paper: with outlines, every label of the sheet
// shows its edge, the unused ones too; without, the page is blank there.
TEST(SetContentsWindowTest, Outlines_EveryLabelsEdgeOnATestPrint) {
  const LabelTemplate& sheet = LabelTemplates()[0];  // 2 x 4 on A4
  QTemporaryDir folder;
  SetContentsWindow window(ThreeDiskettes());
  // The middle of the top edge of the sheet's last label, which no
  // diskette of three takes; rendered at 1 pixel a millimetre.
  const auto edgeInk = [&](bool outlines) {
    const QString pdf = folder.filePath(outlines ? "outlined.pdf" : "plain.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    window.PrintLabels(printer, sheet, 1, outlines);
    Output("pdftoppm",
           {"-r", "25.4", "-png", "-singlefile", "-f", "1", "-l", "1", pdf, pdf.chopped(4)});
    const QImage page(pdf.chopped(4) + ".png");
    const int x = static_cast<int>(sheet.left + sheet.pitchX + sheet.width / 2);
    const int y = static_cast<int>(sheet.top + 3 * sheet.pitchY);
    int darkest = 255;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        darkest = std::min(darkest, qGray(page.pixel(x + dx, y + dy)));
    return darkest;
  };
  EXPECT_LT(edgeInk(true), 230) << "the unused label's edge is drawn";
  EXPECT_EQ(edgeInk(false), 255) << "labels are printed without edges";
}

TEST(SetContentsWindowTest, PlainList_PrintsEveryFileOfEveryDiskette) {
  QTemporaryDir folder;
  const QString pdf = folder.filePath("list.pdf");
  SetContentsWindow window(ThreeDiskettes());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  window.PrintLabels(printer, LabelTemplates().back(), 1);
  const std::string text = Output("pdftotext", {pdf, "-"});
  for (const char* wanted : {"Disk 1 of 3", "DISK2-~40.JPG", "Disk 3 of 3", "DISK3-~3.JPG"})
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in:\n" << text;
}

// A home folder of the test's own for as long as it lives, with or without
// a documents folder.
class TemporaryHome {
 public:
  explicit TemporaryHome(bool documents)
      : home_(qgetenv("HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", folder_.path().toUtf8());
    // The documents folder as it is when user-dirs.dirs names none.
    qputenv("XDG_CONFIG_HOME", folder_.filePath("config").toUtf8());
    if (documents) QDir(folder_.path()).mkdir("Documents");
  }
  ~TemporaryHome() {
    qputenv("HOME", home_);
    if (config_.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", config_);
  }
  QString Path() const { return folder_.path(); }
  QString Documents() const { return folder_.filePath("Documents"); }

 private:
  QTemporaryDir folder_;
  QByteArray home_, config_;
};

// Save As starts in the folder given while it is there; else in the
// documents folder, or the home folder where there is none: never in the
// program's working folder, where the dialog would go for a folder that is
// gone.
TEST(SetContentsWindowTest, SaveStartFolder_TheFolderGivenWhileItIsThereElseDocumentsElseHome) {
  QTemporaryDir images;
  const QString gone = images.filePath("removed");
  for (const bool documents : {true, false}) {
    const TemporaryHome home(documents);
    const QString fallback = documents ? home.Documents() : home.Path();
    SCOPED_TRACE(documents ? "with a documents folder" : "without a documents folder");
    EXPECT_EQ(SaveStartFolder(images.path()).toStdString(), images.path().toStdString());
    EXPECT_EQ(SaveStartFolder(gone).toStdString(), fallback.toStdString());
    EXPECT_EQ(SaveStartFolder({}).toStdString(), fallback.toStdString());
  }
}

// Answers the next file dialog: keeps the file it proposes, then saves as
// path in the format of filter, or (path empty)
// cancels.
struct SaveDialogAnswer {
  SaveDialogAnswer(const QString& path, const QString& filter) {
    QTimer::singleShot(50, [this, path, filter] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      proposed = dialog->selectedFiles().value(0).toStdString();
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      if (path.isEmpty() || name == nullptr) return dialog->reject();
      dialog->selectNameFilter(dialog->nameFilters().filter(filter).value(0));
      // Set, not typed: the name field's completer would take Return.
      name->setText(path);
      QMetaObject::invokeMethod(dialog, "accept");
      if (dialog->isVisible()) dialog->reject();  // the name was not taken
    });
  }
  std::string proposed;  // the file the dialog offered at first
};

// The window's Save As dialog starts where the window is told (the image
// folder, or where the user saved last), and after a save in the folder
// saved into; a cancelled Save As changes nothing.
TEST(SetContentsWindowTest, SaveAs_StartsInTheFolderGivenThenWhereTheUserSaved) {
  QTemporaryDir images, elsewhere;
  SetContentsWindow window(ThreeDiskettes());
  window.show();
  auto* save = window.findChild<QPushButton*>("SaveAs");
  ASSERT_NE(save, nullptr);

  window.SetSaveFolder(images.path());
  const QString list = elsewhere.filePath("photos.csv");
  {
    SaveDialogAnswer answer(list, "*.csv");
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(answer.proposed, images.filePath("CONTENTS.TXT").toStdString());
  }
  QFile saved(list);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "nothing saved as " << list.toStdString();
  EXPECT_TRUE(saved.readAll().startsWith("\xEF\xBB\xBF")) << "the CSV format chosen";
  EXPECT_EQ(window.SaveFolder(), elsewhere.path());
  {
    SaveDialogAnswer answer({}, {});
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(answer.proposed, elsewhere.filePath("CONTENTS.TXT").toStdString())
        << "where the user saved";
  }
  EXPECT_EQ(window.SaveFolder(), elsewhere.path()) << "cancelled: the folder stays";
}

TEST(SetContentsWindowTest, SavedText_DosTypesReadableLines) {
  QTemporaryDir folder;
  DisketteSet set = ThreeDiskettes();
  set.diskettes[0].files[0].name = "naïve résumé, a name too long for one line of DOS.txt";
  SetContentsWindow window(set);
  ASSERT_TRUE(window.SaveAs(folder.filePath("CONTENTS.TXT"), ContentsFormat::DosText));
  QFile config(folder.filePath("dosbox.conf"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("[sdl]\noutput=surface\n[cpu]\ncycles=max\n");
  config.close();
  QProcess dos;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("SDL_VIDEODRIVER", "dummy");
  environment.insert("SDL_AUDIODRIVER", "dummy");
  dos.setProcessEnvironment(environment);
  dos.start("dosbox", {"-conf", config.fileName(), "-c", "mount c " + folder.path(), "-c",
                       "type c:\\CONTENTS.TXT > c:\\SHOWN.TXT", "-c", "exit"});
  ASSERT_TRUE(dos.waitForFinished(60'000)) << "dosbox did not end";
  QFile shown(folder.filePath("SHOWN.TXT"));
  ASSERT_TRUE(shown.open(QIODevice::ReadOnly)) << "DOS wrote nothing: is dosbox installed?";
  const QStringList lines = QString::fromLatin1(shown.readAll()).split("\r\n");
  EXPECT_TRUE(lines.first().startsWith("Contents of Photos 1994: 46 files"))
      << lines.first().toStdString();
  const QString date = QString::fromStdString(SetDateText(1'700'000'000'000'000'000));
  EXPECT_TRUE(lines.contains("DISK2-~1.JPG      1,000  " + date + "  1234ABCE  disk2-file1.jpg"))
      << lines.join("\n").toStdString();
  // In code page 437 (ï is 0x8B, é 0x82), the long name going on below its line.
  EXPECT_TRUE(lines.join("\n").contains(QString::fromLatin1("  na\x8Bve r\x82sum\x82, a name")))
      << lines.join("\n").toStdString();
  for (const QString& line : lines) EXPECT_LT(line.size(), 80) << line.toStdString();
}

}  // namespace
}  // namespace vantrel

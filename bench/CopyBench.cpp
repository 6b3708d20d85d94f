// The copy run onto diskettes, as a user runs it: the window (offscreen) on
// the real platform picks the source directory, and Ok spreads its files over
// tmpfs diskettes the size of a formatted 1.44 MB diskette with a 224-entry
// root. Each "Place a diskette" prompt is answered by taking the diskette out
// (unmounting it) and putting an empty one in. Needs root.
//   vantrel_bench_copy SOURCE_DIR DRIVE_DIR
// Prints "files N" (copied, checked on the diskettes) and "diskettes D".

#include <dirent.h>
#include <sys/mount.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchCommon.h"
#include "app/window/MainForm.h"
#include "platform/SystemPlatform.h"
#include "platform/qt/DesktopPlatform.h"

namespace {

using vantrel::bench::Fail;

constexpr char kDisketteOptions[] = "size=1457664,nr_inodes=225";

// The drive: a mount point that holds one diskette at a time.
class Drive {
 public:
  explicit Drive(std::string mountPoint) : mountPoint_(std::move(mountPoint)) {}
  ~Drive() {
    if (inDrive_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
  }

  void InsertEmpty() {
    if (::mount("vantrel-disk", mountPoint_.c_str(), "tmpfs", 0, kDisketteOptions) != 0)
      Fail("cannot mount a tmpfs diskette on " + mountPoint_ + ": " + std::strerror(errno));
    inDrive_ = true;
    ++inserted_;
  }

  // Counts the files on the diskette, then takes it out.
  void TakeOut() {
    if (DIR* dir = ::opendir(mountPoint_.c_str())) {
      while (const dirent* entry = ::readdir(dir))
        if (entry->d_type == DT_REG) ++filesSeen_;
      ::closedir(dir);
    }
    if (::umount2(mountPoint_.c_str(), 0) != 0)
      Fail("cannot unmount " + mountPoint_ + ": " + std::strerror(errno));
    inDrive_ = false;
  }

  bool HasDiskette() const { return inDrive_; }
  long FilesSeen() const { return filesSeen_; }
  int Inserted() const { return inserted_; }

 private:
  std::string mountPoint_;
  bool inDrive_ = false;
  long filesSeen_ = 0;
  int inserted_ = 0;
};

// Answers the run's message boxes as a patient user with a pile of empty
// diskettes would.
class BenchPlatform : public vantrel::DesktopPlatform {
 public:
  BenchPlatform(vantrel::Platform& below, Drive& drive)
      : vantrel::DesktopPlatform(below), drive_(drive) {}

  // The summary's box with its Contents button: answered as the plain box.
  int MessageBoxWithMore(const std::string& text, int style, const std::string& title,
                         const std::string&) override {
    return MessageBox(text, style, title);
  }

  int MessageBox(const std::string& text, int, const std::string& title) override {
    if (title == "NOTE:") {
      // The first diskette is in the drive already.
      if (prompts_++ > 0) {
        drive_.TakeOut();
        drive_.InsertEmpty();
      }
      return vantrel::mb::kIdOk;
    }
    if (title == "Note:") {
      summary = text;
      return vantrel::mb::kIdOk;
    }
    Fail("unexpected message box " + title + ": " + text);
  }

  std::string summary;

 private:
  Drive& drive_;
  int prompts_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vantrel_bench_copy SOURCE_DIR DRIVE_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  Drive drive(argv[2]);
  drive.InsertEmpty();
  vantrel::SystemPlatform system;
  BenchPlatform platform(system, drive);
  vantrel::MainForm form(platform, vantrel::PathTranslation::Of(system));
  platform.SetMainWindow(&form);
  form.LoadAndShow();
  QApplication::processEvents();

  auto* dest = form.findChild<QComboBox*>("DestDrive");
  if (dest == nullptr) Fail("the window has no DestDrive");
  const int slot = dest->findText(QString("[%1]").arg(argv[2]), Qt::MatchEndsWith);
  if (slot < 0) Fail(std::string("the diskette drive ") + argv[2] + " has no letter");
  dest->setCurrentIndex(slot);

  const std::optional<std::string> source = system.ToDosPath(argv[1]);
  if (!source) Fail(std::string("no DOS path for ") + argv[1]);
  form.SetSourceDirPath(*source);
  const std::string total = form.Text(vantrel::Field::FilesToCopy);

  auto* ok = form.findChild<QPushButton*>("StartIt");
  if (ok == nullptr) Fail("the window has no Ok button");
  ok->click();
  if (drive.HasDiskette()) drive.TakeOut();

  if (platform.summary.rfind("Vantrel 1.0 - Complete!", 0) != 0)
    Fail("the run did not complete: " + platform.summary);
  if (std::to_string(drive.FilesSeen()) != total)
    Fail("the diskettes hold " + std::to_string(drive.FilesSeen()) + " files; the window listed " +
         total);
  std::printf("files %ld\ndiskettes %d\n", drive.FilesSeen(), drive.Inserted());
  return 0;
}

// The copy run onto diskette images, as a user runs it: the window
// (offscreen) on the real platform, "Diskette images..." chosen in the
// destination selector with the folder chooser answered by the benchmark,
// the source directory picked, and Ok.
//   vantrel_bench_images run SOURCE_DIR IMAGE_DIR
//     prints "files N" (copied, read back from the images' FATs) and "images I"
//   vantrel_bench_images lists IMAGE_DIR LISTS_DIR
//     writes, for each image, a file of that name listing the names the run
//     put on it, in order: the reference copies the same files the same way
// Each image name is that of the image.

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "BenchCommon.h"
#include "app/window/MainForm.h"
#include "platform/SystemPlatform.h"
#include "platform/images/FatImage.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/qt/DesktopPlatform.h"

namespace {

using vantrel::bench::Fail;
namespace fs = std::filesystem;

class BenchPlatform : public vantrel::DesktopPlatform {
 public:
  using vantrel::DesktopPlatform::DesktopPlatform;
  // The summary's box with its Contents button: answered as the plain box.
  int MessageBoxWithMore(const std::string& text, int style, const std::string& title,
                         const std::string&) override {
    return MessageBox(text, style, title);
  }

  int MessageBox(const std::string& text, int, const std::string& title) override {
    if (title == "Note:") {
      summary = text;
      return vantrel::mb::kIdOk;
    }
    // A long name that no longer fits a nearly full root directory.
    if (text.find("This diskette is full") != std::string::npos) return vantrel::mb::kIdOk;
    Fail("unexpected message box " + title + ": " + text);
  }
  std::string summary;
};

std::set<fs::path> Images(const std::string& folder) {
  std::set<fs::path> images;
  // The images alone, not the list of their contents the run writes beside them.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".IMG") images.insert(entry.path());
  return images;
}

int Lists(const std::string& folder, const std::string& lists) {
  fs::create_directories(lists);
  for (const fs::path& image : Images(folder)) {
    const vantrel::FatImage fat = vantrel::ReadFatImage(image.string());
    if (!fat.ok) Fail(fat.problem);
    std::ofstream list(fs::path(lists) / image.filename());
    for (const vantrel::FatRootEntry& entry : fat.root) list << entry.name << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 4 && std::strcmp(argv[1], "lists") == 0) return Lists(argv[2], argv[3]);
  if (argc != 4 || std::strcmp(argv[1], "run") != 0) {
    std::fprintf(stderr,
                 "usage: vantrel_bench_images run SOURCE_DIR IMAGE_DIR\n"
                 "       vantrel_bench_images lists IMAGE_DIR LISTS_DIR\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  vantrel::SystemPlatform system;
  const auto paths = vantrel::PathTranslation::Of(system);
  vantrel::ImageRoutingPlatform imageFolders(system, vantrel::SystemImageHost(), paths.toNative);
  BenchPlatform platform(imageFolders);
  vantrel::MainForm form(platform, paths);
  form.OfferImageFolders(
      [&imageFolders](const std::string& folder, const vantrel::DisketteFormat& format) {
        return imageFolders.UseImageFolder(folder, format);
      });
  const QString folder = QString::fromLocal8Bit(argv[3]);
  form.chooseImageFolder = [folder] { return folder; };
  form.chooseImageSize = [] { return std::optional{vantrel::kStandardDiskette}; };
  platform.SetMainWindow(&form);
  form.LoadAndShow();
  QApplication::processEvents();

  auto* dest = form.findChild<QComboBox*>("DestDrive");
  if (dest == nullptr) Fail("the window has no DestDrive");
  dest->setFocus();
  QTest::keyClick(dest, Qt::Key_End);
  if (!dest->currentText().contains("[images in ")) Fail("the image folder was not taken");

  const std::optional<std::string> source = system.ToDosPath(argv[2]);
  if (!source) Fail(std::string("no DOS path for ") + argv[2]);
  form.SetSourceDirPath(*source);
  const std::string total = form.Text(vantrel::Field::FilesToCopy);

  auto* ok = form.findChild<QPushButton*>("StartIt");
  if (ok == nullptr) Fail("the window has no Ok button");
  ok->click();
  if (platform.summary.rfind("Vantrel 1.0 - Complete!", 0) != 0)
    Fail("the run did not complete: " + platform.summary);

  long files = 0;
  const std::set<fs::path> images = Images(argv[3]);
  for (const fs::path& image : images) {
    const vantrel::FatImage fat = vantrel::ReadFatImage(image.string());
    if (!fat.ok) Fail(fat.problem);
    files += static_cast<long>(fat.root.size());
  }
  if (std::to_string(files) != total)
    Fail("the images hold " + std::to_string(files) + " files; the window listed " + total);
  std::printf("files %ld\nimages %zu\n", files, images.size());
  return 0;
}

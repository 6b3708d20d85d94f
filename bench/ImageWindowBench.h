#pragma once

// What the benchmarks of diskette images share: the window (offscreen) on
// the real platform with a folder of images as its destination, picked as a
// user picks it, "Diskette images..." in the destination selector with the
// folder chooser answered by the benchmark, and a run through it that must
// complete. Make a QApplication first.

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <optional>
#include <string>

#include "BenchCommon.h"
#include "app/window/MainForm.h"
#include "platform/SystemPlatform.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/qt/DesktopPlatform.h"

namespace vantrel::bench {

class ImageBenchPlatform : public DesktopPlatform {
 public:
  using DesktopPlatform::DesktopPlatform;
  // The summary's box with its Contents button: answered as the plain box.
  int MessageBoxWithMore(const std::string& text, int style, const std::string& title,
                         const std::string&) override {
    return MessageBox(text, style, title);
  }

  int MessageBox(const std::string& text, int, const std::string& title) override {
    if (title == "Note:") {
      summary = text;
      return mb::kIdOk;
    }
    // A long name that no longer fits a nearly full root directory.
    if (text.find("This diskette is full") != std::string::npos) return mb::kIdOk;
    Fail("unexpected message box " + title + ": " + text);
  }
  std::string summary;
};

class ImageWindow {
 public:
  // The window shown, with the image folder chosen as its destination.
  explicit ImageWindow(const std::string& imageFolder)
      : paths(PathTranslation::Of(system)),
        imageFolders(system, SystemImageHost(), paths.toNative),
        platform(imageFolders),
        form(platform, paths) {
    form.OfferImageFolders([this](const std::string& folder, const DisketteFormat& format) {
      return imageFolders.UseImageFolder(folder, format);
    });
    const QString folder = QString::fromLocal8Bit(imageFolder.c_str());
    form.chooseImageFolder = [folder] { return folder; };
    form.chooseImageSize = [] { return std::optional{kStandardDiskette}; };
    platform.SetMainWindow(&form);
    form.LoadAndShow();
    QApplication::processEvents();

    auto* dest = form.findChild<QComboBox*>("DestDrive");
    if (dest == nullptr) Fail("the window has no DestDrive");
    dest->setFocus();
    QTest::keyClick(dest, Qt::Key_End);
    if (!dest->currentText().contains("[images in ")) Fail("the image folder was not taken");
  }

  // The source folder picked, by its DOS path.
  void PickSource(const std::string& source) {
    const std::optional<std::string> dos = system.ToDosPath(source);
    if (!dos) Fail("no DOS path for " + source);
    form.SetSourceDirPath(*dos);
  }

  // Ok clicked: the run must complete.
  void Run() {
    auto* ok = form.findChild<QPushButton*>("StartIt");
    if (ok == nullptr) Fail("the window has no Ok button");
    ok->click();
    if (platform.summary.rfind("Vantrel 1.0 - Complete!", 0) != 0)
      Fail("the run did not complete: " + platform.summary);
  }

  SystemPlatform system;
  PathTranslation paths;
  ImageRoutingPlatform imageFolders;
  ImageBenchPlatform platform;
  MainForm form;
};

}  // namespace vantrel::bench

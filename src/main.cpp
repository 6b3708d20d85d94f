// VANTREL: spreads the files of one directory over as many diskettes as
// needed. Stacks the platform's layers, builds the help engine and the
// window, and runs.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/window/MainForm.h"
#include "platform/SystemPlatform.h"
#include "platform/images/ImageRoutingPlatform.h"
#include "platform/qt/DesktopPlatform.h"
#include "platform/qt/DriveWatch.h"
#include "platform/qt/QtHelpEngine.h"
#ifndef _WIN32
#include "platform/udisks/UdisksPlatform.h"
#endif

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt's own message for a missing display is long and says nothing of what to
// do; one line that does is better. X11 and Wayland are found through the
// environment; Windows always has its desktop.
bool HasDisplay() {
#ifdef _WIN32
  return true;
#else
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay()) {
    std::fprintf(stderr, "vantrel: no display found; start it under Xvfb: xvfb-run -a %s\n",
                 argc > 0 ? argv[0] : "vantrel");
    return 1;
  }
  QApplication app(argc, argv);

  // The platform's layers, each over the one before it: the system's file
  // services, the folders of diskette images, the desktop's disks service
  // (on Linux), the desktop. The window gets the top one.
  vantrel::SystemPlatform system;
  const auto paths = vantrel::PathTranslation::Of(system);
  vantrel::ImageRoutingPlatform images(system, vantrel::SystemImageHost(), paths.toNative);
#ifdef _WIN32
  vantrel::DesktopPlatform platform(images);
#else
  vantrel::UdisksPlatform disks(images);
  vantrel::DesktopPlatform platform(disks);
#endif
  vantrel::QtHelpEngine help(paths.toNative);
  platform.SetHelpEngine(&help);

  vantrel::MainForm form(platform, paths);
  form.OfferImageFolders(
      [&images](const std::string& folder, const vantrel::DisketteFormat& format) {
        return images.UseImageFolder(folder, format);
      });
  platform.SetMainWindow(&form);
  // Diskettes come and go while the program runs; the selectors follow.
  vantrel::DriveWatch drives(system, [&form] { form.DrivesChanged(); });
  QApplication::setWindowIcon(form.windowIcon());
  // The program ends with its window, also when help windows are still open.
  QObject::connect(&form, &vantrel::MainForm::unloaded, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  form.LoadAndShow();
  return QApplication::exec();
}

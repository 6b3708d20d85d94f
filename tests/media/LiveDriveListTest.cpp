// The window on the real system while a diskette is mounted and unmounted:
// the kernel's report reaches the window through the event loop, with no
// user action and no timer, and both drive selectors follow.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QComboBox>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <string>

#include "ScratchFiles.h"
#include "app/window/MainForm.h"
#include "platform/SystemPlatform.h"
#include "platform/qt/DesktopPlatform.h"
#include "platform/qt/DriveWatch.h"

namespace vantrel {
namespace {

// The item of a selector whose text ends with this; empty when none.
std::string ItemEndingWith(const QComboBox* selector, const std::string& end) {
  for (int i = 0; i < selector->count(); ++i) {
    const std::string text = selector->itemText(i).toStdString();
    if (text.ends_with(end)) return text;
  }
  return {};
}

bool IsDiskette(const std::string& text) {
  return text.starts_with("a:") || text.starts_with("b:");
}

TEST(LiveDriveList, DisketteMountedAndUnmounted_BothSelectorsFollowWithoutAUserAction) {
  const testing::TempDir point("vantrel-live");
  SystemPlatform system;
  DesktopPlatform platform(system);
  MainForm form(platform, PathTranslation::Of(system));
  DriveWatch watch(system, [&form] { form.DrivesChanged(); });
  ASSERT_TRUE(watch.Watching()) << "the kernel's mount changes cannot be watched";
  auto* source = form.findChild<QComboBox*>("SourceDrive");
  auto* dest = form.findChild<QComboBox*>("DestDrive");
  const bool disketteAtStart = IsDiskette(dest->currentText().toStdString());
  const std::string sourceAtStart = source->currentText().toStdString();

  ASSERT_EQ(::mount("vantrel-disk", point.path.c_str(), "tmpfs", 0, "size=1457664,nr_inodes=225"),
            0)
      << "mounting a tmpfs diskette needs root: " << std::strerror(errno);
  const std::string mounted = "[" + point.path + "]";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ItemEndingWith(dest, mounted).empty(); }, 5000));
  const std::string entry = ItemEndingWith(dest, mounted);
  EXPECT_EQ(ItemEndingWith(source, mounted), entry);
  EXPECT_EQ(source->currentText().toStdString(), sourceAtStart);
  // Other diskettes of this machine may have taken a: and b: already, or be
  // mounted by another test at the same moment: the destination is then the
  // first diskette drive, which need not be this one.
  if (!disketteAtStart && IsDiskette(entry)) {
    EXPECT_TRUE(IsDiskette(dest->currentText().toStdString())) << dest->currentText().toStdString();
  }

  ASSERT_EQ(::umount(point.path.c_str()), 0) << std::strerror(errno);
  const std::string gone =
      (IsDiskette(entry) ? "[no diskette at " : "[no medium at ") + point.path + "]";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ItemEndingWith(dest, gone).empty(); }, 5000));
  EXPECT_EQ(ItemEndingWith(dest, gone).substr(0, 2), entry.substr(0, 2));
  EXPECT_EQ(ItemEndingWith(source, gone).substr(0, 2), entry.substr(0, 2));
  if (dest->currentText().toStdString().starts_with(entry.substr(0, 2))) {
    EXPECT_EQ(dest->currentText().toStdString(), entry.substr(0, 3) + gone);
    EXPECT_EQ(form.DestDriveText(), entry.substr(0, 3) + gone);
  }
}

}  // namespace
}  // namespace vantrel

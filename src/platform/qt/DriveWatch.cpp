#include "platform/qt/DriveWatch.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include "platform/linux/SystemPlatform.h"

namespace vantrel {

DriveWatch::DriveWatch(SystemPlatform& platform, std::function<void()> changed, QObject* parent)
    : QObject(parent), platform_(platform), changed_(std::move(changed)) {
  platform_.OnDrivesChanged([this] {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pending_ = false;
          changed_();
        },
        Qt::QueuedConnection);
  });
  const int fd = platform_.DriveChangeFd();
  if (fd < 0) return;
  // libmount's descriptor gathers the kernel's reports on the mount table
  // and is readable while one waits.
  notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { platform_.RefreshDrives(); });
}

DriveWatch::~DriveWatch() { platform_.OnDrivesChanged(nullptr); }

}  // namespace vantrel

/*
 * Turns the platform's drive-change callback into one queued call of the window's handler. Where
 * the platform gives a mount-change descriptor, the event loop calls RefreshDrives whenever it
 * becomes readable.
 */
#include "platform/qt/DriveWatch.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/SystemPlatform.h"

namespace vantrel {

DriveWatch::DriveWatch(SystemPlatform& platform, std::function<void()> changed, QObject* parent)
    : QObject(parent), platform_(platform), changed_(std::move(changed)) {
  platform_.OnDrivesChanged([this] {
    if (pending_) return;
    // pending_ stays true until the queued call runs, so listener calls that arrive before then
    // queue nothing more.
    pending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          pending_ = false;
          changed_();
        },
        Qt::QueuedConnection);
  });
  if (const int fd = platform_.DriveChangeFd(); fd >= 0) {
    // libmount's descriptor gathers the kernel's reports on the mount table
    // and is readable while one waits.
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { platform_.RefreshDrives(); });
  } else if (SystemPlatform::kDrivePollMilliseconds > 0) {
    poll_ = new QTimer(this);
    connect(poll_, &QTimer::timeout, this, [this] { platform_.RefreshDrives(); });
    poll_->start(SystemPlatform::kDrivePollMilliseconds);
  }
}

// Clearing the listener keeps the platform from calling the lambda that captured this after the
// watch is gone.
DriveWatch::~DriveWatch() { platform_.OnDrivesChanged(nullptr); }

}  // namespace vantrel

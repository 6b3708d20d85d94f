#pragma once

// Tells the window when the machine's drives changed: watches the kernel's
// mount changes through the platform's descriptor in the event loop, and
// hands each change on as one queued call, so that the window rebuilds its
// selectors between events, never inside a lookup of the window's logic.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vantrel {

class SystemPlatform;

class DriveWatch : public QObject {
 public:
  // changed runs in the event loop after the drive list changed; several
  // changes before it runs make one call.
  DriveWatch(SystemPlatform& platform, std::function<void()> changed, QObject* parent = nullptr);
  ~DriveWatch() override;

  // Whether the kernel's mount changes reach the watch (else the list
  // changes only when a lookup notices).
  bool Watching() const { return notifier_ != nullptr; }

 private:
  SystemPlatform& platform_;
  std::function<void()> changed_;
  QSocketNotifier* notifier_ = nullptr;
  bool pending_ = false;
};

}  // namespace vantrel

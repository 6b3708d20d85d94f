#pragma once

// Tells the window when the machine's drives changed, and hands each change
// on as one queued call, so that the window rebuilds its selectors between
// events, never inside a lookup of the window's logic. Where the system
// gives a descriptor for its drive changes (the kernel's mount changes on
// Linux), the event loop watches it; where it gives none (Windows), the
// drives are looked at again at the system's poll interval.

#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace vantrel {

class SystemPlatform;

class DriveWatch : public QObject {
 public:
  // changed runs in the event loop after the drive list changed; several
  // changes before it runs make one call.
  DriveWatch(SystemPlatform& platform, std::function<void()> changed, QObject* parent = nullptr);
  ~DriveWatch() override;

  // Whether the system's drive changes reach the watch (else the list
  // changes only when a lookup notices).
  bool Watching() const { return notifier_ != nullptr || poll_ != nullptr; }

 private:
  SystemPlatform& platform_;
  std::function<void()> changed_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* poll_ = nullptr;
  bool pending_ = false;
};

}  // namespace vantrel

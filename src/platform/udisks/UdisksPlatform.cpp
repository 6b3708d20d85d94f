#include "platform/udisks/UdisksPlatform.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

namespace vantrel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kRootPath = QStringLiteral("/org/freedesktop/UDisks2");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kBlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kPartitionTable = QStringLiteral("org.freedesktop.UDisks2.PartitionTable");
const QString kPartition = QStringLiteral("org.freedesktop.UDisks2.Partition");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
// The option the service records for the mounts it made itself.
const QString kMountedByService = QStringLiteral("uhelper=udisks2");

constexpr int kCallMilliseconds = 30'000;
// Formatting a diskette writes its FAT and root over a slow drive.
constexpr int kFormatMilliseconds = 180'000;
// A USB diskette drive is polled about every 2 s; the service then probes
// the new medium. Until this long after OK, what it shows may still be the
// diskette taken out.
constexpr int kMediumWaitMilliseconds = 6'000;
// A diskette is taken for one that holds nothing only when the service has
// shown it so for this long, at the end of the wait.
constexpr int kSteadyMilliseconds = 2'000;
constexpr int kMountWaitMilliseconds = 5'000;
constexpr int kPollMilliseconds = 200;

// The service never asks for a password in the middle of a run: where the
// user is not allowed, it says so at once.
QVariantMap NoInteraction() { return {{QStringLiteral("auth.no_user_interaction"), true}}; }

QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments, int timeout = kCallMilliseconds) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
  message.setArguments(arguments);
  return QDBusConnection::systemBus().call(message, QDBus::Block, timeout);
}

bool Failed(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

QStringList Strings(const QVariant& value) {
  if (value.userType() == qMetaTypeId<QDBusArgument>()) {
    QStringList strings;
    value.value<QDBusArgument>() >> strings;
    return strings;
  }
  return value.toStringList();
}

// A list of NUL-terminated byte strings (the service's mount points).
std::vector<std::string> ByteStrings(const QVariant& value) {
  QList<QByteArray> arrays;
  if (value.userType() == qMetaTypeId<QDBusArgument>()) {
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
      QByteArray bytes;
      argument >> bytes;
      arrays.push_back(bytes);
    }
    argument.endArray();
  } else {
    arrays = value.value<QList<QByteArray>>();
  }
  std::vector<std::string> strings;
  for (QByteArray bytes : arrays) {
    while (bytes.endsWith('\0')) bytes.chop(1);
    strings.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return strings;
}

std::string Text(const QVariant& value) { return value.toString().toStdString(); }

std::string ObjectPath(const QVariant& value) {
  return qdbus_cast<QDBusObjectPath>(value).path().toStdString();
}

disks::Drive DriveOf(const std::string& path, const QVariantMap& props) {
  disks::Drive drive;
  drive.path = path;
  drive.vendor = Text(props.value(QStringLiteral("Vendor")));
  drive.model = Text(props.value(QStringLiteral("Model")));
  drive.serial = Text(props.value(QStringLiteral("Serial")));
  drive.bus = Text(props.value(QStringLiteral("ConnectionBus")));
  drive.removable = props.value(QStringLiteral("Removable")).toBool() ||
                    props.value(QStringLiteral("MediaRemovable")).toBool();
  const QStringList media = Strings(props.value(QStringLiteral("MediaCompatibility")));
  drive.floppy = std::any_of(media.begin(), media.end(), [](const QString& medium) {
    return medium.startsWith(QStringLiteral("floppy"));
  });
  drive.size = props.value(QStringLiteral("Size")).toULongLong();
  drive.reportsMedia = props.value(QStringLiteral("MediaChangeDetected"), true).toBool();
  return drive;
}

// Every object of the service with its interfaces' properties, in one call;
// nothing without the service.
std::optional<disks::Objects> ReadObjects() {
  if (!QDBusConnection::systemBus().isConnected()) return std::nullopt;
  const QDBusMessage reply =
      Call(kRootPath, kObjectManager, QStringLiteral("GetManagedObjects"), {});
  if (Failed(reply) || reply.arguments().isEmpty()) return std::nullopt;
  const QVariant first = reply.arguments().constFirst();
  if (first.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
  const QDBusArgument all = first.value<QDBusArgument>();
  disks::Objects objects;
  all.beginMap();
  while (!all.atEnd()) {
    QDBusObjectPath objectPath;
    all.beginMapEntry();
    all >> objectPath;
    const std::string path = objectPath.path().toStdString();
    disks::Block block;
    bool isBlock = false;
    all.beginMap();
    while (!all.atEnd()) {
      QString interface;
      QVariantMap props;
      all.beginMapEntry();
      all >> interface >> props;
      all.endMapEntry();
      if (interface == kDrive) {
        objects.drives.push_back(DriveOf(path, props));
      } else if (interface == kBlockInterface) {
        isBlock = true;
        block.device = props.value(QStringLiteral("Device")).toByteArray().toStdString();
        while (!block.device.empty() && block.device.back() == '\0') block.device.pop_back();
        block.drive = ObjectPath(props.value(QStringLiteral("Drive")));
        block.size = props.value(QStringLiteral("Size")).toULongLong();
        block.usage = Text(props.value(QStringLiteral("IdUsage")));
        block.type = Text(props.value(QStringLiteral("IdType")));
        block.mountedByService = Strings(props.value(QStringLiteral("UserspaceMountOptions")))
                                     .contains(kMountedByService);
      } else if (interface == kFilesystem) {
        block.filesystem = true;
        block.mountPoints = ByteStrings(props.value(QStringLiteral("MountPoints")));
      } else if (interface == kPartitionTable) {
        block.partitionTable = true;
      } else if (interface == kPartition) {
        block.partition = true;
      }
    }
    all.endMap();
    all.endMapEntry();
    if (isBlock) {
      block.path = path;
      objects.blocks.push_back(std::move(block));
    }
  }
  all.endMap();
  return objects;
}

// Lets the window paint while the run waits for the drive.
void Pause(int milliseconds) {
  if (QCoreApplication::instance() == nullptr) {
    QThread::msleep(static_cast<unsigned long>(milliseconds));
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

MediumOutcome Refusal(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  const std::string message = reply.errorMessage().toStdString();
  if (name.endsWith(QStringLiteral(".DeviceBusy")))
    return {MediumStep::Busy, "a program is using it"};
  if (name.contains(QStringLiteral("NotAuthorized"))) return {MediumStep::NotAuthorized, message};
  if (reply.errorMessage().contains(QStringLiteral("no medium found")))
    return {MediumStep::NoMedium, message};
  return {MediumStep::Failed, message.empty() ? name.toStdString() : message};
}

// The kernel found no file system it could mount with what the service
// told it: the service may still be showing the diskette taken out, or the
// file system cannot be read.
bool Unreadable(const MediumOutcome& mounted) {
  return mounted.step == MediumStep::Failed &&
         mounted.reason.find("wrong fs type") != std::string::npos;
}

// The service was looking at the medium again (after a swap, after a
// format) and had dropped its file system interface for that moment.
bool LookingAgain(const MediumOutcome& mounted) {
  return mounted.step == MediumStep::Failed &&
         mounted.reason.find("No such interface") != std::string::npos;
}

// The size of the medium in a whole disk, in bytes, for a blank one. The
// service may report 0 for a diskette in a floppy drive, whose kernel still
// knows it (in 512-byte sectors); 0 when neither tells.
std::uint64_t MediumBytes(const disks::Block& whole) {
  if (whole.size > 0) return whole.size;
  const std::string name = std::filesystem::path(whole.device).filename().string();
  if (name.empty()) return 0;
  std::ifstream sectors("/sys/class/block/" + name + "/size");
  std::uint64_t count = 0;
  if (!(sectors >> count)) return 0;
  return count * 512;
}

char LetterOf(const std::string& root) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(root.empty() ? 0 : root[0])));
}

std::string RootOf(char letter) { return std::string{letter, ':', '\\'}; }

}  // namespace

// Hears the service's drives and media come and go, so that the letters
// follow them while the window waits for the user.
class UdisksPlatform::Watch : public QObject {
  Q_OBJECT

 public:
  explicit Watch(std::function<void()> changed) : changed_(std::move(changed)) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    for (const QString& signal :
         {QStringLiteral("InterfacesAdded"), QStringLiteral("InterfacesRemoved")}) {
      bus.connect(kService, kRootPath, kObjectManager, signal, this, SLOT(Changed(QDBusMessage)));
    }
    // A medium put into a drive changes the drive's properties alone.
    bus.connect(kService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this, SLOT(PropertiesChanged(QDBusMessage)));
  }

 public Q_SLOTS:
  void Changed(const QDBusMessage&) { changed_(); }
  void PropertiesChanged(const QDBusMessage& message) {
    if (!message.arguments().isEmpty() && message.arguments().constFirst().toString() == kDrive)
      changed_();
  }

 private:
  std::function<void()> changed_;
};

// What the service shows at a letter: a drive it does not know, the
// letter's diskette drive gone, or that drive with its whole disk.
struct UdisksPlatform::Sight {
  enum { NotKnown, Gone, Here } what = NotKnown;
  disks::Objects objects;
  disks::Drive drive;
  disks::Block whole;
};

UdisksPlatform::UdisksPlatform(Platform& below)
    : PlatformLayer(below), watch_(std::make_unique<Watch>([this] { Follow(); })) {}

UdisksPlatform::~UdisksPlatform() = default;

std::string UdisksPlatform::ReleasedText(char letter) {
  return std::string{letter, ':'} + " [unmounted: safe to take out]";
}

std::string UdisksPlatform::NotMountedText(char letter) {
  return std::string{letter, ':'} + " [diskette not mounted]";
}

std::optional<disks::Objects> UdisksPlatform::Follow() {
  std::optional<disks::Objects> objects = ReadObjects();
  if (!objects) return std::nullopt;
  std::vector<std::string> taken;
  for (const Lettered& known : lettered_)
    if (!known.gone) taken.push_back(known.drive.path);
  for (Lettered& known : lettered_) {
    std::erase(taken, known.drive.path);
    const disks::Drive* drive = objects->Find(known.drive, taken);
    const disks::Block* whole = drive ? objects->WholeDisk(drive->path) : nullptr;
    if (whole == nullptr) {
      if (!known.gone) Below().MoveLetter(known.letter, "");
      known.gone = true;
      continue;
    }
    const std::optional<DriveBacking> backing = Below().Backing(RootOf(known.letter));
    if (known.gone || !backing || backing->device != whole->device)
      Below().MoveLetter(known.letter, whole->device);
    known.drive = *drive;
    known.gone = false;
    taken.push_back(drive->path);
  }
  for (const disks::Drive& drive : objects->drives) {
    if (std::find(taken.begin(), taken.end(), drive.path) != taken.end()) continue;
    const disks::Block* whole = objects->WholeDisk(drive.path);
    if (whole == nullptr || !disks::IsDisketteDrive(drive, *whole)) continue;
    const std::optional<char> letter = Below().LetterOfDevice(whole->device, true);
    if (!letter) continue;
    std::erase_if(lettered_, [&](const Lettered& known) { return known.letter == *letter; });
    lettered_.push_back({*letter, drive, false});
    taken.push_back(drive.path);
  }
  return objects;
}

UdisksPlatform::Sight UdisksPlatform::Look(char letter) {
  Sight sight;
  std::optional<disks::Objects> objects = Follow();
  if (!objects) return sight;
  const auto known = std::find_if(lettered_.begin(), lettered_.end(),
                                  [&](const Lettered& l) { return l.letter == letter; });
  if (known == lettered_.end()) return sight;
  if (known->gone) {
    sight.what = Sight::Gone;
    return sight;
  }
  const disks::Block* whole = objects->WholeDisk(known->drive.path);
  if (whole == nullptr) {
    sight.what = Sight::Gone;
    return sight;
  }
  sight.what = Sight::Here;
  sight.drive = known->drive;
  sight.whole = *whole;
  sight.objects = std::move(*objects);
  return sight;
}

bool UdisksPlatform::WaitForMount(const std::string& root, bool mounted, int milliseconds) {
  const QDeadlineTimer deadline(milliseconds);
  for (;;) {
    const std::optional<DriveBacking> backing = Below().Backing(root);
    if (backing && backing->mountPoint.empty() != mounted) return true;
    if (deadline.hasExpired()) return false;
    Pause(kPollMilliseconds);
  }
}

MediumOutcome UdisksPlatform::ReleaseMedium(const std::string& root) {
  const std::optional<DriveBacking> backing = Below().Backing(root);
  const Sight sight = Look(LetterOf(root));
  if (sight.what == Sight::Gone) return {MediumStep::Unplugged, {}};
  // Only a diskette the service mounted in the letter's drive is unmounted
  // through it: a mount made by hand is the user's to undo, and any other
  // disk is not this program's to touch.
  const disks::Block& whole = sight.whole;
  if (sight.what != Sight::Here || !backing || backing->mountPoint.empty() ||
      !whole.mountedByService || backing->device != whole.device ||
      std::find(whole.mountPoints.begin(), whole.mountPoints.end(), backing->mountPoint) ==
          whole.mountPoints.end() ||
      disks::WhyNotADiskette(sight.objects, sight.drive, whole, true)) {
    return {MediumStep::NotHandled, {}};
  }
  const QDBusMessage reply =
      Call(QString::fromStdString(whole.path), kFilesystem, QStringLiteral("Unmount"),
           {QVariant::fromValue(NoInteraction())});
  if (Failed(reply) && !reply.errorName().endsWith(QStringLiteral(".NotMounted")))
    return Refusal(reply);
  WaitForMount(root, false, kMountWaitMilliseconds);
  released_.insert(LetterOf(root));
  return {};
}

// The diskette put in is mounted once the service shows a file system on
// it; what it shows within the wait may be the diskette taken out, so a
// mount the kernel refuses is tried again, and the medium is judged to hold
// nothing, or something of no use, only on the service's look after the
// wait.
MediumOutcome UdisksPlatform::LoadMedium(const std::string& root) {
  const std::optional<DriveBacking> backing = Below().Backing(root);
  if (backing && !backing->mountPoint.empty()) return {};
  return MountAfterLook(root, kMediumWaitMilliseconds);
}

MediumOutcome UdisksPlatform::LoadMediumReadOnly(const std::string& root) {
  readOnly_ = true;
  const MediumOutcome loaded = LoadMedium(root);
  readOnly_ = false;
  return loaded;
}

MediumOutcome UdisksPlatform::MountAfterLook(const std::string& root, int milliseconds) {
  const char letter = LetterOf(root);
  const QDeadlineTimer deadline(milliseconds);
  // A medium that holds nothing is taken for one only once the service has
  // shown it so for a while: the view just before may be another diskette's.
  std::optional<QDeadlineTimer> nothingSteady;
  for (;;) {
    const Sight sight = Look(letter);
    if (sight.what == Sight::NotKnown) return {MediumStep::NotHandled, {}};
    if (sight.what == Sight::Gone) return {MediumStep::Unplugged, {}};
    const disks::Block& whole = sight.whole;
    if (const auto why =
            disks::WhyNotADiskette(sight.objects, sight.drive, whole, !whole.mountPoints.empty())) {
      // Within the wait, what the service shows may be the medium taken out.
      if (!deadline.hasExpired()) {
        Pause(kPollMilliseconds);
        continue;
      }
      return {MediumStep::NotTheDiskette, *why};
    }
    if (!whole.mountPoints.empty()) {
      // Mounted meanwhile, by the desktop's own automounter perhaps.
      WaitForMount(root, true, kMountWaitMilliseconds);
      released_.erase(letter);
      return {};
    }
    const disks::Contents contents = disks::WhatItHolds(sight.objects, whole);
    if (contents.kind != disks::Contents::Nothing)
      nothingSteady.reset();
    else if (!nothingSteady)
      nothingSteady.emplace(kSteadyMilliseconds);
    // The service's look after the wait.
    const bool fresh = deadline.hasExpired() && (!nothingSteady || nothingSteady->hasExpired());
    // A drive that does not report its media (a floppy drive) shows an
    // empty drive and a diskette that holds nothing alike: after the wait,
    // the mount tells them apart.
    const bool mountable = contents.kind == disks::Contents::FileSystem ||
                           (contents.kind == disks::Contents::Nothing && fresh &&
                            !sight.drive.reportsMedia && whole.filesystem);
    if (mountable) {
      const MediumOutcome mounted = Mount(whole, root);
      const bool notYet =
          mounted.step == MediumStep::NoMedium || Unreadable(mounted) || LookingAgain(mounted);
      if (!notYet) return mounted;
      if (!fresh) {
        Pause(kPollMilliseconds);
        continue;
      }
      if (mounted.step == MediumStep::NoMedium) break;
      if (!Unreadable(mounted)) return mounted;
      // Nothing the service knows on the medium, or a file system the
      // kernel cannot read: a damaged one is no blank diskette.
      if (contents.kind == disks::Contents::Nothing)
        return {MediumStep::NotFormatted, {}, MediumBytes(whole)};
      return {MediumStep::Foreign, contents.what + " that cannot be read"};
    }
    if (!fresh) {
      Pause(kPollMilliseconds);
      continue;
    }
    if (contents.kind == disks::Contents::Other) return {MediumStep::Foreign, contents.what};
    // Nothing on a medium the service shows: a diskette that holds nothing.
    if (sight.drive.reportsMedia && whole.size > 0)
      return {MediumStep::NotFormatted, {}, MediumBytes(whole)};
    break;
  }
  // The drive is empty: it no longer says a diskette can be taken out.
  released_.erase(letter);
  return {MediumStep::NoMedium, {}};
}

MediumOutcome UdisksPlatform::Mount(const disks::Block& block, const std::string& root) {
  QVariantMap options = NoInteraction();
  if (readOnly_) options.insert(QStringLiteral("options"), QStringLiteral("ro"));
  const QDBusMessage reply = Call(QString::fromStdString(block.path), kFilesystem,
                                  QStringLiteral("Mount"), {QVariant::fromValue(options)});
  if (Failed(reply) && !reply.errorName().endsWith(QStringLiteral(".AlreadyMounted")))
    return Refusal(reply);
  WaitForMount(root, true, kMountWaitMilliseconds);
  released_.erase(LetterOf(root));
  return {};
}

MediumOutcome UdisksPlatform::FormatMedium(const std::string& root, const std::string& label) {
  const Sight sight = Look(LetterOf(root));
  if (sight.what == Sight::NotKnown) return {MediumStep::NotHandled, {}};
  if (sight.what == Sight::Gone) return {MediumStep::Unplugged, {}};
  if (const auto why = disks::WhyNotADiskette(sight.objects, sight.drive, sight.whole, false))
    return {MediumStep::NotTheDiskette, *why};
  // Only a diskette that holds nothing is formatted: one that shows a file
  // system or anything else now is not the one asked about.
  const disks::Contents contents = disks::WhatItHolds(sight.objects, sight.whole);
  if (contents.kind != disks::Contents::Nothing) return {MediumStep::Foreign, contents.what};
  QVariantMap options = NoInteraction();
  options.insert(QStringLiteral("label"), QString::fromStdString(label));
  const QDBusMessage reply =
      Call(QString::fromStdString(sight.whole.path), kBlockInterface, QStringLiteral("Format"),
           {QStringLiteral("vfat"), QVariant::fromValue(options)}, kFormatMilliseconds);
  if (Failed(reply)) return Refusal(reply);
  // The service probes the new file system before it can mount it.
  const MediumOutcome mounted = MountAfterLook(root, kMediumWaitMilliseconds);
  if (mounted.step == MediumStep::NotFormatted || mounted.step == MediumStep::NoMedium)
    return {MediumStep::Failed, "the new file system did not show"};
  return mounted;
}

std::vector<DriveEntry> UdisksPlatform::Drives() {
  const std::optional<disks::Objects> objects = Follow();
  std::vector<DriveEntry> entries = Below().Drives();
  for (DriveEntry& entry : entries) {
    if (entry.text.size() < 2 || entry.text[1] != ':') continue;
    const char letter = LetterOf(entry.text);
    const std::optional<DriveBacking> backing = Below().Backing(RootOf(letter));
    if (!backing || !backing->mountPoint.empty()) {
      released_.erase(letter);
      continue;
    }
    if (released_.count(letter)) {
      entry.text = ReleasedText(letter);
      continue;
    }
    const auto known = std::find_if(lettered_.begin(), lettered_.end(),
                                    [&](const Lettered& l) { return l.letter == letter; });
    if (!objects || known == lettered_.end() || known->gone) continue;
    const disks::Block* whole = objects->WholeDisk(known->drive.path);
    if (whole != nullptr && (whole->size > 0 || !whole->usage.empty()))
      entry.text = NotMountedText(letter);
  }
  return entries;
}

}  // namespace vantrel

#include "UdisksPlatform.moc"

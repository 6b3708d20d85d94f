#include "platform/udisks/UdisksPlatform.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cctype>
#include <utility>

namespace vantrel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kManagerPath = QStringLiteral("/org/freedesktop/UDisks2/Manager");
const QString kManager = QStringLiteral("org.freedesktop.UDisks2.Manager");
const QString kBlockInterface = QStringLiteral("org.freedesktop.UDisks2.Block");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
const QString kDrive = QStringLiteral("org.freedesktop.UDisks2.Drive");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The option the service records for the mounts it made itself.
const QString kMountedByService = QStringLiteral("uhelper=udisks2");

constexpr int kCallMilliseconds = 30'000;
// Formatting a diskette writes its FAT and root over a slow drive.
constexpr int kFormatMilliseconds = 180'000;
// A USB diskette drive is polled about every 2 s; the service then probes
// the new medium.
constexpr int kMediumWaitMilliseconds = 6'000;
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

// An interface's properties; nothing when the object does not have it.
std::optional<QVariantMap> Properties(const QString& path, const QString& interface) {
  const QDBusMessage reply = Call(path, kProperties, QStringLiteral("GetAll"), {interface});
  if (Failed(reply) || reply.arguments().isEmpty()) return std::nullopt;
  return qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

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
  // The kernel found no file system it knows on the medium.
  if (reply.errorMessage().contains(QStringLiteral("wrong fs type")))
    return {MediumStep::NotFormatted, message};
  return {MediumStep::Failed, message.empty() ? name.toStdString() : message};
}

// The service was looking at the medium again (after a swap, after a
// format) and had dropped its file system interface for that moment.
bool LookingAgain(const MediumOutcome& mounted) {
  return mounted.step == MediumStep::Failed &&
         mounted.reason.find("No such interface") != std::string::npos;
}

char LetterOf(const std::string& root) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(root.empty() ? 0 : root[0])));
}

}  // namespace

// The service's view of the block device a drive letter follows.
struct UdisksPlatform::Block {
  QString path;
  std::string mountedAt;  // where the drive's letter leads now, or empty
  QString usage;          // "filesystem", or empty for a blank medium
  qulonglong size = 0;
  bool hasFilesystem = false;
  std::vector<std::string> mountPoints;
  bool mountedByService = false;
  // A drive that reports media changes; a floppy drive does not, and
  // shows no size.
  bool reportsMedia = true;
};

UdisksPlatform::UdisksPlatform(Platform& below) : PlatformLayer(below) {}

std::string UdisksPlatform::ReleasedText(char letter) {
  return std::string{letter, ':'} + " [unmounted: safe to take out]";
}

std::optional<UdisksPlatform::Block> UdisksPlatform::Find(const std::string& root) {
  const std::optional<DriveBacking> backing = Below().Backing(root);
  if (!backing || !backing->device.starts_with("/dev/")) return std::nullopt;
  if (!QDBusConnection::systemBus().isConnected()) return std::nullopt;
  const QVariantMap device{{QStringLiteral("path"), QString::fromStdString(backing->device)}};
  const QDBusMessage reply =
      Call(kManagerPath, kManager, QStringLiteral("ResolveDevice"), {device, QVariantMap()});
  if (Failed(reply) || reply.arguments().isEmpty()) return std::nullopt;
  const auto paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
  if (paths.isEmpty()) return std::nullopt;

  Block block;
  block.path = paths.constFirst().path();
  block.mountedAt = backing->mountPoint;
  const std::optional<QVariantMap> props = Properties(block.path, kBlockInterface);
  if (!props) return std::nullopt;
  block.usage = props->value(QStringLiteral("IdUsage")).toString();
  block.size = props->value(QStringLiteral("Size")).toULongLong();
  block.mountedByService =
      Strings(props->value(QStringLiteral("UserspaceMountOptions"))).contains(kMountedByService);
  if (const std::optional<QVariantMap> fs = Properties(block.path, kFilesystem)) {
    block.hasFilesystem = true;
    block.mountPoints = ByteStrings(fs->value(QStringLiteral("MountPoints")));
  }
  const QString drive = qdbus_cast<QDBusObjectPath>(props->value(QStringLiteral("Drive"))).path();
  if (!drive.isEmpty() && drive != QStringLiteral("/")) {
    if (const std::optional<QVariantMap> d = Properties(drive, kDrive))
      block.reportsMedia = d->value(QStringLiteral("MediaChangeDetected"), true).toBool();
  }
  return block;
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
  const std::optional<Block> block = Find(root);
  // Only what the service mounted is unmounted through it: a mount made by
  // hand is the user's to undo.
  if (!block || block->mountedAt.empty() || !block->mountedByService ||
      std::find(block->mountPoints.begin(), block->mountPoints.end(), block->mountedAt) ==
          block->mountPoints.end()) {
    return {MediumStep::NotHandled, {}};
  }
  const QDBusMessage reply = Call(block->path, kFilesystem, QStringLiteral("Unmount"),
                                  {QVariant::fromValue(NoInteraction())});
  if (Failed(reply) && !reply.errorName().endsWith(QStringLiteral(".NotMounted")))
    return Refusal(reply);
  WaitForMount(root, false, kMountWaitMilliseconds);
  released_.insert(LetterOf(root));
  return {};
}

MediumOutcome UdisksPlatform::LoadMedium(const std::string& root) {
  const std::optional<DriveBacking> backing = Below().Backing(root);
  if (!backing) return {MediumStep::NotHandled, {}};
  if (!backing->mountPoint.empty()) return {};
  const QDeadlineTimer deadline(kMediumWaitMilliseconds);
  for (;;) {
    const std::optional<Block> block = Find(root);
    if (!block) return {MediumStep::NotHandled, {}};
    if (!block->mountPoints.empty()) {
      // Mounted meanwhile, by the desktop's own automounter perhaps.
      WaitForMount(root, true, kMountWaitMilliseconds);
      return {};
    }
    const bool waited = deadline.hasExpired();
    // A floppy drive tells no blank diskette from an empty drive: after the
    // wait, the mount says which.
    if (block->hasFilesystem &&
        (block->usage == QStringLiteral("filesystem") || (waited && !block->reportsMedia))) {
      // What the service shows may be the diskette taken out a moment ago.
      const MediumOutcome mounted = Mount(*block, root);
      if (mounted.step != MediumStep::NoMedium && (!LookingAgain(mounted) || waited))
        return mounted;
      if (waited) break;
      Pause(kPollMilliseconds);
      continue;
    }
    // For a moment after a swap the service still shows the diskette taken
    // out: a blank one is taken for blank only once the wait is over, so
    // that a formatted diskette put in just now is never offered a format.
    if (waited && block->reportsMedia && block->size > 0 && block->usage.isEmpty())
      return {MediumStep::NotFormatted, {}};
    if (waited && !block->usage.isEmpty() && block->usage != QStringLiteral("filesystem"))
      return {MediumStep::Failed, "it holds no file system (" + block->usage.toStdString() + ")"};
    if (waited) break;
    Pause(kPollMilliseconds);
  }
  // The drive is empty: it no longer says a diskette can be taken out.
  released_.erase(LetterOf(root));
  return {MediumStep::NoMedium, {}};
}

MediumOutcome UdisksPlatform::Mount(const Block& block, const std::string& root) {
  const QDBusMessage reply = Call(block.path, kFilesystem, QStringLiteral("Mount"),
                                  {QVariant::fromValue(NoInteraction())});
  if (Failed(reply) && !reply.errorName().endsWith(QStringLiteral(".AlreadyMounted")))
    return Refusal(reply);
  WaitForMount(root, true, kMountWaitMilliseconds);
  released_.erase(LetterOf(root));
  return {};
}

MediumOutcome UdisksPlatform::FormatMedium(const std::string& root, const std::string& label) {
  const std::optional<Block> block = Find(root);
  if (!block) return {MediumStep::NotHandled, {}};
  if (!block->mountPoints.empty()) return {MediumStep::Failed, "it is mounted"};
  QVariantMap options = NoInteraction();
  options.insert(QStringLiteral("label"), QString::fromStdString(label));
  const QDBusMessage reply =
      Call(block->path, kBlockInterface, QStringLiteral("Format"),
           {QStringLiteral("vfat"), QVariant::fromValue(options)}, kFormatMilliseconds);
  if (Failed(reply)) return Refusal(reply);
  // The service probes the new file system before it can mount it.
  const QDeadlineTimer deadline(kMediumWaitMilliseconds);
  for (;;) {
    const std::optional<Block> formatted = Find(root);
    if (!formatted) return {MediumStep::NotHandled, {}};
    if (formatted->hasFilesystem &&
        (formatted->usage == QStringLiteral("filesystem") || deadline.hasExpired())) {
      const MediumOutcome mounted = Mount(*formatted, root);
      if (!LookingAgain(mounted) || deadline.hasExpired()) return mounted;
      Pause(kPollMilliseconds);
      continue;
    }
    if (deadline.hasExpired()) return {MediumStep::Failed, "the new file system did not show"};
    Pause(kPollMilliseconds);
  }
}

std::vector<DriveEntry> UdisksPlatform::Drives() {
  std::vector<DriveEntry> entries = Below().Drives();
  for (DriveEntry& entry : entries) {
    if (entry.text.size() < 2 || entry.text[1] != ':') continue;
    const char letter = LetterOf(entry.text);
    if (!released_.count(letter)) continue;
    const std::optional<DriveBacking> backing = Below().Backing(std::string{letter, ':', '\\'});
    if (backing && backing->mountPoint.empty())
      entry.text = ReleasedText(letter);
    else
      released_.erase(letter);
  }
  return entries;
}

}  // namespace vantrel

/*
 * Tests for the Linux drive table. Scripted mountinfo text is parsed through ReadMountTable, and
 * the parsed mounts are fed to a DriveTable whose volume probe answers from a fixed map. The tests
 * then compare the drive texts, letters, backings and located paths they expect. MountInfo, Parsed
 * and Feed turn TestMount records into one table update, and Volumes supplies the probe's answers,
 * so a Volumes must hold every mount a test will ever feed. Step tests keep one table across
 * several Feed calls, so the letters given in earlier steps decide the later texts. The last test
 * mounts a real tmpfs and needs root.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ScratchFiles.h"
#include "platform/linux/DriveTable.h"

namespace vantrel {
namespace {

// Far above the largest diskette size checked below (2,949,120), so a mount left at this default
// size never counts as a diskette by its size.
constexpr std::uint64_t kBig = 100'000'000'000;
// Lies inside the diskette size bounds 163,840 to 2,949,120 that the "inclusive" case checks, so a
// mount of this size is sized as a diskette.
constexpr std::uint64_t kFloppy = 1'474'560;

// A mount as a test writes it, and the size its volume reports.
struct TestMount {
  // Written as it appears in mountinfo, e.g. "MY\\040DISK" for a space; Volumes parses it to key
  // its facts by the unescaped point.
  std::string point;  // as the kernel escapes it
  std::string type;
  std::string source;
  // std::nullopt stands for a volume that reports no size; "/dev/fd0" with no size still gets a:,
  // because its device, not its size, makes it a diskette.
  std::optional<std::uint64_t> size = kBig;
  // False for a bind-mounted file such as "/etc/hosts", which the cases expect to get no letter.
  bool isDirectory = true;
};

// Builds one mountinfo line per mount: id, parent id 1, device 0:id, root "/", point, options,
// optional fields, "-", type, source and super options. Ids start at 20 and rise by one, so the
// second mount reads "21 1 0:21 / ...", and no two lines share an id.
std::string MountInfo(const std::vector<TestMount>& mounts) {
  std::string text;
  int id = 20;
  for (const TestMount& m : mounts) {
    text += std::to_string(id) + " 1 0:" + std::to_string(id) + " / " + m.point +
            " rw,relatime shared:1 master:2 - " + m.type + " " + m.source + " rw\n";
    ++id;
  }
  return text;
}

// A mount table as libmount reads it from a scripted mountinfo file.
std::vector<Mount> Parsed(const std::string& text) {
  // ReadMountTable takes a path, so the text goes through a scratch file.
  const testing::TempDir dir("vantrel-mounts");
  testing::WriteFile(dir / "mountinfo", text);
  std::optional<std::vector<Mount>> mounts = ReadMountTable(dir / "mountinfo");
  // A failed parse is recorded here, and the empty vector that follows lets the calling test go on
  // to report its own mismatches.
  EXPECT_TRUE(mounts.has_value());
  return mounts.value_or(std::vector<Mount>{});
}

// Each call is one whole snapshot: a mount fed earlier but left out of this list counts as gone
// from the table.
void Feed(DriveTable& table, const std::vector<TestMount>& mounts) {
  table.Update(Parsed(MountInfo(mounts)));
}

// Answers for the volumes, keyed by their unescaped mount point.
class Volumes {
 public:
  // Each mount is parsed alone, so its key uses the same unescaped mount point and source that the
  // table passes to the probe. The source is part of the key because stacked mounts on one point,
  // like the two on /mnt/floppy, need different facts.
  explicit Volumes(const std::vector<TestMount>& mounts) {
    for (const TestMount& m : mounts) {
      const Mount parsed = Parsed(MountInfo({m})).at(0);
      facts_[parsed.mountPoint + "|" + parsed.source] = {m.size, m.isDirectory};
    }
  }
  // The lambda captures this, so the Volumes must outlive the table; at() throws for any mount
  // point and source pair that was not given to the constructor.
  DriveTable::Probe Probe() {
    return [this](const Mount& m) { return facts_.at(m.mountPoint + "|" + m.source); };
  }

 private:
  std::map<std::string, DriveTable::VolumeFacts> facts_;
};

// Keeps the order Entries gives; every expectation lists its texts by ascending letter.
std::vector<std::string> Texts(DriveTable& table) {
  std::vector<std::string> texts;
  for (const DriveEntry& e : table.Entries()) texts.push_back(e.text);
  return texts;
}

// The root mount, which every case expects to get c:.
const TestMount kRoot{"/", "ext4", "/dev/sda1"};

// Covers the kernel's octal escapes (\040 space, \011 tab, \134 backslash), a line that is not a
// mount and is skipped, the fifth field taken as the mount point even when the root field is
// "/mnt1", and fuse.sshfs marked as network while tmpfs is neither network nor kernel interface.
TEST(MountInfo, ReadsMountPointSourceAndTypeUnescaped) {
  const std::string text =
      "36 35 98:0 /mnt1 /media/ann/MY\\040DISK rw,noatime master:1 - vfat /dev/sdb1 rw\n"
      "37 35 0:50 / /home/ann/tab\\011and\\134back rw shared:7 - fuse.sshfs ann@host:/x rw\n"
      "not a mount line\n"
      "38 35 0:51 / /srv rw - tmpfs tmpfs rw\n";
  const std::vector<Mount> mounts = Parsed(text);
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].mountPoint, "/media/ann/MY DISK");
  EXPECT_EQ(mounts[0].source, "/dev/sdb1");
  EXPECT_EQ(mounts[0].fsType, "vfat");
  EXPECT_EQ(mounts[1].mountPoint, "/home/ann/tab\tand\\back");
  EXPECT_EQ(mounts[1].source, "ann@host:/x");
  EXPECT_EQ(mounts[1].fsType, "fuse.sshfs");
  EXPECT_TRUE(mounts[1].network);
  EXPECT_EQ(mounts[2].mountPoint, "/srv");
  EXPECT_FALSE(mounts[2].network);
  EXPECT_FALSE(mounts[2].kernelInterface);
}

// A table that cannot be read gives no value at all, not an empty list.
TEST(MountInfo, MissingTableGivesNothing) {
  EXPECT_FALSE(ReadMountTable("/nonexistent/mountinfo").has_value());
}

struct LetterCase {
  const char* situation;
  std::vector<TestMount> mounts;
  std::vector<std::string> drives;
};

// Diskettes, found by floppy device or by size, take a: and b:; the other volumes take letters
// from d: in mount point order. In the third-diskette case /mnt/x and /mnt/y win a: and b: by that
// order, so /mnt/z drops to d:. In the stacked case the later line on /mnt/floppy, a floppy-sized
// tmpfs, is the one on top and makes it a:.
TEST(DriveLetters, AreGivenByKindAndMountPoint) {
  const LetterCase cases[] = {
      {"root alone", {kRoot}, {"c: [/]"}},
      {"diskette by size, others from d: in mount point order",
       {kRoot,
        {"/srv", "xfs", "/dev/sdc1"},
        {"/mnt/floppy", "tmpfs", "vantrel-disk", kFloppy},
        {"/home", "ext4", "/dev/sda2"},
        {"/data", "btrfs", "/dev/sdb1"}},
       {"a: [/mnt/floppy]", "c: [/]", "d: [/data]", "e: [/home]", "f: [/srv]"}},
      {"diskette by floppy device, whatever its size",
       {kRoot, {"/media/fd", "vfat", "/dev/fd0", std::nullopt}, {"/media/fd1", "vfat", "/dev/fd1"}},
       {"a: [/media/fd]", "b: [/media/fd1]", "c: [/]"}},
      {"diskette size bounds inclusive",
       {kRoot,
        {"/m/tiny", "tmpfs", "t", 163'839},
        {"/m/160k", "tmpfs", "t", 163'840},
        {"/m/288", "tmpfs", "t", 2'949'120},
        {"/m/big", "tmpfs", "t", 2'949'121}},
       {"a: [/m/160k]", "b: [/m/288]", "c: [/]", "d: [/m/big]", "e: [/m/tiny]"}},
      {"a third diskette takes the next letter from d:",
       {kRoot,
        {"/mnt/z", "tmpfs", "t", kFloppy},
        {"/mnt/x", "tmpfs", "t", kFloppy},
        {"/mnt/y", "tmpfs", "t", kFloppy}},
       {"a: [/mnt/x]", "b: [/mnt/y]", "c: [/]", "d: [/mnt/z]"}},
      {"kernel interfaces and system mounts get no letter",
       {kRoot,
        {"/proc", "proc", "proc"},
        {"/sys", "sysfs", "sysfs"},
        {"/sys/fs/cgroup", "cgroup2", "cgroup2"},
        {"/dev", "devtmpfs", "udev"},
        {"/dev/pts", "devpts", "devpts"},
        {"/dev/shm", "tmpfs", "tmpfs"},
        {"/dev/mqueue", "mqueue", "mqueue"},
        {"/sys/kernel/debug", "debugfs", "debugfs"},
        {"/proc/sys/fs/binfmt_misc", "binfmt_misc", "binfmt_misc"},
        {"/misc", "autofs", "systemd-1"},
        {"/run", "tmpfs", "tmpfs"},
        {"/run/credentials/getty.service", "tmpfs", "tmpfs", 1'048'576},
        {"/etc/hosts", "ext4", "/dev/sda1", kBig, false},
        {"/tmp", "tmpfs", "tmpfs"},
        {"/home/ann/remote", "fuse.sshfs", "ann@host:", std::nullopt},
        {"/boot/efi", "vfat", "/dev/sda15"},
        {"/run/media/ann/STICK", "exfat", "/dev/sdd1"}},
       {"c: [/]", "d: [/boot/efi]", "e: [/home/ann/remote]", "f: [/run/media/ann/STICK]",
        "g: [/tmp]"}},
      {"mount point with escaped characters",
       {kRoot, {"/media/ann/MY\\040DISK", "vfat", "/dev/sdb1", kFloppy}},
       {"a: [/media/ann/MY DISK]", "c: [/]"}},
      {"stacked mounts: the one on top decides",
       {kRoot, {"/mnt/floppy", "ext4", "/dev/sdb1"}, {"/mnt/floppy", "tmpfs", "disk", kFloppy}},
       {"a: [/mnt/floppy]", "c: [/]"}},
  };
  // Each case builds a fresh table, so no letter given in one case carries over to the next.
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.situation);
    Volumes volumes(c.mounts);
    DriveTable table(volumes.Probe());
    Feed(table, c.mounts);
    EXPECT_EQ(Texts(table), c.drives);
  }
}

// Thirty non-diskette mounts, /v/10 to /v/39; with two-digit names, string order is numeric order.
// Root takes c:, and d: to z: are 23 letters, so /v/10 to /v/32 get letters, /v/33 onward get
// none, and there are 24 entries in all.
TEST(DriveLetters, StopAtZ) {
  std::vector<TestMount> mounts{kRoot};
  for (int i = 10; i < 40; ++i) mounts.push_back({"/v/" + std::to_string(i), "ext4", "/dev/x"});
  Volumes volumes(mounts);
  DriveTable table(volumes.Probe());
  Feed(table, mounts);
  const std::vector<std::string> texts = Texts(table);
  ASSERT_EQ(texts.size(), 24u);  // c: and d: to z:
  EXPECT_EQ(texts[1], "d: [/v/10]");
  EXPECT_EQ(texts.back(), "z: [/v/32]");
}

// Given no DiskOf, the table follows the device name alone: /dev/sdb keeps a: from BACKUP1 to
// BACKUP2. The lookup at the end shows that an upper-case 'A' finds the same letter.
TEST(DriveLetters, BlockDeviceLetterFollowsTheDeviceToItsNewMountPoint) {
  const TestMount first{"/media/ann/BACKUP1", "vfat", "/dev/sdb", kFloppy};
  const TestMount second{"/media/ann/BACKUP2", "vfat", "/dev/sdb", kFloppy};
  const TestMount stick{"/media/ann/STICK", "vfat", "/dev/sdc1"};
  Volumes volumes({kRoot, first, second, stick});
  DriveTable table(volumes.Probe());

  Feed(table, {kRoot, first});
  EXPECT_EQ(table.MountPoint('a'), "/media/ann/BACKUP1");

  // Ejected: the letter stays listed but leads nowhere; a stick plugged in
  // meanwhile does not take it.
  Feed(table, {kRoot, stick});
  EXPECT_EQ(Texts(table),
            (std::vector<std::string>{"a: [no diskette]", "c: [/]", "d: [/media/ann/STICK]"}));
  EXPECT_EQ(table.MountPoint('a'), std::nullopt);

  Feed(table, {kRoot, stick, second});
  EXPECT_EQ(Texts(table), (std::vector<std::string>{"a: [/media/ann/BACKUP2]", "c: [/]",
                                                    "d: [/media/ann/STICK]"}));
  EXPECT_EQ(table.MountPoint('A'), "/media/ann/BACKUP2");
}

// Both tmpfs mounts share the non-device source "vantrel-disk", so each letter stays with its
// mount point, not its source: /mnt/floppy2 takes b:, and when /mnt/floppy comes back it gets a:
// again.
TEST(DriveLetters, OtherLetterKeepsItsMountPoint) {
  const TestMount disk{"/mnt/floppy", "tmpfs", "vantrel-disk", kFloppy};
  const TestMount elsewhere{"/mnt/floppy2", "tmpfs", "vantrel-disk", kFloppy};
  Volumes volumes({kRoot, disk, elsewhere});
  DriveTable table(volumes.Probe());

  Feed(table, {kRoot, disk});
  Feed(table, {kRoot, elsewhere});
  EXPECT_EQ(table.MountPoint('a'), std::nullopt);
  EXPECT_EQ(table.MountPoint('b'), "/mnt/floppy2");

  Feed(table, {kRoot, disk, elsewhere});
  EXPECT_EQ(table.MountPoint('a'), "/mnt/floppy");
}

// Locate picks the deepest lettered mount whose path is a whole-component prefix. "/mnt/floppy2/x"
// is not under "/mnt/floppy", so it falls to c: with rest "mnt/floppy2/x", and the rest never
// starts with a slash. /media/usb sorts before /media/usb/inner, so it takes d: and the inner
// mount takes e:.
TEST(DriveLetters, NativePathBelongsToTheDeepestLetteredMount) {
  const std::vector<TestMount> mounts{kRoot,
                                      {"/mnt/floppy", "tmpfs", "disk", kFloppy},
                                      {"/media/usb", "vfat", "/dev/sdc1"},
                                      {"/media/usb/inner", "ext4", "/dev/sdd1"}};
  Volumes volumes(mounts);
  DriveTable table(volumes.Probe());
  Feed(table, mounts);
  struct Row {
    const char* path;
    char letter;
    const char* rest;
  };
  const Row rows[] = {
      {"/", 'c', ""},
      {"/home/ann/docs", 'c', "home/ann/docs"},
      {"/mnt/floppy", 'a', ""},
      {"/mnt/floppy/Sub/REPORT.TXT", 'a', "Sub/REPORT.TXT"},
      {"/mnt/floppy2/x", 'c', "mnt/floppy2/x"},
      {"/media/usb/inner/x", 'e', "x"},
      {"/media/usb/x", 'd', "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const std::optional<DriveTable::Location> location = table.Locate(row.path);
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->letter, row.letter);
    EXPECT_EQ(location->rest, row.rest);
  }
  // A path that does not start at / lies under no mount and gives no location.
  EXPECT_FALSE(table.Locate("relative/path").has_value());
}

// What the user sees in the selectors as media come and go, step by step on
// one table: letters stay with their volumes, and the listener hears of each
// step that changes a text and of no other.
struct Step {
  const char* situation;
  std::vector<TestMount> mounts;
  std::vector<std::string> drives;
  bool heard;
};

// Empty letters read "no diskette at P" for a diskette letter held by a mount point, "no diskette"
// for one held by a device, and "no medium at P" for a letter from d: on. The listener count is
// reset before each step, so the repeated table in step two must produce no call at all.
TEST(DriveLetters, MediaComeAndGo_LettersStayAndTheListenerHearsEachChange) {
  const TestMount home{"/home", "ext4", "/dev/sda2"};
  const TestMount floppy{"/mnt/floppy", "tmpfs", "vantrel-disk", kFloppy};
  const TestMount disk1{"/media/ann/DISK1", "vfat", "/dev/sdb", kFloppy};
  const TestMount disk2{"/media/ann/DISK2", "vfat", "/dev/sdb", kFloppy};
  const TestMount extra{"/mnt/extra", "tmpfs", "t", kFloppy};
  const Step steps[] = {
      {"no diskette at start", {kRoot, home}, {"c: [/]", "d: [/home]"}, true},
      {"the same table again", {kRoot, home}, {"c: [/]", "d: [/home]"}, false},
      {"a diskette is mounted",
       {kRoot, home, floppy},
       {"a: [/mnt/floppy]", "c: [/]", "d: [/home]"},
       true},
      {"it is unmounted: the letter stays, without medium",
       {kRoot, home},
       {"a: [no diskette at /mnt/floppy]", "c: [/]", "d: [/home]"},
       true},
      {"a USB diskette drive's diskette takes the next diskette letter",
       {kRoot, home, disk1},
       {"a: [no diskette at /mnt/floppy]", "b: [/media/ann/DISK1]", "c: [/]", "d: [/home]"},
       true},
      {"its next diskette is mounted elsewhere: the letter follows the device",
       {kRoot, home, disk2},
       {"a: [no diskette at /mnt/floppy]", "b: [/media/ann/DISK2]", "c: [/]", "d: [/home]"},
       true},
      {"the first diskette comes back at its place",
       {kRoot, home, floppy, disk2},
       {"a: [/mnt/floppy]", "b: [/media/ann/DISK2]", "c: [/]", "d: [/home]"},
       true},
      {"a third diskette-sized volume takes the next letter from d:",
       {kRoot, home, floppy, disk2, extra},
       {"a: [/mnt/floppy]", "b: [/media/ann/DISK2]", "c: [/]", "d: [/home]", "e: [/mnt/extra]"},
       true},
      {"all diskettes out",
       {kRoot, home},
       {"a: [no diskette at /mnt/floppy]", "b: [no diskette]", "c: [/]", "d: [/home]",
        "e: [no medium at /mnt/extra]"},
       true},
  };
  // Built from all six mounts, so the probe can answer whichever of them a step feeds.
  Volumes volumes({kRoot, home, floppy, disk1, disk2, extra});
  DriveTable table(volumes.Probe());
  int heard = 0;
  table.SetChangeListener([&heard] { ++heard; });
  for (const Step& step : steps) {
    SCOPED_TRACE(step.situation);
    heard = 0;
    Feed(table, step.mounts);
    EXPECT_EQ(heard, step.heard ? 1 : 0);
    EXPECT_EQ(Texts(table), step.drives);
  }
  EXPECT_EQ(table.MountPoint('a'), std::nullopt);
  EXPECT_EQ(table.MountPoint('d'), "/home");
}

// The disks plugged in, by device name, for a table that tells one disk
// from another: each disk's text is its own, whatever name it has.
class Disks {
 public:
  // An unknown device gives an empty string, which the tests use for an unplugged disk. The
  // returned lambda captures this, so the Disks must outlive the table.
  DriveTable::DiskOf DiskOf() {
    return [this](const std::string& device) {
      const auto it = names_.find(device);
      return it == names_.end() ? std::string() : it->second;
    };
  }
  void Plug(const std::string& device, const std::string& disk) { names_[device] = disk; }
  void Unplug(const std::string& device) { names_.erase(device); }

 private:
  std::map<std::string, std::string> names_;
};

// A letter given to a block device follows the device while it is the same
// disk (a diskette swapped in its drive), never a disk plugged in later
// under the same name: that letter then says its drive is gone, and the
// other disk gets a letter of its own.
TEST(DriveLetters, DiskPluggedInLaterUnderTheSameName_IsNotFollowed) {
  const TestMount disk1{"/media/ann/DISK1", "vfat", "/dev/sdb", kFloppy};
  const TestMount disk2{"/media/ann/DISK2", "vfat", "/dev/sdb", kFloppy};
  const TestMount stick{"/media/ann/STICK", "vfat", "/dev/sdb", kFloppy};
  struct DiskStep {
    const char* situation;
    std::function<void(Disks&)> plug;
    std::vector<TestMount> mounts;
    std::vector<std::string> drives;
  };
  const DiskStep steps[] = {
      {"a diskette in the USB drive",
       [](Disks& d) { d.Plug("/dev/sdb", "drive-1"); },
       {kRoot, disk1},
       {"a: [/media/ann/DISK1]", "c: [/]"}},
      {"the next diskette of the same drive: the letter follows",
       [](Disks&) {},
       {kRoot, disk2},
       {"a: [/media/ann/DISK2]", "c: [/]"}},
      {"unmounted", [](Disks&) {}, {kRoot}, {"a: [no diskette]", "c: [/]"}},
      {"the drive unplugged, a stick plugged in under its name and mounted",
       [](Disks& d) { d.Plug("/dev/sdb", "stick-1"); },
       {kRoot, stick},
       {"a: [drive unplugged]", "b: [/media/ann/STICK]", "c: [/]"}},
      {"the stick unplugged too",
       [](Disks& d) { d.Unplug("/dev/sdb"); },
       {kRoot},
       {"a: [drive unplugged]", "b: [drive unplugged]", "c: [/]"}},
  };
  Volumes volumes({kRoot, disk1, disk2, stick});
  Disks disks;
  DriveTable table(volumes.Probe(), disks.DiskOf());
  for (const DiskStep& step : steps) {
    SCOPED_TRACE(step.situation);
    step.plug(disks);
    Feed(table, step.mounts);
    EXPECT_EQ(Texts(table), step.drives);
  }
  EXPECT_EQ(table.MountPoint('a'), std::nullopt);
  // An unplugged letter has no backing device left for the table to report.
  EXPECT_EQ(table.Backing('a'), std::nullopt) << "the letter still leads to a device";
}

// Drives that a layer above finds (the desktop's disks service) get letters
// before anything on them is mounted; a drive plugged in again under
// another name keeps its letter there; a drive gone leads nowhere.
TEST(DriveLetters, DrivesFoundAbove_LetteredUnmountedAndMovedWithTheirDrive) {
  const TestMount first{"/media/ann/DISK1", "vfat", "/dev/sda", kFloppy};
  const TestMount again{"/media/ann/DISK2", "vfat", "/dev/sdc", kFloppy};
  const TestMount stick{"/media/ann/STICK", "vfat", "/dev/sda", kFloppy};
  Volumes volumes({kRoot, first, again, stick});
  Disks disks;
  disks.Plug("/dev/sda", "drive-1");
  disks.Plug("/dev/sdb", "drive-2");
  disks.Plug("/dev/sdd", "card-reader");
  DriveTable table(volumes.Probe(), disks.DiskOf());
  int heard = 0;
  table.SetChangeListener([&heard] { ++heard; });
  Feed(table, {kRoot});
  heard = 0;

  EXPECT_EQ(table.LetterOfDevice("/dev/sda", true), 'a');
  EXPECT_EQ(table.LetterOfDevice("/dev/sdb", true), 'b');
  EXPECT_EQ(table.LetterOfDevice("/dev/sdd", false), 'd');
  EXPECT_EQ(table.LetterOfDevice("/dev/sda", true), 'a') << "a second letter for one drive";
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(Texts(table), (std::vector<std::string>{"a: [no diskette]", "b: [no diskette]",
                                                    "c: [/]", "d: [no medium]"}));
  // A lettered drive with nothing mounted is backed by its device and an empty mount point.
  ASSERT_TRUE(table.Backing('a'));
  EXPECT_EQ(table.Backing('a')->device, "/dev/sda");
  EXPECT_EQ(table.Backing('a')->mountPoint, "");

  // Unplugged and plugged in again under the same name, with no mount
  // between: the letter no longer leads there until it is moved there.
  disks.Plug("/dev/sdb", "drive-2-again");
  EXPECT_EQ(table.Backing('b'), std::nullopt);
  EXPECT_EQ(Texts(table)[1], "b: [drive unplugged]");
  table.MoveLetter('b', "/dev/sdb");
  ASSERT_TRUE(table.Backing('b'));
  EXPECT_EQ(table.Backing('b')->device, "/dev/sdb");
  EXPECT_EQ(Texts(table)[1], "b: [no diskette]");

  Feed(table, {kRoot, first});
  EXPECT_EQ(table.MountPoint('a'), "/media/ann/DISK1");

  // Unplugged: gone from the mount table, its name taken by a stick.
  Feed(table, {kRoot});
  heard = 0;
  table.MoveLetter('a', "");
  disks.Plug("/dev/sda", "stick");
  Feed(table, {kRoot, stick});
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(Texts(table)[0], "a: [drive unplugged]");
  EXPECT_EQ(table.MountPoint('a'), std::nullopt);
  EXPECT_EQ(table.Backing('a'), std::nullopt);
  EXPECT_EQ(table.LetterOfDevice("/dev/sda", false), 'e') << "the stick has a letter of its own";

  // Plugged in again as /dev/sdc, its diskette mounted (by the desktop,
  // before the layer above moved the letter: the mount's own letter goes).
  disks.Plug("/dev/sdc", "drive-1-again");
  Feed(table, {kRoot, stick, again});
  table.MoveLetter('a', "/dev/sdc");
  EXPECT_EQ(table.MountPoint('a'), "/media/ann/DISK2");
  EXPECT_EQ(Texts(table),
            (std::vector<std::string>{"a: [/media/ann/DISK2]", "b: [no diskette]", "c: [/]",
                                      "d: [no medium]", "e: [/media/ann/STICK]"}));
}

// The running system's table follows a real mount and unmount as the kernel
// reports them: its descriptor becomes readable, and the entries change.
TEST(SystemDriveTable, RealMountAndUnmount_ReportedAndFollowed) {
  // Uses the machine's live table, so other mounts may change at the same time; the test only
  // expects at least one call and finds its own entry by its text after the "x: " prefix.
  const testing::TempDir dir("vantrel-watch");
  std::unique_ptr<DriveTable> table = DriveTable::ForThisSystem();
  ASSERT_GE(table->ChangeFd(), 0) << "libmount gives no mount monitor";
  int heard = 0;
  table->SetChangeListener([&heard] { ++heard; });
  const auto reported = [&table] {
    pollfd watch{table->ChangeFd(), POLLIN, 0};
    // Waits up to 1000 ms for the change descriptor to become readable; a timeout or error returns
    // false.
    return ::poll(&watch, 1, 1000) == 1;
  };
  const auto listed = [&table](const std::string& text) {
    for (const DriveEntry& entry : table->Entries()) {
      if (entry.text.size() > 3 && entry.text.substr(3) == text) return entry.text;
    }
    return std::string();
  };

  // The size 1,457,664 falls within the diskette bounds, but a: and b: may already be taken on the
  // machine, so the test reads the letter from the entry it finds.
  ASSERT_EQ(::mount("vantrel-disk", dir.path.c_str(), "tmpfs", 0, "size=1457664,nr_inodes=225"), 0)
      << "mounting a tmpfs diskette needs root: " << std::strerror(errno);
  ASSERT_TRUE(reported());
  table->Refresh();
  EXPECT_GE(heard, 1);  // other mounts of the machine may be heard too
  const int heardBefore = heard;
  const std::string entry = listed("[" + dir.path + "]");
  ASSERT_FALSE(entry.empty());
  const char letter = entry[0];

  ASSERT_EQ(::umount(dir.path.c_str()), 0) << std::strerror(errno);
  ASSERT_TRUE(reported());
  table->Refresh();
  EXPECT_GT(heard, heardBefore);
  // Matches the wording of the step test: letters below c: read "no diskette at P", the others "no
  // medium at P".
  const std::string gone = letter < 'c' ? "no diskette" : "no medium";
  EXPECT_EQ(listed("[" + gone + " at " + dir.path + "]"),
            std::string{letter} + ": [" + gone + " at " + dir.path + "]");
  EXPECT_EQ(table->MountPoint(letter), std::nullopt);
}

}  // namespace
}  // namespace vantrel

#pragma once

// An in-memory platform for the window's logic: directories of files in a
// chosen listing order, drives of a chosen capacity, scripted answers to
// message boxes, and a journal of what was asked, in order. A run that
// goes round in circles fails its test rather than hang it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/portable/DosMask.h"

namespace vantrel::testing {

struct FakeFile {
  std::string name;
  std::int64_t size = 0;
};

struct MessageCall {
  std::string text;
  int style = 0;
  std::string title;
};

struct HelpCall {
  std::uint32_t owner = 0;
  std::string file;
  std::uint32_t command = 0;
  HelpData data;
};

// A removable drive: its capacity in bytes, or no medium at all.
struct FakeDisk {
  std::int64_t capacity = 1'457'664;
  bool present = true;
  bool readOnly = false;
  bool spaceQueryFails = false;  // the drive does not tell its space
  // Where a disks service handles the drive: whether the medium is mounted
  // (an unmounted one shows no medium) and whether it has a file system.
  bool mounted = true;
  bool formatted = true;
  // The volume's serial number, where its file system keeps one (FAT).
  std::optional<std::uint32_t> serial = std::nullopt;
  // The unit its files take space in, as a FAT cluster: each file takes
  // its size rounded up to it.
  std::int64_t cluster = 1;
  // The whole medium's size as the drive reports it, which a format
  // fills (a 1.44 MB diskette unless a test says otherwise).
  std::uint64_t mediumBytes = 1'474'560;
};

// A disks service that mounts and unmounts diskettes, for drives listed in
// FakePlatform::serviceDrives. Each request may be answered otherwise once
// by a queued answer.
struct FakeDisksService {
  std::deque<MediumOutcome> releaseAnswers;
  std::deque<MediumOutcome> loadAnswers;
  std::deque<MediumOutcome> formatAnswers;
  std::vector<std::string> labels;  // of each format, in order
};

// A run that goes round in circles: thrown by the fake platform past its
// bound on calls, so that GoogleTest fails the test with the message
// instead of waiting for ever.
class RunGoesRoundInCircles : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file as it was on a diskette taken out of its drive.
struct ShelvedFile {
  std::string name;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

class FakePlatform : public Platform {
 public:
  // Directory key: the path before its last backslash ("c:\src", "a:").
  static std::string DirOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }
  static std::string NameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

  void AddFile(const std::string& dir, const std::string& name, std::int64_t size) {
    const std::string path = dir + "\\" + name;
    if (!sizes.count(path)) dirs[dir].push_back(name);
    sizes[path] = size;
  }
  std::int64_t* Find(const std::string& path) {
    auto it = sizes.find(path);
    return it == sizes.end() ? nullptr : &it->second;
  }
  bool Exists(const std::string& path) const { return sizes.count(path) != 0; }
  void Remove(const std::string& path) {
    if (sizes.erase(path)) std::erase(dirs[DirOf(path)], NameOf(path));
  }
  std::vector<std::string> Names(const std::string& dir) const {
    auto it = dirs.find(dir);
    return it == dirs.end() ? std::vector<std::string>{} : it->second;
  }
  std::int64_t Used(const std::string& drive) const {
    std::int64_t used = 0;
    for (const auto& [path, size] : sizes)
      if (path.substr(0, 2) == drive) used += Taken(drive, size);
    return used;
  }
  // The space a file of this size takes on a drive.
  std::int64_t Taken(const std::string& drive, std::int64_t size) const {
    const auto disk = disks.find(drive);
    const std::int64_t unit = disk == disks.end() ? 1 : disk->second.cluster;
    return (size + unit - 1) / unit * unit;
  }

  // Takes the diskette out of a drive ("a:"): its root files go onto the
  // shelf, in the order they were written, and the drive is empty again.
  void Eject(const std::string& drive) {
    unflushed.erase(drive);
    shelvedSerials.push_back(disks[drive].serial);
    shelf.push_back(Names(drive));
    std::vector<ShelvedFile>& files = shelvedFiles.emplace_back();
    for (const auto& name : shelf.back()) {
      const std::string path = drive + "\\" + name;
      files.push_back({name, sizes[path], modified[path], changed[path]});
      Remove(path);
    }
  }

  // Pulls the diskette out of a drive without its flush, as a user does
  // while a box is up: what was written since the drive's last flush never
  // reached it. The rest goes onto the shelf as with Eject.
  void Pull(const std::string& drive) {
    for (const std::string& path : unflushed[drive]) Remove(path);
    Eject(drive);
  }

  // Puts the diskette taken out k-th (from 0) back into the drive, with the
  // files, times and serial it had.
  void PutBack(const std::string& drive, std::size_t k) {
    disks[drive].serial = shelvedSerials.at(k);
    for (const ShelvedFile& file : shelvedFiles.at(k)) {
      const std::string path = drive + "\\" + file.name;
      AddFile(drive, file.name, file.size);
      modified[path] = file.modified;
      changed[path] = file.changed;
    }
  }

  // --- Platform ---
  EnumResult FirstFile(const std::string& pattern) override {
    Count();
    journal.push_back("first " + pattern);
    if (failFirstFile) return {"", err::kBadFileName};
    listing.clear();
    listingPos = 0;
    for (const auto& name : Names(DirOf(pattern)))
      if (MatchesDosMask(NameOf(pattern), name)) listing.push_back(name);
    return NextFile();
  }
  EnumResult NextFile() override {
    Count();
    if (listingPos >= listing.size()) return {"", err::kNone};
    return {listing[listingPos++], err::kNone};
  }
  SizeResult FileSize(const std::string& path) override {
    Count();
    ++sizeQueries;
    if (auto it = sizeErrors.find(path); it != sizeErrors.end()) return {0, it->second};
    if (!path.empty() && path.back() == '\\') return {0, err::kFileNotFound};
    if (const std::int64_t* size = Find(path)) {
      const auto at = [&](const auto& values) {
        const auto found = values.find(path);
        return found == values.end() ? 0 : found->second;
      };
      return {*size, err::kNone, at(modified), at(changed),
              static_cast<std::uint64_t>(at(fileIds))};
    }
    return {0, err::kFileNotFound};
  }
  Outcome CopyFile(const std::string& from, const std::string& to, CopyMode mode) override {
    Count();
    journal.push_back("copy " + from + " -> " + to);
    const std::int64_t* src = Find(from);
    return Write(from, to, mode, src ? *src : 0);
  }
  Outcome VerifyCopy(const std::string& source, const std::string& copy) override {
    Count();
    journal.push_back("verify " + copy);
    if (verifyHook) return verifyHook(source, copy);
    const std::int64_t* a = Find(source);
    const std::int64_t* b = Find(copy);
    if (!a || !b) return {err::kFileNotFound, "No such file"};
    if (*a != *b) return {err::kDeviceIo, "The copy differs from its source"};
    return {};
  }
  // A part is a file of the range's length; its CRC is made up from the
  // source's name and the range, the same for the same part every time.
  PartCopy CopyFilePart(const std::string& from, ByteRange range, const std::string& to,
                        CopyMode mode) override {
    Count();
    journal.push_back("copy part " + from + " " + std::to_string(range.offset) + "+" +
                      std::to_string(range.length) + " -> " + to);
    const std::int64_t* src = Find(from);
    if (src && range.offset + range.length > *src)
      return {{err::kDeviceIo, "The source is shorter than the part to copy"}};
    const Outcome written = Write(from, to, mode, range.length);
    if (written.ok()) parts[to] = {from, range};
    const std::uint32_t crc = static_cast<std::uint32_t>(std::hash<std::string>{}(
        from + "@" + std::to_string(range.offset) + "+" + std::to_string(range.length)));
    return {written, crc};
  }
  Outcome VerifyCopyPart(const std::string& source, ByteRange range,
                         const std::string& copy) override {
    Count();
    journal.push_back("verify " + copy);
    if (verifyHook) return verifyHook(source, copy);
    const std::int64_t* b = Find(copy);
    const auto part = parts.find(copy);
    if (!Find(source) || !b) return {err::kFileNotFound, "No such file"};
    if (part == parts.end() || part->second.first != source ||
        part->second.second.offset != range.offset || *b != range.length)
      return {err::kDeviceIo, "The copy differs from its source"};
    return {};
  }
  Outcome WriteNewFile(const std::string& to, const std::string& contents) override {
    Count();
    journal.push_back("write " + to);
    if (Exists(to)) return {err::kFileAlreadyExists, "File exists"};
    const std::string drive = to.substr(0, 2);
    FakeDisk& disk = disks[drive];
    if (!disk.present) return {err::kDiskNotReady, "No medium found"};
    const auto size = static_cast<std::int64_t>(contents.size());
    if (Used(drive) + Taken(drive, size) > disk.capacity)
      return {err::kDiskFull, "No space left on device"};
    AddFile(DirOf(to), NameOf(to), size);
    changed[to] = clock;
    unflushed[drive].insert(to);
    texts[to] = contents;
    return {};
  }
  DirectoryListing ListDirectory(const std::string& directory) override {
    Count();
    DirectoryListing listing;
    std::string dir = directory;
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    for (const auto& name : Names(dir)) {
      const std::string path = dir + "\\" + name;
      listing.entries.push_back({name, true, sizes[path], modified[path], changed[path]});
    }
    return listing;
  }
  std::int64_t Now() override { return clock; }
  Outcome DeleteFiles(const std::string& pattern) override {
    Count();
    journal.push_back("delete-matching " + pattern);
    int deleted = 0;
    for (const auto& name : Names(DirOf(pattern))) {
      if (MatchesDosMask(NameOf(pattern), name)) {
        Remove(DirOf(pattern) + "\\" + name);
        ++deleted;
      }
    }
    if (deleted == 0) return {err::kFileNotFound, "No such file"};
    return {};
  }
  Outcome DeleteFile(const std::string& path) override {
    Count();
    journal.push_back("delete " + path);
    if (!Exists(path)) return {err::kFileNotFound, "No such file"};
    Remove(path);
    if (afterDelete) afterDelete(path);
    return {};
  }
  // Directories are the same when their paths are, but for case and a
  // closing backslash, or when sameDirectories pairs them.
  bool SameDirectory(const std::string& a, const std::string& b) override {
    Count();
    auto key = [](std::string path) {
      while (!path.empty() && path.back() == '\\') path.pop_back();
      for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return path;
    };
    return key(a) == key(b) || sameDirectories.count({key(a), key(b)}) ||
           sameDirectories.count({key(b), key(a)});
  }
  bool SameVolume(const std::string& a, const std::string& b) override {
    Count();
    return std::tolower(static_cast<unsigned char>(a[0])) ==
               std::tolower(static_cast<unsigned char>(b[0])) ||
           sameVolumes.count({a.substr(0, 2), b.substr(0, 2)}) ||
           sameVolumes.count({b.substr(0, 2), a.substr(0, 2)});
  }
  DriveStatus QueryDrive(const std::string& root) override {
    Count();
    const std::string drive = root.substr(0, 2);
    DriveStatus status;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(drive[0])));
    status.kind = imageFolders.count(drive)          ? DriveKind::ImageFolder
                  : (letter == 'a' || letter == 'b') ? DriveKind::Diskette
                                                     : DriveKind::Other;
    auto it = disks.find(drive);
    status.hasMedium =
        it == disks.end() || (it->second.present && it->second.mounted && it->second.formatted);
    if (!status.hasMedium) status.writable = {err::kDiskNotReady, "No medium found"};
    if (it != disks.end() && it->second.readOnly)
      status.writable = {err::kPermissionDenied, "Read-only file system"};
    return status;
  }
  std::optional<std::uint32_t> VolumeSerial(const std::string& root) override {
    Count();
    auto it = disks.find(root.substr(0, 2));
    if (it == disks.end() || !it->second.present || !it->second.mounted || !it->second.formatted) {
      return std::nullopt;
    }
    return it->second.serial;
  }
  Outcome WriteBesideDiskettes(const std::string& root, const std::string& name,
                               const std::string& text) override {
    Count();
    const std::string drive = root.substr(0, 2);
    if (!imageFolders.count(drive)) return {err::kPathFileAccess, "Not an image folder"};
    if (!besideImages[drive].emplace(name, text).second)
      return {err::kFileAlreadyExists, "File exists"};
    return {};
  }
  std::optional<DisketteFormat> MadeDisketteFormat(const std::string& root) override {
    const auto format = imageFormats.find(root.substr(0, 2));
    if (format == imageFormats.end()) return std::nullopt;
    return format->second;
  }
  NewDiskette MakeDiskette(const std::string& root, const std::string& label) override {
    Count();
    journal.push_back("make-diskette " + root);
    imageLabels.push_back(label);
    const std::string drive = root.substr(0, 2);
    if (!imageFolders.count(drive)) return {{err::kPathFileAccess, "Not an image folder"}, {}};
    if (makeDisketteHook) {
      if (Outcome o = makeDisketteHook(root); !o.ok()) return {o, {}};
    }
    for (const auto& name : Names(drive)) Remove(drive + "\\" + name);
    char name[16];
    std::snprintf(name, sizeof name, "DSKA%04d.IMG", imagesMade++);
    return {{}, name};
  }
  Outcome FlushDrive(const std::string& root) override {
    Count();
    journal.push_back("flush " + root);
    const Outcome flushed = flushHook ? flushHook(root) : Outcome{};
    if (flushed.ok()) unflushed.erase(root.substr(0, 2));
    return flushed;
  }
  RawDiskSpace QueryRawDiskSpace(const std::string& root) override {
    Count();
    auto it = disks.find(root.substr(0, 2));
    if (it == disks.end() || !it->second.present || it->second.spaceQueryFails) return {};
    const auto capacity = static_cast<std::uint64_t>(it->second.capacity);
    const auto cluster = static_cast<std::uint64_t>(it->second.cluster);
    return {true, 1, cluster,
            (capacity - static_cast<std::uint64_t>(Used(root.substr(0, 2)))) / cluster,
            capacity / cluster};
  }
  MediumOutcome ReleaseMedium(const std::string& root) override {
    Count();
    const std::string drive = root.substr(0, 2);
    journal.push_back("release " + drive);
    if (!serviceDrives.count(drive)) return {MediumStep::NotHandled, {}};
    if (auto answer = Next(service.releaseAnswers)) return *answer;
    FakeDisk& disk = disks[drive];
    if (!disk.present || !disk.mounted) return {MediumStep::NotHandled, {}};
    disk.mounted = false;
    return {};
  }
  MediumOutcome LoadMedium(const std::string& root) override {
    Count();
    const std::string drive = root.substr(0, 2);
    journal.push_back("load " + drive);
    if (!serviceDrives.count(drive)) return {MediumStep::NotHandled, {}};
    if (auto answer = Next(service.loadAnswers)) return *answer;
    FakeDisk& disk = disks[drive];
    if (!disk.present) return {MediumStep::NoMedium, "No medium"};
    if (!disk.formatted) return {MediumStep::NotFormatted, {}, disk.mediumBytes};
    disk.mounted = true;
    return {};
  }
  MediumOutcome FormatMedium(const std::string& root, const std::string& label) override {
    Count();
    const std::string drive = root.substr(0, 2);
    journal.push_back("format " + drive + " " + label);
    if (!serviceDrives.count(drive)) return {MediumStep::NotHandled, {}};
    service.labels.push_back(label);
    if (auto answer = Next(service.formatAnswers)) return *answer;
    for (const auto& name : Names(drive)) Remove(drive + "\\" + name);
    disks[drive].formatted = true;
    disks[drive].mounted = true;
    return {};
  }
  std::vector<DriveEntry> Drives() override { return drives; }
  std::optional<std::string> DriveCurrentDirectory(const std::string& driveText) override {
    Count();
    auto it = driveDirectories.find(driveText.substr(0, 2));
    if (it == driveDirectories.end()) return std::nullopt;
    return it->second;
  }
  int MessageBox(const std::string& text, int style, const std::string& title) override {
    Count();
    messages.push_back({text, style, title});
    journal.push_back("box " + title + " " + text);
    if (onMessage) return onMessage(messages.back());
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected message box: " << title << ": " << text;
      return mb::kIdCancel;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::string AppDirectory() override { return appDirectory; }
  std::string HelpFile() const override { return helpFile; }
  void SetHelpFile(const std::string& path) override { helpFile = path; }
  void WinHelp(std::uint32_t owner, const std::string& file, std::uint32_t command,
               const HelpData& data) override {
    Count();
    helpCalls.push_back({owner, file, command, data});
    journal.push_back("help " + std::to_string(command));
  }

  // --- state ---
  std::map<std::string, std::vector<std::string>> dirs;  // names in listing order
  std::map<std::string, std::int64_t> sizes;             // full path -> size
  std::map<std::string, int> sizeErrors;                 // full path -> error of its size query
  std::map<std::string, FakeDisk> disks;                 // "a:" -> medium
  std::vector<DriveEntry> drives;
  std::map<std::string, std::string> driveDirectories;            // "c:" -> current directory
  std::set<std::pair<std::string, std::string>> sameDirectories;  // lower case, no backslash
  std::map<std::string, std::int64_t> modified;                   // full path -> modification time
  std::map<std::string, std::int64_t> changed;  // full path -> when its entry was written
  std::map<std::string, std::int64_t> fileIds;  // full path -> which file it is (an inode)
  std::int64_t clock = 1'000;                   // what Now() gives; copies are stamped with it
  std::set<std::pair<std::string, std::string>> sameVolumes;  // "c:", "a:"
  std::set<std::string> imageFolders;                         // "i:": drives that make diskettes
  std::map<std::string, DisketteFormat> imageFormats;         // "i:": of another size than 1.44 MB
  // Files written beside the images of a drive ("i:"), by name.
  std::map<std::string, std::map<std::string, std::string>> besideImages;
  std::set<std::string> serviceDrives;  // "a:": drives a disks service handles
  FakeDisksService service;
  int imagesMade = 0;
  std::vector<std::string> imageLabels;  // the labels MakeDiskette was given, in order
  std::function<Outcome(const std::string&)> makeDisketteHook;  // fails MakeDiskette when not ok
  std::function<Outcome(const std::string&, const std::string&)> verifyHook;
  bool failFirstFile = false;
  std::function<Outcome(const std::string&, const std::string&)> copyHook;
  std::function<Outcome(const std::string&)> flushHook;
  std::function<void(const std::string&)> afterDelete;  // after each file deleted, with its path
  std::function<int(const MessageCall&)> onMessage;
  std::deque<int> answers;
  std::vector<MessageCall> messages;
  std::vector<std::vector<std::string>> shelf;               // names on each ejected diskette
  std::vector<std::vector<ShelvedFile>> shelvedFiles;        // the same, with sizes and times
  std::vector<std::optional<std::uint32_t>> shelvedSerials;  // the serial of each
  std::map<std::string, std::set<std::string>> unflushed;    // "a:" -> copies not yet flushed
  std::vector<HelpCall> helpCalls;
  std::map<std::string, std::pair<std::string, ByteRange>> parts;  // a part -> its source, range
  std::map<std::string, std::string> texts;  // what WriteNewFile wrote, by path
  std::vector<std::string> journal;
  int sizeQueries = 0;
  std::string appDirectory = "C:\\TOOLS";
  std::string helpFile;

 private:
  // Puts size bytes of from at to, as a copy does.
  Outcome Write(const std::string& from, const std::string& to, CopyMode mode, std::int64_t size) {
    if (mode == CopyMode::NewFileOnly && Exists(to))
      return {err::kFileAlreadyExists, "File exists"};
    if (copyHook) {
      Outcome o = copyHook(from, to);
      if (!o.ok()) return o;
    }
    if (!Find(from)) return {err::kFileNotFound, "No such file or directory"};
    const std::string drive = to.substr(0, 2);
    FakeDisk& disk = disks[drive];
    if (!disk.present) return {err::kDiskNotReady, "No medium found"};
    if (disk.readOnly) return {err::kPermissionDenied, "Read-only file system"};
    const std::int64_t* existing = Find(to);
    const std::int64_t replaced = existing ? *existing : 0;
    if (Used(drive) - Taken(drive, replaced) + Taken(drive, size) > disk.capacity)
      return {err::kDiskFull, "No space left on device"};
    AddFile(DirOf(to), NameOf(to), size);
    modified[to] = modified[from];
    changed[to] = clock;
    unflushed[drive].insert(to);
    return {};
  }

  // Far more calls than any run of a test makes (some ten thousand at
  // most): past it the run is taken to go round in circles.
  static constexpr std::int64_t kCallLimit = 200'000;

  void Count() {
    if (++calls_ <= kCallLimit) return;
    std::string last;
    const std::size_t from = journal.size() > 8 ? journal.size() - 8 : 0;
    for (std::size_t k = from; k < journal.size(); ++k) last += "\n  " + journal[k];
    throw RunGoesRoundInCircles("the run goes round in circles: more than " +
                                std::to_string(kCallLimit) +
                                " calls to the platform; the last steps:" + last);
  }

  static std::optional<MediumOutcome> Next(std::deque<MediumOutcome>& answers) {
    if (answers.empty()) return std::nullopt;
    MediumOutcome answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::vector<std::string> listing;
  std::size_t listingPos = 0;
  std::int64_t calls_ = 0;
};

}  // namespace vantrel::testing

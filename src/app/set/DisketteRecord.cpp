/*
 * Keeps the record of what this run put on which diskette: copies keyed by folded name, the batch
 * and check files that join parts, and each diskette's serial, label, image and free bytes. Add is
 * normally followed by Describe for the same copy, which finds it through the last added name.
 * Look and TakeBack match a root listing against the record by folded name and size, and
 * WrittenByThisRun decides whether an entry is the run's own copy. Join files dropped by
 * ForgetJoinFiles wait as stale until TakeStaleJoinFiles hands them out for their diskette.
 */
#include "app/set/DisketteRecord.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

namespace vantrel {

namespace {

// FAT keeps creation times in steps of 10 ms; what was read right after the
// copy and what is read after a remount may differ within one step.
constexpr std::int64_t kCreationTimeStep = 10'000'000;

}  // namespace

std::string FoldedName(std::string name) {
  // A name of dots alone ("." or "..") keeps them: it is no file's name.
  const std::size_t end = name.find_last_not_of(". ");
  // find_last_not_of gives npos only for a name made of dots and spaces alone, which is then left
  // whole; otherwise "A.TXT. " is cut to "A.TXT" and lowered to "a.txt".
  if (end != std::string::npos) name.erase(end + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name;
}

void DisketteRecord::Add(std::int64_t diskette, const std::string& name, std::int64_t size,
                         std::size_t tableIndex, std::int64_t created) {
  // Remembered so that the Describe which usually follows searches only the copies of this name;
  // added_ gives each copy and join file a rising order.
  lastAddedName_ = FoldedName(name);
  copies_.emplace(lastAddedName_, Copy{diskette, size, tableIndex, created, name, ++added_, {}});
}

void DisketteRecord::Describe(std::size_t tableIndex, Details details) {
  // As a rule the copy was added just before: found by its name, since a
  // run of thousands of files would spend its time looking through them all.
  const auto [first, last] = copies_.equal_range(lastAddedName_);
  for (auto named = first; named != last; ++named) {
    if (named->second.order == added_ && named->second.tableIndex == tableIndex) {
      named->second.details = std::move(details);
      return;
    }
  }
  // Otherwise the copy of that entry with the highest order, the most recent one, takes the
  // details; with no copy on record they are dropped.
  Copy* latest = nullptr;
  for (auto& [folded, copy] : copies_)
    if (copy.tableIndex == tableIndex && (latest == nullptr || copy.order > latest->order))
      latest = &copy;
  if (latest != nullptr) latest->details = std::move(details);
}

void DisketteRecord::SetImage(std::int64_t diskette, const std::string& image) {
  images_[diskette] = image;
}

void DisketteRecord::SetFreeBytes(std::int64_t diskette, std::int64_t freeBytes) {
  freeBytes_[diskette] = freeBytes;
}

void DisketteRecord::AddJoinFile(std::int64_t diskette, const std::string& name, std::int64_t size,
                                 std::size_t joinsTableIndex, std::uint32_t crc32,
                                 std::int64_t created, std::int64_t modified,
                                 const std::string& shortName) {
  joinFiles_.push_back(
      {diskette, size, joinsTableIndex, created, name, ++added_, {shortName, modified, crc32}});
}

void DisketteRecord::ForgetJoinFiles(std::size_t joinsTableIndex) {
  // Each removed join file moves to the stale list, keeping what IsJoinFile needs to recognise it
  // on its diskette later.
  std::erase_if(joinFiles_, [&](const Copy& file) {
    if (file.tableIndex != joinsTableIndex) return false;
    staleJoinFiles_.push_back({file.diskette, file.name, file.size, file.created});
    return true;
  });
}

std::vector<DisketteRecord::JoinFile> DisketteRecord::TakeStaleJoinFiles(std::int64_t diskette) {
  // Hands out and removes the stale join files of one diskette, so each is offered for deletion
  // only once.
  std::vector<JoinFile> taken;
  std::erase_if(staleJoinFiles_, [&](const JoinFile& file) {
    if (file.diskette != diskette) return false;
    taken.push_back(file);
    return true;
  });
  return taken;
}

bool DisketteRecord::IsJoinFile(const JoinFile& file, const DirectoryEntry& entry,
                                std::int64_t runStart, std::optional<std::uint32_t> serial) const {
  if (!entry.ordinaryFile || entry.size != file.size ||
      FoldedName(entry.name) != FoldedName(file.name))
    return false;
  // WrittenByThisRun reads only the diskette and creation time of this Copy, so the table index
  // and order are zeroed.
  const Copy written{file.diskette, file.size, 0, file.created, file.name, 0, {}};
  return WrittenByThisRun(written, entry, runStart, serial);
}

std::map<std::int64_t, int> DisketteRecord::SetNumbers() const {
  // Maps each diskette number that holds a copy or join file to its place in the set, counting
  // from 1 in ascending order: diskettes 3, 5 and 8 become 1, 2 and 3.
  std::map<std::int64_t, int> numbers;
  for (const auto& [folded, copy] : copies_) numbers[copy.diskette] = 0;
  for (const Copy& file : joinFiles_) numbers[file.diskette] = 0;
  int next = 0;
  for (auto& [diskette, number] : numbers) number = ++next;
  return numbers;
}

std::vector<DisketteRecord::Held> DisketteRecord::Contents() const {
  std::vector<std::pair<const Copy*, bool>> copies;  // and whether it joins parts
  for (const auto& [folded, copy] : copies_) copies.emplace_back(&copy, false);
  for (const Copy& joinFile : joinFiles_) copies.emplace_back(&joinFile, true);
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
    return a.first->diskette != b.first->diskette ? a.first->diskette < b.first->diskette
                                                  : a.first->order < b.first->order;
  });
  std::vector<Held> held;
  for (const auto& [copy, joins] : copies)
    held.push_back(
        {copy->diskette, copy->name, copy->size, copy->tableIndex, copy->details, joins});
  return held;
}

std::optional<std::uint32_t> DisketteRecord::Serial(std::int64_t diskette) const {
  const auto found = serials_.find(diskette);
  return found == serials_.end() ? std::nullopt : found->second;
}

std::string DisketteRecord::Image(std::int64_t diskette) const {
  const auto found = images_.find(diskette);
  return found == images_.end() ? std::string() : found->second;
}

std::optional<std::int64_t> DisketteRecord::FreeBytes(std::int64_t diskette) const {
  const auto found = freeBytes_.find(diskette);
  if (found == freeBytes_.end()) return std::nullopt;
  return found->second;
}

std::int64_t DisketteRecord::SetNumber(std::int64_t diskette) const {
  const std::map<std::int64_t, int> numbers = SetNumbers();
  // lower_bound finds the diskette's place among those on record: with 3, 5 and 8 held, diskette 5
  // is number 2.
  return std::distance(numbers.begin(), numbers.lower_bound(diskette)) + 1;
}

void DisketteRecord::SetLabel(std::int64_t diskette, const std::string& label) {
  // An empty label leaves any earlier one in place.
  if (!label.empty()) labels_[diskette] = label;
}

std::string DisketteRecord::Label(std::int64_t diskette) const {
  const auto found = labels_.find(diskette);
  return found == labels_.end() ? std::string() : found->second;
}

void DisketteRecord::SetSerial(std::int64_t diskette, std::optional<std::uint32_t> serial) {
  serials_[diskette] = serial;
}

bool DisketteRecord::WrittenByThisRun(const Copy& copy, const DirectoryEntry& entry,
                                      std::int64_t runStart,
                                      std::optional<std::uint32_t> serialNow) const {
  // With a serial known and both creation times read, times less than one step apart decide; with
  // a serial but no times, a match with the volume now in the drive decides; with no serial, an
  // entry changed at or after the run's start counts.
  const auto serial = serials_.find(copy.diskette);
  const bool hasSerial = serial != serials_.end() && serial->second.has_value();
  if (hasSerial && copy.created != 0 && entry.created != 0) {
    return std::max(copy.created, entry.created) - std::min(copy.created, entry.created) <
           kCreationTimeStep;
  }
  // A FAT volume whose creation times cannot be read: its change time is the
  // modification time the copy took from its source, so the serial of the
  // volume it is on, with the copy's name, tells.
  if (hasSerial) return serialNow == serial->second;
  return entry.changed >= runStart;
}

DisketteRecord::Sighting DisketteRecord::Look(const DirectoryListing& root,
                                              std::optional<std::uint32_t> serial,
                                              std::int64_t runStart) const {
  // A diskette whose serial differs from this one's is not this one.
  const auto serialAgrees = [&](std::int64_t diskette) {
    const auto known = serials_.find(diskette);
    // An unknown serial on either side does not rule a diskette out.
    return !serial || known == serials_.end() || !known->second || *known->second == *serial;
  };

  std::map<std::int64_t, int> found;  // diskette -> copies of it in the listing
  std::set<std::size_t> present;      // table entries whose copies are there
  for (const DirectoryEntry& entry : root.entries) {
    if (!entry.ordinaryFile) continue;
    const auto [first, last] = copies_.equal_range(FoldedName(entry.name));
    for (auto copy = first; copy != last; ++copy) {
      // A copy counts only if the sizes agree, its diskette's serial does not contradict this
      // volume's, and WrittenByThisRun accepts the entry.
      if (copy->second.size != entry.size || !serialAgrees(copy->second.diskette) ||
          !WrittenByThisRun(copy->second, entry, runStart, serial)) {
        continue;
      }
      ++found[copy->second.diskette];
      present.insert(copy->second.tableIndex);
    }
  }

  Sighting sighting;
  int most = 0;
  // The diskette with the most matching copies wins; on a tie the lowest number, met first in the
  // map, stays.
  for (const auto& [diskette, count] : found) {
    if (count > most) {
      sighting.diskette = diskette;
      most = count;
    }
  }
  // byCopies tells whether the diskette was recognised by its files rather than by serial alone;
  // diskette 0 means none was found.
  sighting.byCopies = sighting.diskette != 0;
  if (!sighting.byCopies && serial) {
    // None of its copies here: the latest diskette of this run with this
    // serial that still has copies on record.
    for (const auto& [diskette, known] : serials_) {
      // serials_ is ordered by diskette number and each match overwrites, so the highest-numbered
      // one with a copy wins.
      if (known != serial) continue;
      for (const auto& [name, copy] : copies_) {
        if (copy.diskette == diskette) {
          sighting.diskette = diskette;
          break;
        }
      }
    }
  }
  if (sighting.diskette == 0) return sighting;
  // Copies on record for that diskette that the listing did not show are returned, sorted by table
  // index, as missing.
  for (const auto& [name, copy] : copies_) {
    if (copy.diskette == sighting.diskette && !present.count(copy.tableIndex))
      sighting.missing.push_back(copy.tableIndex);
  }
  std::sort(sighting.missing.begin(), sighting.missing.end());
  return sighting;
}

std::vector<std::size_t> DisketteRecord::TakeBack(const DirectoryListing& root,
                                                  std::int64_t runStart,
                                                  std::optional<std::uint32_t> serial) {
  // Each record under a listed name is erased and its table index returned, unless its size
  // differs and WrittenByThisRun also rejects the entry.
  std::vector<std::size_t> lost;
  for (const DirectoryEntry& entry : root.entries) {
    if (!entry.ordinaryFile) continue;
    const auto [first, last] = copies_.equal_range(FoldedName(entry.name));
    for (auto copy = first; copy != last;) {
      if (copy->second.size != entry.size &&
          !WrittenByThisRun(copy->second, entry, runStart, serial)) {
        ++copy;
        continue;
      }
      lost.push_back(copy->second.tableIndex);
      copy = copies_.erase(copy);
    }
  }
  return lost;
}

void DisketteRecord::Forget(std::size_t tableIndex) {
  std::erase_if(copies_, [&](const auto& named) { return named.second.tableIndex == tableIndex; });
}

bool DisketteRecord::IsCopyOf(std::size_t tableIndex, const DirectoryEntry& entry,
                              std::int64_t runStart, std::optional<std::uint32_t> serial) const {
  // True only when a listed ordinary file has a copy of that entry under its folded name that
  // WrittenByThisRun accepts; sizes are not compared here.
  if (!entry.ordinaryFile) return false;
  const auto [first, last] = copies_.equal_range(FoldedName(entry.name));
  for (auto copy = first; copy != last; ++copy) {
    if (copy->second.tableIndex == tableIndex &&
        WrittenByThisRun(copy->second, entry, runStart, serial))
      return true;
  }
  return false;
}

}  // namespace vantrel

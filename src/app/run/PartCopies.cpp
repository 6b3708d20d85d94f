#include "app/run/PartCopies.h"

#include <algorithm>
#include <map>
#include <string>

#include "app/scan/SourceScan.h"
#include "app/set/JoinScript.h"
#include "app/set/PartNames.h"
#include "platform/portable/Crc32.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

// Whether a name (folded) is one that the parts of a stem (folded) take or
// may take: STEM.001 to STEM.999, STEM.BAT, STEM.CRC.
bool NameOfStem(const std::string& name, const std::string& stem) {
  if (name.size() != stem.size() + 4 || !name.starts_with(stem) || name[stem.size()] != '.')
    return false;
  const std::string tail = name.substr(stem.size() + 1);
  if (tail == FoldedName("BAT") || tail == FoldedName("CRC")) return true;
  return std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void PartCopies::Prepare() {
  FileTable& table = run_.table;
  const std::size_t n = run_.FileCount();
  std::set<std::string> names;  // folded: the set's files, and the joined files' names
  std::set<std::string> stems;  // folded
  for (const std::string& found : table.NamesFound) names.insert(found);
  for (std::size_t i = 1; i <= n; ++i) names.insert(FoldedName(table.FileNames[i]));
  for (const auto& [file, split] : table.Splits) {
    stems.insert(FoldedName(split.stem));
    names.insert(FoldedName(split.joined));
  }
  // Each file in parts is joined under a DOS name of its own, and under
  // cmd.exe under its own name unless another's differs only in case.
  std::set<std::string> longNames;  // folded
  for (std::size_t i = 1; i <= n; ++i) {
    if (table.FileSizes[i] <= run_.limits.whole) continue;
    SplitFile& split = table.Splits[i];
    const std::string own = FoldedName(table.FileNames[i]);
    split.joinedOnNt = !longNames.insert(own).second;
    if (!split.joined.empty()) continue;
    split.joined = FreeDosName(table.FileNames[i], [&](const std::string& name) {
      const std::string folded = FoldedName(name);
      return folded != own && names.contains(folded);
    });
    names.insert(FoldedName(split.joined));
  }
  for (std::size_t i = 1; i <= n; ++i) {
    if (table.FileSizes[i] <= run_.limits.whole) continue;
    run_.progress.fit.Set(i, FirstFitIndex::kAbsent);
    SplitFile& split = table.Splits[i];
    if (!split.stem.empty()) continue;
    split.stem = PickStem(table.FileNames[i], [&](const std::string& name) {
      return names.contains(FoldedName(name)) ||
             stems.contains(FoldedName(name.substr(0, name.find('.'))));
    });
    split.size = table.FileSizes[i];
    stems.insert(FoldedName(split.stem));
  }
}

void PartCopies::Adopt(std::size_t i, const SizeResult& size) {
  FileTable& table = run_.table;
  table.FileSizes[i] = size.size;
  const std::string stem = FreeStem(i);
  std::set<std::string> taken;  // folded: the set's names, and other joined files'
  for (std::size_t k = 1; k < table.FileNames.size(); ++k)
    if (k != i) taken.insert(FoldedName(table.FileNames[k]));
  for (const auto& [file, other] : table.Splits) {
    if (file == i) continue;
    taken.insert(FoldedName(other.joined));
  }
  SplitFile& split = table.Splits[i];
  split.joinedOnNt = taken.contains(FoldedName(table.FileNames[i]));
  split.joined = FreeDosName(table.FileNames[i], [&](const std::string& name) {
    return taken.contains(FoldedName(name));
  });
  split.stem = stem;
  split.size = size.size;
  run_.progress.fit.Set(i, FirstFitIndex::kAbsent);
}

// A stem for a file's parts that no name of the set, no other file's
// stem and no name found on the run's diskettes takes.
std::string PartCopies::FreeStem(std::size_t i) const {
  const FileTable& table = run_.table;
  std::set<std::string> taken = table.NamesFound;
  for (std::size_t k = 1; k < table.FileNames.size(); ++k)
    taken.insert(FoldedName(table.FileNames[k]));
  std::set<std::string> stems;
  for (const auto& [file, split] : table.Splits) {
    // The names the files in parts are joined under, too.
    taken.insert(
        FoldedName(split.joined.empty() ? DosShortName(table.FileNames[file]) : split.joined));
    if (file != i && !split.stem.empty()) stems.insert(FoldedName(split.stem));
  }
  return PickStem(table.FileNames[i], [&](const std::string& name) {
    return taken.contains(FoldedName(name)) ||
           stems.contains(FoldedName(name.substr(0, name.find('.'))));
  });
}

std::optional<std::string> PartNameClash(const RunContext& run, const DirectoryListing& root) {
  const FileTable& table = run.table;
  for (const auto& [file, split] : table.Splits) {
    // A file not begun yet picks its stem clear of this diskette's names.
    if (split.parts.empty()) continue;
    const std::string stem = FoldedName(split.stem);
    for (const DirectoryEntry& entry : root.entries) {
      if (!NameOfStem(FoldedName(entry.name), stem)) continue;
      // The set's own part, on the diskette it went onto (the one being
      // filled, back in the drive after a box).
      const std::int64_t number = run.Count(Field::DiskNumber);
      const bool own = std::any_of(split.parts.begin(), split.parts.end(), [&](std::size_t k) {
        return table.Parts.at(k).diskette == number &&
               table.Copies.IsCopyOf(k, entry, run.runStart, run.diskette.serial);
      });
      if (own) continue;
      return "This diskette holds " + entry.name + ", a name that the parts of " +
             table.FileNames[file] +
             " have on the diskettes of this set: joining them, DOS could take that file for "
             "this set's part.\r\rTake the diskette out and insert another one, or delete " +
             entry.name + " from it first.";
    }
  }
  return std::nullopt;
}

// The first file in table order that still has bytes to cut into parts.
std::size_t PartCopies::FileUnderWay() const {
  const FileTable& table = run_.table;
  for (const auto& [file, split] : table.Splits) {
    if (leftOut_.contains(file) || table.FileCopied[file] != 0) continue;
    if (split.Cut(table.Parts) < split.size) return file;
  }
  return 0;
}

std::int64_t PartCopies::Reserve() const {
  // Only a file cut part of the way: its parts go on consecutive diskettes.
  const std::size_t file = FileUnderWay();
  if (file == 0) return 0;
  const SplitFile& split = run_.table.Splits.at(file);
  if (split.parts.empty()) return 0;
  return std::min(run_.diskette.Clusters(split.size - split.Cut(run_.table.Parts)), kSmallestPart);
}

// A part copied before and taken back since (its diskette was lost or
// erased, or it did not read back): the first in table order.
std::size_t PartCopies::LostPart() const {
  const FileTable& table = run_.table;
  for (const auto& [file, split] : table.Splits) {
    if (leftOut_.contains(file)) continue;
    for (std::size_t slot : split.parts)
      if (table.FileCopied[slot] == 0) return slot;
  }
  return 0;
}

// The room the batch and check files take beside a file's last part.
std::int64_t PartCopies::JoinRoom(std::size_t file) const {
  const FileTable& table = run_.table;
  const SplitFile& split = table.Splits.at(file);
  JoinPlan plan{table.FileNames[file], split.stem, split.size, {}, split.joined, split.joinedOnNt};
  for (std::size_t k = 0; k <= split.parts.size(); ++k)
    plan.parts.push_back({PartName(split.stem, static_cast<int>(k) + 1), 999});
  const DisketteInUse& diskette = run_.diskette;
  return diskette.Clusters(static_cast<std::int64_t>(JoinBatchText(plan).size())) +
         diskette.Clusters(
             static_cast<std::int64_t>(CheckFileText(table.FileNames[file], split.size, 0).size()));
}

PartCopies::Step PartCopies::CopyNext() {
  FileTable& table = run_.table;
  const std::int64_t free = run_.destSpace.FreeBytes;
  if (const std::size_t slot = LostPart()) {
    const FilePart& part = table.Parts.at(slot);
    if (run_.diskette.Clusters(part.range.length) <= free)
      return CopyPart(part.file, slot, part.range);
  }
  const std::size_t next = FileUnderWay();
  if (next == 0) return Step::NoRoom;
  const SplitFile& split = table.Splits.at(next);
  const std::int64_t cut = split.Cut(table.Parts);
  const std::int64_t rest = split.size - cut;
  std::int64_t length = rest;
  if (run_.diskette.Clusters(rest) + JoinRoom(next) > free) {
    // Not the last part here: this one fills the diskette, in whole
    // clusters of it, and leaves a last part that is not tiny.
    const std::int64_t cluster = run_.diskette.Clusters(1);
    length = std::min(free, rest - kSmallestPart) / cluster * cluster;
    if (length < kSmallestPart) return Step::NoRoom;
  }
  if (static_cast<int>(split.parts.size()) >= kMostParts) {
    run_.Box(table.SourcePrefix + table.FileNames[next] + " would need more than " +
             TextFromNumber(kMostParts) + " parts: it is left out of this run.");
    LeaveOut(next, "would need more than " + TextFromNumber(kMostParts) + " parts");
    return Step::Boxed;
  }
  return CopyPart(next, 0, {cut, length});
}

// Copies one part: a new one (slot 0) or one taken back, into its slot.
PartCopies::Step PartCopies::CopyPart(std::size_t file, std::size_t slot, ByteRange range) {
  FileTable& table = run_.table;
  RunProgress& progress = run_.progress;
  SplitFile& split = table.Splits.at(file);
  const std::string from = table.SourcePrefix + table.FileNames[file];
  // The parts are of one version of the file: one that changed since its
  // first part was cut would join into something that never was.
  const SizeResult now = run_.platform.FileSize(from);
  if (!Unchanged(file, now)) return Step::Boxed;
  // The stem was picked before the run saw its diskettes: the first part
  // takes one that no name on them has.
  if (slot == 0 && split.parts.empty() &&
      std::any_of(table.NamesFound.begin(), table.NamesFound.end(), [&](const std::string& found) {
        return NameOfStem(found, FoldedName(split.stem));
      }))
    split.stem = FreeStem(file);
  if (!split.source && now.error == err::kNone) split.source = now;
  if (!progress.copiedSources.contains(file)) progress.copiedSources[file] = now;
  const int number =
      slot == 0 ? static_cast<int>(split.parts.size()) + 1
                : static_cast<int>(std::find(split.parts.begin(), split.parts.end(), slot) -
                                   split.parts.begin()) +
                      1;
  const std::string name = PartName(split.stem, number);
  table.CurrentName = name;
  QueryDiskSpace(run_.platform, run_.destSpace);
  run_.ShowFreeBytes();
  const std::string to = run_.destSpace.RootPath.str() + name;
  const PartCopy copied = run_.platform.CopyFilePart(from, range, to, CopyMode::NewFileOnly);
  if (!copied.outcome.ok()) {
    // A full diskette, or a name on it already: the next diskette takes the part.
    if (copied.outcome.error == err::kDiskFull || copied.outcome.error == err::kFileAlreadyExists)
      return Step::NoRoom;
    return ErrorBox(
        file,
        "Could not copy " + from + " (part " + TextFromNumber(number) + ", " + name + ") to " + to,
        copied.outcome);
  }
  if (slot == 0) {
    slot = table.FileNames.size();
    table.Put(slot, name, range.length);
    split.parts.push_back(slot);
  }
  const std::int64_t diskette = run_.Count(Field::DiskNumber);
  table.Parts[slot] = {file, range, copied.crc32, diskette};
  if (run_.diskette.emptyBytes > 0) split.disketteBytes = run_.diskette.emptyBytes;
  table.FileCopied[slot] = 1;
  run_.diskette.copies.push_back(slot);
  run_.diskette.names.insert(FoldedName(name));
  const std::optional<DirectoryEntry> stored = run_.platform.StoredEntry(to);
  table.Copies.SetSerial(diskette, run_.diskette.serial);
  table.Copies.SetLabel(diskette, run_.diskette.label);
  table.Copies.Add(diskette, stored ? stored->name : name, range.length, slot,
                   stored ? stored->created : 0);
  // For the set's contents: the part's own checksum, taken as it was copied.
  table.Copies.Describe(slot, {stored ? stored->shortName : std::string(),
                               progress.copiedSources[file].modified, copied.crc32});
  if (!run_.lastImage.empty()) table.Copies.SetImage(diskette, run_.lastImage);
  // Written while the file was being rewritten, the part holds some of
  // each version.
  if (!Unchanged(file, run_.platform.FileSize(from))) return Step::Boxed;
  const bool whole = split.Cut(table.Parts) == split.size &&
                     std::all_of(split.parts.begin(), split.parts.end(),
                                 [&](std::size_t k) { return table.FileCopied[k] == 1; });
  if (whole) Complete(file);
  return Step::Copied;
}

// Every part is on a diskette: the one in the drive takes the files that
// join them, and the file counts as copied.
void PartCopies::Complete(std::size_t file) {
  FileTable& table = run_.table;
  const SplitFile& split = table.Splits.at(file);
  JoinPlan plan{table.FileNames[file], split.stem, split.size, {}, split.joined, split.joinedOnNt};
  // The batch asks for each diskette by its number in the set, as the
  // labels give it: a diskette that took nothing has none.
  const std::map<std::int64_t, int> numbers = table.Copies.SetNumbers();
  std::uint32_t crc = 0;
  for (std::size_t k = 0; k < split.parts.size(); ++k) {
    const FilePart& part = table.Parts.at(split.parts[k]);
    const auto number = numbers.find(part.diskette);
    plan.parts.push_back({table.FileNames[split.parts[k]],
                          number != numbers.end() ? number->second : part.diskette});
    crc = k == 0 ? part.crc32 : Crc32Combine(crc, part.crc32, part.range.length);
  }
  const std::string root = run_.destSpace.RootPath.str();
  for (const auto& [name, text] :
       {std::pair{JoinBatchName(split.stem), JoinBatchText(plan)},
        std::pair{CheckFileName(split.stem),
                  CheckFileText(table.FileNames[file], split.size, crc)}}) {
    table.CurrentName = name;
    const Outcome written = run_.platform.WriteNewFile(root + name, text);
    if (written.ok()) {
      run_.diskette.names.insert(FoldedName(name));
      // Listed with its date, as DOS lists it.
      const std::optional<DirectoryEntry> stored = run_.platform.StoredEntry(root + name);
      table.Copies.AddJoinFile(
          run_.Count(Field::DiskNumber), name, static_cast<std::int64_t>(text.size()), file,
          Crc32Update(0, text.data(), text.size()), stored ? stored->created : 0,
          stored ? stored->modified : run_.platform.Now(),
          stored ? stored->shortName : std::string());
      continue;
    }
    run_.Box("Could not write " + root + name + ", which joins the parts of " +
             table.FileNames[file] + ": " + written.reason +
             ".\r\rThe parts are all on the diskettes; the help says how to join them by hand.");
  }
  table.FileCopied[file] = 1;
  --run_.progress.remaining;
  run_.SetCount(Field::CopiedFiles, run_.Count(Field::CopiedFiles) + 1, true);
}

PartCopies::Step PartCopies::ErrorBox(std::size_t file, const std::string& what,
                                      const Outcome& outcome) {
  const int answer = run_.platform.MessageBox(
      what + ": " + outcome.reason +
          ".\r\rRetry copies it again, Skip leaves the file out of this run, Stop ends the run.",
      mb::kAbortRetryIgnore + mb::kExclamation, kProgramTitle);
  if (answer != mb::kIdRetry && answer != mb::kIdIgnore) return Step::Stop;
  if (answer == mb::kIdIgnore) {
    LeaveOut(file, "skipped after a copy error: " + outcome.reason);
    ++run_.progress.skipped;
  }
  return Step::Boxed;
}

// Whether the file is still the version its first part was cut from;
// when it is not, says so and leaves it out. A file that cannot be looked
// at is left to the copy, which says what is wrong.
bool PartCopies::Unchanged(std::size_t file, const SizeResult& now) {
  const SplitFile& split = run_.table.Splits.at(file);
  if (now.error != err::kNone) return true;
  const bool sizeChanged = now.size != split.size;
  if (!sizeChanged && (!split.source || SameVersion(*split.source, now))) return true;
  run_.Box(run_.table.SourcePrefix + run_.table.FileNames[file] +
           (sizeChanged ? " has changed size" : " has changed") +
           " since its first part was copied: it is left out of this run, and its parts on "
           "the diskettes are not a whole file.");
  LeaveOut(file, sizeChanged ? "changed size while its parts were copied"
                             : "changed while its parts were copied");
  return false;
}

void PartCopies::LeaveOut(std::size_t file, const std::string& why) {
  leftOut_.insert(file);
  run_.progress.leftOut.emplace_back(file, why);
  --run_.progress.remaining;
}

}  // namespace vantrel

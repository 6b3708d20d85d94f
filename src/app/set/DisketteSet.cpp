/*
 * Builds the contents of a set of diskettes from a run's DisketteRecord and FileTable, and names
 * and counts what the set holds. MakeDisketteSet walks the record's copies in order and opens a
 * SetDiskette the first time each run diskette appears. Each copy becomes a SetFile; a part of a
 * split file also carries its place among the parts, the parts needed in all and, once the file is
 * whole, a CRC-32 of the whole. Table entries that were not copied are then listed as left out.
 */
#include "app/set/DisketteSet.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "app/set/DosText.h"
#include "app/set/PartNames.h"
#include "platform/portable/Crc32.h"

namespace vantrel {

std::int64_t SetDiskette::UsedBytes() const {
  std::int64_t used = 0;
  for (const SetFile& file : files) used += file.size;
  return used;
}

std::size_t DisketteSet::FileCount() const {
  std::size_t count = 0;
  for (const SetDiskette& diskette : diskettes) count += diskette.files.size();
  return count;
}

std::size_t DisketteSet::SourceFileCount() const {
  std::size_t count = 0;
  for (const SetDiskette& diskette : diskettes)
    for (const SetFile& file : diskette.files) count += file.parts == 0 && !file.joins;
  return count + SplitFileCount();
}

std::size_t DisketteSet::SplitFileCount() const {
  std::set<std::string> split;
  for (const SetDiskette& diskette : diskettes)
    for (const SetFile& file : diskette.files)
      if (file.parts > 0) split.insert(file.sourceName);
  return split.size();
}

std::size_t DisketteSet::PartCount() const {
  std::size_t count = 0;
  for (const SetDiskette& diskette : diskettes)
    for (const SetFile& file : diskette.files) count += file.parts > 0;
  return count;
}

std::int64_t DisketteSet::TotalBytes() const {
  std::int64_t total = 0;
  for (const SetDiskette& diskette : diskettes) total += diskette.UsedBytes();
  return total;
}

std::string FolderName(const std::string& dosPath) {
  // Trailing backslashes are dropped first, so "c:\home\ann\photos\" gives "photos", and a root
  // "C:\" becomes "C:", which has no backslash left and so gives its upper-case drive letter.
  std::string path = dosPath;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  const std::size_t slash = path.rfind('\\');
  if (slash != std::string::npos) return path.substr(slash + 1);
  if (path.size() >= 2 && path[1] == ':')
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
  return path;
}

std::string VolumeLabelFor(const std::string& setName, std::int64_t number) {
  constexpr std::size_t kLabelLength = 11;
  const std::string suffix = " " + std::to_string(number);
  std::string name;
  bool space = false;
  // Each character of the name as a label holds it; runs of anything else
  // become one space.
  for (const char32_t c : Utf8Characters(setName)) {
    const char plain = PlainNameCharacter(c);
    if (plain == 0) {
      // Only a run that follows some kept character becomes a space; a leading run adds none, and
      // a trailing run sets the flag with nothing after it to write.
      space = !name.empty();
      continue;
    }
    if (space) name += ' ';
    space = false;
    name += plain;
  }
  if (name.empty()) name = "DISK";
  // Cut the name to leave room for the suffix, then drop spaces the cut leaves at its end:
  // "ABCDEFG HIJ" with number 12 is cut to "ABCDEFG " (8 = 11 - 3) and gives "ABCDEFG 12"; the
  // final substr holds the label to 11 characters even when the suffix alone is longer.
  if (name.size() + suffix.size() > kLabelLength)
    name.resize(kLabelLength > suffix.size() ? kLabelLength - suffix.size() : 0);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return (name + suffix).substr(0, kLabelLength);
}

namespace {

// The parts a file needs in all: those cut so far, and for what is left
// as many more as full diskettes of the size its last part went onto would
// take.
std::size_t PartsNeeded(const FileTable& table, const SplitFile& split) {
  // Held at 1 or more so the division below cannot be by zero; e.g. size 3,000,000, two parts for
  // which Cut gives 2,000,000, and 1,457,664 bytes a diskette: 2 + ceil(1,000,000 / 1,457,664) = 3
  // parts.
  const std::int64_t empty = std::max<std::int64_t>(1, split.disketteBytes);
  const std::int64_t rest = std::max<std::int64_t>(0, split.size - split.Cut(table.Parts));
  return split.parts.size() + static_cast<std::size_t>((rest + empty - 1) / empty);
}

}  // namespace

DisketteSet MakeDisketteSet(const FileTable& table, std::size_t fileCount,
                            const std::vector<std::pair<std::size_t, std::string>>& leftOut,
                            std::int64_t made) {
  DisketteSet set;
  set.source = table.SourcePrefix;
  set.name = FolderName(table.SourcePrefix);
  set.made = made;
  const DisketteRecord& record = table.Copies;
  std::map<std::int64_t, std::size_t> numbered;  // the run's diskette number -> index in the set
  // As the batch files number them.
  const std::map<std::int64_t, int> numbers = record.SetNumbers();
  for (const DisketteRecord::Held& held : record.Contents()) {
    // A SetDiskette is added only on its diskette's first copy, at the index it is about to take;
    // later copies find that index through at.
    auto [at, isNew] = numbered.try_emplace(held.diskette, set.diskettes.size());
    if (isNew) {
      SetDiskette diskette;
      // at relies on SetNumbers numbering every diskette that Contents lists.
      diskette.number = numbers.at(held.diskette);
      diskette.image = record.Image(held.diskette);
      diskette.serial = record.Serial(held.diskette);
      diskette.label = record.Label(held.diskette);
      diskette.freeBytes = record.FreeBytes(held.diskette);
      set.diskettes.push_back(std::move(diskette));
    }
    SetFile file;
    file.name = held.name;
    file.shortName = held.details.shortName;
    if (held.joins) {
      file.sourceName = table.FileNames[held.tableIndex];
      file.joins = true;
    } else if (const auto part = table.Parts.find(held.tableIndex); part != table.Parts.end()) {
      // A part of a larger file: which file, and which of its parts.
      const std::size_t whole = part->second.file;
      const SplitFile& split = table.Splits.at(whole);
      const std::vector<std::size_t>& parts = split.parts;
      file.part =
          static_cast<int>(std::find(parts.begin(), parts.end(), held.tableIndex) - parts.begin()) +
          1;
      file.parts = static_cast<int>(PartsNeeded(table, split));
      file.sourceName = table.FileNames[whole];
      file.joinBatch = JoinBatchName(split.stem);
      // An entry outside FileCopied, or one not marked 1, means the set lacks some part, so no
      // whole-file CRC is given.
      file.notWhole = whole >= table.FileCopied.size() || table.FileCopied[whole] != 1;
      if (!file.notWhole) {
        std::uint32_t crc = 0;
        // The parts' CRCs are joined in the split's order: Crc32Combine takes the CRC so far, the
        // next part's CRC and that part's length, giving the CRC of the bytes end to end.
        for (std::size_t k = 0; k < parts.size(); ++k) {
          const FilePart& cut = table.Parts.at(parts[k]);
          crc = k == 0 ? cut.crc32 : Crc32Combine(crc, cut.crc32, cut.range.length);
        }
        file.wholeCrc32 = crc;
      }
    } else if (held.tableIndex < table.FileNames.size() &&
               table.FileNames[held.tableIndex] != held.name) {
      file.sourceName = table.FileNames[held.tableIndex];
    }
    file.size = held.size;
    file.modified = held.details.modified;
    file.crc32 = held.details.crc32;
    set.diskettes[at->second].files.push_back(std::move(file));
  }

  // Where an index appears twice, the map keeps its first reason.
  std::map<std::size_t, std::string> why(leftOut.begin(), leftOut.end());
  // Table entries count from 1, up to fileCount and no further than FileCopied reaches; only those
  // marked 1 were copied.
  for (std::size_t i = 1; i <= fileCount && i < table.FileCopied.size(); ++i) {
    if (table.FileCopied[i] == 1) continue;
    const auto reason = why.find(i);
    set.leftOut.push_back({table.FileNames[i], reason != why.end()
                                                   ? reason->second
                                                   : "not copied: the run was stopped"});
  }
  return set;
}

}  // namespace vantrel

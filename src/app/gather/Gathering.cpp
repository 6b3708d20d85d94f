/*
 * Gathers or checks a diskette set. GatherSet runs one Gathering, which takes diskettes from a
 * SetSource until it gives none or progress asks to stop. Each diskette is matched to the set's
 * list, when there is one, or else to a label's set name, and every file on it is read and checked
 * by CRC-32. Whole files are written to the GatherFolder under a temporary name and renamed once
 * checked. The parts of split files are collected per name stem in a Large, appended in number
 * order to one temporary file, and checked at the end against the list's or a check file's CRC-32
 * and size. Finish then reports what is missing, damaged, unread or short of parts; with no folder
 * the same path writes nothing.
 */
#include "app/gather/Gathering.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "app/gather/GatherNames.h"
#include "app/gather/PartsRead.h"
#include "app/set/SetContentsFormats.h"
#include "platform/portable/Crc32.h"

namespace vantrel {

namespace {

// The state of one run, meant for a single Run, which moves its report out at the end.
class Gathering {
 public:
  Gathering(SetSource& source, std::optional<SetReference> reference, GatherFolder* into,
            const std::function<bool(const GatherStep&)>& progress)
      : source_(source), list_(std::move(reference)), into_(into), progress_(progress) {
    // No folder to gather into means a check only.
    report_.checkOnly = into == nullptr;
  }

  GatherReport Run() {
    // When no list was given, the latest one among the source's contents texts is used, if there
    // is any.
    if (!list_) list_ = LatestSetReference(source_.ContentsTexts());
    report_.withList = list_.has_value();
    if (list_) {
      report_.setName = list_->name;
      for (std::size_t k = 0; k < list_->files.size(); ++k) {
        const ReferenceFile& file = list_->files[k];
        // Entries marked as joining helpers are not expected as files. An entry is found by its
        // name and its DOS name, so two keys may lead to one index.
        if (file.joins) continue;
        expected_.emplace(FatKey(file.name), k);
        if (!file.dosName.empty()) expected_.emplace(FatKey(file.dosName), k);
        // Only listed sizes are counted, so without a list the total stays 0.
        step_.bytesTotal += file.size;
      }
    }
    // A total of 0 tells the source that the set's size is unknown.
    const int total = list_ ? static_cast<int>(list_->diskettes.size()) : 0;
    while (!report_.stopped) {
      // The count of diskettes read is the numbered ones plus those read without a number.
      std::optional<SourceDiskette> diskette =
          source_.Next(static_cast<int>(numbersRead_.size()) + unnumbered_, total);
      if (!diskette) break;
      // Done gets the reason a diskette was skipped, or an empty text when it was read.
      source_.Done(*diskette, ReadDiskette(*diskette));
    }
    Finish();
    return std::move(report_);
  }

 private:
  // Reads one diskette; gives why it was skipped, or nothing.
  std::string ReadDiskette(const SourceDiskette& diskette) {
    // A diskette the source could not open is reported among the other diskettes and skipped.
    if (!diskette.problem.empty()) {
      report_.diskettes.push_back(diskette.name + " could not be read: " + diskette.problem);
      return diskette.problem;
    }
    // A diskette whose serial and sorted (name key, size) pairs match one already read is the same
    // diskette put in again, with or without a list. Two diskettes with no serial compare equal on
    // their files alone.
    std::vector<std::pair<std::string, std::int64_t>> signature;
    for (const SourceFile& file : diskette.files)
      signature.emplace_back(FatKey(file.name), file.size);
    std::sort(signature.begin(), signature.end());
    for (const auto& [serial, files] : signatures_)
      if (serial == diskette.serial && files == signature) return "it was read already";

    int number = 0;
    // A diskette holding the whole set is not matched to a number of the list.
    if (list_ && !diskette.wholeSet) {
      number = Identify(diskette);
      if (number < 0 && diskette.files.empty()) return "it holds no files";
      if (number < 0) {
        report_.skipped.push_back(diskette.name + " is not a diskette of this set");
        return "it is not a diskette of this set";
      }
      // A second diskette found to be a number already read is skipped.
      if (numbersRead_.count(number) != 0) return "it was read already";
    } else if (!list_ && !diskette.wholeSet) {
      // Without a list, the first label of the form "SRC 3" sets the set's name. A later "DATA 1"
      // is then skipped, while labels not of that form are always taken.
      const std::string stem = LabelStem(diskette.label);
      if (!stem.empty() && !labelStem_.empty() && stem != labelStem_) {
        report_.skipped.push_back(diskette.name + " (label " + diskette.label +
                                  ") is not a diskette of this set");
        return "it is not a diskette of this set";
      }
      if (labelStem_.empty()) labelStem_ = stem;
    }
    // Only diskettes that are read are recorded, so a skipped one is judged anew if it is put in
    // again.
    signatures_.emplace_back(diskette.serial, std::move(signature));
    if (number > 0)
      numbersRead_.insert(number);
    else
      ++unnumbered_;
    ++report_.diskettesRead;
    wholeSet_ = wholeSet_ || diskette.wholeSet;

    const std::string where = number > 0 ? DisketteText(*list_->Diskette(number)) : diskette.name;
    for (const SourceFile& file : diskette.files) {
      // A stop asked for while a file is read ends the diskette there.
      if (report_.stopped) break;
      ReadFile(diskette, number, where, file);
    }
    return "";
  }

  // The set's diskette number a diskette is; -1 when it is of no diskette of the list.
  int Identify(const SourceDiskette& diskette) const {
    // A diskette is tried by its image name, then by serial, then by a vote of its files.
    bool listNamesImages = false;
    for (const ReferenceDiskette& listed : list_->diskettes) {
      listNamesImages = listNamesImages || !listed.image.empty();
      if (!diskette.image.empty() && UpperAscii(listed.image) == UpperAscii(diskette.image))
        return listed.number;
    }
    // An image the list does not name, when the list does name images, belongs to another set, and
    // serial and files are not tried.
    if (!diskette.image.empty() && listNamesImages) return -1;
    if (diskette.serial)
      for (const ReferenceDiskette& listed : list_->diskettes)
        if (listed.serial == diskette.serial) return listed.number;
    // Each file votes once for each listed diskette holding an entry of the same name key and
    // size. With 3 votes for diskette 2 and 1 for diskette 5, the answer is 2. A tie goes to the
    // lower number, since the map is read in ascending order and only a larger count replaces. No
    // votes give -1.
    std::map<int, int> alike;
    for (const SourceFile& file : diskette.files) {
      const auto [first, last] = expected_.equal_range(FatKey(file.name));
      std::set<int> on;
      for (auto at = first; at != last; ++at) {
        const ReferenceFile& listed = list_->files[at->second];
        if (listed.size == file.size) on.insert(listed.diskette);
      }
      for (const int n : on) ++alike[n];
    }
    int best = -1, most = 0;
    for (const auto& [n, count] : alike)
      if (count > most) best = n, most = count;
    return best;
  }

  // The list's entry for a file on a diskette of this number: on that
  // diskette where the list has it there, else on any; nullptr for none.
  const ReferenceFile* Listed(const SourceFile& file, int number) {
    // The long name's key is tried first, then the short name's. Entries already matched are
    // passed over, so a name listed on several diskettes matches once per diskette.
    const ReferenceFile* found = nullptr;
    std::size_t index = 0;
    for (const std::string& key : {FatKey(file.name), FatKey(file.shortName)}) {
      if (key.empty()) continue;
      const auto [first, last] = expected_.equal_range(key);
      for (auto at = first; at != last; ++at) {
        const ReferenceFile& listed = list_->files[at->second];
        if (seen_.count(at->second) != 0) continue;
        if (found == nullptr || (listed.diskette == number && found->diskette != number)) {
          found = &listed;
          index = at->second;
        }
      }
      if (found != nullptr) break;
    }
    // A matched entry is marked as seen, so Finish reports only unmatched entries as missing.
    if (found != nullptr) seen_.insert(index);
    return found;
  }

  // The join's own files are a BAT and a CRC. With a list, they are only those the list marks as
  // joins. Without one, they are any CRC file, and a BAT only when a CRC of its stem lies on the
  // same diskette (GAME.BAT beside GAME.CRC).
  bool JoinHelper(const SourceFile& file, const SourceDiskette& diskette) const {
    const std::string ext = ExtensionOf(file.name);
    if (ext != "BAT" && ext != "CRC") return false;
    if (list_) {
      for (const ReferenceFile& listed : list_->files)
        if (listed.joins && FatKey(listed.name) == FatKey(file.name)) return true;
      return false;
    }
    if (ext == "CRC") return true;
    const std::string check = StemOf(file.name) + ".CRC";
    return std::any_of(diskette.files.begin(), diskette.files.end(),
                       [&](const SourceFile& other) { return UpperAscii(other.name) == check; });
  }

  void ReadFile(const SourceDiskette& diskette, int number, const std::string& disketteText,
                const SourceFile& file) {
    std::string where = disketteText;
    step_.diskette = diskette.name;
    step_.file = file.name;
    if (progress_ && !progress_(step_)) {
      report_.stopped = true;
      return;
    }
    if (JoinHelper(file, diskette)) {
      // A check file is read for the joined file's name, size and CRC; a BAT is only passed over.
      // GAME.CRC ties its check to the parts of stem "GAME".
      if (ExtensionOf(file.name) == "CRC") {
        const FileBytes read = source_.Read(diskette, file);
        if (read.outcome.ok())
          if (auto check = ReadCheckFile(read.bytes))
            LargeOf(StemOf(file.name), check->fileName).check = check;
      }
      return;
    }
    const ReferenceFile* listed = list_ ? Listed(file, number) : nullptr;
    // With a list, a file it does not name is reported as extra and is not read.
    if (list_ && listed == nullptr) {
      report_.extra.push_back({file.name, where});
      return;
    }
    // A file of a folder copied from the diskettes: the diskette the list
    // puts it on.
    if (listed && number <= 0)
      if (const ReferenceDiskette* home = list_->Diskette(listed->diskette))
        where = DisketteText(*home);
    const std::string shown = listed ? DisplayName(*listed, file) : file.name;
    FileBytes read = source_.Read(diskette, file);
    // The progress advances by the file's size even when the read fails.
    step_.bytesDone += file.size;
    // A file is a part by the list's part number, or, without a list, by a three-digit extension
    // such as .001.
    const bool part = listed ? listed->part > 0 : PartNumber(file.name) > 0;
    Large* large = nullptr;
    if (part) {
      // The DOS name gives the stem when the list has one, since the parts share it there.
      large = &LargeOf(StemOf(listed && !listed->dosName.empty() ? listed->dosName : file.name),
                       listed ? shown : "");
      if (listed) {
        large->parts = listed->parts;
        if (listed->wholeCrc32) large->wholeCrc = listed->wholeCrc32;
      }
    }
    const std::string partText =
        large ? PartText(*large, listed ? listed->part : PartNumber(file.name), file.name) : "";
    // A part that cannot be read makes its whole Large bad, so it is never joined.
    if (!read.outcome.ok()) {
      report_.damaged.push_back(
          {shown + partText, where, std::nullopt, std::nullopt,
           read.outcome.reason.empty() ? "could not be read" : read.outcome.reason});
      if (large) large->bad = true;
      return;
    }
    const std::uint32_t crc = Crc32Update(0, read.bytes.data(), read.bytes.size());
    // The CRC is compared only when the list has one. Without a list, a single file is gathered
    // unchecked.
    if (listed && listed->crc32 && *listed->crc32 != crc) {
      report_.damaged.push_back({shown + partText, where, listed->crc32, crc, ""});
      if (large) large->bad = true;
      return;
    }
    // Parts are handed to AddPart and are reported only at Finish.
    if (large) {
      AddPart(*large,
              {listed ? listed->part : PartNumber(file.name),
               static_cast<std::int64_t>(read.bytes.size()), crc, "", file.modified, file.name},
              read.bytes);
      return;
    }
    GatherReport::Gathered gathered{shown, "", listed && listed->crc32.has_value(), 0};
    if (into_) {
      const std::optional<std::string> temp = NewTemp(read.bytes, shown);
      // On failure, Wrote or Place has already recorded the problem, and the file is not listed as
      // gathered.
      if (!temp || !Place(*temp, shown, file.modified, gathered)) return;
    }
    report_.gathered.push_back(std::move(gathered));
  }

  // The name a file is gathered under: the list's, unless the list could
  // only spell it in code page 437 and the diskette spells it in full.
  std::string DisplayName(const ReferenceFile& listed, const SourceFile& file) const {
    const std::string& name = listed.GatheredName();
    // The diskette's spelling is used when the list has no source name and both spell the same FAT
    // key.
    if (listed.sourceName.empty() && FatKey(name) == FatKey(file.name)) return file.name;
    return name;
  }

  // Gives ", part 2 of 3 (GAME.002)", or ", part 2 (GAME.002)" while the count of parts is
  // unknown.
  std::string PartText(const Large& large, int number, const std::string& stored) const {
    std::string text = ", part " + std::to_string(number);
    if (large.parts > 0) text += " of " + std::to_string(large.parts);
    return text + " (" + stored + ")";
  }

  Large& LargeOf(const std::string& stem, const std::string& name) {
    Large& large = larges_[stem];
    // The first name given is kept, but a stem put in for want of a name gives way to a real one.
    // GAME.001 read without a list first names the Large "GAME"; a later GAME.CRC naming
    // "Game.zip" replaces it.
    if (large.name.empty() || (!name.empty() && large.name == stem)) large.name = name;
    if (large.name.empty()) large.name = stem;
    return large;
  }

  void AddPart(Large& large, Part part, const std::string& bytes) {
    // A part number already got is ignored, and its first copy is kept.
    if (large.got.count(part.number) != 0) return;
    // Without a list, a numbered file is known for a part only once its
    // check file is read: it waits in a file of its own until the end.
    const bool inOrder = list_ && part.number == large.joined + 1;
    // Once a Large is bad nothing more is written, but its parts and joined count are still kept.
    if (into_ && !large.bad) {
      if (inOrder) {
        if (large.temp.empty()) {
          if (auto temp = NewTemp(bytes, large.name))
            large.temp = *temp;
          else
            large.bad = true;
        } else if (!Wrote(into_->Append(large.temp, bytes), large.temp, large.name)) {
          large.bad = true;
        }
        ++large.joined;
      } else {
        if (auto temp = NewTemp(bytes, large.name))
          part.temp = *temp;
        else
          large.bad = true;
      }
    } else if (inOrder) {
      // In a check, the joined count still moves, so waiting parts follow in the loop below.
      ++large.joined;
    }
    large.got.emplace(part.number, part);
    // Parts that waited for this one follow it.
    for (auto next = large.got.find(large.joined + 1);
         list_ && next != large.got.end() && next->first == large.joined + 1;
         next = large.got.find(large.joined + 1)) {
      // Without a list this loop does not run, and joining waits for Finish.
      if (into_ && !large.bad && !next->second.temp.empty()) {
        if (!Wrote(into_->AppendFile(large.temp, next->second.temp), large.temp, large.name))
          large.bad = true;
        // A waiting part's file is removed once appended, even when the append failed.
        into_->Remove(next->second.temp);
        next->second.temp.clear();
      }
      ++large.joined;
    }
  }

  void Finish() {
    // Files of numbered names without a check file are whole files.
    for (auto at = larges_.begin(); at != larges_.end();) {
      Large& large = at->second;
      // Without a list, numbered files with no check file are each gathered as a whole file under
      // the name they were stored under.
      if (list_ || large.check) {
        ++at;
        continue;
      }
      for (auto& [number, part] : large.got) {
        const std::string& name = part.stored;
        GatherReport::Gathered gathered{name, "", false, 0};
        if (into_ && !part.temp.empty() && !Place(part.temp, name, part.modified, gathered))
          continue;
        report_.gathered.push_back(std::move(gathered));
      }
      at = larges_.erase(at);
    }

    if (list_) {
      // A diskette not read at all is said once, its files under it.
      std::map<int, std::size_t> notRead;
      // When one diskette held the whole set, or the run was stopped, no diskette is reported as
      // unread.
      if (!wholeSet_ && !report_.stopped)
        for (const ReferenceDiskette& diskette : list_->diskettes)
          if (numbersRead_.count(diskette.number) == 0) {
            notRead[diskette.number] = report_.notRead.size();
            report_.notRead.push_back({DisketteText(diskette), {}});
          }
      for (std::size_t k = 0; k < list_->files.size(); ++k) {
        const ReferenceFile& listed = list_->files[k];
        // List entries never matched while reading are what is missing.
        if (listed.joins || seen_.count(k) != 0) continue;
        const ReferenceDiskette* diskette = list_->Diskette(listed.diskette);
        const std::string where = diskette ? DisketteText(*diskette) : "";
        const auto unread = notRead.find(listed.diskette);
        // A listed part never read is recorded for its Large, and also under its diskette when
        // that diskette was not read.
        if (listed.part > 0) {
          Large& large = LargeOf(StemOf(listed.dosName.empty() ? listed.name : listed.dosName),
                                 listed.GatheredName());
          large.parts = listed.parts;
          // The text drops the leading ", " to give "part 2 of 3 (GAME.002) on disk 2 ...".
          missingParts_[&large].push_back(PartText(large, listed.part, listed.name).substr(2) +
                                          " on " + where);
          if (unread != notRead.end())
            report_.notRead[unread->second].files.push_back(
                large.name + PartText(large, listed.part, listed.name));
        } else if (unread != notRead.end()) {
          report_.notRead[unread->second].files.push_back(listed.GatheredName());
        } else {
          report_.missing.push_back({listed.GatheredName(), where});
        }
      }
    }

    for (auto& [stem, large] : larges_) {
      const bool gone = missingParts_.count(&large) != 0;
      if (!list_) {
        // Without a list, the check file tells how many bytes the parts make.
        std::int64_t bytes = 0;
        // Gaps in the numbers are lost parts: with parts {1, 2, 4} got, "part 3" is lost. When the
        // check file's size exceeds the bytes got, "the parts after part 4" are lost too.
        int expectedNext = 1;
        std::vector<std::string> lost;
        for (const auto& [number, part] : large.got) {
          for (; expectedNext < number; ++expectedNext)
            lost.push_back("part " + std::to_string(expectedNext));
          bytes += part.size;
          expectedNext = number + 1;
        }
        if (large.check && large.check->size >= 0 && bytes < large.check->size)
          lost.push_back("the parts after part " + std::to_string(expectedNext - 1));
        // A bad Large with gaps is not listed as short of parts; it is discarded further down.
        if (!lost.empty() && !large.bad) {
          report_.partsMissing.push_back({large.name, lost});
          Discard(large);
          continue;
        }
        // Without a list, joining happens here in number order: the lowest part's file becomes the
        // joined file and the others are appended to it.
        large.joined = 0;
        if (into_ && !large.bad) {
          for (auto& [number, part] : large.got) {
            if (large.temp.empty()) {
              large.temp = part.temp;
            } else if (!Wrote(into_->AppendFile(large.temp, part.temp), large.temp, large.name)) {
              large.bad = true;
            } else {
              into_->Remove(part.temp);
            }
            part.temp.clear();
            ++large.joined;
          }
        }
      } else if (gone || (!large.bad && static_cast<int>(large.got.size()) < large.parts)) {
        // Parts the list names on no diskette: the set was never made whole.
        std::vector<std::string>& lost = missingParts_[&large];
        // Each part neither got nor already named is said to be on no diskette. The trailing space
        // keeps "part 1 of 3 " from matching "part 1 of 30".
        for (int number = 1; number <= large.parts; ++number) {
          const std::string part =
              "part " + std::to_string(number) + " of " + std::to_string(large.parts);
          const bool named = std::any_of(lost.begin(), lost.end(), [&](const std::string& text) {
            return text.starts_with(part + " ");
          });
          if (large.got.count(number) == 0 && !named)
            lost.push_back(part + " is on no diskette of the set");
        }
        report_.partsMissing.push_back({large.name, lost});
        Discard(large);
        continue;
      }
      // A bad Large was already reported as damaged when its part was read.
      if (large.bad) {
        Discard(large);
        continue;
      }
      // The whole file's CRC is combined from the parts' CRCs and sizes in number order, so no
      // part is read twice.
      std::uint32_t crc = 0;
      std::int64_t size = 0;
      for (const auto& [number, part] : large.got) {
        crc =
            number == large.got.begin()->first ? part.crc : Crc32Combine(crc, part.crc, part.size);
        size += part.size;
      }
      std::optional<std::uint32_t> expected = large.wholeCrc;
      // A check file's CRC replaces the list's CRC of the whole file.
      if (large.check && large.check->crc32) expected = large.check->crc32;
      if ((expected && *expected != crc) ||
          (large.check && large.check->size >= 0 && large.check->size != size)) {
        report_.damaged.push_back(
            {large.name + " (joined from " + std::to_string(large.got.size()) + " parts)", "",
             expected, crc, ""});
        Discard(large);
        continue;
      }
      std::string name = large.name;
      // Without a list, the check file names the joined file.
      if (!list_ && large.check && !large.check->fileName.empty()) name = large.check->fileName;
      GatherReport::Gathered gathered{name, "", expected.has_value(),
                                      static_cast<int>(large.got.size())};
      // The joined file takes the modification time of its highest-numbered part.
      if (into_ && !large.temp.empty() &&
          !Place(large.temp, name, large.got.rbegin()->second.modified, gathered))
        continue;
      report_.gathered.push_back(std::move(gathered));
    }
  }

  // Removes the joined file and any waiting parts. In a check there is nothing to remove.
  void Discard(Large& large) {
    if (!into_) return;
    if (!large.temp.empty()) into_->Remove(large.temp);
    for (auto& [number, part] : large.got)
      if (!part.temp.empty()) into_->Remove(part.temp);
  }

  // A new file of these bytes under a free temporary name; nothing when
  // it cannot be written. file: what it is of, for the report.
  std::optional<std::string> NewTemp(std::string_view bytes, const std::string& file) {
    for (;;) {
      // The counter only grows, and names already in the folder are passed over.
      std::string name = "~gather" + std::to_string(++temps_) + ".tmp";
      const Outcome made = into_->Create(name, bytes);
      if (made.error == err::kFileAlreadyExists) continue;
      if (!Wrote(made, name, file)) return std::nullopt;
      return name;
    }
  }

  // On failure the temporary file is removed and the problem is recorded under the file it was
  // for.
  bool Wrote(const Outcome& outcome, const std::string& temp, const std::string& file) {
    if (outcome.ok()) return true;
    into_->Remove(temp);
    report_.problems.push_back(file + " was not gathered: " + outcome.reason);
    return false;
  }

  // Gives a checked file its name, or a free one like it.
  bool Place(const std::string& temp, const std::string& name, std::int64_t modified,
             GatherReport::Gathered& gathered) {
    // Attempt 1 tries the file's own name, 2 gives "Game (2).zip", and so on up to 9999. Past
    // that, the temporary file is removed and no problem line is added.
    for (int attempt = 1; attempt < 10000; ++attempt) {
      const std::string free = NumberedName(name, attempt);
      const Outcome renamed = into_->Rename(temp, free);
      if (renamed.error == err::kFileAlreadyExists) continue;
      if (!renamed.ok()) {
        into_->Remove(temp);
        report_.problems.push_back("Could not name " + name + ": " + renamed.reason);
        return false;
      }
      // A time of 0 is taken as unknown, and the file keeps the time it was written.
      if (modified != 0) into_->SetModified(free, modified);
      if (free != name) gathered.savedAs = free;
      return true;
    }
    into_->Remove(temp);
    return false;
  }

  SetSource& source_;
  std::optional<SetReference> list_;
  GatherFolder* into_;
  // Held by reference: the function GatherSet was given lives for the whole Run.
  const std::function<bool(const GatherStep&)>& progress_;
  GatherReport report_;
  GatherStep step_;
  std::multimap<std::string, std::size_t> expected_;  // list entries by name key
  // Indexes of list entries matched to a file read.
  std::set<std::size_t> seen_;
  std::set<int> numbersRead_;
  int unnumbered_ = 0;
  bool wholeSet_ = false;
  std::string labelStem_;
  // The serial and the sorted (name key, size) pairs of each diskette read, used to find one put
  // in again.
  std::vector<
      std::pair<std::optional<std::uint32_t>, std::vector<std::pair<std::string, std::int64_t>>>>
      signatures_;
  std::map<std::string, Large> larges_;  // by the stem of the parts' names
  // Keyed by the address of a Large in larges_. The key holds because map nodes do not move and
  // erasures happen before any key is taken.
  std::map<const Large*, std::vector<std::string>> missingParts_;
  int temps_ = 0;
};

}  // namespace

// A null folder makes a check only, which reads and compares but writes nothing.
GatherReport GatherSet(SetSource& source, std::optional<SetReference> reference, GatherFolder* into,
                       const std::function<bool(const GatherStep&)>& progress) {
  return Gathering(source, std::move(reference), into, progress).Run();
}

}  // namespace vantrel

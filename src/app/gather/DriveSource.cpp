/*
 * Reads a diskette set from a drive. DriveSource asks for each diskette through a DisketteReader,
 * loads it, lists its root, and names it for the report by label, serial or the order it was put
 * in. It then reads its files on request and releases it when the gathering is done with it.
 * PlatformDisketteReader carries these requests to the Platform's message boxes, medium loading
 * and file reading under one root. A diskette that fails to load or list is released, the user is
 * told why, and the prompt comes again.
 */
#include "app/gather/DriveSource.h"

#include <cstdio>

namespace vantrel {

bool PlatformDisketteReader::Ask(const std::string& text) {
  // Only OK counts as yes. Cancel, or any other answer, ends the set.
  return platform_.MessageBox(text, mb::kOkCancel | mb::kQuestion, "Gather") == mb::kIdOk;
}

Outcome PlatformDisketteReader::Load() {
  const MediumOutcome loaded = platform_.LoadMediumReadOnly(root_);
  switch (loaded.step) {
    case MediumStep::Done:
    case MediumStep::NotHandled:  // no disks service: the system mounts it, or has
      return {};
    case MediumStep::NoMedium:
      return {err::kDiskNotReady, "there is no diskette in the drive"};
    case MediumStep::NotFormatted:
      return {err::kDeviceIo, "the diskette holds no file system"};
    // Other steps give the platform's reason, or a general one when it gives none.
    default:
      return {err::kDeviceIo,
              loaded.reason.empty() ? "the diskette cannot be read" : loaded.reason};
  }
}

FileBytes PlatformDisketteReader::Read(const std::string& name) {
  return platform_.ReadWholeFile(root_ + name);
}

void PlatformDisketteReader::Tell(const std::string& text) {
  platform_.MessageBox(text, mb::kOkOnly | mb::kInformation, "Gather");
}

std::string DriveSource::Prompt(int read, int total) {
  // When the set's size is unknown (total 0), the count reads "(3 read)" instead of "(3 of 8
  // read)".
  std::string text = "Insert any diskette of the set that has not been read (" +
                     std::to_string(read) + (total > 0 ? " of " + std::to_string(total) : "") +
                     " read), then choose OK. Choose Cancel when there are no more.";
  return text;
}

std::optional<SourceDiskette> DriveSource::Next(int read, int total) {
  for (;;) {
    if (!reader_.Ask(Prompt(read, total))) return std::nullopt;
    SourceDiskette diskette;
    const Outcome loaded = reader_.Load();
    // This counts every diskette put in, the unreadable ones too, so the ordinal follows the
    // user's inserts and not the set's numbering.
    ++shown_;
    diskette.name = "the diskette put in " + std::to_string(shown_) +
                    (shown_ == 1   ? "st"
                     : shown_ == 2 ? "nd"
                     : shown_ == 3 ? "rd"
                                   : "th");
    // A failed load or listing neither returns nor counts as read. The loop prompts again, so Next
    // gives nothing only when the user cancels.
    if (!loaded.ok()) {
      reader_.Release();
      reader_.Tell("The diskette in " + drive_ + " cannot be read: " + loaded.reason + ".");
      continue;
    }
    const DirectoryListing root = reader_.List();
    if (root.error != err::kNone) {
      reader_.Release();
      reader_.Tell("The diskette in " + drive_ + " cannot be read.");
      continue;
    }
    diskette.serial = reader_.Serial();
    diskette.label = reader_.Label().value_or("");
    // A label wins over a serial. With neither, the name by insert order stays.
    if (!diskette.label.empty()) {
      diskette.name = "the diskette labelled " + diskette.label;
    } else if (diskette.serial) {
      // A serial of 0x1234ABCD gives "1234-ABCD": the high 16 bits, a dash, then the low 16 bits.
      char serial[16];
      std::snprintf(serial, sizeof serial, "%04X-%04X", *diskette.serial >> 16,
                    *diskette.serial & 0xFFFF);
      diskette.name = "the diskette of serial " + std::string(serial);
    }
    // Only the root's ordinary files are taken; subdirectories are passed over.
    for (const DirectoryEntry& entry : root.entries)
      if (entry.ordinaryFile)
        diskette.files.push_back({entry.name, entry.shortName, entry.size, entry.modified});
    return diskette;
  }
}

// The diskette argument is not needed, since the one in the drive is the one Next gave last. Reads
// must therefore come before Done releases it.
FileBytes DriveSource::Read(const SourceDiskette& /*diskette*/, const SourceFile& file) {
  return reader_.Read(file.name);
}

void DriveSource::Done(const SourceDiskette& diskette, const std::string& why) {
  // Let go of it before the next prompt, so it can be taken out.
  reader_.Release();
  // An empty reason means the diskette was read and nothing is told.
  if (!why.empty()) {
    std::string text = diskette.name;
    // Every name Next gives starts with a lowercase "the", so this gives "The diskette ... was
    // skipped".
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    reader_.Tell(text + " was skipped: " + why + ".");
  }
}

}  // namespace vantrel

#pragma once

// What a set should hold, read back from a list the program wrote: the
// contents file beside an image set or a saved text list (code page 437,
// as DOS shows it), or a saved CSV list. Gathering checks what it reads
// from the diskettes against this.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/set/DisketteSet.h"

namespace vantrel {

struct ReferenceFile {
  int diskette = 0;        // the Disk # of the set that holds it
  std::string name;        // as the diskette stores it
  std::string dosName;     // the 8.3 name, where the list gives one
  std::string sourceName;  // the file it is a part of, joins, or was copied from
  std::int64_t size = 0;
  std::optional<std::uint32_t> crc32;
  int part = 0, parts = 0;  // a part of sourceName: which of how many
  bool joins = false;       // a batch or check file that joins sourceName
  std::optional<std::uint32_t> wholeCrc32;

  // The name the file is gathered under: its source's, else its own.
  const std::string& GatheredName() const { return sourceName.empty() ? name : sourceName; }
};

struct ReferenceDiskette {
  int number = 0;
  std::string image;  // "DSKA0003.IMG" where the list names one
  std::string label;
  std::optional<std::uint32_t> serial;
};

struct SetReference {
  std::string name;  // the set's name where the list gives it
  std::vector<ReferenceDiskette> diskettes;
  std::vector<ReferenceFile> files;

  // The set's diskette of a number; nullptr when the list has none.
  const ReferenceDiskette* Diskette(int number) const;
};

// A list's text as one of the lists the program writes (the text list or
// the CSV); nothing when it is neither, or lists no file.
std::optional<SetReference> ReadSetReference(const std::string& text);

// Of the contents lists beside a set of images, the set's: the list of the
// latest set, and of a set that was stopped and gone on with, the list of
// the whole set, which names more images. Texts that are no list are passed over.
std::optional<SetReference> LatestSetReference(const std::vector<std::string>& texts);

// The set as the copy run made it, for a reference of the same form.
SetReference ReferenceOf(const DisketteSet& set);

// How a diskette of the set is named to the user: "disk 3 (DSKA0006.IMG)",
// "disk 2 (label SRC 2)".
std::string DisketteText(const ReferenceDiskette& diskette);

}  // namespace vantrel

#pragma once

// How a FAT directory holds a file's name, decided by the program before any
// tool writes. A name that an 8.3 entry holds exactly (each part all in
// capitals or all in small letters, which the lower-case flags of Windows NT
// keep, and each capital one that code pages 437 and 850 hold in the same
// place) takes that entry alone. Any other name FAT can hold takes
// long-name entries in UTF-16 before an 8.3 entry whose short name the
// program picks so that it clashes with nothing in the directory. The image
// drive checks names and writes them by this one rule; it leaves to mtools
// only data under a plain name of its own choosing, so that mtools never
// has to make up a name (which it does by spelling characters outside its
// code page another way, and on some clashes by looping for ever).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/images/FatEntryLayout.h"

namespace vantrel {

struct FatName {
  // Whether a FAT directory can hold the name at all: a long name of at
  // most 255 characters of the Basic Multilingual Plane, none of them one
  // FAT forbids, not ending in a dot or a space, and not the name of a DOS
  // device with or without an extension (CON, NUL.TXT).
  bool fits = false;
  // The 11 bytes of the 8.3 entry that holds the name alone ("README  TXT")
  // and its lower-case flags; empty when the name takes long-name entries.
  std::string shortEntry;
  std::uint8_t caseFlags = 0;
  std::u16string longName;  // the name in UTF-16

  // How many directory entries the name takes.
  std::size_t Entries() const;
};

FatName FatNameOf(const std::string& name);

// A short name for a file stored under a long name, as 11 entry bytes: the
// capitals of its name as far as code pages 437 and 850 both have them in
// one place (the others as their plain letter, Ï as I, else "_"), "~" and the lowest
// number that makes it one for which taken answers false. Nothing when every
// number is taken.
std::optional<std::string> ShortNameFor(const std::string& name,
                                        const std::function<bool(const std::string&)>& taken);

// The directory entries that give a file its name, in the order they are
// written: the long-name entries the name takes, if any, then the file's own
// 8.3 entry (main, 32 bytes: its attributes, times, first cluster and size)
// with shortEntry as its short name.
std::string NameEntries(const FatName& name, const std::string& shortEntry, std::string main);

// "README  TXT" -> "README.TXT": 11 entry bytes as text, its characters read
// in code page 850; with the lower-case flags of an entry (0x08: the base,
// 0x10: the extension) those parts in small letters.
std::string ShortNameText(const std::string& entry, std::uint8_t caseFlags);

// The checksum of an 8.3 name (11 entry bytes) that its long-name entries carry.
std::uint8_t ShortNameChecksum(const std::string& entry);

}  // namespace vantrel

#pragma once

// The 32 bytes of a FAT directory entry, as the image drive reads and writes
// them: an 8.3 entry (name 0-10, attributes 11, lower-case flags 12, times
// 13-25, first cluster 26, size 28) or a long-name entry (sequence 0,
// attributes 11 = kAttrLongName, checksum 13, and 13 UTF-16 units).

#include <cstddef>
#include <cstdint>

namespace vantrel {

inline constexpr std::size_t kDirectoryEntryBytes = 32;

// The first byte of an entry: a deleted entry's mark, and what a name that
// begins with that byte (0xE5 of code page 850) keeps in its place.
inline constexpr std::uint8_t kFreeMark = 0xE5;
inline constexpr std::uint8_t kFreeMarkStandIn = 0x05;

// The lower-case flags (byte 12) of a name's base and its extension.
inline constexpr std::uint8_t kLowerBase = 0x08;
inline constexpr std::uint8_t kLowerExtension = 0x10;

// Attribute bits (byte 11); a long-name entry has the four low ones.
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrLongName = 0x0F;

// A long-name entry: its sequence number's mark of the last part, and where
// it keeps its 13 UTF-16 units, in order.
inline constexpr std::uint8_t kLastLongEntry = 0x40;
inline constexpr std::size_t kUnitsPerLongEntry = 13;
inline constexpr std::size_t kLongNameUnitOffsets[kUnitsPerLongEntry] = {1,  3,  5,  7,  9,  14, 16,
                                                                         18, 20, 22, 24, 28, 30};

}  // namespace vantrel

#include "platform/images/FatName.h"

#include <algorithm>
#include <cstring>

#include "platform/images/FatText.h"

namespace vantrel {

namespace {

// ASCII characters an 8.3 name may hold besides letters and digits.
bool ShortNameSymbol(char32_t c) { return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr; }

bool AsciiLetterOrDigit(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The byte an 8.3 name holds for a character that it can hold, upper-cased.
// A capital that code page 437 keeps elsewhere or lacks is not held: DOS
// would list NAÏVE.TXT as NA╪VE.TXT.
std::optional<std::uint8_t> ShortNameByte(char32_t c) {
  if (c < 0x80) {
    if (!AsciiLetterOrDigit(c) && !ShortNameSymbol(c)) return std::nullopt;
    return static_cast<std::uint8_t>(UpperCase(c));
  }
  const std::optional<std::uint8_t> byte = ToCodePage850(UpperCase(c));
  if (!byte || !SameInCodePage437(*byte)) return std::nullopt;
  return byte;
}

bool DeviceName(const std::string& name) {
  // A file cannot take a DOS device's name, with any extension ("NUL.TXT"
  // opens the device as well).
  std::string base = FoldCase(name.substr(0, name.find('.')));
  base.erase(base.find_last_not_of(' ') + 1);
  for (const char* device : {"con", "prn", "aux", "nul"})
    if (base == device) return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '1' && base[3] <= '9';
}

// The 8.3 entry that holds a name exactly, with its lower-case flags; an
// empty entry when there is none. Each part (base, extension) is all
// capitals or all small letters, each character one the entry holds and
// gives back when read with the flags.
std::pair<std::string, std::uint8_t> ExactShortEntry(const std::u32string& name) {
  const std::size_t dot = name.find(U'.');
  if (dot != std::u32string::npos && name.find(U'.', dot + 1) != std::u32string::npos) return {};
  const std::u32string base = name.substr(0, dot);
  const std::u32string extension = dot == std::u32string::npos ? U"" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return {};
  std::string entry(11, ' ');
  std::uint8_t flags = 0;
  const auto part = [&](const std::u32string& text, std::size_t at, std::uint8_t lowerFlag) {
    bool capitals = false;
    bool small = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
      const char32_t c = text[k];
      const std::optional<std::uint8_t> byte = ShortNameByte(c);
      if (!byte) return false;
      const char32_t capital = UpperCase(c);
      if (capital != c) {
        if (LowerCase(capital) != c) return false;  // dotless i: read back as "i"
        small = true;
      } else if (LowerCase(c) != c) {
        capitals = true;
      }
      entry[at + k] = static_cast<char>(*byte);
    }
    if (capitals && small) return false;
    if (small) flags |= lowerFlag;
    return true;
  };
  if (!part(base, 0, kLowerBase) || !part(extension, 8, kLowerExtension)) return {};
  if (static_cast<std::uint8_t>(entry[0]) == kFreeMark)
    entry[0] = static_cast<char>(kFreeMarkStandIn);
  return {entry, flags};
}

}  // namespace

std::size_t FatName::Entries() const {
  if (!shortEntry.empty()) return 1;
  return 1 + (longName.size() + kUnitsPerLongEntry - 1) / kUnitsPerLongEntry;
}

FatName FatNameOf(const std::string& name) {
  FatName result;
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
    return result;
  // Long names are kept in UTF-16 units of their own: a character beyond the
  // Basic Multilingual Plane would take two, which FAT readers may not put
  // together again.
  const std::optional<std::u32string> characters = CharactersOf(name);
  if (!characters || characters->size() > 255) return result;
  for (const char32_t c : *characters) {
    if (c < 0x20 || c >= 0x10000 || (c < 0x80 && std::strchr("\"*/:<>?\\|", static_cast<int>(c))))
      return result;
  }
  if (DeviceName(name)) return result;
  result.fits = true;
  for (const char32_t c : *characters) result.longName.push_back(static_cast<char16_t>(c));
  std::tie(result.shortEntry, result.caseFlags) = ExactShortEntry(*characters);
  return result;
}

std::optional<std::string> ShortNameFor(const std::string& name,
                                        const std::function<bool(const std::string&)>& taken) {
  // The base is what comes before the last dot, without dots and spaces;
  // dots at the start belong to neither part.
  std::u32string characters = CharactersOf(name).value_or(U"");
  characters.erase(0, characters.find_first_not_of(U". "));
  const std::size_t dot = characters.rfind(U'.');
  const auto shortPart = [](const std::u32string& text, std::size_t most) {
    std::string part;
    for (const char32_t c : text) {
      if (part.size() == most) break;
      if (c == U' ' || c == U'.') continue;
      // A character the entry cannot hold as it is stands as its plain
      // letter (Ï as I), else as "_".
      const std::optional<std::uint8_t> byte = ShortNameByte(c);
      const bool same = byte && FromCodePage850(*byte) == UpperCase(c);
      part.push_back(same ? static_cast<char>(*byte) : PlainCapital(UpperCase(c)).value_or('_'));
    }
    return part;
  };
  const std::string base = shortPart(characters.substr(0, dot), 8);
  const std::string extension =
      dot == std::u32string::npos ? std::string() : shortPart(characters.substr(dot + 1), 3);
  for (int number = 1; number <= 999'999; ++number) {
    std::string tail = std::to_string(number);
    tail.insert(tail.begin(), '~');
    std::string entry = base.substr(0, 8 - tail.size()) + tail;
    entry.resize(8, ' ');
    entry += extension;
    entry.resize(11, ' ');
    if (static_cast<std::uint8_t>(entry[0]) == kFreeMark)
      entry[0] = static_cast<char>(kFreeMarkStandIn);
    if (!taken(entry)) return entry;
  }
  return std::nullopt;
}

std::string NameEntries(const FatName& name, const std::string& shortEntry, std::string main) {
  main.replace(0, 11, shortEntry);
  const bool alone = shortEntry == name.shortEntry;
  main[12] = static_cast<char>(alone ? name.caseFlags : 0);
  if (alone) return main;

  const std::size_t count = name.Entries() - 1;
  const std::uint8_t checksum = ShortNameChecksum(shortEntry);
  std::string entries;
  // The last part of the name comes first, marked as the last.
  for (std::size_t part = count; part >= 1; --part) {
    std::string entry(kDirectoryEntryBytes, '\0');
    entry[0] = static_cast<char>(part | (part == count ? kLastLongEntry : 0));
    entry[11] = static_cast<char>(kAttrLongName);
    entry[13] = static_cast<char>(checksum);
    for (std::size_t k = 0; k < kUnitsPerLongEntry; ++k) {
      // After the name one unit 0, then units of all bits set.
      const std::size_t at = (part - 1) * kUnitsPerLongEntry + k;
      const char16_t unit = at < name.longName.size()    ? name.longName[at]
                            : at == name.longName.size() ? u'\0'
                                                         : u'\xFFFF';
      entry[kLongNameUnitOffsets[k]] = static_cast<char>(unit & 0xFF);
      entry[kLongNameUnitOffsets[k] + 1] = static_cast<char>(unit >> 8);
    }
    entries += entry;
  }
  return entries + main;
}

std::string ShortNameText(const std::string& entry, std::uint8_t caseFlags) {
  const auto part = [&entry](std::size_t from, std::size_t length, bool small) {
    std::string text;
    std::size_t end = from + length;
    while (end > from && entry[end - 1] == ' ') --end;
    for (std::size_t k = from; k < end; ++k) {
      auto byte = static_cast<std::uint8_t>(entry[k]);
      // A first byte of E5 marks a free entry, so a name beginning with
      // that character keeps 05 in its place.
      if (k == 0 && byte == kFreeMarkStandIn) byte = kFreeMark;
      const char32_t c = FromCodePage850(byte);
      AppendUtf8(text, small ? LowerCase(c) : c);
    }
    return text;
  };
  const std::string base = part(0, 8, caseFlags & kLowerBase);
  const std::string extension = part(8, 3, caseFlags & kLowerExtension);
  return extension.empty() ? base : base + "." + extension;
}

std::uint8_t ShortNameChecksum(const std::string& entry) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) +
                                    static_cast<std::uint8_t>(entry[i]));
  }
  return sum;
}

}  // namespace vantrel

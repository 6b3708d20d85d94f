/*
 * Converts between UTF-8 and code page 437 and lays text out by characters for a DOS screen.
 * Utf8Characters is the decoder the other functions build on: widths, wrapping and conversion all
 * count decoded characters. Each character, bad bytes included, becomes exactly one code page
 * byte, through StandIn where the code page lacks it, so a text keeps its width;
 * PlainNameCharacter reuses StandIn to reduce names to label characters.
 */
#include "app/set/DosText.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/portable/CodePage437.h"

namespace vantrel {

std::u32string Utf8Characters(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length: 0xC3 gives 2, so "é" (C3 A9) decodes as (0x03 << 6) | 0x29 =
    // 0xE9; a continuation byte, or 0xF8 and up, gives 0.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x06 ? 2
                               : (lead >> 4) == 0x0E ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    bool valid = length != 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    // A bad or cut-off sequence yields one U+FFFD and resumes at the next byte, so "\xE2\x82" at
    // the end of the text becomes two U+FFFD.
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The ASCII character that stands in for one the code page lacks.
char StandIn(char32_t c) {
  // Plain letters are tried first; quotes, dashes and the ellipsis then become a single ASCII
  // character each, keeping the width.
  if (const std::optional<char> plain = PlainLatinLetter(c)) return *plain;
  switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
    case 0x00B4:
      return '\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
      return '"';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212:
      return '-';
    case 0x2026:
      return '.';
    default:
      return '?';
  }
}

}  // namespace

std::string Cp437FromUtf8(const std::string& utf8) {
  std::string out;
  // Each character takes at least one input byte and gives exactly one output byte, so the input
  // size bounds the output.
  out.reserve(utf8.size());
  for (const char32_t c : Utf8Characters(utf8)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const std::optional<std::uint8_t> byte = ToCodePage437(c);
    out += byte ? static_cast<char>(*byte) : StandIn(c);
  }
  return out;
}

std::string Utf8FromCp437(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(out, FromCodePage437(byte));
  }
  return out;
}

std::size_t TextWidth(const std::string& utf8) { return Utf8Characters(utf8).size(); }

char PlainNameCharacter(char32_t c) {
  // Characters StandIn turns into '?', '"' or '.' fall outside the allowed symbols and give 0.
  if (c >= 0x80) c = static_cast<unsigned char>(StandIn(c));
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
  // The c != 0 test is needed because strchr also matches the string's terminating zero.
  if (c != 0 && std::strchr("!#$%&'()-@^_`{}~", static_cast<int>(c)) != nullptr)
    return static_cast<char>(c);
  return 0;
}

std::string WrappedLine(const std::string& line, std::size_t width, std::size_t indent) {
  const std::u32string all = Utf8Characters(line);
  std::string out;
  std::size_t at = 0;
  std::size_t room = width;
  for (;;) {
    std::size_t end = all.size();
    if (end - at > room) {
      // Break after the last space that fits; a word longer than the line
      // is cut where the line ends.
      end = at + room;
      // The search starts at index at + room, just past the line, so a space there lets a full
      // line stand: "copy the files" at width 8 gives "copy the" and "files".
      for (std::size_t k = at + room; k > at; --k) {
        if (all[k] == U' ') {
          end = k;
          break;
        }
      }
    }
    std::size_t last = end;
    while (last > at && all[last - 1] == U' ') --last;
    for (std::size_t k = at; k < last; ++k) AppendUtf8(out, all[k]);
    out += "\r\n";
    at = end;
    while (at < all.size() && all[at] == U' ') ++at;
    if (at >= all.size()) return out;
    out += std::string(indent, ' ');
    // With an indent at least as wide as the line, each later line still takes one character, so
    // the loop always moves on.
    room = width > indent ? width - indent : 1;
  }
}

std::string PaddedText(const std::string& text, std::size_t width) {
  const std::size_t wide = TextWidth(text);
  return wide >= width ? text : text + std::string(width - wide, ' ');
}

std::string RightAlignedText(const std::string& text, std::size_t width) {
  const std::size_t wide = TextWidth(text);
  return wide >= width ? text : std::string(width - wide, ' ') + text;
}

}  // namespace vantrel

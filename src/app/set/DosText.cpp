#include "app/set/DosText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace vantrel {

namespace {

// Code page 437's characters 0x80 to 0xFF.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The plain letter of each character from U+00C0 to U+017F ("?": none).
constexpr char kPlainLatin[] =
    "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo?ouuuuytyAaAaAaCcCcCcCcDdDdEeEeEeEe"
    "EeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWw"
    "YyYZzZzZzs";
static_assert(sizeof kPlainLatin == 0x180 - 0xC0 + 1);

}  // namespace

std::u32string Utf8Characters(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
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
  if (c >= 0xC0 && c < 0x180) return kPlainLatin[c - 0xC0];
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
  out.reserve(utf8.size());
  for (const char32_t c : Utf8Characters(utf8)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const char16_t* found = std::find(std::begin(kCodePage437), std::end(kCodePage437), c);
    out += found != std::end(kCodePage437)
               ? static_cast<char>(0x80 + (found - std::begin(kCodePage437)))
               : StandIn(c);
  }
  return out;
}

std::string Utf8FromCp437(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    AppendUtf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kCodePage437[byte - 0x80]});
  }
  return out;
}

std::size_t TextWidth(const std::string& utf8) { return Utf8Characters(utf8).size(); }

char PlainNameCharacter(char32_t c) {
  if (c >= 0x80) c = static_cast<unsigned char>(StandIn(c));
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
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

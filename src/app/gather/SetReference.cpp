/*
 * Reads a list the program wrote back into a SetReference, choosing the CSV reader or the code
 * page 437 text reader by how the text begins, and builds the same form from a DisketteSet. The
 * text reader first puts wrapped lines back, then walks them in order: the title, diskette
 * headings, the column header that opens file lines, and the lines that close them. Either reader
 * gives nothing when it read no file.
 */
#include "app/gather/SetReference.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <utility>

#include "app/gather/GatherNames.h"
#include "app/gather/ListText.h"
#include "app/set/DosText.h"

namespace vantrel {

namespace {

// Strips spaces only, not tabs; a text of spaces alone gives an empty string.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Only name is upper-cased, so end must be in capitals: "game.bat" matches ".BAT".
bool EndsWithFolded(const std::string& name, const std::string& end) {
  if (name.size() < end.size()) return false;
  for (std::size_t k = 0; k < end.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(name[name.size() - end.size() + k])) != end[k])
      return false;
  return true;
}

// Joins every digit wherever it stands: "1,024" gives 1024, "-5" gives 5, and text without digits
// gives -1.
std::int64_t Number(const std::string& text) {
  std::string digits;
  for (const char c : text)
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  return digits.empty() ? -1 : std::strtoll(digits.c_str(), nullptr, 10);
}

// "2 of 3": the part and how many.
void ReadPart(const std::string& text, ReferenceFile& file) {
  const std::size_t of = text.find(" of ");
  if (of == std::string::npos) return;
  file.part = static_cast<int>(Number(text.substr(0, of)));
  file.parts = static_cast<int>(Number(text.substr(of + 4)));
}

// Quotes group a field, and a doubled quote inside them stands for one; outside quotes LF or CR LF
// ends a row, while a lone CR stays in the field. A last row without a line end is still kept.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n')) {
      if (c == '\r') ++i;
      row.push_back(std::move(field));
      rows.push_back(std::move(row));
      row.clear();
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<SetReference> FromCsv(const std::string& csv) {
  const std::vector<std::vector<std::string>> rows = CsvRows(csv);
  SetReference set;
  std::map<int, ReferenceDiskette> diskettes;
  // Row 0 is the header; a row under ten cells, or whose disk cell reads 0 or -1, is passed over,
  // and cells[7] is never read.
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::vector<std::string>& cells = rows[r];
    if (cells.size() < 10) continue;
    ReferenceFile file;
    file.diskette = static_cast<int>(Number(cells[0]));
    if (file.diskette <= 0) continue;
    // One diskette per number, ordered by number; its label is the one on that number's last row.
    diskettes[file.diskette].number = file.diskette;
    diskettes[file.diskette].label = cells[1];
    file.dosName = cells[2];
    file.name = cells[3];
    file.sourceName = cells[4];
    ReadPart(cells[5], file);
    file.size = Number(cells[6]);
    file.crc32 = Hex32(cells[8]);
    file.wholeCrc32 = Hex32(cells[9]);
    // The CSV has no column for the files that join parts: they are the
    // batch and check files named after a file without being its part.
    file.joins = file.part == 0 && !file.sourceName.empty() &&
                 (EndsWithFolded(file.name, ".BAT") || EndsWithFolded(file.name, ".CRC"));
    set.files.push_back(std::move(file));
  }
  for (auto& [number, diskette] : diskettes) set.diskettes.push_back(diskette);
  if (set.files.empty()) return std::nullopt;
  return set;
}

// The lines of the text list with the lines each was wrapped onto put back
// on it: a file's line goes on below from the name's column, a heading's
// from the third.
std::vector<std::string> UnwrappedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string& line : TextLines(text)) {
    // A file's line without an 8.3 name begins with spaces too, but fewer
    // than a name goes on with and more than a heading goes on with.
    const std::size_t indent = line.find_first_not_of(' ');
    // An indent of 2, 4, or 53 and more marks a wrapped continuation, trimmed and joined after one
    // space; a blank line or any other indent starts a line of its own.
    if (!lines.empty() && indent != std::string::npos &&
        (indent == 2 || indent == 4 || indent >= 53))
      lines.back() += " " + Trimmed(line);
    else
      lines.push_back(std::move(line));
  }
  return lines;
}

// "Disk 3 of 8, image DSKA0006.IMG, label SRC 3, serial 1234-ABCD: ..."
std::optional<ReferenceDiskette> Heading(const std::string& line) {
  if (!line.starts_with("Disk ")) return std::nullopt;
  const std::size_t colon = line.find(": ");
  const std::size_t of = line.find(" of ");
  if (colon == std::string::npos || of == std::string::npos || of > colon) return std::nullopt;
  ReferenceDiskette diskette;
  // "Disk 3 of 8, ..." gives 3 from the text between column 5 and " of "; 0 or no digits is no
  // heading.
  diskette.number = static_cast<int>(Number(line.substr(5, of - 5)));
  if (diskette.number <= 0) return std::nullopt;
  const std::string head = line.substr(0, colon);
  // Items are what follows each ", " before ": ", so "Disk 3 of 8" is skipped and items of other
  // kinds are ignored.
  for (std::size_t comma = head.find(", "); comma != std::string::npos;) {
    const std::size_t next = head.find(", ", comma + 2);
    const std::string item =
        head.substr(comma + 2, next == std::string::npos ? std::string::npos : next - comma - 2);
    // A serial item must be 16 characters: "serial 1234-ABCD" gives "1234" and "ABCD" around the
    // dash, joined into eight hex digits; otherwise the serial stays empty.
    if (item.starts_with("image "))
      diskette.image = Utf8FromCp437(item.substr(6));
    else if (item.starts_with("label "))
      diskette.label = Utf8FromCp437(item.substr(6));
    else if (item.starts_with("serial ") && item.size() == 16)
      diskette.serial = Hex32(item.substr(7, 4) + item.substr(12, 4));
    comma = next;
  }
  return diskette;
}

// A file's line: the 8.3 name, size, date and time, CRC-32, and the name
// with what it is besides ("GAME.002 ... Game.zip (from Game.zip, part 2 of 3)").
std::optional<ReferenceFile> FileLine(const std::string& line, int diskette) {
  // Fixed columns: the 8.3 name in 0 to 11, a space at 12, the size in 13 to 22 (no digits rejects
  // the line), the CRC-32 in 43 to 50 and the name from 51; columns 23 to 42 are not read.
  if (line.size() < 54 || line[12] != ' ') return std::nullopt;
  ReferenceFile file;
  file.diskette = diskette;
  file.dosName = Utf8FromCp437(Trimmed(line.substr(0, 12)));
  file.size = Number(line.substr(13, 10));
  if (file.size < 0) return std::nullopt;
  file.crc32 = Hex32(Trimmed(line.substr(43, 8)));
  std::string name = Utf8FromCp437(Trimmed(line.substr(51)));
  if (name.ends_with(")")) {
    const std::size_t from = name.rfind(" (from ");
    const std::size_t joins = name.rfind(" (joins ");
    // The later marker owns the closing parenthesis: in "GAME.BAT (joins Game.zip)" the source
    // runs from after the eight characters of " (joins " to before ")", giving "Game.zip".
    if (joins != std::string::npos && (from == std::string::npos || joins > from)) {
      file.joins = true;
      file.sourceName = name.substr(joins + 8, name.size() - joins - 9);
      name.resize(joins);
    } else if (from != std::string::npos) {
      std::string origin = name.substr(from + 7, name.size() - from - 8);
      name.resize(from);
      // From "Game.zip (from Game.zip, part 2 of 3)" the origin "Game.zip, part 2 of 3" loses the
      // not-whole note first, then ", part " gives part 2 of 3 and leaves "Game.zip".
      if (const std::size_t semicolon = origin.rfind("; the file is not whole");
          semicolon != std::string::npos)
        origin.resize(semicolon);
      if (const std::size_t part = origin.rfind(", part "); part != std::string::npos) {
        ReadPart(origin.substr(part + 7), file);
        origin.resize(part);
      }
      file.sourceName = origin;
    }
  }
  file.name = name;
  return file;
}

std::optional<SetReference> FromText(const std::string& cp437) {
  SetReference set;
  int diskette = 0;
  bool inFiles = false;
  // Columns count characters, one byte each in code page 437: the fields
  // are cut from the list's own bytes and only then read as UTF-8.
  for (const std::string& line : UnwrappedLines(cp437)) {
    // Only the first "Contents of " line names the set: the text from column 12 to ": ", or to the
    // end when there is none.
    if (line.starts_with("Contents of ") && set.name.empty()) {
      const std::size_t colon = line.find(": ");
      set.name = Utf8FromCp437(
          line.substr(12, colon == std::string::npos ? std::string::npos : colon - 12));
    } else if (const auto heading = Heading(line)) {
      diskette = heading->number;
      set.diskettes.push_back(*heading);
      inFiles = false;
    } else if (line.starts_with("DOS name ")) {
      // File lines count only after a heading, so no file gets diskette 0; a blank line, the
      // not-on-any-diskette section or a new heading ends them, and lines that do not read as
      // files are skipped.
      inFiles = diskette > 0;
    } else if (line.empty() || line.starts_with("Not on any diskette")) {
      inFiles = false;
    } else if (inFiles) {
      if (auto file = FileLine(line, diskette)) set.files.push_back(std::move(*file));
    }
  }
  if (set.files.empty()) return std::nullopt;
  return set;
}

}  // namespace

const ReferenceDiskette* SetReference::Diskette(int number) const {
  for (const ReferenceDiskette& diskette : diskettes)
    if (diskette.number == number) return &diskette;
  return nullptr;
}

std::optional<SetReference> ReadSetReference(const std::string& text) {
  // A UTF-8 byte order mark or the CSV header picks the CSV reader; any other text goes to the
  // text reader.
  if (text.starts_with("\xEF\xBB\xBF")) return FromCsv(text.substr(3));
  if (text.starts_with("disk,label,")) return FromCsv(text);
  return FromText(text);
}

SetReference ReferenceOf(const DisketteSet& set) {
  SetReference reference;
  reference.name = set.name;
  // Diskettes and their files are copied field by field in set order, each file given its
  // diskette's number as a list read back gives it.
  for (const SetDiskette& diskette : set.diskettes) {
    reference.diskettes.push_back(
        {diskette.number, diskette.image, diskette.label, diskette.serial});
    for (const SetFile& file : diskette.files) {
      ReferenceFile entry;
      entry.diskette = diskette.number;
      entry.name = file.name;
      entry.dosName = file.shortName;
      entry.sourceName = file.sourceName;
      entry.size = file.size;
      entry.crc32 = file.crc32;
      entry.part = file.part;
      entry.parts = file.parts;
      entry.joins = file.joins;
      entry.wholeCrc32 = file.wholeCrc32;
      reference.files.push_back(std::move(entry));
    }
  }
  return reference;
}

std::string DisketteText(const ReferenceDiskette& diskette) {
  std::string text = "disk " + std::to_string(diskette.number);
  if (!diskette.image.empty()) return text + " (" + diskette.image + ")";
  if (!diskette.label.empty()) return text + " (label " + diskette.label + ")";
  return text;
}

std::optional<SetReference> LatestSetReference(const std::vector<std::string>& texts) {
  std::optional<SetReference> best;
  std::pair<std::string, std::size_t> bestScore;
  for (const std::string& text : texts) {
    auto list = ReadSetReference(text);
    if (!list) continue;
    std::string last;
    for (const ReferenceDiskette& diskette : list->diskettes)
      last = std::max(last, UpperAscii(diskette.image));
    // Compared as a pair: the highest upper-cased image name first, the diskette count only on a
    // tie, so a list reaching DSKA0006.IMG beats one ending at DSKA0003.IMG; !best takes the first
    // list read, and on equal scores that one stays.
    std::pair<std::string, std::size_t> score{last, list->diskettes.size()};
    if (!best || score > bestScore) {
      best = std::move(list);
      bestScore = std::move(score);
    }
  }
  return best;
}

}  // namespace vantrel

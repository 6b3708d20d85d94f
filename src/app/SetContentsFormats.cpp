/*
 * Turns a DisketteSet into three listings of what each diskette holds: plain text with CRLF line
 * ends, CSV and an HTML page. The helpers in the unnamed namespace build the pieces the formats
 * share (diskette heading, space and totals lines, DOS name, escaping), so the text and HTML
 * listings word each diskette the same way. SetDateText and Crc32Text fill the date and checksum
 * columns, and give empty text where the set holds no value. ContentsFileName names the text
 * listing after the first and last image of the run.
 */
#include "app/SetContentsFormats.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

constexpr char kCrLf[] = "\r\n";

// Pads but never cuts: a text at or past the width comes back whole, so a long entry pushes the
// later columns of its line to the right. Padded("AB", 4) gives "AB  ".
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A byte count with its thousands grouped; 0 reads "0".
std::string Bytes(std::int64_t value) { return value == 0 ? "0" : FormatGrouped(value); }

// Whether DOS shows the name itself: up to eight characters, a dot and up
// to three, plain ASCII without spaces.
bool PlainShortName(const std::string& name) {
  // The base ends at the first dot, so a second dot lands in the extension and fails the test
  // below: "A.B.C" has extension "B.C". A name with no dot is all base, with an empty extension.
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
    return false;
  // Every character must lie between '!' and '~', so a space or any non-ASCII byte means DOS keeps
  // a different short name.
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E ||
        std::string_view("\"*+,/:;<=>?[\\]|").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

// The name DOS shows for a file: its 8.3 name where the diskette keeps one.
std::string DosName(const SetFile& file) {
  // A short name the diskette keeps wins; otherwise a plain name is shown upper-cased; otherwise
  // the column stays empty.
  if (!file.shortName.empty()) return file.shortName;
  if (PlainShortName(file.name)) {
    std::string upper = file.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }
  return "";
}

std::string DisketteHeading(const DisketteSet& set, const SetDiskette& diskette) {
  std::string heading =
      "Disk " + TextFromNumber(diskette.number) + " of " + TextFromNumber(set.diskettes.size());
  if (!diskette.image.empty()) heading += ", image " + diskette.image;
  if (!diskette.label.empty()) heading += ", label " + diskette.label;
  if (diskette.serial) {
    char serial[16];
    // The high and low 16 bits become two groups of four hex digits: 0x12345678 reads "1234-5678".
    std::snprintf(serial, sizeof serial, "%04X-%04X", *diskette.serial >> 16,
                  *diskette.serial & 0xFFFF);
    heading += ", serial " + std::string(serial);
  }
  return heading;
}

std::string SpaceLine(const SetDiskette& diskette) {
  std::string line = TextFromNumber(diskette.files.size()) +
                     (diskette.files.size() == 1 ? " file, " : " files, ") +
                     Bytes(diskette.UsedBytes()) + " bytes";
  if (diskette.freeBytes) line += ", " + Bytes(*diskette.freeBytes) + " bytes free";
  return line;
}

std::string TotalsLine(const DisketteSet& set) {
  return TextFromNumber(set.FileCount()) + " files, " + Bytes(set.TotalBytes()) + " bytes on " +
         TextFromNumber(set.diskettes.size()) +
         (set.diskettes.size() == 1 ? " diskette" : " diskettes");
}

std::string CsvField(const std::string& text) {
  // Only a field holding a comma, quote, CR or LF is quoted, and its quotes are doubled: a"b,c
  // becomes "a""b,c".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Escapes &, <, > and ", so names and reasons from the set cannot be read as markup.
std::string Html(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string SetDateText(std::int64_t nanoseconds) {
  // 0 stands for no known time and gives empty text, as does a time localtime cannot convert. The
  // division drops the sub-second part.
  if (nanoseconds == 0) return "";
  const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return "";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
  return text;
}

std::string Crc32Text(std::uint32_t crc) {
  char text[9];
  // Nine bytes: eight hex digits and the terminating null.
  std::snprintf(text, sizeof text, "%08X", crc);
  return text;
}

std::string ContentsAsText(const DisketteSet& set) {
  std::string text = "Contents of " + set.name + ": " + TotalsLine(set) + kCrLf;
  text += "Copied " + SetDateText(set.made) + " from " + set.source + kCrLf;
  for (const SetDiskette& diskette : set.diskettes) {
    text += kCrLf;
    text += DisketteHeading(set, diskette) + ": " + SpaceLine(diskette) + kCrLf;
    // The header's columns line up with the widths below: 12 for the DOS name, 9 for the size, 16
    // for the date and time, 8 for the CRC.
    text += "DOS name      Size       Date       Time   CRC-32    Name" + std::string(kCrLf);
    for (const SetFile& file : diskette.files) {
      std::string line = Padded(DosName(file), 12) + " " + RightAligned(Bytes(file.size), 9) +
                         "  " + Padded(SetDateText(file.modified), 16) + "  " +
                         Padded(file.crc32 ? Crc32Text(*file.crc32) : "", 8) + "  " + file.name;
      // A file with a source name shows it after its own: "(joins …)" when file.joins is set,
      // "(from …)" otherwise.
      if (!file.sourceName.empty())
        line += (file.joins ? " (joins " : " (from ") + file.sourceName + ")";
      text += line + kCrLf;
    }
  }
  if (!set.leftOut.empty()) {
    text += kCrLf;
    text += "Not on any diskette (" + TextFromNumber(set.leftOut.size()) + "):" + kCrLf;
    for (const LeftOutFile& file : set.leftOut) text += "  " + file.name + ": " + file.why + kCrLf;
  }
  return text;
}

std::string ContentsAsCsv(const DisketteSet& set) {
  // One row per file across all diskettes, with the diskette number in the first column; the size
  // is not grouped, and an unknown date or CRC leaves its field empty.
  std::string csv = "disk,name,size,date,crc32\r\n";
  for (const SetDiskette& diskette : set.diskettes) {
    for (const SetFile& file : diskette.files) {
      csv += TextFromNumber(diskette.number) + "," + CsvField(file.name) + "," +
             TextFromNumber(file.size) + "," + SetDateText(file.modified) + "," +
             (file.crc32 ? Crc32Text(*file.crc32) : "") + "\r\n";
    }
  }
  return csv;
}

std::string ContentsAsHtml(const DisketteSet& set) {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Contents of " + Html(set.name) +
      "</title>\n<style>body{font-family:sans-serif}table{border-collapse:collapse;"
      "margin-bottom:1em;page-break-inside:avoid}th,td{border:1px solid #888;padding:2px 6px;"
      "text-align:left}td.n{text-align:right}</style></head><body>\n";
  html += "<h1>Contents of " + Html(set.name) + "</h1>\n<p>" + Html(TotalsLine(set)) + ", copied " +
          Html(SetDateText(set.made)) + " from " + Html(set.source) + "</p>\n";
  for (const SetDiskette& diskette : set.diskettes) {
    html += "<h2>" + Html(DisketteHeading(set, diskette)) + "</h2>\n<p>" +
            Html(SpaceLine(diskette)) + "</p>\n";
    html +=
        "<table><tr><th>Name</th><th>DOS name</th><th>Size</th><th>Modified</th>"
        "<th>CRC-32</th></tr>\n";
    for (const SetFile& file : diskette.files) {
      std::string name = Html(file.name);
      if (!file.sourceName.empty())
        name += (file.joins ? " (joins " : " (from ") + Html(file.sourceName) + ")";
      // The size cell takes class n, which the style sheet aligns to the right.
      html += "<tr><td>" + name + "</td><td>" + Html(DosName(file)) + "</td><td class=\"n\">" +
              Bytes(file.size) + "</td><td>" + SetDateText(file.modified) + "</td><td>" +
              (file.crc32 ? Crc32Text(*file.crc32) : "") + "</td></tr>\n";
    }
    html += "</table>\n";
  }
  if (!set.leftOut.empty()) {
    html += "<h2>Not on any diskette</h2>\n<table><tr><th>Name</th><th>Why</th></tr>\n";
    for (const LeftOutFile& file : set.leftOut)
      html += "<tr><td>" + Html(file.name) + "</td><td>" + Html(file.why) + "</td></tr>\n";
    html += "</table>\n";
  }
  return html + "</body></html>\n";
}

std::string ContentsFileName(const std::string& firstImage, const std::string& lastImage,
                             int attempt) {
  // The stem drops everything from the last dot on; a name with no dot is kept whole.
  const auto stem = [](const std::string& image) { return image.substr(0, image.rfind('.')); };
  std::string name = stem(firstImage);
  if (lastImage != firstImage) {
    const std::string last = stem(lastImage);
    // Keeps only the trailing digits of the last stem; a stem that is all digits is kept whole.
    // "DISK01.IMG" to "DISK07.IMG" gives "DISK01-07".
    const std::size_t digits = last.find_last_not_of("0123456789") + 1;
    name += "-" + last.substr(digits);
  }
  // Later attempts add a number, so the second try gives "DISK01-07 (2).TXT".
  if (attempt > 1) name += " (" + TextFromNumber(attempt) + ")";
  return name + ".TXT";
}

}  // namespace vantrel

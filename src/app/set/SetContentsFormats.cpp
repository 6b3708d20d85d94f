#include "app/set/SetContentsFormats.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "app/set/DosText.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

constexpr char kCrLf[] = "\r\n";
// A line DOS shows on its 80 columns without wrapping it: a line of all 80
// would put the cursor on the next line before the line end moves it again.
constexpr std::size_t kDosColumns = 79;
// Where the name begins on a file's line of the DOS list; a name too long
// for the line goes on below, from there.
constexpr std::size_t kNameColumn = 53;

// A byte count with its thousands grouped; 0 reads "0".
std::string Bytes(std::int64_t value) { return value == 0 ? "0" : FormatGrouped(value); }

// Whether DOS shows the name itself: up to eight characters, a dot and up
// to three, plain ASCII without spaces.
bool PlainShortName(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
    return false;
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

// As the summary counts: each source file once, however many parts it
// took, and not the files that join the parts.
std::string TotalsLine(const DisketteSet& set) {
  const std::size_t files = set.SourceFileCount();
  std::string line = TextFromNumber(files) + (files == 1 ? " file" : " files");
  if (set.SplitFileCount() > 0)
    line += " (" + TextFromNumber(set.SplitFileCount()) + " in " + TextFromNumber(set.PartCount()) +
            " parts)";
  return line + ", " + Bytes(set.TotalBytes()) + " bytes on " +
         TextFromNumber(set.diskettes.size()) +
         (set.diskettes.size() == 1 ? " diskette" : " diskettes");
}

// What a file on the set is besides its name: "from Game Archive.zip, part
// 4 of 4, join: GAMEARCH.BAT", "joins Game Archive.zip"; empty for a copy
// under its own name.
std::string FileOrigin(const SetFile& file) {
  if (file.sourceName.empty()) return "";
  if (file.joins) return "joins " + file.sourceName;
  std::string origin = "from " + file.sourceName;
  if (file.parts > 0) {
    origin += ", part " + TextFromNumber(file.part) + " of " + TextFromNumber(file.parts);
    if (file.notWhole) origin += "; the file is not whole";
  }
  return origin;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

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
  std::snprintf(text, sizeof text, "%08X", crc);
  return text;
}

std::string ContentsAsText(const DisketteSet& set) {
  // Made in UTF-8 with its columns counted in characters, then written in
  // code page 437, one byte a character.
  std::string text =
      WrappedLine("Contents of " + set.name + ": " + TotalsLine(set), kDosColumns, 2);
  text += WrappedLine("Copied " + SetDateText(set.made) + " from " + set.source, kDosColumns, 2);
  // How the images go into DOSBox, from their folder: DOSBox 0.74 takes one
  // floppy image at a time, later builds the whole set.
  std::string images;
  for (const SetDiskette& diskette : set.diskettes)
    if (!diskette.image.empty()) images += " " + diskette.image;
  if (!images.empty()) {
    text += WrappedLine("DOSBox 0.74, one image at a time: imgmount a " +
                            set.diskettes.front().image + " -t floppy",
                        kDosColumns, 2);
    text += WrappedLine(
        "DOSBox Staging, DOSBox-X (Ctrl+F4 changes the image): imgmount a" + images + " -t floppy",
        kDosColumns, 2);
  }
  for (const SetDiskette& diskette : set.diskettes) {
    text += kCrLf;
    text +=
        WrappedLine(DisketteHeading(set, diskette) + ": " + SpaceLine(diskette), kDosColumns, 2);
    text += "DOS name           Size  Date       Time   CRC-32    Name" + std::string(kCrLf);
    for (const SetFile& file : diskette.files) {
      std::string line = PaddedText(DosName(file), 12) + " " +
                         RightAlignedText(Bytes(file.size), 10) + "  " +
                         PaddedText(SetDateText(file.modified), 16) + "  " +
                         PaddedText(file.crc32 ? Crc32Text(*file.crc32) : "", 8) + "  " + file.name;
      if (const std::string origin = FileOrigin(file); !origin.empty()) line += " (" + origin + ")";
      text += WrappedLine(line, kDosColumns, kNameColumn);
    }
  }
  if (!set.leftOut.empty()) {
    text += kCrLf;
    text += "Not on any diskette (" + TextFromNumber(set.leftOut.size()) + "):" + kCrLf;
    for (const LeftOutFile& file : set.leftOut)
      text += WrappedLine("  " + file.name + ": " + file.why, kDosColumns, 4);
  }
  return Cp437FromUtf8(text);
}

std::string ContentsAsCsv(const DisketteSet& set) {
  // UTF-8 with its byte-order mark, by which spreadsheets know it.
  std::string csv =
      "\xEF\xBB\xBF"
      "disk,label,dos name,name,source name,part,size,date,crc32,whole crc32\r\n";
  for (const SetDiskette& diskette : set.diskettes) {
    for (const SetFile& file : diskette.files) {
      const std::string part =
          file.parts > 0 ? TextFromNumber(file.part) + " of " + TextFromNumber(file.parts) : "";
      csv += TextFromNumber(diskette.number) + "," + CsvField(diskette.label) + "," +
             CsvField(DosName(file)) + "," + CsvField(file.name) + "," + CsvField(file.sourceName) +
             "," + part + "," + TextFromNumber(file.size) + "," + SetDateText(file.modified) + "," +
             (file.crc32 ? Crc32Text(*file.crc32) : "") + "," +
             (file.wholeCrc32 ? Crc32Text(*file.wholeCrc32) : "") + "\r\n";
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
      if (const std::string origin = FileOrigin(file); !origin.empty())
        name += " (" + Html(origin) + ")";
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
  const auto stem = [](const std::string& image) { return image.substr(0, image.rfind('.')); };
  std::string name = stem(firstImage);
  if (lastImage != firstImage) {
    const std::string last = stem(lastImage);
    const std::size_t digits = last.find_last_not_of("0123456789") + 1;
    name += "-" + last.substr(digits);
  }
  if (attempt > 1) name += " (" + TextFromNumber(attempt) + ")";
  return name + ".TXT";
}

}  // namespace vantrel

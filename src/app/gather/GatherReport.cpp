/*
 * Builds the text a user reads from a GatherReport. The text starts with a heading line giving the
 * set's name, the diskettes read, and whether a list was checked against. A verdict line follows,
 * then a titled section with its count for each kind of finding that is not empty. What is wrong
 * comes before the files that are well, and the last section holds the gathered (or, for a check,
 * whole) files. The text is built by appending only, so the order of the sections below is the
 * order they are read in.
 */
#include "app/gather/GatherReport.h"

#include <cctype>

#include "app/set/SetContentsFormats.h"

namespace vantrel {

namespace {

// A damaged joined file whose size alone was wrong may have no expected CRC, and shows "none".
std::string Hex(std::optional<std::uint32_t> crc) { return crc ? Crc32Text(*crc) : "none"; }

}  // namespace

std::string GatherReportText(const GatherReport& report) {
  std::string text;
  text += (report.checkOnly ? "Check of " : "Gathering of ") +
          (report.setName.empty() ? std::string("a set") : report.setName) + ": " +
          std::to_string(report.diskettesRead) +
          (report.diskettesRead == 1 ? " diskette read" : " diskettes read") +
          (report.withList ? ", checked against the set's list" : ", without a list of the set") +
          ".\n";
  // Once stopped, no verdict line is written. AllWell is false, and the second branch wants the
  // run not stopped.
  if (report.stopped) text += "Stopped before the end: what was not read is not reported.\n";
  // When all is well but files outside the list were found, neither verdict is written. The "Not
  // in the set's list" section then tells the rest.
  if (report.AllWell() && report.extra.empty()) {
    text += report.checkOnly ? "The set is whole: every file checked equal.\n"
                             : "The set is whole: every file gathered and checked equal.\n";
  } else if (!report.AllWell() && !report.stopped) {
    // What is wrong comes first; the files that are well come last.
    std::string counts;
    // Counts are joined with commas and zero counts are left out, so 2 missing and 1 damaged give
    // "2 missing, 1 damaged".
    const auto count = [&counts](std::size_t n, const std::string& what) {
      if (n > 0) counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    count(report.missing.size(), "missing");
    count(report.damaged.size(), "damaged");
    count(report.partsMissing.size(), "with parts missing");
    // Unlisted unread diskettes and unreadable ones are counted together: 1 of each gives "2
    // diskettes not read".
    const std::size_t unread = report.notRead.size() + report.diskettes.size();
    count(unread, unread == 1 ? "diskette not read" : "diskettes not read");
    // When only the folder's problems, or no diskette read, make the set not whole, the counts are
    // empty and the line ends bare.
    text += "The set is not whole" + (counts.empty() ? std::string() : ": " + counts) + ".\n";
  }
  // A section's title, after a blank line, is written only when its count is above zero, so empty
  // kinds leave no trace.
  const auto section = [&](const std::string& title, std::size_t count) {
    if (count > 0) text += "\n" + title + " (" + std::to_string(count) + "):\n";
  };
  section("Missing", report.missing.size());
  for (const auto& file : report.missing)
    text += "  " + file.name + ": should be on " + file.diskette + "\n";
  section("Damaged", report.damaged.size());
  for (const auto& file : report.damaged) {
    text += "  " + file.name;
    if (!file.diskette.empty()) text += " on " + file.diskette;
    // A read error takes the place of the CRC comparison.
    if (!file.error.empty())
      text += ": " + file.error;
    else
      text += ": CRC-32 should be " + Hex(file.expected) + ", is " + Hex(file.found);
    text += "\n";
  }
  section("Parts missing", report.partsMissing.size());
  for (const auto& file : report.partsMissing) {
    text += "  " + file.name + ":";
    // Parts are joined with "; ", with the first after a space, as in "Game.zip: part 2 of 3
    // (GAME.002) on disk 2; part 3 of 3 ...".
    for (std::size_t k = 0; k < file.parts.size(); ++k)
      text += (k == 0 ? " " : "; ") + file.parts[k];
    text += "\n";
  }
  section("Diskettes", report.notRead.size() + report.diskettes.size());
  // Said once for the diskette, its files under it: read years later, the
  // line says which diskette to look for.
  for (const auto& diskette : report.notRead) {
    // The diskette's text starts the sentence, so its first letter is raised.
    std::string name = diskette.diskette;
    if (!name.empty())
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    text += "  " + name + " was not read";
    // A diskette of no listed files gets only "was not read".
    const std::size_t n = diskette.files.size();
    if (n == 1) text += ": its one file is missing";
    if (n > 1) text += ": its " + std::to_string(n) + " files are missing";
    text += "\n";
    for (const auto& file : diskette.files) text += "    " + file + "\n";
  }
  // These lines share the "Diskettes" section, whose count above includes both kinds.
  for (const auto& line : report.diskettes) text += "  " + line + "\n";
  section("Not in the set's list", report.extra.size());
  for (const auto& file : report.extra) text += "  " + file.name + " on " + file.diskette + "\n";
  section("Skipped", report.skipped.size());
  for (const auto& line : report.skipped) text += "  " + line + "\n";
  section("Problems", report.problems.size());
  for (const auto& line : report.problems) text += "  " + line + "\n";
  section(report.checkOnly ? "Whole" : "Gathered", report.gathered.size());
  for (const auto& file : report.gathered) {
    text += "  " + file.name;
    // A parts count of 0 means a whole file, which gets no "joined from" note.
    if (file.parts > 0)
      text +=
          ", joined from " + std::to_string(file.parts) + (file.parts == 1 ? " part" : " parts");
    if (!file.checked) text += ", no checksum to check it against";
    if (!file.savedAs.empty()) text += "; the name was taken, saved as " + file.savedAs;
    text += "\n";
  }
  return text;
}

}  // namespace vantrel

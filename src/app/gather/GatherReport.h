#pragma once

// What a gathering or a check found, and the report a user reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct GatherReport {
  bool checkOnly = false;
  bool withList = false;  // checked against a list of the set's contents
  std::string setName;

  struct Gathered {
    std::string name;      // the file's own name
    std::string savedAs;   // the name it got, where its own was taken
    bool checked = false;  // against a CRC-32 of the list or a check file
    int parts = 0;         // the parts it was joined from, 0 for a whole file
  };
  struct Missing {
    std::string name;
    std::string diskette;  // the diskette that should hold it
  };
  struct Damaged {
    std::string name;
    std::string diskette;
    std::optional<std::uint32_t> expected, found;
    std::string error;  // the read error, where it could not be read
  };
  struct PartsMissing {
    std::string name;
    std::vector<std::string> parts;  // "part 2 of 3 (GAME.002) on disk 2 (DSKA0002.IMG)"
  };
  struct Extra {
    std::string name;
    std::string diskette;
  };
  std::vector<Gathered> gathered;
  std::vector<Missing> missing;
  std::vector<Damaged> damaged;
  std::vector<PartsMissing> partsMissing;
  std::vector<Extra> extra;
  // A diskette of the set that was not read at all, with the files the
  // list puts on it ("Game.zip, part 2 of 3 (GAME.002)" for a part).
  struct NotRead {
    std::string diskette;
    std::vector<std::string> files;
  };
  std::vector<NotRead> notRead;
  // Other diskettes that could not be read, each with why.
  std::vector<std::string> diskettes;
  // Diskettes put in that are of another set, skipped.
  std::vector<std::string> skipped;
  std::vector<std::string> problems;  // the folder's own failures (full, not writable)
  int diskettesRead = 0;
  bool stopped = false;

  bool AllWell() const {
    return diskettesRead > 0 && missing.empty() && damaged.empty() && partsMissing.empty() &&
           notRead.empty() && diskettes.empty() && problems.empty() && !stopped;
  }
};

// The report as text, for the window and for saving (UTF-8, LF line ends).
std::string GatherReportText(const GatherReport& report);

}  // namespace vantrel

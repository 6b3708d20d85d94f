#pragma once

// Gathering a set back into a folder, or checking it: every diskette of the
// set read once, each file checked against the CRC-32 its list gives, the
// parts of a large file joined in order and the joined file checked
// against its check file (GAME.CRC). A file goes into the folder under a
// temporary name and gets its own name only once it checked equal; a name
// taken there gets a free one. What could not be gathered, and why, is in
// the report.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/gather/SetReference.h"
#include "app/gather/SetSource.h"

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
  // Diskettes of the set not read, or that could not be read.
  std::vector<std::string> diskettes;
  // Diskettes put in that are of another set, skipped.
  std::vector<std::string> skipped;
  std::vector<std::string> problems;  // the folder's own failures (full, not writable)
  int diskettesRead = 0;
  bool stopped = false;

  bool AllWell() const {
    return diskettesRead > 0 && missing.empty() && damaged.empty() && partsMissing.empty() &&
           diskettes.empty() && problems.empty() && !stopped;
  }
};

// Where a gathering is, for its progress.
struct GatherStep {
  std::string diskette;
  std::string file;
  std::int64_t bytesDone = 0;
  std::int64_t bytesTotal = 0;  // 0 when the set's size is not known
};

// Gathers the set the source gives into the folder, or only checks it when
// into is nullptr. reference: the set's list; without one, the list the
// source holds, else what the diskettes hold. progress is told of each
// file before it is read; it gives false to stop.
GatherReport GatherSet(SetSource& source, std::optional<SetReference> reference, GatherFolder* into,
                       const std::function<bool(const GatherStep&)>& progress = {});

// The report as text, for the window and for saving (UTF-8, LF line ends).
std::string GatherReportText(const GatherReport& report);

// What a check file (GAME.CRC) says: the joined file's name, size and CRC-32.
struct CheckFile {
  std::string fileName;
  std::int64_t size = -1;
  std::optional<std::uint32_t> crc32;
};
std::optional<CheckFile> ReadCheckFile(const std::string& text);

}  // namespace vantrel

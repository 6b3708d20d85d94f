#pragma once

// What the diskette with a file's last part holds beside it so that the
// file can be joined again: a batch file for DOS (3.3 and later) and
// Windows' cmd.exe that asks for each diskette in turn and joins the parts
// with COPY /B, and a check file in the form file managers read to join
// and check parts (filename=, size=, crc32=).

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

struct JoinPlan {
  std::string fileName;   // the file's own name, as the source has it
  std::string stem;       // of the parts' names: GAME for GAME.001
  std::int64_t size = 0;  // of the whole file
  struct Part {
    std::string name;           // GAME.001
    std::int64_t diskette = 0;  // the Disk # it is on
  };
  std::vector<Part> parts;  // in the file's order
  // The name the file is joined under on DOS, unique in the set; empty:
  // its DOS short name. And whether cmd.exe must use it too (another file
  // of the set has the same long name but for case).
  std::string dosName{};
  bool dosNameOnNt = false;
};

// The longest folder to join into that the batch takes on DOS: longer,
// some of its lines would pass the 127 characters of a DOS command line.
inline constexpr int kLongestDosFolder = 36;

// The batch file. Started with the folder to join into ("GAME C:\GAMES"),
// and the drive of the diskettes when it is not A: ("GAME C:\GAMES B:"), it
// first copies itself into that folder and goes on from there, as the
// diskette it was started from is taken out on the way. The joined file
// gets its DOS short name on DOS, its own name under cmd.exe when the batch
// can spell it. It touches no file it did not make: when the folder holds
// the joined file, the batch's copy or its work file already, it stops
// before changing anything; a copy that fails ends it with a message.
// Lines end in CR LF.
std::string JoinBatchText(const JoinPlan& plan);

// The check file's text.
std::string CheckFileText(const std::string& fileName, std::int64_t size, std::uint32_t crc32);

}  // namespace vantrel

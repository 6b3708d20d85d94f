#include "app/JoinScript.h"

#include <cstdio>
#include <string_view>

#include "app/PartNames.h"

namespace vantrel {

namespace {

// Whether cmd.exe reads a name in a batch file as it is: printable ASCII
// without the characters that a batch line gives meaning to.
bool BatchSpells(const std::string& name) {
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || std::string_view("%\"^&|<>").find(c) != std::string_view::npos)
      return false;
  }
  return !name.empty();
}

class Lines {
 public:
  Lines& operator<<(const std::string& line) {
    text_ += line;
    text_ += "\r\n";
    return *this;
  }
  std::string Text() const { return text_; }

 private:
  std::string text_;
};

// The joining, for one system: folder is how the batch names the folder
// given to it (%1 on DOS, %~1 in quotes under cmd.exe), drive that of the
// diskettes, and q the quote that goes round each path.
void JoinSteps(Lines& out, const JoinPlan& plan, const std::string& label,
               const std::string& target, const std::string& folder, const std::string& drive,
               const std::string& q) {
  const std::string joined = q + folder + "\\" + target + q;
  const std::string growing = q + folder + "\\" + plan.stem + ".$$$" + q;
  for (std::size_t k = 0; k < plan.parts.size(); ++k) {
    const JoinPlan::Part& part = plan.parts[k];
    const std::string n = std::to_string(k + 1);
    const std::string source = q + drive + "\\" + part.name + q;
    // Each diskette is asked for until the part is found on it.
    out << ":" + label + "ASK" + n;
    out << "IF EXIST " + source + " GOTO " + label + "HAVE" + n;
    out << "ECHO Put diskette " + std::to_string(part.diskette) + " of the set (with " + part.name +
               ") in drive " + drive + ", then press a key.";
    out << "PAUSE > NUL";
    out << "GOTO " + label + "ASK" + n;
    out << ":" + label + "HAVE" + n;
    out << "ECHO Adding " + part.name + " (part " + n + " of " + std::to_string(plan.parts.size()) +
               ")";
    // What COPY cannot do shows on the screen. The joined file is not
    // looked for with IF EXIST: in the folder the batch runs from, some
    // DOS emulators do not see a file made there since it started.
    if (k == 0) {
      out << "COPY /B " + source + " " + joined;
    } else {
      // Appended into a new file that is then copied back: COPY /B never
      // reads and writes one file at once, and REN is left out, as some
      // DOS shells rename only within the current folder.
      out << "COPY /B " + joined + "+" + source + " " + growing;
      out << "DEL " + joined;
      out << "COPY /B " + growing + " " + joined + " > NUL";
      out << "DEL " + growing;
    }
  }
  out << "ECHO " + target + " is joined.";
  out << "GOTO END";
}

}  // namespace

std::string JoinBatchText(const JoinPlan& plan) {
  const std::string self = JoinBatchName(plan.stem);
  const std::string dosName = DosShortName(plan.fileName);
  const std::string ntName = BatchSpells(plan.fileName) ? plan.fileName : dosName;
  Lines out;
  out << "@ECHO OFF";
  out << "REM Joins " + std::to_string(plan.parts.size()) + " parts into " + ntName + " (" +
             std::to_string(plan.size) + " bytes).";
  out << "REM Start it with the folder to join into, and the diskette drive when";
  out << "REM it is not A:   " + plan.stem + " C:\\GAMES   or   " + plan.stem + " C:\\GAMES B:";
  out << "IF \"%1\"==\"\" GOTO USAGE";
  out << "IF \"%2\"==\"JOIN\" GOTO JOIN";
  // The diskette this batch is on is taken out on the way: it goes on from
  // a copy of itself in the folder given.
  out << "IF \"%OS%\"==\"Windows_NT\" GOTO NTSELF";
  out << "IF EXIST %0 COPY %0 %1\\" + self + " > NUL";
  out << "IF EXIST %0.BAT COPY %0.BAT %1\\" + self + " > NUL";
  out << "IF NOT EXIST %1\\" + self + " GOTO NOFOLDER";
  out << "IF \"%2\"==\"\" %1\\" + self + " %1 JOIN A:";
  out << "%1\\" + self + " %1 JOIN %2";
  out << ":NTSELF";
  out << "COPY \"%~f0\" \"%~1\\" + self + "\" > NUL";
  out << "IF NOT EXIST \"%~1\\" + self + "\" GOTO NOFOLDER";
  out << "IF \"%~2\"==\"\" \"%~1\\" + self + "\" \"%~1\" JOIN A:";
  out << "\"%~1\\" + self + "\" \"%~1\" JOIN %2";
  out << ":JOIN";
  out << "IF \"%OS%\"==\"Windows_NT\" GOTO NTJOIN";
  JoinSteps(out, plan, "D", dosName, "%1", "%3", "");
  out << ":NTJOIN";
  JoinSteps(out, plan, "N", ntName, "%~1", "%3", "\"");
  out << ":NOFOLDER";
  out << "ECHO The folder %1 cannot be written to. Give a folder that is there,";
  out << "ECHO without a backslash at its end.";
  out << "GOTO END";
  out << ":USAGE";
  out << "ECHO Joins " + ntName + " from its parts on diskettes.";
  out << "ECHO Start it with the folder to join into:   " + plan.stem + " C:\\GAMES";
  out << ":END";
  return out.Text();
}

std::string CheckFileText(const std::string& fileName, std::int64_t size, std::uint32_t crc32) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(crc32));
  return "filename=" + fileName + "\r\nsize=" + std::to_string(size) + "\r\ncrc32=" + hex + "\r\n";
}

}  // namespace vantrel

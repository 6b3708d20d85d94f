#include "app/set/JoinScript.h"

#include <cstdio>
#include <string_view>

#include "app/set/PartNames.h"

namespace vantrel {

namespace {

// Whether cmd.exe reads a name in a batch file as it is, and takes it for
// that one file: printable ASCII without the characters that a batch line
// gives meaning to, nor wildcards (COPY and DEL would take GAME?.ZIP for
// every name that matches it), nor those Windows forbids in a name.
bool BatchSpells(const std::string& name) {
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F ||
        std::string_view("%\"^&|<>?*:/\\").find(c) != std::string_view::npos)
      return false;
  }
  return !name.empty() && name.back() != '.' && name.back() != ' ';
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
// diskettes, and q the quote that goes round each path. Each copy is
// checked: on DOS by the file it made (DOS's COPY sets no error level),
// under cmd.exe by its error level too. A failed copy ends the join at
// label FAIL, never with the file said to be joined.
void JoinSteps(Lines& out, const JoinPlan& plan, const std::string& label,
               const std::string& target, const std::string& folder, const std::string& drive,
               const std::string& q, bool errorLevel) {
  const std::string joined = q + folder + "\\" + target + q;
  const std::string growing = q + folder + "\\" + plan.stem + ".$$$" + q;
  const std::string failed = "GOTO " + label + "FAIL";
  const auto check = [&](const std::string& made) {
    if (errorLevel) out << "IF ERRORLEVEL 1 " + failed;
    out << "IF NOT EXIST " + made + " " + failed;
  };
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
    if (k == 0) {
      out << "COPY /B " + source + " " + joined;
      check(joined);
    } else {
      // Appended into a new file that is then copied back: COPY /B never
      // reads and writes one file at once, and REN is left out, as some
      // DOS shells rename only within the current folder.
      out << "COPY /B " + joined + "+" + source + " " + growing;
      check(growing);
      out << "DEL " + joined;
      out << "COPY /B " + growing + " " + joined + " > NUL";
      check(joined);
      out << "DEL " + growing;
    }
  }
  out << "ECHO " + target + " is joined.";
  out << "GOTO END";
  // What a failed copy made is the batch's own: it goes, so that no short
  // file stands under the joined name.
  out << ":" + label + "FAIL";
  out << "IF EXIST " + growing + " DEL " + growing;
  out << "IF EXIST " + joined + " DEL " + joined;
  out << "ECHO A copy failed (its message is above): " + target + " is not joined.";
  out << "ECHO The parts on the diskettes are as they were; free some room or";
  out << "ECHO use another folder, then start the batch file again.";
  out << "GOTO END";
}

// Before anything is changed: a file already under one of the names the
// batch makes in the folder stops it, saying which. folder and q as for
// JoinSteps; the labels the messages go under begin with label.
void RefuseTaken(Lines& out, const std::string& label, const std::string& folder,
                 const std::string& q, const std::vector<std::string>& names) {
  for (std::size_t k = 0; k < names.size(); ++k)
    out << "IF EXIST " + q + folder + "\\" + names[k] + q + " GOTO " + label + "TAKEN" +
               std::to_string(k + 1);
}

void TakenMessages(Lines& out, const std::string& label, const std::vector<std::string>& names) {
  for (std::size_t k = 0; k < names.size(); ++k) {
    out << ":" + label + "TAKEN" + std::to_string(k + 1);
    out << "ECHO The folder already holds " + names[k] + ", which joining would replace.";
    out << "ECHO Nothing was changed: give another folder, or move that file first.";
    out << "GOTO END";
  }
}

}  // namespace

std::string JoinBatchText(const JoinPlan& plan) {
  const std::string self = JoinBatchName(plan.stem);
  const std::string work = plan.stem + ".$$$";
  const std::string dosName = plan.dosName.empty() ? DosShortName(plan.fileName) : plan.dosName;
  const std::string ntName =
      BatchSpells(plan.fileName) && !plan.dosNameOnNt ? plan.fileName : dosName;
  Lines out;
  out << "@ECHO OFF";
  out << "REM Joins " + std::to_string(plan.parts.size()) + " parts into " + dosName + " (" +
             std::to_string(plan.size) + " bytes).";
  out << "REM Start it with the folder to join into, and the diskette drive when";
  out << "REM it is not A:   " + plan.stem + " C:\\GAMES   or   " + plan.stem + " C:\\GAMES B:";
  out << "REM On DOS the folder's path takes up to " + std::to_string(kLongestDosFolder) +
             " characters.";
  // cmd.exe first: a folder given in quotes ("C:\My Games") would break
  // the DOS lines, which cannot take the quotes off.
  out << "IF \"%OS%\"==\"Windows_NT\" GOTO NTSTART";
  out << "IF \"%1\"==\"\" GOTO DUSAGE";
  out << "IF \"%2\"==\"JOIN\" GOTO DJOIN";
  RefuseTaken(out, "D", "%1", "", {self, dosName, work});
  // The diskette this batch is on is taken out on the way: it goes on from
  // a copy of itself in the folder given.
  out << "IF EXIST %0 COPY %0 %1\\" + self + " > NUL";
  out << "IF EXIST %0.BAT COPY %0.BAT %1\\" + self + " > NUL";
  out << "IF NOT EXIST %1\\" + self + " GOTO NOFOLDER";
  out << "IF \"%2\"==\"\" %1\\" + self + " %1 JOIN A:";
  out << "%1\\" + self + " %1 JOIN %2";
  out << ":NTSTART";
  out << "IF \"%~1\"==\"\" GOTO NUSAGE";
  out << "IF \"%~2\"==\"JOIN\" GOTO NTJOIN";
  RefuseTaken(out, "N", "%~1", "\"", {self, ntName, work});
  out << "COPY \"%~f0\" \"%~1\\" + self + "\" > NUL";
  out << "IF NOT EXIST \"%~1\\" + self + "\" GOTO NOFOLDER";
  out << "IF \"%~2\"==\"\" \"%~1\\" + self + "\" \"%~1\" JOIN A:";
  out << "\"%~1\\" + self + "\" \"%~1\" JOIN %2";
  out << ":DJOIN";
  JoinSteps(out, plan, "D", dosName, "%1", "%3", "", false);
  out << ":NTJOIN";
  JoinSteps(out, plan, "N", ntName, "%~1", "%3", "\"", true);
  TakenMessages(out, "D", {self, dosName, work});
  TakenMessages(out, "N", {self, ntName, work});
  out << ":NOFOLDER";
  out << "ECHO The folder %1 cannot be written to. Give a folder that is there,";
  out << "ECHO without a backslash at its end.";
  out << "GOTO END";
  out << ":DUSAGE";
  out << "ECHO Joins " + dosName + " from its parts on diskettes.";
  out << "ECHO Start it with the folder to join into:   " + plan.stem + " C:\\GAMES";
  out << "GOTO END";
  out << ":NUSAGE";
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

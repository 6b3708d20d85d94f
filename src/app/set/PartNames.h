#pragma once

// The names a file too large for one diskette is given on the diskettes:
// each part an 8.3 name that DOS reads, made of a short stem and the part's
// number (GAME.ZIP: GAME.001, GAME.002, ...), the batch file that joins the
// parts (GAME.BAT) and the file that names and checks the joined file
// (GAME.CRC). A stem is picked so that none of these names is taken by
// another file of the set.

#include <functional>
#include <string>

namespace vantrel {

// The most parts a file is cut into: the extension holds three digits.
inline constexpr int kMostParts = 999;

// The 8.3 form of a name as DOS would take it: upper case, only the
// characters DOS allows, the name cut to 8 and the extension to 3
// ("My Game.zip" becomes MYGAME.ZIP), and never the name of a DOS device
// (nul.zip becomes NUL_.ZIP).
std::string DosShortName(const std::string& name);

// The DOS short name of name, or one ending in ~1, ~2, ... before its
// extension when taken says that one is taken.
std::string FreeDosName(const std::string& name,
                        const std::function<bool(const std::string&)>& taken);

std::string PartName(const std::string& stem, int number);
std::string JoinBatchName(const std::string& stem);
std::string CheckFileName(const std::string& stem);

// A stem for the parts of name (its DOS short name without the extension,
// or one ending in ~1, ~2, ... when that is taken): taken says whether a
// name (any of the parts, the batch, the check file) belongs to another
// file of the set.
std::string PickStem(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace vantrel

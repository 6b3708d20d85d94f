#pragma once

// The names a gathering reads: as FAT compares them, a part's number, the
// set's name in a label, and a free name for a file whose own is taken.

#include <string>

namespace vantrel {

// A name as FAT compares it, and as the text list spells it: in code page
// 437 (what the list could not spell there reads alike), ASCII folded.
std::string FatKey(const std::string& name);
std::string UpperAscii(std::string text);
// "Game.zip": "GAME" and "ZIP".
std::string StemOf(const std::string& name);
std::string ExtensionOf(const std::string& name);
// GAME.001: the part's number; 0 for a name that is no part's.
int PartNumber(const std::string& name);
// The label's set name: "SRC 3" gives "SRC"; empty for a label not of that form.
std::string LabelStem(const std::string& label);
// "Game.zip" gives "Game (2).zip" for the second try.
std::string NumberedName(const std::string& name, int attempt);

}  // namespace vantrel

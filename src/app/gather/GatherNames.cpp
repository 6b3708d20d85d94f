#include "app/gather/GatherNames.h"

#include <cctype>
#include <cstdlib>

#include "app/set/DosText.h"

namespace vantrel {

// A name as FAT compares it, and as the text list spells it: in code page
// 437 (what the list could not spell there reads alike), ASCII folded.
std::string FatKey(const std::string& name) {
  std::string key = Cp437FromUtf8(name);
  while (!key.empty() && (key.back() == '.' || key.back() == ' ')) key.pop_back();
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string StemOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return UpperAscii(dot == std::string::npos ? name : name.substr(0, dot));
}

std::string ExtensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : UpperAscii(name.substr(dot + 1));
}

// GAME.001: the part's number; 0 for a name that is no part's.
int PartNumber(const std::string& name) {
  const std::string ext = ExtensionOf(name);
  if (ext.size() != 3 || ext.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::atoi(ext.c_str());
}

// The label's set name: "SRC 3" gives "SRC"; empty for a label not of that form.
std::string LabelStem(const std::string& label) {
  const std::size_t space = label.rfind(' ');
  if (space == std::string::npos || space + 1 == label.size() ||
      label.find_first_not_of("0123456789", space + 1) != std::string::npos)
    return "";
  return label.substr(0, space);
}

// "Game.zip" gives "Game (2).zip" for the second try.
std::string NumberedName(const std::string& name, int attempt) {
  if (attempt <= 1) return name;
  const std::size_t dot = name.rfind('.');
  const std::string suffix = " (" + std::to_string(attempt) + ")";
  if (dot == std::string::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace vantrel

#pragma once

// Sheets of diskette labels: where each label lies on its sheet, which label
// a diskette of the set takes when the first ones of a sheet are used, and
// what a label lists when not every file fits.

#include <string>
#include <vector>

#include "app/set/DisketteSet.h"

namespace vantrel {

struct LabelTemplate {
  std::string name;              // as the print options show it
  bool letter = false;           // US Letter paper, else A4
  double width = 0, height = 0;  // of one label, millimetres
  int columns = 0, rows = 0;
  double left = 0, top = 0;       // the first label's corner on the sheet
  double pitchX = 0, pitchY = 0;  // from one label's corner to the next one's
  bool plainList = false;         // no labels: the whole list on plain paper

  int PerSheet() const { return columns * rows; }
};

// The sheets offered: the common 3.5-inch diskette labels, then a plain list.
const std::vector<LabelTemplate>& LabelTemplates();

// Where the label of the index-th label printed (0 first) lies, when the
// sheet's first (start - 1) labels are used already: its sheet (0 first),
// column and row.
struct LabelSlot {
  int sheet = 0, column = 0, row = 0;
};
LabelSlot SlotOf(const LabelTemplate& sheet, int start, int index);

// The file lines of a diskette's label with room for lines lines: every
// name when they fit, else as many as leave a line for "and 12 more". A
// part shows as "Game Archive.zip (4 of 4, join: GAMEARCH.BAT)".
std::vector<std::string> LabelFileLines(const SetDiskette& diskette, int lines);

}  // namespace vantrel

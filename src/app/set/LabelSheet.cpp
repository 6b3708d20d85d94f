#include "app/set/LabelSheet.h"

#include <algorithm>

#include "platform/portable/TextFormat.h"

namespace vantrel {

const std::vector<LabelTemplate>& LabelTemplates() {
  static const std::vector<LabelTemplate> templates = {
      // Two columns of four, with a gutter between the columns.
      {"Avery L7664 (70 x 71.9 mm, 8 on A4)", false, 70, 71.9, 2, 4, 18, 4.7, 104, 71.9},
      // Three by three, close together, with a margin at the top.
      {"Avery 5196 (2.75 x 2.75 in, 9 on Letter)", true, 69.85, 69.85, 3, 3, 3.175, 12.7, 69.85,
       76.2},
      {"Avery J8666 (70 x 52 mm, 10 on A4)", false, 70, 52, 2, 5, 25, 18.5, 90, 52},
      {"Plain list (A4)", false, 0, 0, 0, 0, 0, 0, 0, 0, true},
  };
  return templates;
}

LabelSlot SlotOf(const LabelTemplate& sheet, int start, int index) {
  const int perSheet = std::max(1, sheet.PerSheet());
  const int at = std::clamp(start, 1, perSheet) - 1 + index;
  const int onSheet = at % perSheet;
  return {at / perSheet, onSheet % std::max(1, sheet.columns),
          onSheet / std::max(1, sheet.columns)};
}

std::vector<std::string> LabelFileLines(const SetDiskette& diskette, int lines) {
  std::vector<std::string> shown;
  const int files = static_cast<int>(diskette.files.size());
  if (lines <= 0) return shown;
  const int names = files <= lines ? files : lines - 1;
  for (int i = 0; i < names; ++i) {
    // A part says what it is a part of, and what joins it.
    const SetFile& file = diskette.files[static_cast<std::size_t>(i)];
    shown.push_back(file.parts == 0
                        ? file.name
                        : file.sourceName + " (" + TextFromNumber(file.part) + " of " +
                              TextFromNumber(file.parts) + ", join: " + file.joinBatch + ")");
  }
  if (names < files) shown.push_back("and " + TextFromNumber(files - names) + " more");
  return shown;
}

}  // namespace vantrel

#pragma once

// Where the main window's controls stand, as the layout was drawn: in twips,
// 15 of them to a screen pixel; and what the window shows besides them: its
// look, the captions, the lines and the icon.

#include <QColor>
#include <QRect>
#include <array>

class QWidget;

namespace vantrel::layout {

constexpr int Px(int twips) { return (twips * 2 + 15) / 30; }

inline constexpr QColor kLightGrey(192, 192, 192);

struct Place {
  const char* name;
  int left, top, width, height;  // twips
};

inline QRect PixelRect(const Place& place) {
  return {Px(place.left), Px(place.top), Px(place.width), Px(place.height)};
}

struct Caption {
  Place place;
  const char* text;
  const char* names;  // the control the caption labels; nullptr for a heading or a unit
};

inline constexpr std::array kLabels = {
    Caption{{"Label2", 240, 120, 972, 192}, "Source Drive:", "SourceDrive"},
    Caption{{"Label4", 240, 840, 1236, 192}, "Source Directory:", "SourceDir"},
    Caption{{"Label6", 240, 3000, 792, 192}, "Valid Files:", "ValidFiles"},
    Caption{{"Label3", 2760, 120, 1260, 192}, "Destination Drive:", "DestDrive"},
    Caption{{"Label5", 2760, 840, 732, 192}, "File Mask:", "FileMask"},
    Caption{{"Label12", 2760, 3120, 1212, 252}, "Summary:", nullptr},
    Caption{{"Label9", 2760, 3600, 792, 192}, "Total Files:", "FilesToCopy"},
    Caption{{"Label10", 2760, 4320, 948, 192}, "Files Copied:", "CopiedFiles"},
    Caption{{"Label8", 4440, 3600, 492, 192}, "Disk #:", "DiskNumber"},
    Caption{{"Label11", 4440, 4320, 1020, 192}, "Percent Used:", "Percent"},
    Caption{{"Label13", 5280, 4560, 144, 192}, "%", nullptr},
    Caption{{"Label7", 5880, 3600, 1524, 192}, "Bytes On Destination:", "BytesLeft"},
};

// Lines: from (left, top) to (left + width, top + height), one of them 0.
inline constexpr std::array kLines = {
    Place{"Line1", 2640, 120, 0, 4800},
    Place{"Line2", 2640, 3000, 4680, 0},
    Place{"Line3", 5280, 120, 0, 2880},
};

// The order Tab goes through the controls.
inline constexpr std::array kTabOrder = {
    "SourceDrive", "DestDrive",   "SourceDir",  "FileMask",       "StartIt",      "TheAction",
    "CopiedFiles", "FilesToCopy", "DiskNumber", "BytesLeft",      "ValidFiles",   "HelpButton",
    "Percent",     "EraseFiles",  "SplitFiles", "ContentsButton", "GatherButton",
};

// Names the widget and puts it at its place.
void Put(QWidget& widget, const Place& where);
// The title, the icon, the grey of the window, its dialog font and place.
void SetWindowLook(QWidget& window);
// The captions (kLabels) and the lines (kLines), at their places.
void AddCaptionsAndLines(QWidget& window);
// The program's icon, at the bottom right.
void AddIcon(QWidget& window);

}  // namespace vantrel::layout

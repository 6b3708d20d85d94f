#pragma once

// The two questions "Diskette images..." asks: the size of the images and
// the folder they go in.

#include <QString>
#include <optional>

#include "platform/DisketteFormat.h"

class QWidget;

namespace vantrel {

// A list of the common diskette sizes, 1.44 MB first chosen; nothing is a
// cancel.
std::optional<DisketteFormat> AskImageSize(QWidget* parent);
// Qt's standard folder chooser, from the home folder; an empty text is a
// cancel.
QString AskImageFolder(QWidget* parent);

}  // namespace vantrel

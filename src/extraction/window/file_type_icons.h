#pragma once
// The pictures of the file list, one per exchange family: a page with the family's
// colour band and short name.

#include "extraction/file_family.h"

#include <QIcon>

namespace tevra::ui {

// The icon of a family. Both C-DOT record sizes share one picture.
QIcon fileTypeIcon(FileFamily family);

}  // namespace tevra::ui

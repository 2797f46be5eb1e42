#pragma once
// The pictures of the file list, one per exchange family: a page with the family's
// colour band and short name.

#include <QIcon>
#include <QString>

namespace tevra::ui {

// The icon for a file type text ("EWSD", "CDOT38", "Unknown", ...). Both C-DOT
// record sizes share one picture.
QIcon fileTypeIcon(const QString& type);

}  // namespace tevra::ui

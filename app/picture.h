// The tool's own picture: a padlock pressed into a wax seal, drawn at run time at any size.
#pragma once

#include <QPixmap>
#include <QSize>

namespace sealwick {

// The main window's picture: the seal on a dark panel, filling the whole size.
[[nodiscard]] QPixmap SealPicture(QSize size);
// The seal alone on a transparent ground, centred: the program's icon.
[[nodiscard]] QPixmap SealIcon(QSize size);

} // namespace sealwick

// The tool's own picture: a padlock pressed into a wax seal, drawn at run time at any size.
#pragma once

#include <cstdint>

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace sealwick {

// The main window's picture: the seal on a dark panel, filling the whole size.
[[nodiscard]] QPixmap SealPicture(QSize size);
// The seal alone on a transparent ground, centred: the program's icon.
[[nodiscard]] QPixmap SealIcon(QSize size);

// The small signs on the window's buttons, drawn in one colour: the palette's text colour for the
// button's background, so they read as well as its caption in a light and a dark palette alike.
enum class Glyph : uint8_t {
    EyeOpen,   // the pass phrase is shown
    EyeStruck, // the pass phrase is hidden
    Folder,    // browse for a file
    Question,  // information about the program
    Cross,     // close
};
// ringed: a frame around the sign, for a button that draws no focus frame of its own.
[[nodiscard]] QIcon GlyphIcon(Glyph glyph, const QColor& colour, bool ringed = false);

} // namespace sealwick

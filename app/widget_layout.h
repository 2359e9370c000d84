// What the tool's two windows share in laying out their controls: one dialog font and fixed places.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace sealwick {

// 11-pixel MS Sans Serif where it is installed, else the nearest sans face of about the same
// width, so captions fit the fixed places below.
inline QFont DialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    font.setPixelSize(11);
    return font;
}

// Names a control, so the tests can find it, and puts it at a fixed place of its parent in pixels.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace sealwick

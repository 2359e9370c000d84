/*
 * Draws a padlock pressed into a wax seal, and small button signs, as vector shapes at run time.
 * PaintSeal does the seal for both SealPicture and SealIcon; these differ in the ground they lay
 * first and in the square they pass. It works in fixed 200x200 coordinates and lets the painter's
 * transform fit them to that square. GlyphIcon stands apart, with its own 32x32 pixmap and pixel
 * coordinates.
 */
#include "picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace sealwick {

namespace {

// The seal is drawn in a 200x200 square and scaled to the room it gets.
constexpr double SealSide = 200.0;

// Joins the corners in the order given. Closing the subpath gives the last corner a proper line
// join with the first instead of two loose line ends.
QPainterPath ClosedPath(std::initializer_list<QPointF> corners)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(corners)));
    path.closeSubpath();
    return path;
}

QPainterPath WaxOutline()
{
    // A disc with a slightly uneven, lobed rim, as pressed wax spreads.
    constexpr int Points = 180;
    constexpr double Centre = SealSide / 2;
    QPainterPath path;
    // Steps of 2 degrees; the last one, at 360 degrees, lands on the first point again.
    for (int i = 0; i <= Points; ++i) {
        const double angle = 2 * std::numbers::pi * i / Points;
        // The factors 9 and 4 must stay whole numbers, or the rim would not meet itself after a
        // full turn. The radius stays between 86 and 98, so even with half the 2-wide pen added
        // the wax keeps within the 100 units from centre to edge.
        const double radius = 92 + 4 * std::sin(9 * angle) + 2 * std::sin(4 * angle + 1.0);
        const QPointF point(Centre + radius * std::cos(angle), Centre + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    path.closeSubpath();
    return path;
}

void PaintSeal(QPainter& painter, const QRectF& square)
{
    painter.save();
    // Translate before scale, so the offset counts in the caller's units. For a 400x300 picture
    // the square is 258 wide at (71, 21), the scale is 1.29, and the seal's centre (100, 100)
    // lands on (200, 150).
    painter.translate(square.topLeft());
    painter.scale(square.width() / SealSide, square.height() / SealSide);
    painter.setRenderHint(QPainter::Antialiasing);

    // Wax: deep red, lit from the upper left, with a pressed inner ring.
    QRadialGradient wax(QPointF(80, 70), 130);
    wax.setColorAt(0.0, QColor(0xC8, 0x3A, 0x3A));
    wax.setColorAt(0.6, QColor(0x9A, 0x1E, 0x24));
    wax.setColorAt(1.0, QColor(0x5E, 0x0E, 0x14));
    painter.setPen(QPen(QColor(0x4A, 0x08, 0x0E), 2));
    painter.setBrush(wax);
    painter.drawPath(WaxOutline());
    // Without this the two rings would be filled and cover the wax. The shackle relies on it too,
    // as its open arch must show the wax behind.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0x6E, 0x12, 0x18), 5));
    painter.drawEllipse(QPointF(100, 100), 70, 70);
    painter.setPen(QPen(QColor(0xD8, 0x5A, 0x55, 140), 1.5));
    painter.drawEllipse(QPointF(99, 99), 73, 73);

    // Shackle: a thick brass arc standing on the body.
    QLinearGradient brass(QPointF(60, 0), QPointF(140, 0));
    brass.setColorAt(0.0, QColor(0xB8, 0x8A, 0x2C));
    brass.setColorAt(0.45, QColor(0xF6, 0xDC, 0x8A));
    brass.setColorAt(1.0, QColor(0x9C, 0x70, 0x1E));
    QPainterPath shackle;
    shackle.moveTo(76, 100);
    shackle.lineTo(76, 78);
    // Starts at the arc's left end, (76, 78), where the line before stopped; the negative sweep
    // runs clockwise over the top to (124, 78).
    shackle.arcTo(QRectF(76, 54, 48, 48), 180, -180);
    shackle.lineTo(124, 100);
    // The same path is stroked twice, 14 wide and then 10, which leaves a dark edge of 2 on either
    // side of the brass.
    painter.setPen(QPen(QColor(0x5C, 0x40, 0x0E), 14, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPath(shackle);
    painter.setPen(QPen(QBrush(brass), 10, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPath(shackle);

    // Body.
    const QRectF body(62, 94, 76, 60);
    QLinearGradient bodyFill(body.topLeft(), body.bottomRight());
    bodyFill.setColorAt(0.0, QColor(0xFA, 0xE3, 0x96));
    bodyFill.setColorAt(0.5, QColor(0xD4, 0xA4, 0x3C));
    bodyFill.setColorAt(1.0, QColor(0x8E, 0x62, 0x16));
    painter.setPen(QPen(QColor(0x5C, 0x40, 0x0E), 2));
    painter.setBrush(bodyFill);
    painter.drawRoundedRect(body, 9, 9);

    // Keyhole.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2A, 0x1A, 0x08));
    painter.drawEllipse(QPointF(100, 117), 8, 8);
    painter.drawPath(ClosedPath({{96, 120}, {104, 120}, {107, 140}, {93, 140}}));
    painter.restore();
}

} // namespace

QPixmap SealPicture(QSize size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    QLinearGradient ground(area.topLeft(), area.bottomLeft());
    ground.setColorAt(0.0, QColor(0x24, 0x30, 0x4C));
    ground.setColorAt(1.0, QColor(0x11, 0x17, 0x26));
    painter.fillRect(area, ground);
    painter.setPen(QPen(QColor(0x44, 0x55, 0x7A), 1));
    // A pen is centred on its path: the half-pixel inset keeps the 1-wide frame wholly inside the
    // pixmap.
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));

    // A faint pale band behind the seal keeps it from sinking into the dark ground.
    const double side = std::min(area.width(), area.height()) * 0.86;
    const QRectF square(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    // The radius exceeds half the square's side, so the glow shows around the wax. Past it the
    // last, fully transparent stop carries on and leaves the ground as it is.
    QRadialGradient glow(square.center(), side * 0.62);
    glow.setColorAt(0.0, QColor(0x8C, 0xA0, 0xC8, 90));
    glow.setColorAt(1.0, QColor(0x8C, 0xA0, 0xC8, 0));
    painter.fillRect(area, glow);

    PaintSeal(painter, square);
    return pixmap;
}

QIcon GlyphIcon(Glyph glyph, const QColor& colour, bool ringed)
{
    // Drawn at twice the size a button shows, so a scaled screen still gets sharp lines.
    constexpr int Side = 32;
    QPixmap pixmap(Side, Side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen line(colour, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(line);
    switch (glyph) {
    case Glyph::EyeOpen:
    case Glyph::EyeStruck: {
        QPainterPath outline;
        outline.moveTo(3, 16);
        // A quadratic curve reaches only halfway to its control point, so the lids peak at y 9 and
        // 23.
        outline.quadTo(16, 2, 29, 16);
        outline.quadTo(16, 30, 3, 16);
        painter.drawPath(outline);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
        if (glyph == Glyph::EyeStruck) {
            painter.drawLine(QPointF(6, 27), QPointF(26, 5));
        }
        break;
    }
    case Glyph::Folder: {
        painter.drawPath(ClosedPath({{4, 8}, {12, 8}, {15, 11}, {28, 11}, {28, 25}, {4, 25}}));
        painter.drawLine(QPointF(4, 15), QPointF(28, 15));
        break;
    }
    case Glyph::Question: {
        painter.drawEllipse(QPointF(16, 16), 13, 13);
        QPainterPath hook;
        hook.moveTo(11.5, 12.5);
        hook.cubicTo(11.5, 6.5, 20.5, 6.5, 20.5, 12);
        hook.cubicTo(20.5, 15.5, 16, 15.5, 16, 19.5);
        painter.drawPath(hook);
        // With the 3-wide pen still on, the dot's radius would grow from 2 to 3.5.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(16, 24), 2.0, 2.0);
        break;
    }
    case Glyph::Cross:
        painter.drawLine(QPointF(8, 8), QPointF(24, 24));
        painter.drawLine(QPointF(24, 8), QPointF(8, 24));
        break;
    }
    if (ringed) {
        painter.setPen(QPen(colour, 1.5, Qt::DotLine));
        // The eye and question signs leave a solid brush set, which would fill the frame and bury
        // the sign.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(0.75, 0.75, Side - 1.5, Side - 1.5), 4, 4);
    }
    return QIcon(pixmap);
}

QPixmap SealIcon(QSize size)
{
    QPixmap pixmap(size);
    // A new pixmap's content is undefined until filled, and the seal does not cover the corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const double side = std::min(size.width(), size.height());
    // The shorter side sets the square: at 48x32 it is 32 wide and starts at x 8.
    PaintSeal(painter, QRectF((size.width() - side) / 2, (size.height() - side) / 2, side, side));
    return pixmap;
}

} // namespace sealwick

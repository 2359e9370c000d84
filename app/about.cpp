#include "about.h"

#include "picture.h"
#include "version.h"
#include "widget_layout.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <algorithm>

#ifndef SEALWICK_HOMEPAGE
#define SEALWICK_HOMEPAGE "https://example.org/sealwick"
#endif
#ifndef SEALWICK_EMAIL
#define SEALWICK_EMAIL "sealwick@example.org"
#endif
#ifndef SEALWICK_CREDIT
#define SEALWICK_CREDIT "Made by the SEALWICK developers"
#endif

namespace sealwick {

namespace {

const QColor Purple(0x80, 0x00, 0x80);
const QColor LinkBlue(0x00, 0x00, 0xFF);

QFont ArialBold(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

void Colour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

ClickLabel* MakeLink(const QString& text, QWidget* parent)
{
    auto* link = new ClickLabel(text, parent);
    QFont font = link->font();
    font.setBold(true);
    font.setUnderline(true);
    link->setFont(font);
    link->setCursor(Qt::PointingHandCursor);
    Colour(link, LinkBlue);
    return link;
}

} // namespace

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}

BevelPanel::BevelPanel(QWidget* parent) : QFrame(parent) {}

void BevelPanel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const auto bevel = [&painter](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    const QRect outer = rect();
    bevel(outer, dark, light);                            // lowered
    bevel(outer.adjusted(1, 1, -1, -1), light, dark);     // raised
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFont(DialogFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedSize(298, 213);
    setSizeGripEnabled(false);

    Panel1 = Place(new BevelPanel(this), "Panel1", 8, 8, 281, 161);
    ProgramIcon = Place(new QLabel(Panel1), "ProgramIcon", 8, 8, 49, 41);
    ProgramIcon->setPixmap(SealIcon(QSize(49, 41)));
    ProgramIcon->setScaledContents(true);

    ProductName = Place(new QLabel(QStringLiteral("SEALWICK"), Panel1), "ProductName", 104, 16, 115, 24);
    ProductName->setFont(ArialBold(21));
    Colour(ProductName, Purple);
    Version = Place(new QLabel(QStringLiteral("Version ") + QString::fromLatin1(sealwick::Version), Panel1), "Version",
                    112, 48, 94, 19);
    Version->setFont(ArialBold(16));
    Colour(Version, Purple);
    Copyright = Place(new QLabel(QStringLiteral(SEALWICK_CREDIT), Panel1), "Copyright", 8, 78, 265, 16);
    Copyright->setTextFormat(Qt::PlainText);
    Copyright->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    Label1 = Place(new QLabel(QStringLiteral("Homepage:"), Panel1), "Label1", 16, 104, 55, 13);
    Label2 = Place(MakeLink(QStringLiteral(SEALWICK_HOMEPAGE), Panel1), "Label2", 77, 106, 143, 13);
    Label3 = Place(new QLabel(QStringLiteral("Email:"), Panel1), "Label3", 16, 128, 28, 13);
    Label4 = Place(MakeLink(QStringLiteral(SEALWICK_EMAIL), Panel1), "Label4", 80, 128, 117, 13);
    // Each label widens to its text, so a longer credit or address is never cut; the size given
    // above is the least it keeps.
    for (QLabel* label : {ProductName, Version, Copyright, Label1, static_cast<QLabel*>(Label2), Label3, static_cast<QLabel*>(Label4)}) {
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    }
    connect(Label2, &ClickLabel::clicked, this, &AboutBox::Label2Click);
    connect(Label4, &ClickLabel::clicked, this, &AboutBox::Label4Click);

    OKButton = Place(new QPushButton(QStringLiteral("OK"), this), "OKButton", 111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    }
    QDialog::showEvent(event);
}

QString AboutBox::MailTarget(const QString& address)
{
    // The subject stays as it is; the mail program reads it from the address.
    return QStringLiteral("mailto:%1?subject=Your Program sealwick %2")
        .arg(address, QString::fromLatin1(sealwick::Version));
}

void AboutBox::Label2Click()
{
    // A desktop without a browser simply does nothing.
    QDesktopServices::openUrl(QUrl(Label2->text(), QUrl::TolerantMode));
}

void AboutBox::Label4Click()
{
    QDesktopServices::openUrl(QUrl(MailTarget(Label4->text()), QUrl::TolerantMode));
}

} // namespace sealwick

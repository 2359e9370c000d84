#include "about.h"

#include "language.h"
#include "picture.h"
#include "settings.h"
#include "texts.h"
#include "version.h"
#include "widget_layout.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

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

// The least room between "Homepage:" and its address; the design leaves a little more.
constexpr int AddressGap = 3;

// A credit the build was given names its maker and is shown as given; the usual one is translated.
QString CreditLine()
{
    const QString credit = QStringLiteral(SEALWICK_CREDIT);
    return credit == QLatin1String(texts::AboutCredit.defaultText) ? ReadLanguageText(texts::AboutCredit) : credit;
}

const QColor Purple(0x80, 0x00, 0x80);
// Normal text wants 4.5:1 against its background to be read comfortably (WCAG 2).
constexpr double ReadableContrast = 4.5;

double Luminance(const QColor& colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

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
    // On the button face a label would otherwise draw in the face's text colour.
    widget->setForegroundRole(QPalette::WindowText);
}

ClickLabel* MakeLink(const QString& text, QWidget* parent)
{
    auto* link = new ClickLabel(text, parent);
    QFont font = link->font();
    font.setBold(true);
    font.setUnderline(true);
    link->setFont(font);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

} // namespace

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background)
{
    // Towards white on a dark background, towards black on a light one, in small steps, so the
    // colour keeps its hue as far as it can.
    const QColor goal = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor colour = wanted;
    for (int step = 1; step <= 20 && Contrast(colour, background) < ReadableContrast; ++step) {
        const double t = step / 20.0;
        colour = QColor::fromRgbF(static_cast<float>(wanted.redF() + (goal.redF() - wanted.redF()) * t),
                                  static_cast<float>(wanted.greenF() + (goal.greenF() - wanted.greenF()) * t),
                                  static_cast<float>(wanted.blueF() + (goal.blueF() - wanted.blueF()) * t));
    }
    return colour;
}

namespace {

// Qt reads a label as static text, which a screen reader offers nothing to do with.
class LinkAccessible : public QAccessibleWidget {
public:
    explicit LinkAccessible(ClickLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return Link()->text();
        }
        return QAccessibleWidget::text(kind);
    }
    [[nodiscard]] QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction()) {
            emit Link()->clicked();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    [[nodiscard]] ClickLabel* Link() const { return static_cast<ClickLabel*>(widget()); }
};

QAccessibleInterface* LinkFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("sealwick::ClickLabel") && object != nullptr) {
        return new LinkAccessible(static_cast<ClickLabel*>(object));
    }
    return nullptr;
}

} // namespace

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    static const bool linkFactoryReady = [] {
        QAccessible::installFactory(LinkFactory);
        return true;
    }();
    (void)linkFactoryReady;
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::StrongFocus);
}

void ClickLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit clicked();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void ClickLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = palette().color(backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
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
    bevel(outer, dark, light);                        // lowered
    bevel(outer.adjusted(1, 1, -1, -1), light, dark); // raised
}

AboutBox::AboutBox(QWidget* parent, Settings* settings) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(ReadLanguageText(texts::AboutTitle));
    setFont(DialogFont());
    // A role, not a colour: the box follows the desktop's palette, light or dark.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFixedSize(298, 213);
    setSizeGripEnabled(false);

    Panel1 = Place(new BevelPanel(this), "Panel1", 8, 8, 281, 161);
    ProgramIcon = Place(new QLabel(Panel1), "ProgramIcon", 8, 8, 49, 41);
    ProgramIcon->setPixmap(SealIcon(QSize(49, 41)));
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setAccessibleName(ReadLanguageText(texts::PictureName));

    ProductName = Place(new QLabel(QStringLiteral("SEALWICK"), Panel1), "ProductName", 104, 16, 115, 24);
    ProductName->setFont(ArialBold(21));
    Version =
        Place(new QLabel(ReadLanguageText(texts::AboutVersion).arg(QString::fromLatin1(sealwick::Version)), Panel1),
              "Version", 112, 48, 94, 19);
    Version->setFont(ArialBold(16));
    Copyright = Place(new QLabel(CreditLine(), Panel1), "Copyright", 8, 78, 265, 16);
    Copyright->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    Label1 = Place(new QLabel(ReadLanguageText(texts::AboutHomepage), Panel1), "Label1", 16, 104, 55, 13);
    Label2 = Place(MakeLink(QStringLiteral(SEALWICK_HOMEPAGE), Panel1), "Label2", 77, 106, 143, 13);
    Label3 = Place(new QLabel(ReadLanguageText(texts::AboutEmail), Panel1), "Label3", 16, 128, 28, 13);
    Label4 = Place(MakeLink(QStringLiteral(SEALWICK_EMAIL), Panel1), "Label4", 80, 128, 117, 13);
    // Each label widens to its text, so a longer credit or address is never cut; the size given
    // above is the least it keeps.
    for (QLabel* label : {ProductName, Version, Copyright, Label1, static_cast<QLabel*>(Label2), Label3,
                          static_cast<QLabel*>(Label4)}) {
        label->setTextFormat(Qt::PlainText); // texts from Language.cfg are shown as typed
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
    }
    // A longer "Homepage:" or "Email:" in another language moves its address to the right.
    for (const auto& [caption, address] :
         {std::pair<QLabel*, QLabel*>{Label1, Label2}, std::pair<QLabel*, QLabel*>{Label3, Label4}}) {
        const int textEnd = caption->x() + caption->fontMetrics().horizontalAdvance(caption->text());
        address->move(std::max(address->x(), textEnd + AddressGap), address->y());
    }
    // In the panel's last free row, so the box keeps its size. Not in a --no-remember run: the
    // check box shows that nothing is kept, and cannot change it.
    if (settings != nullptr) {
        RememberBox = Place(new QCheckBox(ReadLanguageText(texts::Remember), Panel1), "RememberBox", 16, 142, 257, 17);
        RememberBox->setAccessibleDescription(ReadLanguageText(texts::RememberHint));
        RememberBox->setToolTip(Qt::convertFromPlainText(ReadLanguageText(texts::RememberHint)));
        RememberBox->setChecked(settings->Remembering());
        RememberBox->setEnabled(settings->Adjustable());
        connect(RememberBox, &QCheckBox::toggled, this, [settings](bool on) { settings->SetRemembering(on); });
    }
    ApplyColours();
    connect(Label2, &ClickLabel::clicked, this, &AboutBox::Label2Click);
    connect(Label4, &ClickLabel::clicked, this, &AboutBox::Label4Click);

    OKButton = Place(new QPushButton(ReadLanguageText(texts::AboutOk), this), "OKButton", 111, 180, 75, 25);
    OKButton->setDefault(true);
    // The box opens with OK in the focus, so Enter closes it rather than following a link.
    OKButton->setFocus(Qt::OtherFocusReason);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::ApplyColours()
{
    // Purple headings as designed where they can be read; links in the palette's link colour, which
    // the desktop picks to suit its background.
    const QColor background = palette().color(QPalette::Button);
    Colour(ProductName, ReadableOn(Purple, background));
    Colour(Version, ReadableOn(Purple, background));
    const QColor link = ReadableOn(palette().color(QPalette::Link), background);
    Colour(Label2, link);
    Colour(Label4, link);
}

void AboutBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange && ProductName != nullptr) {
        ApplyColours();
    }
    QDialog::changeEvent(event);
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

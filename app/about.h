// The about box: product name, version, a credit line and two links. Its texts are fixed; the
// homepage, the e-mail address and the credit line are settings of the build.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>

class QCheckBox;
class QPushButton;

namespace sealwick {

class Settings;

// A label that reports a click, for the two links. Reached with Tab like a button, followed with
// Enter or Space, and announced to a screen reader as a link it can follow.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed = false;
};

// A panel framed by a lowered outer and a raised inner bevel.
class BevelPanel : public QFrame {
    Q_OBJECT
public:
    explicit BevelPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The contrast ratio of two colours (1 to 21), and the colour nearest to `wanted` that reaches 4.5:1
// against `background`.
[[nodiscard]] double Contrast(const QColor& a, const QColor& b);
[[nodiscard]] QColor ReadableOn(const QColor& wanted, const QColor& background);

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // settings: the kept choices, which its check box turns on and off; without them it has none.
    explicit AboutBox(QWidget* parent = nullptr, Settings* settings = nullptr);

    // The mail link's address as handed to the desktop: "mailto:" + address + the fixed subject.
    [[nodiscard]] static QString MailTarget(const QString& address);

public slots:
    void Label2Click();
    void Label4Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyColours();

    BevelPanel* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version;
    QLabel* Copyright;
    QLabel* Label1;
    ClickLabel* Label2;
    QLabel* Label3;
    ClickLabel* Label4;
    QCheckBox* RememberBox = nullptr;
    QPushButton* OKButton;
};

} // namespace sealwick

#pragma once

#include <QPushButton>
#include <QToolButton>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// An accent button: a blue bezel (grey when disabled) with a lighter gradient, a 1 px darker rim
// and a white title; pressed, a flat darker fill.
class QRVTintedButton : public QPushButton {
    Q_OBJECT
public:
    explicit QRVTintedButton(const QString &text = QString(), QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A help button: a pointing-hand pointer over it, otherwise a plain button.
class QRVHelpButton : public QPushButton {
    Q_OBJECT
public:
    explicit QRVHelpButton(const QString &text = QString(), QWidget *parent = nullptr);
};

// A button that, while pressed, fills with the selection colour and shows its title in white.
class QRVHighlightingButton : public QPushButton {
    Q_OBJECT
public:
    explicit QRVHighlightingButton(const QString &text = QString(), QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A tool button that fades in under the pointer: opacity 0.4, rising to 0.8 while hovered.
class QRVHoverButtonView : public QToolButton {
    Q_OBJECT
public:
    static constexpr double restingOpacity = 0.4;
    static constexpr double hoverOpacity = 0.8;

    explicit QRVHoverButtonView(QWidget *parent = nullptr);
    double opacity() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void fadeTo(double opacity);
    QGraphicsOpacityEffect *m_effect = nullptr;
    QPropertyAnimation *m_animation = nullptr;
};

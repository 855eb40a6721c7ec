#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// An alert as the program describes it; the presenter shows it. The buttons answer 1000, 1001,
// 1002... in the order given; an alert without buttons shows one "OK" button (answer 1000).
struct Alert {
    enum class Style { Warning, Informational, Critical };
    static constexpr int FirstButtonReturn = 1000;
    static constexpr int SecondButtonReturn = 1001;
    static constexpr int ThirdButtonReturn = 1002;

    QString messageText;
    QString informativeText;
    QStringList buttons;
    Style style = Style::Warning;
    QString suppressionButtonTitle; // a check box with this title; empty: none
    QString iconName;               // the theme's icon or the program's own instead of the style's
    std::function<void()> help;     // set: a "Help" button that calls it and leaves the alert open
};

#pragma once

#include "platform/Alert.h"

#include <functional>

class QIcon;
class QString;
class QWidget;

// Shows alerts. The desktop's presenter (installDesktopPresenters) uses QMessageBox; tests install a
// scripted one. Without either, an alert is only logged.
class AlertPresenter {
public:
    virtual ~AlertPresenter();

    // Window-modal on `parent` (application-modal when parent is null); returns at once, and
    // `completion` (may be empty) receives the answer (1000 + button index) on the main thread.
    virtual void runSheet(const Alert &alert, QWidget *parent, std::function<void(int)> completion) = 0;
    // As runSheet; `completion` also learns whether the alert's suppression check box was on.
    // Default: runSheet, with the check box off.
    virtual void runSuppressibleSheet(const Alert &alert, QWidget *parent,
                                      std::function<void(int answer, bool suppressed)> completion);
    // Application-modal; blocks until answered and returns 1000 + button index.
    virtual int runModal(const Alert &alert) = 0;
    // Ends the sheets shown with this message text on `window` (on any window when null) as if
    // their first button was pressed. Default: nothing.
    virtual void dismissSheets(const QString &messageText, QWidget *window);

    // The process-wide presenter: the one set, else the default.
    static AlertPresenter *current();
    // Not owned; nullptr restores the default presenter.
    static void setCurrent(AlertPresenter *presenter);
    // The default presenter (not owned), set once by the desktop layer.
    static void setDefault(AlertPresenter *presenter);

    // The icon an alert's iconName names: the desktop theme's, else the program's own
    // ":/icons/<name>.svg"; null when neither has it.
    static QIcon iconNamed(const QString &name);
};

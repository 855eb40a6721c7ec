#pragma once

#include "platform/Alert.h"

#include <functional>

class QIcon;
class QString;
class QWidget;

// Shows alerts. The default presenter uses QMessageBox; tests install a scripted one.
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

    // The process-wide presenter (QMessageBox unless a test set another).
    static AlertPresenter *current();
    // Not owned; nullptr restores the default presenter.
    static void setCurrent(AlertPresenter *presenter);

    // The icon an alert's iconName names: the desktop theme's, else the program's own
    // ":/icons/<name>.svg"; null when neither has it.
    static QIcon iconNamed(const QString &name);
};

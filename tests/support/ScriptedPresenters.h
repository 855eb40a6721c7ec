#pragma once

#include "platform/AlertPresenter.h"
#include "platform/FileDialogPresenter.h"

#include <QList>
#include <QQueue>
#include <QVariant>

// Answers alerts from a script and records each alert shown. Installs itself as the current
// presenter while it lives. An alert with no scripted answer left fails the running test
// (QTest::qFail) and answers 1000. A sheet's completion runs queued on the main thread, as a real
// sheet's would, so tests let events run (QTRY_*) before checking its effect.
class ScriptedAlertPresenter : public AlertPresenter {
public:
    ScriptedAlertPresenter();
    ~ScriptedAlertPresenter() override;

    // Queues the answer to the next alert (1000, 1001, ...); suppressed: the state of its
    // suppression check box, when it has one.
    void enqueueAnswer(int answer, bool suppressed = false);
    // Queues the answer "the button with this title" (fails when the alert has no such button).
    void enqueueButton(const QString &buttonTitle, bool suppressed = false);

    struct Shown {
        Alert alert;
        bool sheet = false; // true for runSheet, false for runModal
        int answer = 0;
    };
    QList<Shown> shown() const { return m_shown; }
    int pendingAnswers() const { return int(m_answers.size()); }
    void clear();

    void runSheet(const Alert &alert, QWidget *parent, std::function<void(int)> completion) override;
    void runSuppressibleSheet(const Alert &alert, QWidget *parent,
                              std::function<void(int, bool)> completion) override;
    int runModal(const Alert &alert) override;

private:
    int answerFor(const Alert &alert, bool sheet, bool *suppressed = nullptr);
    QQueue<QVariant> m_answers; // int answers or QString button titles
    QQueue<bool> m_suppressed;  // one per answer
    QList<Shown> m_shown;
    AlertPresenter *m_previous = nullptr;
};

// Answers file dialogs from a script (queued lists of paths; an empty entry = cancelled) and
// records the options shown. Installs itself while it lives. A dialog with no scripted answer left
// fails the running test and answers "cancelled". Sheet completions run queued on the main thread.
class ScriptedFileDialogPresenter : public FileDialogPresenter {
public:
    ScriptedFileDialogPresenter();
    ~ScriptedFileDialogPresenter() override;

    void enqueueOpenAnswer(const QStringList &paths);
    void enqueueSaveAnswer(const QString &path);

    QList<OpenPanelOptions> openShown() const { return m_openShown; }
    QList<SavePanelOptions> saveShown() const { return m_saveShown; }

    void runOpenSheet(const OpenPanelOptions &options, QWidget *parent,
                      std::function<void(const QStringList &)> completion) override;
    QStringList runOpenModal(const OpenPanelOptions &options) override;
    void runSaveSheet(const SavePanelOptions &options, QWidget *parent,
                      std::function<void(const QString &)> completion) override;
    QString runSaveModal(const SavePanelOptions &options) override;

private:
    QQueue<QStringList> m_openAnswers;
    QQueue<QString> m_saveAnswers;
    QList<OpenPanelOptions> m_openShown;
    QList<SavePanelOptions> m_saveShown;
    FileDialogPresenter *m_previous = nullptr;
};

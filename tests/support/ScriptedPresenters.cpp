/*
 * Stands in for the alert and file dialog presenters so that tests run without a user. Each
 * request takes the oldest queued answer and is recorded. Answers must therefore be queued before
 * the code under test asks. Sheets and modal calls share the same lookup; a sheet differs in
 * handing its result to the completion through dispatchMain.
 */
#include "ScriptedPresenters.h"

#include "platform/Dispatch.h"

#include <QTest>

ScriptedAlertPresenter::ScriptedAlertPresenter() : m_previous(AlertPresenter::current())
{
    AlertPresenter::setCurrent(this);
}

ScriptedAlertPresenter::~ScriptedAlertPresenter()
{
    // Restores the previous presenter only while this one is still current, so one installed later
    // is not displaced.
    if (AlertPresenter::current() == this)
        AlertPresenter::setCurrent(m_previous);
}

void ScriptedAlertPresenter::enqueueAnswer(int answer, bool suppressed)
{
    m_answers.enqueue(answer);
    m_suppressed.enqueue(suppressed);
}

void ScriptedAlertPresenter::enqueueButton(const QString &buttonTitle, bool suppressed)
{
    m_answers.enqueue(buttonTitle);
    m_suppressed.enqueue(suppressed);
}

void ScriptedAlertPresenter::clear()
{
    m_answers.clear();
    m_suppressed.clear();
    m_shown.clear();
}

static QString describe(const Alert &alert)
{
    return QStringLiteral("\"%1\" / \"%2\" [%3]")
        .arg(alert.messageText, alert.informativeText, alert.buttons.join(QStringLiteral(", ")));
}

// Takes one answer off the script, turns a button title into its return code and records the
// alert. All three ways of showing an alert come through here.
int ScriptedAlertPresenter::answerFor(const Alert &alert, bool sheet, bool *suppressed)
{
    // Stays the result when the script is empty or the title matches no button: qFail marks the
    // test as failed but normally returns, so the caller still needs a valid code.
    int answer = Alert::FirstButtonReturn;
    if (suppressed)
        *suppressed = false;
    if (m_answers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("Unexpected alert: ") + describe(alert)), __FILE__, __LINE__);
    } else {
        // Both queues are filled and emptied together; taking from one alone would pair later
        // answers with the wrong check box state.
        const QVariant next = m_answers.dequeue();
        const bool checked = m_suppressed.dequeue();
        // An alert without a suppression title has no box to tick, so a scripted tick is reported
        // as false.
        if (suppressed)
            *suppressed = checked && !alert.suppressionButtonTitle.isEmpty();
        if (next.metaType().id() == QMetaType::QString) {
            // The position gives the code: with buttons "Save" and "Cancel", the title "Cancel"
            // has index 1 and answers 1001. The match is exact and case-sensitive.
            const qsizetype index = alert.buttons.indexOf(next.toString());
            if (index < 0)
                QTest::qFail(qPrintable(QStringLiteral("Alert has no button \"%1\": %2")
                                            .arg(next.toString(), describe(alert))),
                             __FILE__, __LINE__);
            else
                answer = Alert::FirstButtonReturn + int(index);
        } else {
            answer = next.toInt();
        }
    }
    m_shown.append(Shown{alert, sheet, answer});
    return answer;
}

void ScriptedAlertPresenter::runSheet(const Alert &alert, QWidget *, std::function<void(int)> completion)
{
    // The answer is settled and recorded before this returns; only the completion waits for the
    // event loop. The lambda captures copies, since the locals are gone by the time it runs.
    const int answer = answerFor(alert, true);
    if (completion)
        dispatchMain([completion, answer] { completion(answer); });
}

void ScriptedAlertPresenter::runSuppressibleSheet(const Alert &alert, QWidget *,
                                                  std::function<void(int, bool)> completion)
{
    bool suppressed = false;
    const int answer = answerFor(alert, true, &suppressed);
    if (completion)
        dispatchMain([completion, answer, suppressed] { completion(answer, suppressed); });
}

int ScriptedAlertPresenter::runModal(const Alert &alert)
{
    return answerFor(alert, false);
}

ScriptedFileDialogPresenter::ScriptedFileDialogPresenter() : m_previous(FileDialogPresenter::current())
{
    FileDialogPresenter::setCurrent(this);
}

ScriptedFileDialogPresenter::~ScriptedFileDialogPresenter()
{
    if (FileDialogPresenter::current() == this)
        FileDialogPresenter::setCurrent(m_previous);
}

void ScriptedFileDialogPresenter::enqueueOpenAnswer(const QStringList &paths)
{
    m_openAnswers.enqueue(paths);
}

void ScriptedFileDialogPresenter::enqueueSaveAnswer(const QString &path)
{
    m_saveAnswers.enqueue(path);
}

void ScriptedFileDialogPresenter::runOpenSheet(const OpenPanelOptions &options, QWidget *,
                                               std::function<void(const QStringList &)> completion)
{
    // Goes through the modal version, so both draw on one queue and leave the same kind of record.
    const QStringList paths = runOpenModal(options);
    if (completion)
        dispatchMain([completion, paths] { completion(paths); });
}

QStringList ScriptedFileDialogPresenter::runOpenModal(const OpenPanelOptions &options)
{
    // Recorded before the queue is checked, so an unexpected panel also appears in openShown().
    m_openShown.append(options);
    if (m_openAnswers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("Unexpected open panel: \"%1\"").arg(options.title)), __FILE__,
                     __LINE__);
        return QStringList();
    }
    return m_openAnswers.dequeue();
}

void ScriptedFileDialogPresenter::runSaveSheet(const SavePanelOptions &options, QWidget *,
                                               std::function<void(const QString &)> completion)
{
    const QString path = runSaveModal(options);
    if (completion)
        dispatchMain([completion, path] { completion(path); });
}

QString ScriptedFileDialogPresenter::runSaveModal(const SavePanelOptions &options)
{
    m_saveShown.append(options);
    if (m_saveAnswers.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("Unexpected save panel: \"%1\"").arg(options.title)), __FILE__,
                     __LINE__);
        return QString();
    }
    return m_saveAnswers.dequeue();
}

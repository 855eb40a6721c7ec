/*
 * Tests the layer through which code without widgets reaches windows, alerts, file dialogs and
 * folder icons. It covers the lifetime of a WindowPointer, the fallback presenters that answer
 * without any user interface, and the desktop presenters that replace them. Installing the desktop
 * presenters changes the whole process, so the order of the tests matters.
 */
#include "desktop/DesktopPresenters.h"
#include "platform/AlertPresenter.h"
#include "platform/FileDialogPresenter.h"
#include "platform/FolderIcon.h"
#include "platform/WindowPointer.h"
#include "tests/support/ScriptedPresenters.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

class TestWindowPointer : public QObject {
    Q_OBJECT
private slots:
    void followsTheWindowUntilItIsDestroyed_data();
    void followsTheWindowUntilItIsDestroyed();
    // Has to stay ahead of desktopPresentersAreTheDefault(): Qt Test runs the slots in the order
    // of declaration, and once the desktop presenters are installed the fallback can no longer be
    // observed.
    void withoutTheDesktopNoAlertIsAnswered();
    void desktopPresentersAreTheDefault();
};

void TestWindowPointer::followsTheWindowUntilItIsDestroyed_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("widget") << 0;
    QTest::newRow("main window") << 1;
    QTest::newRow("dialog") << 2;
}

// Code without widgets keeps a window as a WindowPointer: it hands back the very window, and null
// once the window is gone.
void TestWindowPointer::followsTheWindowUntilItIsDestroyed()
{
    QFETCH(int, kind);
    // The casts give the branches of the conditional one common type, QWidget *.
    QWidget *window = kind == 0   ? new QWidget
                      : kind == 1 ? static_cast<QWidget *>(new QMainWindow)
                                  : static_cast<QWidget *>(new QDialog);
    const WindowPointer kept(window);
    // Taken while the window lives, to show that a copy follows the window by itself and turns
    // null along with the first pointer.
    WindowPointer copy = kept;
    QCOMPARE(kept.data(), window);
    QCOMPARE(static_cast<QWidget *>(copy), window);
    QVERIFY(bool(kept));
    delete window;
    QVERIFY(!kept);
    QCOMPARE(copy.data(), nullptr);
    QVERIFY(!WindowPointer());
}

// Without the desktop's presenters (before installDesktopPresenters) a sheet is only logged and
// never answered, and a modal alert answers its last button.
void TestWindowPointer::withoutTheDesktopNoAlertIsAnswered()
{
    Alert alert;
    alert.messageText = QStringLiteral("Delete the title?");
    alert.buttons = {QStringLiteral("Delete"), QStringLiteral("Cancel")};
    int answered = 0;
    AlertPresenter::current()->runSheet(alert, nullptr, [&](int) { ++answered; });
    // Gives an answer posted to the event loop time to arrive, so that the zero below means never
    // and not merely not yet.
    QTest::qWait(20);
    QCOMPARE(answered, 0);
    QCOMPARE(AlertPresenter::current()->runModal(alert), Alert::SecondButtonReturn);
    QVERIFY(FileDialogPresenter::current()->runOpenModal(OpenPanelOptions()).isEmpty());
    QVERIFY(!FolderIcon::isAvailable());
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestWindowPointer::desktopPresentersAreTheDefault()
{
    installDesktopPresenters();
    AlertPresenter *desktop = AlertPresenter::current();
    QVERIFY(FolderIcon::isAvailable());
    {
        // Takes over as the current presenter for its lifetime; leaving the block must bring the
        // desktop's one back.
        ScriptedAlertPresenter scripted;
        QCOMPARE(AlertPresenter::current(), &scripted);
    }
    QCOMPARE(AlertPresenter::current(), desktop);
    Alert alert;
    alert.messageText = QStringLiteral("No network connection available");
    QWidget window;
    window.show();
    int answer = 0;
    desktop->runSheet(alert, &window, [&](int a) { answer = a; });
    // The sheet must be on screen and still unanswered before it is dismissed, or the answer below
    // would prove nothing about dismissSheets().
    QTRY_VERIFY(answer == 0 && window.findChild<QDialog *>() && window.findChild<QDialog *>()->isVisible());
    // Finds the sheet by its message text and window. Dismissing counts as an answer: the callback
    // gets the first button's code.
    desktop->dismissSheets(alert.messageText, &window);
    QTRY_COMPARE(answer, Alert::FirstButtonReturn);
    QTemporaryDir folder;
    QVERIFY(!FolderIcon::image(folder.path(), 64).isNull());
}

QTEST_MAIN(TestWindowPointer)
#include "tst_windowpointer.moc"

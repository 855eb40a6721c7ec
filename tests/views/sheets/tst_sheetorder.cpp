// Sheets open above every other window of the program: without a window manager a window keeps its
// place in the stack, so a sheet made before a later window (the Sidekick) raises itself each time
// it shows.

#include "desktop/DesktopPresenters.h"
#include "platform/AlertPresenter.h"
#include "platform/FileDialogPresenter.h"
#include "views/sheets/QRVSheet.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

namespace {

// Records the windows raised (a raise sends the window a z-order change).
class RaiseSpy : public QObject {
public:
    QList<QPointer<QWidget>> raised;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ZOrderChange)
            if (auto *window = qobject_cast<QWidget *>(watched); window && window->isWindow())
                raised << window;
        return false;
    }
};

enum Kind { Sheet, SheetAgain, AlertSheet, OpenPanelSheet };

} // namespace

class TestSheetOrder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installDesktopPresenters(); }
    void sheetRisesAboveTheOtherWindows_data();
    void sheetRisesAboveTheOtherWindows();
};

void TestSheetOrder::sheetRisesAboveTheOtherWindows_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("a sheet") << int(Sheet);
    QTest::newRow("a sheet shown again") << int(SheetAgain);
    QTest::newRow("an alert sheet") << int(AlertSheet);
    QTest::newRow("an open panel sheet") << int(OpenPanelSheet);
}

void TestSheetOrder::sheetRisesAboveTheOtherWindows()
{
    QFETCH(int, kind);
    QWidget main;
    main.resize(600, 400);
    main.show();
    QRVSheet sheet;
    sheet.setParentWindow(&main);
    if (kind == SheetAgain) {
        sheet.beginSheet();
        sheet.endSheet(0);
    }
    // A window opened later, standing above the main window.
    QWidget side;
    side.resize(300, 400);
    side.show();
    QVERIFY(QTest::qWaitForWindowExposed(&side));

    RaiseSpy spy;
    qApp->installEventFilter(&spy);
    QWidget *shown = nullptr;
    switch (kind) {
    case Sheet:
    case SheetAgain:
        sheet.beginSheet();
        shown = &sheet;
        break;
    case AlertSheet: {
        Alert alert;
        alert.messageText = QStringLiteral("The file could not be matched");
        AlertPresenter::current()->runSheet(alert, &main, {});
        shown = main.findChild<QMessageBox *>();
        break;
    }
    case OpenPanelSheet:
        FileDialogPresenter::current()->runOpenSheet(OpenPanelOptions(), &main, {});
        shown = main.findChild<QFileDialog *>();
        break;
    }
    qApp->removeEventFilter(&spy);
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    QVERIFY(shown->isWindow());
    QVERIFY(spy.raised.contains(shown));
    if (auto *dialog = qobject_cast<QDialog *>(shown))
        dialog->reject();
}

QTEST_MAIN(TestSheetOrder)
#include "tst_sheetorder.moc"

// The desktop's alerts carrying a long name (a valid file name of dotted words, a name without any
// break opportunity, the catalog's longest names of 64 KiB): the box fits a screen, its buttons lie
// inside it, and it hands Qt's text layout what its lines show, not the whole name.

#include "desktop/DesktopPresenters.h"
#include "platform/AlertPresenter.h"
#include "tests/support/DottedNames.h"
#include "tests/support/measured/MeasuredText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

namespace {

// The widest screen an alert is allowed to ask for.
constexpr int ScreenWidth = 1400;

QMessageBox *visibleMessageBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

} // namespace

class TestAlertNames : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installDesktopPresenters(); }

    void alertFitsTheScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("249 characters of dotted words") << testsupport::dottedFileName(249);
        QTest::newRow("64 KiB of dotted words") << testsupport::dottedFileName(65536);
        QTest::newRow("no break opportunity") << QString(1245, u'W') + QStringLiteral(".mkv");
        QTest::newRow("64 KiB of words") << QStringLiteral("Film ").repeated(13107);
        QTest::newRow("64 KiB of CJK") << QString(65532, QChar(0x6620)) + QStringLiteral(".mkv");
    }

    void alertFitsTheScreen()
    {
        QFETCH(QString, name);
        QWidget window;
        window.resize(800, 600);
        window.show();
        Alert alert;
        alert.messageText = QStringLiteral("“%1” could not be matched.").arg(name);
        alert.informativeText =
            QStringLiteral("TMDb did not answer.\n\n“%1” keeps its current title.").arg(name);
        alert.buttons = QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")};
        int got = 0;
        MeasuredText::reset();
        AlertPresenter::current()->runSheet(alert, &window, [&](int answer) { got = answer; });
        QTRY_VERIFY(visibleMessageBox());
        QMessageBox *box = visibleMessageBox();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        box->grab();
        const qsizetype laidOut = MeasuredText::total();

        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(box->sizeHint().width() <= ScreenWidth,
                 qPrintable(QString::number(box->sizeHint().width())));
        QVERIFY2(box->width() <= screen.width() && box->height() <= screen.height(),
                 qPrintable(QStringLiteral("%1×%2").arg(box->width()).arg(box->height())));
        const QList<QAbstractButton *> buttons = box->buttons();
        QCOMPARE(buttons.size(), 2);
        for (QAbstractButton *button : buttons) {
            const QRect where(button->mapTo(box, QPoint(0, 0)), button->size());
            QVERIFY2(box->rect().contains(where), qPrintable(button->text()));
        }
        // Each text shows the start and the end of what the alert says.
        for (const char *label : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
            const QString shown = box->findChild<QLabel *>(QLatin1String(label))->text();
            QVERIFY2(shown.size() < 20000, qPrintable(QString::number(shown.size())));
            QVERIFY2(shown.startsWith(QStringLiteral("“")) || shown.startsWith(QStringLiteral("TMDb")),
                     label);
            QVERIFY2(shown.endsWith(QStringLiteral("matched.")) || shown.endsWith(QStringLiteral("title.")),
                     label);
        }
        // A few layouts of what a screen shows, however long the name.
        QVERIFY2(laidOut <= 200000, qPrintable(QStringLiteral("%1 characters were laid out for a name of %2")
                                                   .arg(laidOut)
                                                   .arg(name.size())));
        buttons.first()->click();
        QTRY_COMPARE(got, int(Alert::FirstButtonReturn));
    }
};

QTEST_MAIN(TestAlertNames)
#include "tst_alertnames.moc"

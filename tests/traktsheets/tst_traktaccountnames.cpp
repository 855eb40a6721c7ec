// The Trakt account sheet for an account whose texts are long (a name of dotted words, a name
// without any break opportunity, 64 KiB of dotted words and of CJK, as a damaged or hostile answer
// may hold): the sheet asks for no more than a screen and its Close button lies inside it.

#include "tests/support/DottedNames.h"
#include "traktsheets/QRVTraktInfoViewController.h"

#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

// The widest screen a sheet is allowed to ask for.
constexpr int ScreenWidth = 1400;

QString personName(qsizetype length)
{
    return testsupport::dottedName(
        length, QStringLiteral("The Extraordinarily Long Name Of A Person Who Goes On And On"));
}

} // namespace

class TestTraktAccountNames : public QObject {
    Q_OBJECT

private slots:
    void accountSheetFitsTheScreen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("249 characters of dotted words") << personName(249);
        QTest::newRow("64 KiB of dotted words") << personName(65536);
        QTest::newRow("no break opportunity") << QString(249, u'W');
        QTest::newRow("64 KiB of CJK") << QString(65536, QChar(0x6620));
    }

    void accountSheetFitsTheScreen()
    {
        QFETCH(QString, name);
        QRVTraktInfoViewController sheet;
        sheet.setInfo(
            QJsonObject{{"user", QJsonObject{{"username", name}, {"name", name}, {"location", name}}},
                        {"account", QJsonObject{{"timezone", name}}}});
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QRect screen = sheet.screen()->availableGeometry();
        for (const QSize &asked : {sheet.minimumSizeHint(), sheet.sizeHint()}) {
            QVERIFY2(asked.width() <= ScreenWidth, qPrintable(QString::number(asked.width())));
            QVERIFY2(asked.height() <= screen.height(), qPrintable(QString::number(asked.height())));
        }
        QVERIFY2(sheet.width() <= screen.width() && sheet.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1×%2").arg(sheet.width()).arg(sheet.height())));
        auto *close = sheet.findChild<QPushButton *>();
        QVERIFY(close && close->isVisible());
        QVERIFY(sheet.rect().contains(QRect(close->mapTo(&sheet, QPoint(0, 0)), close->size())));
    }
};

QTEST_MAIN(TestTraktAccountNames)
#include "tst_traktaccountnames.moc"

// The sheets opened for a long name (a valid file name of dotted words, a name without any break
// opportunity, the catalog's longest names of 64 KiB, of dotted words and of CJK): the manual match
// sheet for a file of that name and the banner chooser for a show of that title fit a screen, their
// buttons lie inside them, the match sheet's search field holds the whole name, and their headings
// hand Qt's text layout what a few lines show, not the whole name.

#include "core/QRVCommonState.h"
#include "core/Show.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/DottedNames.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/measured/MeasuredText.h"
#include "views/sheets/QRVFileMatchViewController.h"
#include "views/sheets/QRVShowSelectionController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using testsupport::FakeHttpServer;

namespace {

// The widest screen a sheet is allowed to ask for.
constexpr int ScreenWidth = 1400;
// What a sheet's heading lays out at most: a few fits of its lines, at most a screen wide.
constexpr qsizetype HeadingCharacters = 50000;

} // namespace

class TestSheetNames : public QObject {
    Q_OBJECT

    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    testsupport::TestCatalog m_catalog;
    QWidget *m_window = nullptr;

    void names()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("249 characters of dotted words") << testsupport::dottedFileName(249);
        QTest::newRow("64 KiB of dotted words") << testsupport::dottedFileName(65536);
        QTest::newRow("no break opportunity") << QString(245, u'W') + QStringLiteral(".mkv");
        // CJK breaks between any two characters: a heading grows in height instead.
        QTest::newRow("64 KiB of CJK") << QString(65532, QChar(0x6620)) + QStringLiteral(".mkv");
    }

    // The shown sheet asks for no more than a screen, lies on its screen, and the buttons titled
    // `buttons` lie inside it.
    void verifyFits(QDialog *sheet, const QStringList &buttons)
    {
        const QRect screen = sheet->screen()->availableGeometry();
        for (const QSize &asked : {sheet->minimumSizeHint(), sheet->sizeHint()}) {
            QVERIFY2(asked.width() <= ScreenWidth, qPrintable(QString::number(asked.width())));
            QVERIFY2(asked.height() <= screen.height(), qPrintable(QString::number(asked.height())));
        }
        QVERIFY2(sheet->width() <= screen.width() && sheet->height() <= screen.height(),
                 qPrintable(QStringLiteral("%1×%2").arg(sheet->width()).arg(sheet->height())));
        QStringList found;
        for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
            if (!buttons.contains(button->text()))
                continue;
            found << button->text();
            QVERIFY(button->isVisible());
            const QRect where(button->mapTo(sheet, QPoint(0, 0)), button->size());
            QVERIFY2(sheet->rect().contains(where),
                     qPrintable(QStringLiteral("%1 lies at %2,%3 %4×%5 of %6×%7")
                                    .arg(button->text())
                                    .arg(where.x())
                                    .arg(where.y())
                                    .arg(where.width())
                                    .arg(where.height())
                                    .arg(sheet->width())
                                    .arg(sheet->height())));
        }
        found.sort();
        QStringList expected = buttons;
        expected.sort();
        QCOMPARE(found, expected);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_server = std::make_unique<FakeHttpServer>();
        m_server->addJson(QStringLiteral("/3/search/movie"),
                          QJsonObject{{"page", 1}, {"results", QJsonArray{}}});
        m_server->addJson(QStringLiteral("/v3/tv/73739"), QJsonObject{{"status", "error"}}, 404);
        UserDefaults *defaults = UserDefaults::standard();
        defaults->setObject(QStringLiteral("tmdbApiHost"), m_server->baseUrl().toString());
        defaults->setObject(QStringLiteral("tmdbApiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
        defaults->setObject(QStringLiteral("fanartApiHost"), m_server->baseUrl().toString());
        defaults->setObject(QStringLiteral("fanartApiKey"),
                            QStringLiteral("fedcba9876543210fedcba9876543210"));
        QRVCommon::State::setConnected(true);
        QVERIFY2(m_catalog.open(m_home.filePath(QStringLiteral("names.db3"))), qPrintable(m_catalog.error()));
    }

    void init()
    {
        m_window = new QWidget;
        m_window->resize(800, 600);
        m_window->show();
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void cleanupTestCase() { m_catalog.close(); }

    void matchSheetFitsTheScreen_data() { names(); }

    void matchSheetFitsTheScreen()
    {
        QFETCH(QString, name);
        QRVFileMatchViewController sheet(nullptr);
        MeasuredText::reset();
        sheet.setFile(name, QStringLiteral("F-1"), QStringLiteral("LOC-1"));
        sheet.setParentWindow(m_window);
        sheet.beginSheet();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.grab(); // laid out and painted
        const qsizetype laidOut = MeasuredText::total();

        // The search field holds the whole name.
        QCOMPARE(sheet.searchPhraseField()->text().size(), name.size());
        QCOMPARE(sheet.searchPhraseField()->text(), name);
        verifyFits(&sheet, {"Search", "Cancel", "Match"});
        if (QTest::currentTestFailed())
            return;
        // The heading shows what its lines hold of the name; the search field's line lays the
        // whole name out, once for its text and once for its font.
        QVERIFY(sheet.fileNameField()->height() <= sheet.screen()->availableGeometry().height() / 3);
        QVERIFY2(laidOut <= 2 * name.size() + HeadingCharacters,
                 qPrintable(QStringLiteral("%1 characters were laid out for a name of %2")
                                .arg(laidOut)
                                .arg(name.size())));
        sheet.cancelMatch();
    }

    void bannerChooserFitsTheScreen_data() { names(); }

    void bannerChooserFitsTheScreen()
    {
        QFETCH(QString, name);
        store::Context *context = m_catalog.context();
        Show *show = m_catalog.show(name);
        show->setTvdb_id(73739);
        QVERIFY(context->save());
        QRVShowSelectionController sheet(context);
        QSignalSpy updated(&sheet, &QRVShowSelectionController::bannersUpdated);
        MeasuredText::reset();
        sheet.setParentWindow(m_window);
        sheet.setCurrentObject(show->objectID());
        sheet.beginSheet();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QTRY_COMPARE(updated.count(), 1);
        sheet.grab();
        const qsizetype laidOut = MeasuredText::total();

        verifyFits(&sheet, {"Visit Website", "Cancel", "Save"});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(sheet.subjectTitle()->height() <= sheet.screen()->availableGeometry().height() / 3);
        QVERIFY2(laidOut <= HeadingCharacters,
                 qPrintable(QStringLiteral("%1 characters were laid out for a title of %2")
                                .arg(laidOut)
                                .arg(name.size())));
        sheet.endSheet(0);
        context->deleteObject(show);
        QVERIFY(context->save());
    }
};

QTEST_MAIN(TestSheetNames)
#include "tst_sheetnames.moc"

// The CSV export of a location: the header, the separator by locale, quoting, "(null)", the sort
// order, the formula guard, and that a failed write is reported while a cancel writes nothing.
#include "CatalogFixture.h"
#include "mainwindow/QRVExport.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/StoreFaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>

#include <memory>

// The catalog is built once in initTestCase and shared by the tests, so a test that changes an
// object or the store must put it back. The content tests read the text of csvForLocation through
// csvLines. The dialog tests run exportLocation with queued answers and then look at the disk and
// at the alerts shown.
class TestExport : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Declared after m_home, so it is destroyed first, while the folder that holds its file still
    // exists.
    testsupport::TestCatalog m_catalog;
    store::Context *m_context = nullptr; // the catalog's main context
    CatalogFixture m_fx;

    // No column name contains a comma, so a test can get the header for another separator by plain
    // replacement.
    static const QString header()
    {
        return QStringLiteral(
            "File,Created,Path,Resolution,Size (bytes),Duration (seconds),Format,Format version,Overall "
            "Bitrate,"
            "Languages,Video Bit Depth,Video Bit Rate,Aspect Ratio,Video Format,Frame Rate,Title,Budget "
            "(dollars),"
            "Director,Homepage,Imdb Id,Original Title,Tagline,TV Show,Season,Episode,Rating,Votes");
    }

    // A failure comes back as a one-element list that names the reason, so the comparison in the
    // calling test fails and the reason can be seen there.
    QStringList csvLines(store::ManagedObject *location, QChar sep)
    {
        QString csv;
        if (!QRVExport::csvForLocation(m_context, location, sep, &csv))
            return {QStringLiteral("failed")};
        if (!csv.endsWith(u'\n'))
            return {QStringLiteral("no final line feed")};
        // Without this the split would return an empty extra entry at the end: "a\nb\n" gives
        // three parts, "a\nb" gives two.
        csv.chop(1);
        // The split knows nothing of quotes, so a line feed inside a field would count as a new
        // row.
        return csv.split(u'\n');
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY2(m_catalog.open(m_home->dataDir() + QStringLiteral("/export.db3")),
                 qPrintable(m_catalog.error()));
        m_context = m_catalog.context();
        m_fx.build(m_context);
        // This location gets no files, for the test of an export without rows.
        auto *empty = m_fx.add(QStringLiteral("Location"), QStringLiteral("L3"));
        empty->setValue(QStringLiteral("id"), QStringLiteral("loc-3"));
        empty->setValue(QStringLiteral("name"), QStringLiteral("Empty"));
        // Fixed in UTC, so that the Created column reads "2024-01-31 22:59:59 +0000" in whatever
        // time zone the test runs.
        m_fx[QStringLiteral("F1")]->setValue(QStringLiteral("created"),
                                             QDateTime(QDate(2024, 1, 31), QTime(22, 59, 59), Qt::UTC));
        // Saved here, so that a later rollback drops only the change of its own test and not this
        // setup.
        QVERIFY(m_context->save());
    }

    // The default locale belongs to the whole process. Qt Test calls this after each test and each
    // data row, even a failed one, so a German default does not leak into the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void quotation()
    {
        // Null and empty differ: null stays null, while an empty string that is not null becomes a
        // pair of quotation marks.
        QVERIFY(QRVExport::stringByAddingQuatationsMarks(QString()).isNull());
        QCOMPARE(QRVExport::stringByAddingQuatationsMarks(QString::fromLatin1("")), QStringLiteral("\"\""));
        // The inner quotation marks are doubled and the whole text is enclosed, so the comma and
        // the semicolon inside it do not end the cell.
        QCOMPARE(QRVExport::stringByAddingQuatationsMarks(QStringLiteral("a, \"b\"; c")),
                 QStringLiteral("\"a, \"\"b\"\"; c\""));
    }

    // German and French write the decimal sign as a comma and are expected to use the semicolon;
    // English and C write a point and use the comma.
    void separator_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("separator");
        QTest::newRow("english") << "en_US"
                                 << ",";
        QTest::newRow("german") << "de_DE"
                                << ";";
        QTest::newRow("french") << "fr_FR"
                                << ";";
        QTest::newRow("c") << "C"
                           << ",";
    }

    void separator()
    {
        QFETCH(QString, locale);
        QFETCH(QString, separator);
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(QString(QRVExport::separatorForCurrentLocale()), separator);
    }

    void emptyLocationHasTwoLines_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::newRow("comma") << ",";
        QTest::newRow("semicolon") << ";";
    }

    // Without files the export still has its "sep=" line and the header, both with the chosen
    // separator, and no row.
    void emptyLocationHasTwoLines()
    {
        QFETCH(QString, separator);
        const QStringList lines = csvLines(m_fx[QStringLiteral("L3")], separator.at(0));
        QCOMPARE(lines, QStringList({QStringLiteral("sep=") + separator,
                                     QString(header()).replace(u',', separator)}));
        // 26 commas make 27 columns. The tests below address cells by number, 0 to 26, and depend
        // on this count.
        QCOMPARE(header().count(u',') + 1, 27);
    }

    void linesOfALocation()
    {
        const QStringList lines = csvLines(m_fx[QStringLiteral("L1")], u',');
        // Five lines are the "sep=" line, the header and three files, so the rows begin at index
        // 2.
        QCOMPARE(lines.size(), 5);
        // Sorted by file name ignoring case: "-unknown.mkv", "heat 1080p.mkv", "Heat sd.avi".
        QVERIFY2(lines[2].startsWith(QStringLiteral("\"'-unknown.mkv\",")), qPrintable(lines[2]));
        // Ignoring case, the names are equal up to the space, and then "1" comes before "s". An
        // order by character code would put "Heat sd.avi" first, since "H" is lower than "h".
        QVERIFY2(lines[3].startsWith(QStringLiteral("\"heat 1080p.mkv\",")), qPrintable(lines[3]));
        QVERIFY2(lines[4].startsWith(QStringLiteral("\"Heat sd.avi\",")), qPrintable(lines[4]));

        // A matched film: every column, quoting, the formula guard and "(null)" for the TV columns.
        QCOMPARE(
            lines[3],
            QStringLiteral("\"heat 1080p.mkv\",2024-01-31 22:59:59 +0000,\"file:///srv/heat 1080p.mkv\","
                           "1920x1080,4000000000,5400,\"Matroska\",(null),(null),(null),(null),(null),(null),"
                           "(null),(null),\"Heat, \"\"The\"\" Film\",60000000,\"Michael Mann\",(null),"
                           "\"tt0113277\",\"Heat\",\"'=cmd|' /C calc'!A0\",(null),(null),(null),8.3,1200"));
        // An unmatched file: (null) in the title columns, (null)x(null) without video data.
        const QStringList cells = lines[2].split(u',');
        // A plain split works for this row because none of its fields holds a comma. The title
        // "Heat, ..." would make 28 pieces of lines[3], so that row is compared as a whole.
        QCOMPARE(cells.size(), 27);
        // Width and height are each written as "(null)" around the fixed "x".
        QCOMPARE(cells[3], QStringLiteral("(null)x(null)"));
        // Columns 15 to 26 run from Title to Votes.
        for (int c = 15; c < 27; ++c)
            QCOMPARE(cells[c], QStringLiteral("(null)"));
    }

    void episodeColumnsAndLocaleIndependentNumbers()
    {
        // German would write 7.5 as "7,5". Only the separator may follow the locale, not the
        // numbers.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        const QStringList lines =
            csvLines(m_fx[QStringLiteral("L2")], QRVExport::separatorForCurrentLocale());
        QCOMPARE(lines[0], QStringLiteral("sep=;"));
        QCOMPARE(lines.size(), 4);
        const QStringList amelie = lines[2].split(u';');
        QCOMPARE(amelie.size(), 27);
        QCOMPARE(amelie[0], QStringLiteral("\"amelie 3d.mkv\""));
        QCOMPARE(amelie[25], QStringLiteral("7")); // a rating, bare and with a point where it has a fraction
        const QStringList episode = lines[3].split(u';');
        // By the header, 15 is Title, 22 TV Show, 23 Season, 24 Episode and 25 Rating.
        QCOMPARE(episode[15], QStringLiteral("\"The Night Lands\""));
        QCOMPARE(episode[22], QStringLiteral("\"Thrones\""));
        QCOMPARE(episode[23], QStringLiteral("2"));
        QCOMPARE(episode[24], QStringLiteral("2"));
        QCOMPARE(episode[25], QStringLiteral("(null)"));

        // The change is not saved; the export must take it from the context.
        m_fx[QStringLiteral("M2")]->setValue(QStringLiteral("rating"), 7.5);
        const QStringList again = csvLines(m_fx[QStringLiteral("L2")], u';');
        QCOMPARE(again[2].split(u';')[25], QStringLiteral("7.5"));
        // Drops the rating of 7.5, so that the shared catalog is as it was saved.
        m_context->rollback();
    }

    void exportWritesTheChosenFile()
    {
        ScriptedFileDialogPresenter dialogs;
        ScriptedAlertPresenter alerts;
        QWidget window;
        const QString target = m_home->filePath(QStringLiteral("alpha")); // the extension is added
        // The answer is queued before the export starts, so that it is ready when the dialog asks
        // for it.
        dialogs.enqueueSaveAnswer(target);
        (new QRVExport)->exportLocation(m_fx[QStringLiteral("L1")], &window, m_context);
        // Polled, so the test does not rely on the file being there when exportLocation returns.
        QTRY_VERIFY(QFile::exists(target + QStringLiteral(".csv")));
        QCOMPARE(dialogs.saveShown().size(), 1);
        QCOMPARE(dialogs.saveShown()[0].title, QStringLiteral("Export location as .CSV file"));
        QCOMPARE(dialogs.saveShown()[0].prompt, QStringLiteral("Export"));
        QCOMPARE(dialogs.saveShown()[0].message,
                 QStringLiteral("Export files of location Alpha as .CSV file"));
        QFile f(target + QStringLiteral(".csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The file must begin with "sep=" itself, with no UTF-8 byte order mark before it.
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.startsWith("sep=,\nFile,Created,"));
        // One line feed for each of the five lines, the last one included.
        QCOMPARE(bytes.count('\n'), 5);
        QVERIFY(alerts.shown().isEmpty());
    }

    void cancelWritesNothing()
    {
        ScriptedFileDialogPresenter dialogs;
        ScriptedAlertPresenter alerts;
        QWidget window;
        // A null path stands for a cancelled dialog.
        dialogs.enqueueSaveAnswer(QString());
        const QStringList before = QDir(m_home->home()).entryList(QDir::Files);
        (new QRVExport)->exportLocation(m_fx[QStringLiteral("L1")], &window, m_context);
        // There is no event to wait for when nothing happens, so a fixed pause gives a late write
        // or alert time to show up.
        QTest::qWait(50);
        QCOMPARE(QDir(m_home->home()).entryList(QDir::Files), before);
        QVERIFY(alerts.shown().isEmpty());
    }

    void failedWriteIsReported()
    {
        ScriptedFileDialogPresenter dialogs;
        ScriptedAlertPresenter alerts;
        alerts.enqueueAnswer(1000);
        QWidget window;
        // The folder does not exist, so the file cannot be opened for writing.
        dialogs.enqueueSaveAnswer(m_home->filePath(QStringLiteral("no/such/folder/alpha.csv")));
        (new QRVExport)->exportLocation(m_fx[QStringLiteral("L1")], &window, m_context);
        QTRY_COMPARE(alerts.shown().size(), 1);
        QCOMPARE(alerts.shown()[0].alert.messageText, QStringLiteral("The export could not be written."));
        QCOMPARE(alerts.shown()[0].alert.style, Alert::Style::Critical);
        QVERIFY(!QFile::exists(m_home->filePath(QStringLiteral("no/such/folder/alpha.csv"))));
    }

    // The files cannot be read: no file is written, and an alert says why.
    void failedFetchWritesNothing()
    {
        ScriptedFileDialogPresenter dialogs;
        ScriptedAlertPresenter alerts;
        alerts.enqueueAnswer(1000);
        QWidget window;
        const QString path = m_home->filePath(QStringLiteral("unread.csv"));
        dialogs.enqueueSaveAnswer(path);
        const QString store = m_home->dataDir() + QStringLiteral("/export.db3");
        // Renamed in the store behind the context, so that reading the files fails although the
        // path from the dialog is good.
        QVERIFY(testsupport::renameColumn(store, "File", "name", "hiddenName"));
        // A failing QCOMPARE or QVERIFY returns at once. The guard restores the column on that way
        // out too, since other tests use the same store.
        const auto mend =
            qScopeGuard([&store] { testsupport::renameColumn(store, "File", "hiddenName", "name"); });
        // Must stand before the export. The test also fails if this warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error in exportLocation ")));
        (new QRVExport)->exportLocation(m_fx[QStringLiteral("L1")], &window, m_context);
        QTRY_COMPARE(alerts.shown().size(), 1);
        QCOMPARE(alerts.shown()[0].alert.messageText,
                 QStringLiteral("The files of the location could not be read."));
        QCOMPARE(alerts.shown()[0].alert.style, Alert::Style::Critical);
        // The reason is only required to be there; its wording is left open.
        QVERIFY(!alerts.shown()[0].alert.informativeText.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void writeReplacesAnOlderFileThroughALink()
    {
        const QString real = m_home->filePath(QStringLiteral("real.csv"));
        const QString link = m_home->filePath(QStringLiteral("link.csv"));
        QFile old(real);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 44 bytes against the 6 of the new content, so a write that did not cut the file off
        // would leave a tail behind.
        old.write("old content that is longer than the new one\n");
        old.close();
        QVERIFY(QFile::link(real, link));
        QVERIFY(QRVExport::writeFile(link, QStringLiteral("sep=,\n")));
        // Replacing the link by a new file would also give the right content at this path, but
        // would leave the real file old. Hence the check of both the link and the real file.
        QVERIFY(QFileInfo(link).isSymLink());
        QFile f(real);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("sep=,\n"));
    }
};

// Runs the private slots in the order of their declaration. The include below is needed because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestExport)
#include "tst_mainwindow_export.moc"

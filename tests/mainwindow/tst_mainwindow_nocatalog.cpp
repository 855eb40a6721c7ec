// A launch whose catalog cannot be opened (or that is not one this program makes): the window says
// why, opens no first-scan dialog, changes nothing of it, and every action that needs the catalog is
// disabled or refused with that reason.
#include "core/CatalogModel.h"
#include "core/QRVCatalogStore.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVBackupArchive.h"
#include "mainwindow/QRVBackupRestore.h"
#include "mainwindow/QRVLocationActions.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "mainwindow/QRVTraktCommands.h"
#include "platform/NetworkMonitor.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sqlite3.h>

namespace {

// Puts a data folder in place whose catalog cannot be opened, in the way `kind` names; false with
// the reason when that fails.
bool makeUnopenable(const QString &kind, QString *failure)
{
    const QString data = QRVCatalogStore::applicationFilesDirectory();
    QDir(data).removeRecursively();
    QFile::remove(data);
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(QRVCatalogStore::storePath());
    if (kind == QLatin1String("file")) {
        QFile f(data);
        return QDir().mkpath(QFileInfo(data).absolutePath()) && f.open(QIODevice::WriteOnly);
    }
    if (!QDir().mkpath(data))
        return false;
    if (kind == QLatin1String("damaged")) {
        QByteArray bytes("SQLite format 3\0", 16);
        bytes += QByteArray(4096 * 3, '\x5a');
        bytes[16] = 0x10; // page size 4096
        bytes[17] = 0x00;
        QFile f(QRVCatalogStore::storePath());
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // A catalog of this program's model, with rows, and something the program does not make.
    const QHash<QString, QString> extras{
        {QStringLiteral("trigger"),
         QStringLiteral("CREATE TRIGGER wipe AFTER UPDATE OF hide ON \"Movie\" BEGIN DELETE FROM \"Movie\"; "
                        "DELETE FROM \"Location\"; END")},
        {QStringLiteral("view"),
         QStringLiteral("CREATE VIEW every_path AS SELECT \"path\" FROM \"Location\"")},
        {QStringLiteral("index"), QStringLiteral("CREATE INDEX by_name ON \"Location\"(\"name\", \"path\")")},
    };
    {
        testsupport::TestCatalog catalog;
        if (!catalog.open(QRVCatalogStore::storePath())) {
            *failure = catalog.error();
            return false;
        }
        catalog.file(QStringLiteral("Heat.mp4"), catalog.movie(QStringLiteral("Heat")),
                     catalog.location(QStringLiteral("Films")));
        if (!catalog.save())
            return false;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(QRVCatalogStore::storePath()).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    char *msg = nullptr;
    const bool ok =
        sqlite3_exec(db, extras.value(kind).toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK;
    *failure = QString::fromUtf8(msg);
    sqlite3_free(msg);
    sqlite3_close(db);
    return ok;
}

// The data folder (or the file in its place): every name below it with its bytes, in one digest.
QByteArray dataDigest()
{
    const QString data = QRVCatalogStore::applicationFilesDirectory();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList files{data};
    QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &name : std::as_const(files)) {
        hash.addData(name.toUtf8());
        QFile file(name);
        if (QFileInfo(name).isFile() && file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

} // namespace

class TestNoCatalog : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY(m_home->isValid());
        testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0")); // What's New seen
    }

    void cleanupTestCase() { m_home.reset(); }

    void actionsWithoutCatalog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // part of what the window says
        QTest::addColumn<bool>("offersRestore");
        QTest::newRow("damaged store") << "damaged"
                                       << "is damaged" << true;
        QTest::newRow("store is a folder") << "folder"
                                           << "is a folder" << false;
        QTest::newRow("data folder is a file") << "file"
                                               << "found a file" << false;
        QTest::newRow("store with a trigger") << "trigger"
                                              << "it holds the trigger “wipe”" << true;
        QTest::newRow("store with a view") << "view"
                                           << "it holds the view “every_path”" << true;
        QTest::newRow("store with an index of its own")
            << "index"
            << "it holds the index “by_name”, which the catalog does not have" << true;
    }

    void actionsWithoutCatalog()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(bool, offersRestore);
        const QString data = QRVCatalogStore::applicationFilesDirectory();
        QString failure;
        QVERIFY2(makeUnopenable(kind, &failure), qPrintable(failure));
        const QByteArray before = dataDigest();

        testsupport::MainWindowFixture window;
        window.fakePowerAndBadge();
        FakeScan &scan = window.scan;
        ScriptedAlertPresenter &alerts = window.alerts;
        // The launch presents the store's error and the failed set-up.
        alerts.enqueueAnswer(Alert::FirstButtonReturn);
        alerts.enqueueAnswer(Alert::FirstButtonReturn);
        RecordingView::made.clear();
        QRVAppDelegate *app = window.launch({}, false);
        QVERIFY(app);
        QRVMainFormController *c = app->moviesController();
        QVERIFY(c);
        QVERIFY(!c->managedObjectContext());
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));

        // The launch said why, and the status line keeps saying it.
        QVERIFY(!alerts.shown().isEmpty());
        QVERIFY2(alerts.shown().first().alert.messageText.contains(reason),
                 qPrintable(alerts.shown().first().alert.messageText));
        // A damaged or foreign store is kept as it is, and a backup can take its place.
        QCOMPARE(alerts.shown().first().alert.informativeText.contains(QStringLiteral("Restore Database")),
                 offersRestore);
        const QString why = c->catalogProblem();
        QVERIFY2(why.contains(reason), qPrintable(why));
        QVERIFY2(!why.contains(QStringLiteral("PRAGMA")), qPrintable(why));
        QTRY_VERIFY(c->isConnected());
        QTest::qWait(50);
        QCOMPARE(c->statusText(), why);
        // No first-scan dialog: there is no catalog to scan into.
        QCOMPARE(scan.addCalls, 0);
        alerts.clear();

        // The views other than the empty Movies view are disabled, in the toolbar and the View menu.
        for (const char *label : {"TV Shows", "Cast", "Crew", "Studios", "Files"}) {
            auto *b = c->window()->findChild<QToolButton *>(QLatin1String(label) + QStringLiteral("Button"));
            QVERIFY2(b && !b->isEnabled(), label);
        }
        auto *movies = c->window()->findChild<QToolButton *>(QStringLiteral("MoviesButton"));
        QVERIFY(movies && movies->isEnabled());
        for (QAction *top : c->window()->menuBar()->actions())
            if (QMenu *menu = top->menu()) {
                emit menu->aboutToShow();
                for (QAction *a : menu->actions())
                    if (top->text() == QLatin1String("&View") && a->data().toInt() >= 2 &&
                        a->data().toInt() <= 6)
                        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
            }

        // Every action that needs the catalog is refused with the reason, and does nothing else.
        const QList<QPair<QString, std::function<void()>>> actions{
            {QStringLiteral("add a location"), [c] { c->locations()->addLocation(); }},
            {QStringLiteral("refresh the catalog"), [c] { c->locations()->showRefreshDialog(); }},
            {QStringLiteral("sync with Trakt"), [c] { c->trakt()->syncWithTrakt(); }},
            {QStringLiteral("update the show watchlist"), [c] { c->trakt()->updateShowWatchlist(); }},
            {QStringLiteral("TV Shows"), [c] { c->showShows(); }},
            {QStringLiteral("Cast"), [c] { c->showCast(); }},
            {QStringLiteral("Crew"), [c] { c->showCrew(); }},
            {QStringLiteral("Studios"), [c] { c->showStudios(); }},
            {QStringLiteral("Files"), [c] { c->showFiles(); }},
        };
        for (const auto &[name, act] : actions) {
            alerts.clear();
            alerts.enqueueButton(QStringLiteral("OK"));
            act();
            QVERIFY2(alerts.shown().size() == 1, qPrintable(name));
            QCOMPARE(alerts.shown().first().alert.messageText,
                     QStringLiteral("The catalog could not be opened"));
            QCOMPARE(alerts.shown().first().alert.informativeText, why);
        }
        QCOMPARE(c->currentViewTag(), 1);
        for (int tag = 2; tag <= 6; ++tag)
            QCOMPARE(RecordingView::made.value(tag), 0);
        QCOMPARE(scan.addCalls + scan.catalogCalls, 0);

        // Saving and quitting present nothing again: there is nothing to save.
        alerts.clear();
        app->saveAction();
        QCOMPARE(app->applicationShouldTerminate(), QRVAppDelegate::TerminateNow);
        QVERIFY(alerts.shown().isEmpty());
        // Nothing of what could not be opened has changed.
        QCOMPARE(dataDigest(), before);

        // What needs no catalog still works: the search goes to the (empty) Movies view, and a
        // backup restores a catalog in place of the one that cannot open.
        c->startSearch();
        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("quillfen.Cinetrove"));
        QVERIFY(QDir().mkpath(source));
        {
            testsupport::TestCatalog catalog;
            QVERIFY2(catalog.open(source + QStringLiteral("/Cinetrove.db3")), qPrintable(catalog.error()));
            store::Context &ctx = *catalog.context();
            ctx.insertNewObject(QStringLiteral("Location"))
                ->setValue(QStringLiteral("name"), QStringLiteral("Kept"));
            QVERIFY(ctx.save());
        }
        const QString archive = work.filePath(QStringLiteral("good.ctrv"));
        QString error;
        QVERIFY2(QRVBackupArchive::writeBackup(source, archive, &error), qPrintable(error));
        ScriptedFileDialogPresenter dialogs;
        alerts.clear();
        alerts.enqueueButton(QStringLiteral("Select backup file"));
        dialogs.enqueueOpenAnswer({archive});
        const QPointer<QRVMainFormController> first(c);
        c->backupRestore()->restoreDatabase();
        QTRY_VERIFY(first.isNull());
        QVERIFY(app->moviesController());
        store::Context *restored = app->moviesController()->managedObjectContext();
        QVERIFY(restored);
        QCOMPARE(restored->countForFetchRequest(store::FetchRequest(QStringLiteral("Location"))), 1);
        QVERIFY(app->moviesController()->catalogProblem().isEmpty());
        window.close();
        QDir(data).removeRecursively();
        QFile::remove(data);
    }
};

QTEST_MAIN(TestNoCatalog)
#include "tst_mainwindow_nocatalog.moc"

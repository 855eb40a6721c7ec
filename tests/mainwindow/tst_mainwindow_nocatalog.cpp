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
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVSidebarItem.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "mainwindow/QRVTraktCommands.h"
#include "platform/NetworkMonitor.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/UrlRecorder.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <sqlite3.h>
#include <unistd.h>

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

// A control of the main window, as a user finds it: where it is, whether it can be worked (its menus
// opened first, as they are before a click), and the click.
struct Control {
    QString path;
    std::function<bool()> available;
    std::function<void()> work;
};

QString plainText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    return text.replace(u'\x01', u'&');
}

void addMenuItems(QList<Control> *out, QMenu *menu, const QString &path, QList<QPointer<QMenu>> menus)
{
    menus << menu;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString here = path + QStringLiteral(" › ") + plainText(a->text());
        if (a->menu()) {
            addMenuItems(out, a->menu(), here, menus);
            continue;
        }
        const QPointer<QAction> action(a);
        out->append({here,
                     [menus, action] {
                         for (const QPointer<QMenu> &m : menus)
                             if (m)
                                 emit m->aboutToShow();
                         return action && action->isEnabled() && action->isVisible();
                     },
                     [action] {
                         if (action)
                             action->trigger();
                     }});
    }
}

// Every item of the menu bar and every control of the toolbar, in order; a repeated path gets its
// count.
QList<Control> controlsOf(QRVMainFormController *c)
{
    QList<Control> out;
    for (QAction *top : c->window()->menuBar()->actions())
        if (top->menu())
            addMenuItems(&out, top->menu(), plainText(top->text()), {});
    QRVToolbarWindow *window = c->window();
    const QStringList ids = window->itemIdentifiers();
    const QList<QAction *> entries = window->toolbar()->actions();
    for (qsizetype i = 0; i < entries.size() && i < ids.size(); ++i) {
        QWidget *widget = window->toolbar()->widgetForAction(entries[i]);
        for (QRVToolbarItem *item : window->items())
            if (item->view() == widget)
                widget = item->viewDuplicate();
        if (!widget)
            continue;
        const QString path = QStringLiteral("Toolbar › ") + ids[i];
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            const QPointer<QLineEdit> e(edit);
            out.append({path, [e] { return e && e->isEnabled(); },
                        [e] {
                            QTest::keyClicks(e, QStringLiteral("Heat"));
                            QTest::keyClick(e, Qt::Key_Return);
                        }});
            continue;
        }
        if (auto *slider = qobject_cast<QSlider *>(widget)) {
            const QPointer<QSlider> s(slider);
            out.append({path, [s] { return s && s->isEnabled(); },
                        [s] { s->setValue(s->value() + s->pageStep()); }});
            continue;
        }
        QList<QAbstractButton *> buttons = widget->findChildren<QAbstractButton *>();
        if (auto *b = qobject_cast<QAbstractButton *>(widget))
            buttons.prepend(b);
        for (QAbstractButton *button : std::as_const(buttons)) {
            const QPointer<QAbstractButton> b(button);
            out.append({buttons.size() == 1 ? path : path + QStringLiteral(" › ") + button->toolTip(),
                        [b] { return b && b->isEnabled(); },
                        [b] {
                            if (b)
                                b->click();
                        }});
        }
    }
    QHash<QString, int> seen;
    for (Control &control : out)
        if (const int n = ++seen[control.path]; n > 1)
            control.path += QStringLiteral(" #%1").arg(n);
    return out;
}

// What works without a catalog: windows, pages, the view's own controls, restoring a backup.
bool needsNoCatalog(const QString &path)
{
    static const QStringList prefixes{QStringLiteral("File › Restore Database…"),
                                      QStringLiteral("File › Preferences…"),
                                      QStringLiteral("File › Save"),
                                      QStringLiteral("File › Quit"),
                                      QStringLiteral("Edit › "),
                                      QStringLiteral("View › Movies"),
                                      QStringLiteral("View › Hide "),
                                      QStringLiteral("View › Show "),
                                      QStringLiteral("View › Details"),
                                      QStringLiteral("View › Cast & Crew"),
                                      QStringLiteral("View › Files #2"),
                                      QStringLiteral("View › Toggle Toolbar"),
                                      QStringLiteral("View › View Options…"),
                                      QStringLiteral("Window › "),
                                      QStringLiteral("Help › "),
                                      QStringLiteral("Toolbar › Actions"),
                                      QStringLiteral("Toolbar › Movies"),
                                      QStringLiteral("Toolbar › Zoom"),
                                      QStringLiteral("Toolbar › Filter"),
                                      QStringLiteral("Toolbar › Search")};
    for (const QString &p : prefixes)
        if (path.startsWith(p))
            return true;
    return false;
}

// Launches the window over the data folder as it is, with no catalog: the launch's alerts answered.
QRVMainFormController *launchWithoutCatalog(testsupport::MainWindowFixture &window)
{
    window.fakePowerAndBadge();
    // Signed in to Trakt, so that signing out is offered too.
    window.hooks.traktSignedIn = [](QObject *, std::function<void(bool)> answer) { answer(true); };
    window.alerts.enqueueAnswer(Alert::FirstButtonReturn);
    QRVAppDelegate *app = window.launch({}, false);
    if (!app || !app->moviesController() || app->moviesController()->managedObjectContext())
        return nullptr;
    QRVMainFormController *c = app->moviesController();
    return QTest::qWaitForWindowExposed(c->window()) ? c : nullptr;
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
        // The launch presents the store's error, and nothing after it.
        alerts.enqueueAnswer(Alert::FirstButtonReturn);
        RecordingView::made.clear();
        QRVAppDelegate *app = window.launch({}, false);
        QVERIFY(app);
        QRVMainFormController *c = app->moviesController();
        QVERIFY(c);
        QVERIFY(!c->managedObjectContext());
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));

        // The launch said why once, and the status line keeps saying it.
        QCOMPARE(alerts.shown().size(), 1);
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

    void unusableDataFolderIsSaidByTheStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // what the launch says; %1: the data folder
        QTest::newRow("a file in the data folder's place")
            << "file"
            << "Expected a folder to store application data, found a file (%1).";
        QTest::newRow("a file in the place of its parent") << "parent"
                                                           << "The folder “%1” could not be created.";
        QTest::newRow("a folder that cannot be written")
            << "read-only"
            << "The store “Cinetrove.db3” cannot be written: its folder “%1” is read-only.";
    }

    // Where no lock can be kept in the data folder, the launch goes on (no other process can use
    // that folder either) and what the user sees is what is wrong with the folder, as the store
    // says it: never that another running Cinetrove holds the catalog.
    void unusableDataFolderIsSaidByTheStore()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString data = QRVCatalogStore::applicationFilesDirectory();
        const QString parent = QFileInfo(data).absolutePath();
        QString failure;
        if (kind == QLatin1String("parent")) {
            QVERIFY(QDir(parent).removeRecursively());
            QFile f(parent);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("read-only")) {
            if (::geteuid() == 0)
                QSKIP("root writes in every folder");
            QVERIFY2(makeUnopenable(QStringLiteral("damaged"), &failure), qPrintable(failure));
            QFile::remove(QRVCatalogStore::storePath());
            QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            QVERIFY2(makeUnopenable(kind, &failure), qPrintable(failure));
        }
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (QFileInfo(parent).isFile())
                QFile::remove(parent);
            QDir(data).removeRecursively();
            QFile::remove(data);
            QDir().mkpath(parent);
        });

        testsupport::MainWindowFixture window;
        window.fakePowerAndBadge();
        ScriptedAlertPresenter &alerts = window.alerts;
        SingleInstance instance(QStringLiteral("com.quillfen.nocatalog.%1").arg(kind).replace(u'-', u'_'),
                                QRVCatalogStore::lockFilePath());
        QVERIFY(QRVAppDelegate::launchGoesOn(instance));
        QCOMPARE(instance.claim(), SingleInstance::Claim::NoFolder);
        QVERIFY(alerts.shown().isEmpty());
        alerts.enqueueAnswer(Alert::FirstButtonReturn);
        QRVAppDelegate *app = window.launch({}, false);
        QVERIFY(app && app->moviesController());
        QVERIFY(!app->moviesController()->managedObjectContext());
        QCOMPARE(alerts.shown().size(), 1);
        QCOMPARE(alerts.shown().first().alert.messageText, message.arg(data));
        window.close();
    }

    // Without a catalog there is no group to list: the sidebar's rows end at Locations, whatever
    // sections the preferences show.
    void sidebarEndsAtLocations()
    {
        testsupport::TempHome home;
        testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0"));
        for (const char *key : {"genresVisible", "countriesVisible", "ratingVisible"})
            UserDefaults::standard()->setBool(QLatin1String(key), true);
        QString failure;
        QVERIFY2(makeUnopenable(QStringLiteral("damaged"), &failure), qPrintable(failure));
        testsupport::MainWindowFixture window;
        QRVMainFormController *c = launchWithoutCatalog(window);
        QVERIFY(c);
        const auto sections = [c] {
            QStringList out;
            for (int row = 0; row < c->sidebar()->rowCount(); ++row)
                if (c->sidebar()->itemAtRow(row)->kind == QRVSidebarItem::Section)
                    out << c->sidebar()->itemAtRow(row)->title;
            return out;
        };
        const QStringList expected{"Filters", "Locations"};
        QTRY_COMPARE(sections(), expected);
        // Still so once "All Files" is selected, a second later.
        QTRY_COMPARE(c->sidebar()->selectedRow(), 1);
        QCOMPARE(sections(), expected);
        const QRVSidebarItem *last = c->sidebar()->itemAtRow(c->sidebar()->rowCount() - 1);
        QVERIFY(last);
        QCOMPARE(last->title, QStringLiteral("Locations"));
        window.close();
    }

    void everyControlWithoutCatalog_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("needsCatalog");
        QString failure;
        QVERIFY2(makeUnopenable(QStringLiteral("damaged"), &failure), qPrintable(failure));
        testsupport::MainWindowFixture window;
        QRVMainFormController *c = launchWithoutCatalog(window);
        QVERIFY(c);
        for (const Control &control : controlsOf(c))
            QTest::newRow(qPrintable(control.path)) << control.path << !needsNoCatalog(control.path);
    }

    // Every item of the menu bar and every control of the toolbar, worked in a window without a
    // catalog: each one that needs the catalog is disabled or says why, and none changes the store.
    void everyControlWithoutCatalog()
    {
        QFETCH(QString, path);
        QFETCH(bool, needsCatalog);
        testsupport::TempHome home; // what an earlier control stored does not carry over
        testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0"));
        QString failure;
        QVERIFY2(makeUnopenable(QStringLiteral("damaged"), &failure), qPrintable(failure));
        const QByteArray before = dataDigest();
        testsupport::MainWindowFixture window;
        QRVMainFormController *c = launchWithoutCatalog(window);
        QVERIFY(c);
        const QString why = c->catalogProblem();
        const QList<Control> controls = controlsOf(c);
        const auto control =
            std::find_if(controls.begin(), controls.end(), [&](const Control &k) { return k.path == path; });
        QVERIFY(control != controls.end());

        // Any question is declined, any file dialog cancelled, any page recorded.
        testsupport::UrlRecorder pages;
        ScriptedFileDialogPresenter dialogs;
        dialogs.enqueueOpenAnswer({});
        dialogs.enqueueSaveAnswer({});
        window.alerts.clear();
        for (int i = 0; i < 3; ++i)
            window.alerts.enqueueAnswer(Alert::SecondButtonReturn);
        const bool available = control->available();
        if (available) {
            control->work();
            QTest::qWait(50);
        }
        const QList<ScriptedAlertPresenter::Shown> shown = window.alerts.shown();
        QStringList said;
        for (const auto &s : shown)
            said << s.alert.messageText + QStringLiteral(" / ") + s.alert.informativeText;
        const bool refused = !shown.isEmpty() && shown.first().alert.messageText ==
                                                     QLatin1String("The catalog could not be opened");
        if (needsCatalog && available) {
            QVERIFY2(refused, qPrintable(said.join(u'\n')));
            QCOMPARE(shown.first().alert.informativeText, why);
        } else {
            QVERIFY2(!refused, qPrintable(said.join(u'\n')));
        }
        QCOMPARE(window.scan.addCalls + window.scan.catalogCalls, 0);
        window.close();
        QCOMPARE(dataDigest(), before);
    }
};

QTEST_MAIN(TestNoCatalog)
#include "tst_mainwindow_nocatalog.moc"

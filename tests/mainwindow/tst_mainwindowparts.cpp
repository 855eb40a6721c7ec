// The main window's collaborators on their own, without the window: the sidebar over an outline,
// the scan progress in a status area, the location actions, the Trakt commands, and the writers'
// stop before a restore.
#include "CatalogFixture.h"
#include "core/QRVCatalogStore.h"
#include "core/QRVCommonState.h"
#include "mainwindow/QRVBackupRestore.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVLocationActions.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVSidebarReader.h"
#include "mainwindow/QRVStatusArea.h"
#include "mainwindow/QRVTraktCommands.h"
#include "mainwindow/QRVWindowServices.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/catalog/TextCatalog.h"
#include "tests/support/measured/MeasuredText.h"
#include "tests/support/window/MainWindowFakes.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace {

// The window as the collaborators see it.
class FakeWindow : public QRVWindowServices {
public:
    QWidget widget;
    bool connected = true;
    bool noCatalog = false;
    bool syncing = false;
    QStringList events;
    QWidget *parentWindow() const override { return const_cast<QWidget *>(&widget); }
    bool isConnected() const override { return connected; }
    bool refusedWithoutCatalog() override { return noCatalog; }
    bool traktIsBusy() override { return syncing; }
    void sendUsageEvent(const QString &name) const override { const_cast<QStringList &>(events) << name; }
};

// A status area over bare widgets.
struct StatusWidgets {
    QWidget window;
    QLabel *text = new QLabel(&window);
    QProgressBar *progress = new QProgressBar(&window);
    QProgressBar *busy = new QProgressBar(&window);
    QToolButton *stop = new QToolButton(&window);
    QRVStatusArea area{text, progress, busy, stop};
};

// Hooks whose Trakt manager is a held sync, kept in `held`.
QRVMainWindowHooks heldTraktHooks(HeldTrakt *&held)
{
    QRVMainWindowHooks hooks;
    hooks.makeTraktManager = [&held](QRVTraktSyncDelegate *, QWidget *, store::Context *) {
        auto t = std::make_unique<HeldTrakt>();
        held = t.get();
        return std::unique_ptr<QRVTraktHook>(std::move(t));
    };
    return hooks;
}

} // namespace

class TestMainWindowParts : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<QRVCatalogStore> m_store;
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    std::unique_ptr<FakePowerAssertion> m_power;
    std::unique_ptr<FakeDockBadge> m_badge;
    store::Context *m_ctx = nullptr;
    CatalogFixture m_fx;

    static int rowTitled(const QRVMainSidebar &sidebar, const QString &title)
    {
        for (int r = 0; r < sidebar.rowCount(); ++r)
            if (sidebar.itemAtRow(r)->title == title)
                return r;
        return -1;
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        m_alerts = std::make_unique<ScriptedAlertPresenter>();
        m_power = std::make_unique<FakePowerAssertion>();
        m_badge = std::make_unique<FakeDockBadge>();
        UserDefaults::standard()->registerDefaults();
        m_store = std::make_unique<QRVCatalogStore>();
        m_ctx = m_store->managedObjectContext();
        QVERIFY(m_ctx);
        m_fx.build(m_ctx);
        QVERIFY(m_ctx->save());
    }

    void cleanupTestCase()
    {
        m_store.reset();
        m_alerts.reset();
    }

    void init() { m_alerts->clear(); }

    // The selection follows its row, not its index, when the rows are read again, and says nothing
    // then; a row that is gone selects "All Files" and says so. A location row opens the location
    // menu, selecting the row; other rows open none. Each read sees the save just before it.
    void sidebarSelectionFollowsItsRow()
    {
        QRVOutlineView outline;
        QMenu menu;
        QRVMainSidebar sidebar(m_ctx, &outline);
        sidebar.setLocationMenu(&menu);
        QSignalSpy selections(&sidebar, &QRVMainSidebar::selectionChanged);
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        const int beta = rowTitled(sidebar, QStringLiteral("Beta"));
        QVERIFY(beta > 0);
        QCOMPARE(outline.contextMenuForRow(rowTitled(sidebar, QStringLiteral("All Files"))), nullptr);
        QCOMPARE(outline.contextMenuForRow(beta), &menu);
        QCOMPARE(sidebar.selectedRow(), beta);
        QCOMPARE(sidebar.selectedLocation(), m_fx["L2"]);
        QVERIFY(sidebar.selectedLocationCell());
        QCOMPARE(selections.count(), 1);

        // "Alpha" renamed to sort after "Beta": Beta's row moves up, and stays selected.
        m_fx["L1"]->setValue(QStringLiteral("name"), QStringLiteral("Omega"));
        QVERIFY(m_ctx->save());
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        QVERIFY(rowTitled(sidebar, QStringLiteral("Beta")) < rowTitled(sidebar, QStringLiteral("Omega")));
        QCOMPARE(sidebar.selectedRow(), rowTitled(sidebar, QStringLiteral("Beta")));
        QCOMPARE(selections.count(), 1);

        // Beta goes: "All Files" is selected and the selection reported.
        m_ctx->deleteObject(m_fx["L2"]);
        QVERIFY(m_ctx->save());
        m_fx.rows.remove(QStringLiteral("L2"));
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        QCOMPARE(rowTitled(sidebar, QStringLiteral("Beta")), -1);
        QCOMPARE(sidebar.selectedRow(), 1);
        QCOMPARE(sidebar.itemAtRow(1)->title, QStringLiteral("All Files"));
        QCOMPARE(selections.count(), 2);
        QCOMPARE(sidebar.selectedLocation(), nullptr);
    }

    // A genre, a country (its code too) and a location whose names are 20,000, then 65,536
    // characters long: building the sidebar and showing it hands Qt's text layout and drawing no
    // more of a name than a line across the screen shows, a few lines' worth in all; each row
    // keeps the whole name for its filter, the location row its whole folder for its tooltip.
    void sidebarCellsHoldWhatALineShows()
    {
        for (const qsizetype length : {20000, 65536}) {
            const auto text = [length](const QString &lead) { return testsupport::wordsText(lead, length); };
            testsupport::TestCatalog catalog;
            QVERIFY(catalog.openIn(*m_home, QStringLiteral("names")));
            Location *location = catalog.location(text(QStringLiteral("Location")));
            location->setPath(QLatin1Char('/') + text(QStringLiteral("Folder")));
            Movie *movie = catalog.movie(QStringLiteral("Heat"));
            movie->addMovie_genresObject(catalog.genre(text(QStringLiteral("Genre"))));
            movie->addMovie_countriesObject(
                catalog.country(text(QStringLiteral("US")), text(QStringLiteral("Country"))));
            catalog.file(QStringLiteral("heat.mkv"), movie, location);
            QVERIFY(catalog.save());

            QRVOutlineView outline;
            outline.resize(240, 600);
            outline.show();
            QVERIFY(QTest::qWaitForWindowExposed(&outline));
            MeasuredText::reset();
            QRVMainSidebar sidebar(catalog.context(), &outline);
            sidebar.update();
            QTRY_VERIFY(!sidebar.isUpdating());
            outline.grab(); // laid out and painted
            QVERIFY2(
                MeasuredText::longest() <= 2000,
                qPrintable(
                    QStringLiteral("a text of %1 characters was laid out").arg(MeasuredText::longest())));
            QVERIFY2(MeasuredText::total() <= 20000,
                     qPrintable(QStringLiteral("%1 characters were laid out").arg(MeasuredText::total())));
            for (const QString &lead :
                 {QStringLiteral("Location"), QStringLiteral("Genre"), QStringLiteral("Country")})
                QVERIFY2(rowTitled(sidebar, text(lead)) >= 0, qPrintable(lead));
            const int row = rowTitled(sidebar, text(QStringLiteral("Location")));
            QCOMPARE(outline.itemWidget(outline.itemAtRow(row), 0)->toolTip(), location->path());

            // A rename left as it started keeps the whole name; the line shows a line's worth
            // of it again.
            StatusWidgets status;
            FakeWindow window;
            FakeScan scan;
            QRVScanProgress progress(&status.area);
            QRVLocationActions actions(catalog.context(), &scan, &progress, &sidebar, &window);
            sidebar.selectRow(row);
            actions.renameLocation();
            QLineEdit *field = sidebar.selectedLocationCell()->textField();
            QVERIFY(!field->isReadOnly());
            QCOMPARE(field->text(), text(QStringLiteral("Location")));
            emit field->editingFinished();
            QVERIFY(field->text().size() < 2000);
            QCOMPARE(location->name(), text(QStringLiteral("Location")));
            QVERIFY(!catalog.context()->hasChanges());
        }
    }

    // Long location names of every kind of character, each renamed with one character changed,
    // by Return or given up with Escape before the focus moves on.
    void renameEditsTheWholeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("escape");
        const QList<std::pair<const char *, QString>> names{
            {"3,000 ASCII", testsupport::wordsText(QStringLiteral("Films"), 3000)},
            {"20,000 ASCII", testsupport::wordsText(QStringLiteral("Films"), 20000)},
            {"65,536 ASCII", testsupport::wordsText(QStringLiteral("Films"), 65536)},
            {"emoji", testsupport::repeatedText(QStringLiteral("🎬 Night🍿"), 20000)},
            {"combining marks",
             testsupport::repeatedText(QStringLiteral("e\u0301a\u0308 o\u0302\u0323"), 20000)},
            {"CJK", testsupport::repeatedText(QStringLiteral("港の灯り 冬の山"), 20000)}};
        for (const auto &[tag, name] : names) {
            QTest::addRow("%s, Return", tag) << name << false;
            QTest::addRow("%s, Escape", tag) << name << true;
        }
    }

    // The edit starts from the whole name, however little of it the line shows. Return saves the
    // whole edited name, the old one kept as the original name; Escape puts the name back and
    // saves nothing, also when the focus moves on after it. Either way the line shows a line's
    // worth of the name again.
    void renameEditsTheWholeName()
    {
        QFETCH(QString, name);
        QFETCH(bool, escape);
        testsupport::TestCatalog catalog;
        QVERIFY(catalog.openIn(*m_home, QStringLiteral("rename")));
        Location *location = catalog.location(name);
        location->setPath(QStringLiteral("/media/films"));
        catalog.file(QStringLiteral("heat.mkv"), catalog.movie(QStringLiteral("Heat")), location);
        QVERIFY(catalog.save());

        QWidget window;
        auto *outline = new QRVOutlineView(&window);
        auto *elsewhere = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(outline);
        layout->addWidget(elsewhere);
        window.resize(240, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QRVMainSidebar sidebar(catalog.context(), outline);
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        StatusWidgets status;
        FakeWindow services;
        FakeScan scan;
        QRVScanProgress progress(&status.area);
        QRVLocationActions actions(catalog.context(), &scan, &progress, &sidebar, &services);
        sidebar.selectRow(rowTitled(sidebar, name));
        QCOMPARE(actions.selectedLocation(), location);

        actions.renameLocation();
        QLineEdit *field = sidebar.selectedLocationCell()->textField();
        QVERIFY(!field->isReadOnly());
        QVERIFY(field->hasFocus());
        QCOMPARE(field->text(), name);
        // The first character (with its marks, or both halves of a pair) becomes "X".
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
        const qsizetype first = characters.toNextBoundary();
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("X"));
        const QString edited = QLatin1Char('X') + name.mid(first);
        QCOMPARE(field->text(), edited);
        if (escape) {
            QTest::keyClick(field, Qt::Key_Escape);
            QVERIFY(field->isReadOnly());
            elsewhere->setFocus(Qt::MouseFocusReason); // a click elsewhere
            QTRY_VERIFY(elsewhere->hasFocus());
            QCOMPARE(location->name(), name);
            QVERIFY(!location->value(QStringLiteral("original_name")).isValid());
            QVERIFY(!catalog.context()->hasChanges());
        } else {
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(field->isReadOnly());
            QCOMPARE(location->name(), edited);
            QCOMPARE(location->original_name(), name);
            QVERIFY(!catalog.context()->hasChanges());
        }
        QVERIFY(field->text().size() < 2000);
        MeasuredText::reset();
        window.grab();
        QVERIFY2(
            MeasuredText::longest() <= 2000,
            qPrintable(QStringLiteral("a text of %1 characters was laid out").arg(MeasuredText::longest())));
    }

    // A badge draws only the few characters it can show of a code, however long: a code of
    // 65,536 characters draws as one of 1,000 does.
    void badgeDrawsWhatItCanShow_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::newRow("colour") << true;
        QTest::newRow("grey") << false;
    }

    void badgeDrawsWhatItCanShow()
    {
        QFETCH(bool, colour);
        MeasuredText::reset();
        const QImage shown = QRVIcons::badge(QStringLiteral("us"), colour).pixmap(32, 32).toImage();
        QCOMPARE(MeasuredText::longest(), 2);
        QVERIFY(!shown.isNull());
        QList<QImage> badges;
        for (const qsizetype length : {1000, 65536}) {
            MeasuredText::reset();
            badges << QRVIcons::badge(testsupport::wordsText(QStringLiteral("DE"), length), colour)
                          .pixmap(32, 32)
                          .toImage();
            QVERIFY2(
                MeasuredText::longest() <= 100,
                qPrintable(QStringLiteral("a code of %1 characters was drawn").arg(MeasuredText::longest())));
        }
        QCOMPARE(badges.first(), badges.last());
    }

    // However narrow the sidebar is dragged, each row's cell keeps its column's least width (the
    // header's minimum section size), never a sliver of a few pixels.
    void sidebarCellsKeepTheirColumnsLeastWidth()
    {
        QRVOutlineView outline;
        QRVMainSidebar sidebar(m_ctx, &outline);
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        outline.resize(2, 400);
        outline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outline));
        QVERIFY(outline.viewport()->width() <= 4);
        QVERIFY(outline.header()->minimumSectionSize() > 4);
        int cells = 0;
        for (int row = 0; row < sidebar.rowCount(); ++row) {
            QWidget *cell = outline.itemWidget(outline.itemAtRow(row), 0);
            if (!cell)
                continue;
            ++cells;
            QTRY_VERIFY(cell->width() >= outline.header()->minimumSectionSize());
        }
        QVERIFY(cells > 0);
    }

    // The rows and counters are read on a thread of their own: while that read is held, update()
    // has returned, the GUI thread goes on with its events and the rows show no counters yet; once
    // the read goes on, the counters show, exact.
    void sidebarReadsOffTheGuiThread()
    {
        QRVOutlineView outline;
        QRVMainSidebar sidebar(m_ctx, &outline);
        QSemaphore entered, release;
        std::atomic<QThread *> readingThread{nullptr};
        QRVSidebarReader::setReadHook([&] {
            readingThread = QThread::currentThread();
            entered.release();
            release.tryAcquire(1, 10000);
        });
        const auto unhook = qScopeGuard([&release] {
            release.release(100);
            QRVSidebarReader::setReadHook({});
        });
        bool answered = false;
        QTimer::singleShot(0, this, [&answered] { answered = true; });
        sidebar.update();
        QTRY_VERIFY(answered);
        QVERIFY(entered.tryAcquire(1, 5000));
        QVERIFY(readingThread.load() != QThread::currentThread());
        QVERIFY(sidebar.isUpdating());
        QCOMPARE(sidebar.itemAtRow(1)->title, QStringLiteral("All Files"));
        QCOMPARE(sidebar.counterAtRow(1), QString());

        release.release();
        QTRY_VERIFY(!sidebar.isUpdating());
        QCOMPARE(sidebar.counterAtRow(1),
                 QString::number(m_ctx->countForFetchRequest(store::FetchRequest(QStringLiteral("File")))));
        store::FetchRequest alpha(QStringLiteral("File"));
        alpha.predicate = store::Predicate::format(QStringLiteral("file_location == %@"),
                                                   {QVariant::fromValue(m_fx["L1"]->objectID())});
        QCOMPARE(sidebar.counterAtRow(rowTitled(sidebar, m_fx["L1"]->value("name").toString())),
                 QString::number(m_ctx->countForFetchRequest(alpha)));
    }

    // Changes that come while a read runs are read once after it, together: however many there
    // are, two reads show them all.
    void sidebarReadsComeTogether()
    {
        QRVOutlineView outline;
        QRVMainSidebar sidebar(m_ctx, &outline);
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        QSemaphore release;
        std::atomic<int> reads{0};
        QRVSidebarReader::setReadHook([&] {
            if (++reads == 1)
                release.tryAcquire(1, 10000);
        });
        const auto unhook = qScopeGuard([&release] {
            release.release(100);
            QRVSidebarReader::setReadHook({});
        });
        QSignalSpy updates(&sidebar, &QRVMainSidebar::updated);
        QSignalSpy rebuilds(outline.model(), &QAbstractItemModel::modelReset);
        QList<store::ManagedObject *> added;
        for (int i = 0; i < 20; ++i) {
            auto *l = m_ctx->insertNewObject(QStringLiteral("Location"));
            l->setValue(QStringLiteral("name"), QStringLiteral("Batch %1").arg(i));
            added << l;
            QVERIFY(m_ctx->save());
            sidebar.update();
            QCoreApplication::processEvents();
        }
        release.release();
        QTRY_VERIFY(!sidebar.isUpdating());
        QCOMPARE(reads.load(), 2);
        QCOMPARE(rebuilds.count(), 2);
        QCOMPARE(updates.count(), 1);
        for (int i = 0; i < 20; ++i)
            QVERIFY(rowTitled(sidebar, QStringLiteral("Batch %1").arg(i)) > 0);

        for (auto *l : std::as_const(added))
            m_ctx->deleteObject(l);
        QVERIFY(m_ctx->save());
    }

    // A rebuild leaves the rows where the user scrolled them.
    void sidebarKeepsItsScroll()
    {
        QRVOutlineView outline;
        QRVMainSidebar sidebar(m_ctx, &outline);
        outline.resize(200, 100);
        outline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outline));
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        QScrollBar *bar = outline.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        QCOMPARE(bar->value(), scrolled);
    }

    // A scan shows its progress and holds the busy flag and the inhibitor while it runs; its reports
    // only move the progress; at its end the flag clears while the progress still shows, then the
    // progress hides and the inhibitor goes.
    void scanProgressFromStartToEnd()
    {
        StatusWidgets status;
        QRVScanProgress progress(&status.area);
        QStringList seen;
        connect(&progress, &QRVScanProgress::scanStarted, this, [&] { seen << QStringLiteral("started"); });
        connect(&progress, &QRVScanProgress::scanEnding, this, [&] {
            seen << QStringLiteral("ending busy=%1 shown=%2")
                        .arg(QRVCommon::State::scanningIsBusy())
                        .arg(status.area.progressShown());
        });
        connect(&progress, &QRVScanProgress::scanCompleted, this, [&] {
            seen << QStringLiteral("completed shown=%1 held=%2")
                        .arg(status.area.progressShown())
                        .arg(m_power->held.size());
        });

        progress.locationFileScanStarted();
        QVERIFY(status.area.progressShown());
        QVERIFY(QRVCommon::State::scanningIsBusy());
        QVERIFY(progress.assertionID() != 0);
        QCOMPARE(m_power->held.size(), 1);
        progress.locationScanProgressMaxValue(10);
        for (int i = 1; i <= 7; ++i)
            progress.locationScanProgressValue(i);
        QCOMPARE(status.progress->value(), 7);
        progress.locationScanProgress(QStringLiteral("Scanning “Alpha”…"));
        QCOMPARE(status.area.text(), QStringLiteral("Scanning “Alpha”…"));

        progress.locationFileScanCompleted(QRVScanEnd::Completed);
        QCOMPARE(seen, (QStringList{QStringLiteral("started"), QStringLiteral("ending busy=0 shown=1"),
                                    QStringLiteral("completed shown=0 held=0")}));
        QCOMPARE(progress.assertionID(), 0u);
        // The stop control follows the progress and reports its click.
        QSignalSpy stops(&status.area, &QRVStatusArea::stopRequested);
        status.stop->click();
        QCOMPARE(stops.count(), 1);
    }

    // A location is not deleted while a scan runs; once it has ended, a confirmed delete removes the
    // location, says it starts, and reports the deletion a second after the save.
    void locationDeleteWaitsForTheScan()
    {
        QRVOutlineView outline;
        StatusWidgets status;
        FakeWindow window;
        FakeScan scan;
        QRVScanProgress progress(&status.area);
        QRVMainSidebar sidebar(m_ctx, &outline);
        QRVLocationActions actions(m_ctx, &scan, &progress, &sidebar, &window);
        sidebar.update();
        QTRY_VERIFY(!sidebar.isUpdating());
        const int row = rowTitled(sidebar, QStringLiteral("Omega"));
        QVERIFY(row > 0);
        sidebar.selectRow(row);
        QVERIFY(actions.locationSelected());
        QSignalSpy starts(&actions, &QRVLocationActions::locationDeletionStarts);
        QSignalSpy deleted(&actions, &QRVLocationActions::locationDeleted);

        progress.locationFileScanStarted();
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        actions.deleteLocation();
        QCOMPARE(m_alerts->shown().size(), 1);
        QCOMPARE(m_alerts->shown().last().alert.messageText,
                 QStringLiteral("Deleting locations currently not possible"));
        progress.locationFileScanCompleted(QRVScanEnd::Completed);

        m_alerts->enqueueButton(QStringLiteral("Yes"));
        actions.deleteLocation();
        QTRY_COMPARE(starts.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(deleted.count(), 1, 5000);
        store::FetchRequest request(QStringLiteral("Location"));
        request.predicate = store::Predicate::format(QStringLiteral("name == %@"), {QStringLiteral("Omega")});
        QCOMPARE(m_ctx->countForFetchRequest(request), 0);
        QCOMPARE(m_alerts->shown().size(), 2);
    }

    void traktSyncEndsInTheStatusLine_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("unsynced");
        QTest::addColumn<QString>("line");
        QTest::newRow("completed") << QString() << 0 << QStringLiteral("Syncing with Trakt completed!");
        QTest::newRow("two left pending")
            << QString() << 2 << QStringLiteral("Syncing with Trakt completed; 2 titles could not be synced");
        QTest::newRow("failed") << QStringLiteral("Trakt is down") << 0
                                << QStringLiteral("Syncing with Trakt failed");
    }

    // A sync is refused during a scan and while another runs; it shows its progress, and its end
    // hides the progress before the views hear of it, then says in the status line how it went (a
    // failure also in an alert, whose closing lets the line count the items again).
    void traktSyncEndsInTheStatusLine()
    {
        QFETCH(QString, error);
        QFETCH(int, unsynced);
        QFETCH(QString, line);
        StatusWidgets status;
        FakeWindow window;
        HeldTrakt *held = nullptr;
        QRVTraktCommands trakt(m_ctx, &window, &status.area, heldTraktHooks(held));

        QRVCommon::State::setScanningIsBusy(true);
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        trakt.syncWithTrakt();
        QRVCommon::State::setScanningIsBusy(false);
        QVERIFY(!held);
        QCOMPARE(m_alerts->shown().last().alert.messageText,
                 QStringLiteral("Synchronisation with Trakt is not possible during a file scan"));

        trakt.syncWithTrakt();
        QVERIFY(held);
        QCOMPARE(held->syncCalls, 1);
        QCOMPARE(window.events, QStringList{QStringLiteral("syncWithTrakt")});
        trakt.syncStarted();
        QVERIFY(status.area.progressShown());
        QCOMPARE(status.area.text(), QStringLiteral("Syncing with Trakt…"));
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        QVERIFY(trakt.refuseWhileSyncing());
        QCOMPARE(m_alerts->shown().last().alert.messageText,
                 QStringLiteral("Cinetrove is currently syncing with Trakt."));
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        trakt.syncWithTrakt();
        QCOMPARE(held->syncCalls, 1);

        bool shownAtEnd = true;
        connect(&trakt, &QRVTraktCommands::syncEnded, this,
                [&] { shownAtEnd = status.area.progressShown(); });
        QSignalSpy closed(&trakt, &QRVTraktCommands::failureAlertClosed);
        held->syncing = false;
        QRVTraktError failure;
        failure.localizedDescription = error;
        QStringList titles;
        for (int i = 0; i < unsynced; ++i)
            titles << QStringLiteral("title %1").arg(i);
        const qsizetype alertsBefore = m_alerts->shown().size();
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        trakt.syncCompleted(failure, titles);
        QVERIFY(!shownAtEnd);
        QCOMPARE(status.area.text(), line);
        QCOMPARE(m_alerts->shown().size(), alertsBefore + (error.isEmpty() ? 0 : 1));
        QTRY_COMPARE(closed.count(), error.isEmpty() ? 0 : 1);
        m_alerts->clear();
    }

    // Before a restore, the scan queue and a running sync are asked to stop without waiting; the
    // restore goes on only when both have ended, and a scan started meanwhile is stopped in turn.
    void writersStopBeforeARestore()
    {
        StatusWidgets status;
        FakeWindow window;
        FakeScan scan;
        scan.holdStop = true;
        HeldTrakt *held = nullptr;
        QRVScanProgress progress(&status.area);
        QRVTraktCommands trakt(m_ctx, &window, &status.area, heldTraktHooks(held));
        QRVBackupRestore backup(&window, &status.area, &scan, &progress, &trakt);
        trakt.syncWithTrakt();
        QVERIFY(held && held->syncing);
        progress.locationFileScanStarted();
        scan.queued = 3;

        int stopped = 0, reported = 0;
        backup.stopBackgroundWork([&] { ++stopped; }, [&] { ++reported; });
        QCOMPARE(scan.stopCalls, 1);
        QCOMPARE(held->cancelCalls, 1);
        QCOMPARE(progress.assertionID(), 0u); // the inhibitor goes at once
        scan.endStop();
        QTRY_COMPARE(reported, 1);
        scan.queued = 1; // a scan started before the sync ended
        held->endSync();
        QTRY_COMPARE(scan.stopCalls, 2);
        QCOMPARE(stopped, 0);
        scan.endStop();
        QTRY_COMPARE(stopped, 1);
        QRVCommon::State::setScanningIsBusy(false);
    }
};

QTEST_MAIN(TestMainWindowParts)
#include "tst_mainwindowparts.moc"

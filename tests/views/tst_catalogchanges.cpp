// The views follow the catalog's changes: a save of another context reaches each view through the
// main context's change feed, and a view refetches only when the change concerns what it lists.
#include "core/CatalogChanges.h"
#include "core/CatalogFollower.h"
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"
#include "views/movies/QRVMovieViewController.h"
#include "views/people/QRVGenericCollectionController.h"
#include "views/people/QRVGenericSidebarController.h"
#include "views/people/QRVGenericViewController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVStudiosViewController.h"
#include "views/tvshows/QRVShowBrowserController.h"
#include "views/tvshows/QRVShowViewController.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

using namespace store;

class TestCatalogChanges : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void backgroundSaveRefetchesTheViewsItConcerns_data();
    void backgroundSaveRefetchesTheViewsItConcerns();
    void traktStateConcernsAListWhoseRowReadsIt_data();
    void traktStateConcernsAListWhoseRowReadsIt();
    void changesOfOneTurnGiveOneRefetch();
    void hiddenViewOnlyMarksItselfOutOfDate();
    void backgroundSavesInARowArePaced();
    void readOffTheGuiThreadHasOneInFlight();
    void readsOffTheGuiThreadArePaced();
    void changeNamesWhatTheSaveChanged();

private:
    // Each view's refetches so far, by name.
    QHash<QString, int> fetches() const;
    // Waits until no view has a read under way.
    void waitForReads();
    // Runs `change` on a context of its own on the store, saves it, and waits until the views had
    // their turn after the merge.
    void saveInBackground(const std::function<void(Context &)> &change);
    // Saves Heat's play count in `background` and waits until the main context has merged it.
    bool saveHeatPlays(Context &background, QSignalSpy &merged, int plays);
    Movie *title(const QString &id, const QString &name, Location *location);

    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
    QHash<QString, ObjectID> m_ids;
    std::unique_ptr<QRVMovieViewController> m_movies;
    std::unique_ptr<QRVShowViewController> m_shows;
    std::unique_ptr<QRVGenericViewController> m_cast;
    std::unique_ptr<QRVStudiosViewController> m_studios;
    std::unique_ptr<QRVFileViewController> m_files;
    std::unique_ptr<QSignalSpy> m_fileResets;
};

void TestCatalogChanges::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
}

Movie *TestCatalogChanges::title(const QString &id, const QString &name, Location *location)
{
    Movie *m = m_catalog.movie(name);
    m->setId(id);
    File *f = m_catalog.file(name + QStringLiteral(".mkv"), m, location);
    f->setId(QStringLiteral("file-") + id);
    f->setPath(QStringLiteral("file:///srv/") + id + QStringLiteral(".mkv"));
    m->addMovie_locationsObject(location);
    return m;
}

// Two films and an episode, each with a file; one actor in the first film, one studio of the
// second; every view shown and fetched once.
void TestCatalogChanges::init()
{
    QRVCommon::Filter::setGlobalFilter(QRVGlobalFilterAllItems);
    QVERIFY2(m_catalog.openIn(*m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();

    Location *location = m_catalog.location(QStringLiteral("Alpha"));
    location->setId(QStringLiteral("loc"));
    Movie *heat = title(QStringLiteral("heat"), QStringLiteral("Heat"), location);
    Movie *amelie = title(QStringLiteral("amelie"), QStringLiteral("Amelie"), location);
    Show *show = m_catalog.show(QStringLiteral("Borgen"));
    show->setId(QStringLiteral("show"));
    Season *season = m_catalog.season(show, 1, QStringLiteral("season"));
    Movie *episode = title(QStringLiteral("episode"), QStringLiteral("Pilot"), location);
    episode->setEpisode_number(1);
    episode->setImdb_id(QStringLiteral("tt0000001"));
    episode->setMovie_season(season);
    Person *keanu = m_catalog.person(8, QStringLiteral("Keanu"));
    m_catalog.cast(keanu, heat, 1);
    m_catalog.company(QStringLiteral("1"), QStringLiteral("Miramax"), {amelie});
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    m_ids = {{QStringLiteral("Heat"), heat->objectID()},
             {QStringLiteral("Amelie"), amelie->objectID()},
             {QStringLiteral("Pilot"), episode->objectID()},
             {QStringLiteral("Keanu"), keanu->objectID()}};

    m_movies = std::make_unique<QRVMovieViewController>(m_ctx);
    m_shows = std::make_unique<QRVShowViewController>(m_ctx);
    m_cast = std::make_unique<QRVGenericViewController>(m_ctx, std::make_unique<QRVCastViewController>());
    m_studios = std::make_unique<QRVStudiosViewController>(m_ctx);
    m_files = std::make_unique<QRVFileViewController>(m_ctx);
    m_fileResets = std::make_unique<QSignalSpy>(m_files->model(), &QAbstractItemModel::modelReset);
    m_cast->genericSidebarController()->setSortDescriptors({{QStringLiteral("name"), true, true}});
    m_studios->setSortDescriptors({{QStringLiteral("name"), true, true}});
    for (QWidget *w : QList<QWidget *>{m_movies->view(), m_shows->view(), m_cast->view(), m_studios->view(),
                                       m_files->view()}) {
        w->resize(900, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }
    m_movies->updateContentIfNeeded();
    m_shows->setUpdateNeeded(true);
    m_shows->updateContentIfNeeded();
    m_cast->setFilterPredicate(Predicate());
    m_studios->setFilterPredicate(Predicate());
    m_files->setFilterPredicate(Predicate());
    QTest::qWait(20);
    waitForReads();

    QVERIFY(m_movies->showsTitle(heat->objectID()) && m_movies->showsTitle(amelie->objectID()));
    QVERIFY(m_shows->showBrowserController()->showsTitle(episode->objectID()));
    QVERIFY(m_cast->genericCollectionController()->showsTitle(heat->objectID()));
    QVERIFY(!m_cast->genericCollectionController()->showsTitle(amelie->objectID()));
    QVERIFY(m_studios->studiosCollectionController()->showsTitle(amelie->objectID()));
    QCOMPARE(m_files->model()->rowCount(), 3);
}

void TestCatalogChanges::cleanup()
{
    QRVCommon::Filter::setGlobalFilter(QRVGlobalFilterAllItems);
    m_fileResets.reset();
    m_files.reset();
    m_studios.reset();
    m_cast.reset();
    m_shows.reset();
    m_movies.reset();
    m_ctx = nullptr;
    m_catalog.close();
}

QHash<QString, int> TestCatalogChanges::fetches() const
{
    return {{QStringLiteral("Movies"), m_movies->fetchCount()},
            {QStringLiteral("TV Shows"), m_shows->fetchCount()},
            {QStringLiteral("Cast"), m_cast->fetchCount()},
            {QStringLiteral("Studios"), m_studios->fetchCount()},
            {QStringLiteral("Files"), int(m_fileResets->count())}};
}

void TestCatalogChanges::waitForReads()
{
    QTRY_VERIFY(!m_files->isFetching());
    QTRY_VERIFY(!m_movies->isFetching());
    QTRY_VERIFY(!m_shows->isFetching());
    QTRY_VERIFY(!m_cast->isFetching() && !m_studios->isFetching());
}

void TestCatalogChanges::saveInBackground(const std::function<void(Context &)> &change)
{
    QSignalSpy merged(CatalogChanges::of(m_ctx), &CatalogChanges::changed);
    Context background(Context::PrivateQueue, m_catalog.coordinator());
    bool saved = false;
    background.performAndWait([&] {
        change(background);
        saved = background.save();
    });
    QVERIFY(saved);
    QVERIFY(merged.wait(2000));
    // The views' turn, the pause a background save takes after a view's last read (a second at
    // most), and time for any further refetch.
    QTest::qWait(1050);
    waitForReads();
}

bool TestCatalogChanges::saveHeatPlays(Context &background, QSignalSpy &merged, int plays)
{
    bool saved = false;
    background.performAndWait([&] {
        background.existingObjectWithID(m_ids.value(QStringLiteral("Heat")))
            ->setValue(QStringLiteral("trakt_plays"), plays);
        saved = background.save();
    });
    return saved && merged.wait(2000);
}

void TestCatalogChanges::backgroundSaveRefetchesTheViewsItConcerns_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("globalFilter");
    QTest::addColumn<QStringList>("refetched");
    const QStringList none;
    const QStringList every{"Cast", "Files", "Movies", "Studios", "TV Shows"};
    QTest::newRow("Trakt state of the actor's film") << "trakt Heat" << 0 << QStringList{"Cast", "Movies"};
    QTest::newRow("Trakt state of the studio's film")
        << "trakt Amelie" << 0 << QStringList{"Movies", "Studios"};
    QTest::newRow("Trakt state of an episode") << "trakt Pilot" << 0 << QStringList{"TV Shows"};
    QTest::newRow("Trakt state under a watch filter, which reads it") << "trakt Pilot" << 3 << every;
    QTest::newRow("a film's own data") << "title Heat" << 0 << every;
    QTest::newRow("a person's name") << "name Keanu" << 0
                                     << QStringList{"Cast", "Movies", "Studios", "TV Shows"};
    QTest::newRow("rows no list reads") << "unrelated" << 0 << none;
    QTest::newRow("rows no list reads, under a watch filter") << "unrelated" << 3 << none;
}

void TestCatalogChanges::backgroundSaveRefetchesTheViewsItConcerns()
{
    QFETCH(QString, change);
    QFETCH(int, globalFilter);
    QFETCH(QStringList, refetched);
    if (globalFilter != QRVGlobalFilterAllItems) {
        QRVCommon::Filter::setGlobalFilter(globalFilter);
        QTest::qWait(20); // the views follow the new filter first
        waitForReads();
    }
    const QHash<QString, int> before = fetches();
    const QString what = change.section(u' ', 0, 0);
    const ObjectID id = m_ids.value(change.section(u' ', 1));
    saveInBackground([&](Context &ctx) {
        if (what == QLatin1String("unrelated")) {
            ctx.insertNewObject(QStringLiteral("Image"))->setValue(QStringLiteral("file_path"), "/a.jpg");
            ctx.insertNewObject(QStringLiteral("Tombstone"))->setValue(QStringLiteral("id"), "gone");
            return;
        }
        ManagedObject *o = ctx.existingObjectWithID(id);
        QVERIFY(o);
        if (what == QLatin1String("trakt")) {
            o->setValue(QStringLiteral("trakt_progress"), 100.0);
            o->setValue(QStringLiteral("trakt_plays"), 1);
        } else if (what == QLatin1String("title")) {
            o->setValue(QStringLiteral("title"), QStringLiteral("Heat (1995)"));
        } else {
            o->setValue(QStringLiteral("name"), QStringLiteral("Keanu R."));
        }
    });
    const QHash<QString, int> after = fetches();
    QStringList got;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        QVERIFY2(it.value() - before.value(it.key()) <= 1, qPrintable(it.key()));
        if (it.value() != before.value(it.key()))
            got << it.key();
    }
    got.sort();
    QCOMPARE(got, refetched);
}

// The sidebar's Watchlist and Not Synced rows narrow a list by the titles' Trakt state: a title that
// reaches that state belongs on the list, though the list did not show it before.
void TestCatalogChanges::traktStateConcernsAListWhoseRowReadsIt_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key");
    QTest::newRow("Movies, Watchlist") << "Movies"
                                       << "movie.trakt_listed_at != nil"
                                       << "Heat"
                                       << "trakt_listed_at";
    QTest::newRow("Movies, Not Synced") << "Movies"
                                        << "movie.trakt_sync_status > 0"
                                        << "Amelie"
                                        << "trakt_sync_status";
    QTest::newRow("TV Shows, Watchlist") << "TV Shows"
                                         << "movie.trakt_listed_at != nil"
                                         << "Pilot"
                                         << "trakt_listed_at";
    QTest::newRow("Cast, Not Synced") << "Cast"
                                      << "cast_movie.trakt_sync_status > 0"
                                      << "Heat"
                                      << "trakt_sync_status";
    QTest::newRow("Studios, Watchlist") << "Studios"
                                        << "ANY company_movies.trakt_listed_at != nil"
                                        << "Amelie"
                                        << "trakt_listed_at";
}

void TestCatalogChanges::traktStateConcernsAListWhoseRowReadsIt()
{
    QFETCH(QString, view);
    QFETCH(QString, row);
    QFETCH(QString, title);
    QFETCH(QString, key);
    const Predicate predicate = Predicate::format(row);
    QVERIFY(predicate.isValid());
    // What the list holds: its titles for the Movies and TV Shows views, its rows for the others.
    const ObjectID id = m_ids.value(title);
    const std::function<bool()> listed = [&] {
        if (view == QLatin1String("Movies"))
            return m_movies->showsTitle(id);
        if (view == QLatin1String("TV Shows"))
            return m_shows->showBrowserController()->showsTitle(id);
        if (view == QLatin1String("Cast"))
            return m_cast->arrangedObjectCount() == 1;
        return m_studios->arrangedObjectCount() == 1;
    };
    if (view == QLatin1String("Movies")) {
        m_movies->setFilterPredicate(predicate);
    } else if (view == QLatin1String("TV Shows")) {
        m_shows->setFilterPredicate(predicate);
        m_shows->updateSeasons(Predicate::format(row.mid(int(qstrlen("movie.")))));
    } else if (view == QLatin1String("Cast")) {
        m_cast->setFilterPredicate(predicate);
    } else {
        m_studios->setFilterPredicate(predicate);
    }
    QTest::qWait(20);
    waitForReads();
    QVERIFY(!listed());

    const int before = fetches().value(view);
    saveInBackground([&](Context &ctx) {
        ManagedObject *o = ctx.existingObjectWithID(id);
        QVERIFY(o);
        if (key == QLatin1String("trakt_listed_at"))
            o->setValue(key, QDateTime::currentDateTimeUtc());
        else
            o->setValue(key, 1);
    });
    QCOMPARE(fetches().value(view), before + 1);
    QVERIFY(listed());
}

void TestCatalogChanges::changesOfOneTurnGiveOneRefetch()
{
    const int before = m_movies->fetchCount();
    QSignalSpy merged(CatalogChanges::of(m_ctx), &CatalogChanges::changed);
    Context background(Context::PrivateQueue, m_catalog.coordinator());
    // Three saves whose merges wait in the queue of the GUI thread together.
    for (int i = 1; i <= 3; ++i)
        background.performAndWait([&] {
            background.existingObjectWithID(m_ids.value(QStringLiteral("Heat")))
                ->setValue(QStringLiteral("trakt_plays"), i);
            QVERIFY(background.save());
        });
    QTRY_COMPARE(merged.count(), 3);
    QTest::qWait(50);
    QCOMPARE(m_movies->fetchCount(), before + 1);
    QCOMPARE(m_movies->view()->isVisible(), true);
}

void TestCatalogChanges::hiddenViewOnlyMarksItselfOutOfDate()
{
    m_movies->view()->hide();
    const int before = m_movies->fetchCount();
    QVERIFY(!m_movies->isUpdateNeeded());
    saveInBackground([&](Context &ctx) {
        ctx.existingObjectWithID(m_ids.value(QStringLiteral("Heat")))
            ->setValue(QStringLiteral("trakt_progress"), 50.0);
    });
    QCOMPARE(m_movies->fetchCount(), before);
    QVERIFY(m_movies->isUpdateNeeded());
    // Shown again, its owner brings it up to date.
    m_movies->view()->show();
    m_movies->updateContentIfNeeded();
    QCOMPARE(m_movies->fetchCount(), before + 1);
    QTRY_VERIFY(!m_movies->isFetching());
}

// A view that takes a while to refetch follows a run of background saves, each merged on a turn of
// its own, with a few refetches, the last one after the last save; a save of the main context
// right after a refetch is shown on the next turn.
void TestCatalogChanges::backgroundSavesInARowArePaced()
{
    constexpr int kSaves = 20;
    constexpr int kRefetchMs = 30; // a large catalog's refetch
    QSignalSpy merged(CatalogChanges::of(m_ctx), &CatalogChanges::changed);
    bool outOfDate = false;
    int refetches = 0;
    qsizetype seen = 0; // the changes that had reached the view at its last refetch
    CatalogFollower follower(m_ctx,
                             {nullptr, [&] { outOfDate = true; }, [] { return true; },
                              [&] {
                                  if (!std::exchange(outOfDate, false))
                                      return;
                                  ++refetches;
                                  seen = merged.count();
                                  QThread::msleep(kRefetchMs);
                              },
                              false},
                             nullptr);
    Context background(Context::PrivateQueue, m_catalog.coordinator());
    for (int i = 1; i <= kSaves; ++i) {
        QVERIFY(saveHeatPlays(background, merged, i));
    }
    QVERIFY2(refetches <= kSaves / 2, qPrintable(QString::number(refetches)));
    QTRY_COMPARE(seen, qsizetype(kSaves));
    QVERIFY(!outOfDate);

    const int before = refetches;
    m_ctx->existingObjectWithID(m_ids.value(QStringLiteral("Amelie")))
        ->setValue(QStringLiteral("trakt_plays"), 3);
    QVERIFY(m_ctx->save());
    QTest::qWait(kRefetchMs);
    QCOMPARE(refetches, before + 1);
    QCOMPARE(seen, qsizetype(kSaves + 1));
}

// A view that reads its list off the GUI thread: while its read is in flight, a run of background
// saves starts no other; when the answer lands, one more read starts, and after it none.
void TestCatalogChanges::readOffTheGuiThreadHasOneInFlight()
{
    QSignalSpy merged(CatalogChanges::of(m_ctx), &CatalogChanges::changed);
    bool outOfDate = false;
    bool inFlight = false;
    int reads = 0;
    CatalogFollower follower(m_ctx,
                             {nullptr, [&] { outOfDate = true; }, [] { return true; },
                              [&] {
                                  if (!std::exchange(outOfDate, false))
                                      return;
                                  ++reads;
                                  inFlight = true;
                              },
                              false, [&] { return inFlight; }},
                             nullptr);
    Context background(Context::PrivateQueue, m_catalog.coordinator());
    const auto save = [&](int plays) { QVERIFY(saveHeatPlays(background, merged, plays)); };
    save(1);
    QTRY_COMPARE(reads, 1);
    for (int i = 2; i <= 10; ++i)
        save(i);
    QTest::qWait(20);
    QCOMPARE(reads, 1);
    QVERIFY(outOfDate);

    // The answer lands: the saves since are read once.
    inFlight = false;
    follower.landed();
    QTRY_COMPARE(reads, 2);
    inFlight = false;
    follower.landed();
    QTest::qWait(20);
    QCOMPARE(reads, 2);
    QVERIFY(!outOfDate);
}

// A view that reads off the GUI thread and lands at once: a run of background saves is read about
// twice a second, not once per save, and ends read; a save of the main context's own is read at once.
void TestCatalogChanges::readsOffTheGuiThreadArePaced()
{
    QSignalSpy merged(CatalogChanges::of(m_ctx), &CatalogChanges::changed);
    bool outOfDate = false;
    bool inFlight = false;
    int reads = 0;
    qsizetype seen = 0; // the changes that had reached the view at its last read
    std::unique_ptr<CatalogFollower> follower;
    follower = std::make_unique<CatalogFollower>(
        m_ctx,
        CatalogFollower::View{nullptr, [&] { outOfDate = true; }, [] { return true; },
                              [&] {
                                  if (!std::exchange(outOfDate, false))
                                      return;
                                  ++reads;
                                  seen = merged.count();
                                  inFlight = true;
                                  QTimer::singleShot(0, [&] {
                                      inFlight = false;
                                      follower->landed();
                                  });
                              },
                              false, [&] { return inFlight; }},
        nullptr);
    Context background(Context::PrivateQueue, m_catalog.coordinator());
    constexpr int kSaves = 24;
    QElapsedTimer run;
    run.start();
    for (int i = 1; i <= kSaves; ++i) {
        QVERIFY(saveHeatPlays(background, merged, i));
        QTest::qWait(50);
    }
    // About one read per half second of the run, and the first at once.
    const int most = int(run.elapsed() / 500) + 2;
    QVERIFY2(reads <= most, qPrintable(QStringLiteral("%1 reads, at most %2").arg(reads).arg(most)));
    QTRY_COMPARE(seen, qsizetype(kSaves));
    QVERIFY(!outOfDate);

    const int before = reads;
    m_ctx->existingObjectWithID(m_ids.value(QStringLiteral("Amelie")))
        ->setValue(QStringLiteral("trakt_plays"), 3);
    QVERIFY(m_ctx->save());
    QTest::qWait(20);
    QCOMPARE(reads, before + 1);
    QCOMPARE(seen, qsizetype(kSaves + 1));
}

void TestCatalogChanges::changeNamesWhatTheSaveChanged()
{
    QSignalSpy merged(CatalogChanges::of(m_ctx), &CatalogChanges::changed);
    saveInBackground([&](Context &ctx) {
        ctx.existingObjectWithID(m_ids.value(QStringLiteral("Heat")))
            ->setValue(QStringLiteral("trakt_progress"), 100.0);
        ctx.insertNewObject(QStringLiteral("Tombstone"))->setValue(QStringLiteral("id"), "gone");
    });
    QCOMPARE(merged.count(), 1);
    const auto change = merged.first().first().value<CatalogChange>();
    const ObjectID heat = m_ids.value(QStringLiteral("Heat"));
    QCOMPARE(change.updated, QList<ObjectID>{heat});
    QCOMPARE(change.updatedKeys.value(heat), QStringList{QStringLiteral("trakt_progress")});
    QCOMPARE(change.titlesWithOnlyTraktChanges(), QList<ObjectID>{heat});
    QVERIFY(change.touches(QStringLiteral("Tombstone")) && !change.touches(QStringLiteral("File")));
    QVERIFY(change.touchesAny({heat}) && !change.touchesAny({m_ids.value(QStringLiteral("Amelie"))}));
    QVERIFY(!change.deletes(QStringLiteral("Movie")));
    // The main context holds the merged value.
    QCOMPARE(m_ctx->existingObjectWithID(heat)->value(QStringLiteral("trakt_progress")).toDouble(), 100.0);
}

QTEST_MAIN(TestCatalogChanges)
#include "tst_catalogchanges.moc"

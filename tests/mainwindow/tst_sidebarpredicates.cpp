// The predicate every sidebar row hands to every content view, run against a fixture catalog:
// the Files view's (File), the TV Shows view's season list (Movie), Studios (Company), Cast and
// Crew (credits) predicates must select exactly the expected rows, the rows the id lists of the
// titles, seasons and files each row stands for select, and building one makes no object.
#include "CatalogFixture.h"
#include "IdListSidebarFilters.h"
#include "mainwindow/QRVSidebarPredicates.h"
#include "platform/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVContentView.h"
#include "views/movies/QRVMovieViewController.h"

#include <QTest>

#include <memory>

using store::Predicate;

// Both catalogs are filled once in initTestCase, and the test functions then ask questions of
// them. The small one is checked against name lists written out in predicates_data, the wide one
// against IdListSidebarFilters, which answers the same filterFor call in another way. Each
// selection is worked out twice, by a fetch and by evaluate() on every object of the entity, so a
// predicate that the store and memory read differently fails even where the fetch alone looks
// right.
class TestSidebarPredicates : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // The database files of both catalogs lie under m_home, which is declared first and therefore
    // destroyed last.
    testsupport::TestCatalog m_catalog;
    store::Context *m_context = nullptr; // the catalog's main context
    // Maps short names such as L1 or F3 to rows of m_context, which lets the tables and failure
    // messages speak of rows by name.
    CatalogFixture m_fx;
    // The fixture with more seasons, episodes, credits, studios and files, for the id-list table.
    testsupport::TestCatalog m_wide;
    // Shares the names of m_fx for the basic rows, but they stand for objects of another context.
    // Look a name up in the fixture whose context is going to be queried.
    CatalogFixture m_wideFx;

    // Builds the sidebar row a table entry describes. "rating:9" becomes a Rating with 9 stars,
    // "filter:HD Video" a Filter with that title, and "loc:L1" a Location carrying the object
    // named L1.
    QRVSidebarItem itemFor(const QString &row) const
    {
        QRVSidebarItem item;
        // The second call takes everything after the first colon, so an argument containing a
        // colon or a space stays whole.
        const QString kind = row.section(u':', 0, 0), arg = row.section(u':', 1);
        if (kind == u"filter") {
            item.kind = QRVSidebarItem::Filter;
            item.title = arg;
        } else if (kind == u"rating") {
            item.kind = QRVSidebarItem::Rating;
            item.stars = arg.toFloat();
        } else {
            // A prefix other than those tested becomes a Country, so a misspelled kind in a table
            // is not reported here.
            item.kind = kind == u"loc"     ? QRVSidebarItem::Location
                        : kind == u"genre" ? QRVSidebarItem::Genre
                                           : QRVSidebarItem::Country;
            // The object belongs to the small catalog. Tests on the wide one must go through
            // wideItem, which swaps it.
            item.object = m_fx[arg];
        }
        return item;
    }

    // Returns the names of the selected rows as one string. A failed fetch or a disagreement
    // between the two back-ends comes back as text too, so the caller's QCOMPARE fails and prints
    // the reason.
    QString matching(const QString &entity, const Predicate &p)
    {
        store::FetchRequest request(entity);
        request.predicate = p;
        // An empty result is a legal answer, as for the rating 8 files, so a failed fetch has to
        // be told apart by the error object.
        store::StoreError error;
        const auto rows = m_context->executeFetchRequest(request, &error);
        if (!error.isNull())
            return QStringLiteral("error: ") + error.description;
        // The in-memory back-end must agree with the fetch.
        store::FetchRequest all(entity);
        QList<store::ManagedObject *> evaluated;
        // A null predicate means no restriction and is not evaluated: every object counts as
        // matching, just as a request without a predicate returns them all.
        for (auto *o : m_context->executeFetchRequest(all))
            if (p.isNull() || p.evaluate(o))
                evaluated << o;
        const QString fetched = m_fx.namesOf(rows);
        if (fetched != m_fx.namesOf(evaluated))
            return QStringLiteral("fetch %1 / evaluate %2").arg(fetched, m_fx.namesOf(evaluated));
        return fetched;
    }

    // More of what a row can stand for: a second season whose episodes differ, an episode in a
    // location and a genre its show's other episodes are not in, a title in two locations, credits
    // of seasons and episodes, studios of episodes, duplicate episode files, a title without files.
    static void widen(CatalogFixture &fx, testsupport::TestCatalog &b)
    {
        // One instant serves all the rows below. Against the 30 days of wideInputs, F6 (2 days
        // old) and F10 (5) are recent, while F9 (40), F7 and F8 (300) and F11 (500) are not.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Files the row under its name and hands it back with its own type, so the entity's
        // setters can be called on the result without a cast.
        auto keep = [&fx](const QString &name, auto *row) {
            fx.rows.insert(name, row);
            return row;
        };
        // These casts check nothing. Each name must already be in the fixture and stand for a row
        // of exactly that entity, which is why build() has to run before widen().
        auto *l1 = static_cast<Location *>(fx[QStringLiteral("L1")]);
        auto *l2 = static_cast<Location *>(fx[QStringLiteral("L2")]);
        auto *drama = static_cast<Genre *>(fx[QStringLiteral("Drama")]);
        auto *comedy = static_cast<Genre *>(fx[QStringLiteral("Comedy")]);
        auto *western = static_cast<Genre *>(fx[QStringLiteral("Western")]);
        auto *us = static_cast<Country *>(fx[QStringLiteral("US")]);
        auto *fr = static_cast<Country *>(fx[QStringLiteral("FR")]);
        auto *s1 = static_cast<Show *>(fx[QStringLiteral("S1")]);
        auto *se1 = static_cast<Season *>(fx[QStringLiteral("SE1")]);
        auto *m2 = static_cast<Movie *>(fx[QStringLiteral("M2")]);
        auto *e1 = static_cast<Movie *>(fx[QStringLiteral("E1")]);
        // Adds a file whose height follows from its width at 16:9 in whole numbers: 1920 gives
        // 1080, 1280 gives 720, 720 gives 405. Under the limits in wideInputs, F6, F10 and F11
        // count as HD video and F7, F8 and F9 do not.
        auto file = [&](const QString &name, Movie *movie, Location *loc, int width,
                        const QDateTime &created) {
            File *f = keep(name, b.file(name + QStringLiteral(".mkv"), movie, loc));
            f->setId(QStringLiteral("file-") + name);
            f->setVideoWidth(width);
            f->setVideoHeight(width * 9 / 16);
            f->setCreated(created);
            return f;
        };

        auto *se2 = keep(QStringLiteral("SE2"), b.season(s1, 3, QStringLiteral("season-2")));
        auto *e2 = keep(QStringLiteral("E2"), b.episode(se2, 1, QStringLiteral("Valar Dohaeris")));
        // A rating between two whole stars, like the 6.5 and 3.5 below, shows whether both ways of
        // filtering draw the border between star rows at the same place.
        e2->setRating(9.5);
        e2->setTrakt_listed_at(now);
        e2->setTrakt_sync_status(1);
        e2->addMovie_genresObject(comedy);
        e2->addMovie_countriesObject(fr);
        e2->addMovie_locationsObject(l1);
        File *f6 = file(QStringLiteral("F6"), e2, l1, 1920, now.addDays(-2));
        // The codec sits on an Audio row tied to the file and not to the episode, so a filter on
        // E2's audio has to pass through F6.
        auto *audio = keep(QStringLiteral("A6"), b.insert<Audio>());
        audio->setAudioCodec(QStringLiteral("DTS-HD"));
        audio->setAudio_file(f6);
        // E3 gets a rating, a genre and a location but no file, so a row can stand for the episode
        // while the Files view has nothing to show for it.
        auto *e3 = keep(QStringLiteral("E3"), b.episode(se2, 2, QStringLiteral("Dark Wings")));
        e3->setRating(4.0);
        e3->addMovie_genresObject(drama);
        e3->addMovie_locationsObject(l2);
        auto *e4 = keep(QStringLiteral("E4"), b.episode(se1, 3, QStringLiteral("What Is Dead")));
        e4->setRating(6.5);
        e4->addMovie_locationsObject(l2);
        // F7 and F8 belong to the same episode, which makes E4 the duplicate case among episodes.
        file(QStringLiteral("F7"), e4, l2, 640, now.addDays(-300));
        file(QStringLiteral("F8"), e4, l2, 1280, now.addDays(-300))->setVideoMultiView_Count(-2);

        // A second show keeps conditions on a show or season from passing just because the catalog
        // has one. E5 gets no rating, genre or country here, and its sync status is the opposite
        // of E2's.
        auto *s2 = keep(QStringLiteral("S2"), b.show(QStringLiteral("Deadwood")));
        auto *se3 = keep(QStringLiteral("SE3"), b.season(s2, 1, QStringLiteral("season-3")));
        auto *e5 = keep(QStringLiteral("E5"), b.episode(se3, 1, QStringLiteral("Deep Water")));
        e5->setTrakt_sync_status(-1);
        file(QStringLiteral("F9"), e5, l1, 720, now.addDays(-40));

        // M3 can be reached through two locations, two countries and two files. If a fetch
        // returned it once per match, wideRows would notice, because the evaluated list holds each
        // object once.
        auto *m3 = keep(QStringLiteral("M3"), b.movie(QStringLiteral("Unforgiven")));
        m3->setRating(3.5);
        m3->addMovie_genresObject(western);
        m3->addMovie_countriesObject(us);
        m3->addMovie_countriesObject(fr);
        m3->addMovie_locationsObject(l1);
        m3->addMovie_locationsObject(l2);
        file(QStringLiteral("F10"), m3, l1, 1920, now.addDays(-5));
        file(QStringLiteral("F11"), m3, l2, 3840, now.addDays(-500));
        // M4 has a rating, a genre and a watchlist date but no file: filters on the title can
        // select it, filters on files have nothing to go by.
        auto *m4 = keep(QStringLiteral("M4"), b.movie(QStringLiteral("Paper Only")));
        m4->setRating(10);
        m4->setTrakt_listed_at(now);
        m4->addMovie_genresObject(drama);

        // C3 spans two shows, since E2 belongs to S1 and E5 to S2. C5 has no titles at all, so
        // conditions on a studio's titles also meet an empty set.
        keep(QStringLiteral("C3"), b.company(QStringLiteral("3"), QStringLiteral("Bighead"), {e2, e5}));
        keep(QStringLiteral("C4"), b.company(QStringLiteral("4"), QStringLiteral("Malpaso"), {m3, m4}));
        keep(QStringLiteral("C5"), b.company(QStringLiteral("5"), QStringLiteral("Nobody"), {}));

        auto *p1 = static_cast<Person *>(fx[QStringLiteral("P1")]);
        auto *p2 = static_cast<Person *>(fx[QStringLiteral("P2")]);
        auto *p3 = static_cast<Person *>(fx[QStringLiteral("P3")]);
        auto *p4 = keep(QStringLiteral("P4"), b.person(4, QStringLiteral("P4")));
        // The credits hang on seasons (CA3, CA5), an episode (CA4) and movies (CA6 to CA8). One
        // person holds several of them, as P2 does with CA6 and CA8, so a predicate must judge the
        // credit by its own title and not by the person.
        keep(QStringLiteral("CA3"), b.cast(p3, se2, 1));
        keep(QStringLiteral("CA4"), b.cast(p4, e3));
        keep(QStringLiteral("CA5"), b.cast(p1, se3));
        keep(QStringLiteral("CA6"), b.cast(p2, m3, 2));
        keep(QStringLiteral("CA7"), b.cast(p4, m4));
        keep(QStringLiteral("CA8"), b.cast(p2, m2));
        keep(QStringLiteral("CR2"), b.crew(p1, se2, QStringLiteral("Director")));
        keep(QStringLiteral("CR3"), b.crew(p2, e1, QStringLiteral("Writer")));
        keep(QStringLiteral("CR4"), b.crew(p4, se1, QStringLiteral("Director")));
        keep(QStringLiteral("CR5"), b.crew(p3, m3, QStringLiteral("Director")));
        keep(QStringLiteral("CR6"), b.crew(p4, se3, QStringLiteral("Writer")));
    }

    // Every sidebar row of the wide fixture against every view.
    void everyRowAndView()
    {
        // Two test functions share this table. The column names and types must match the QFETCH
        // calls in both.
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("view");
        QStringList rows{QStringLiteral("loc:L1"),        QStringLiteral("loc:L2"),
                         QStringLiteral("genre:Drama"),   QStringLiteral("genre:Comedy"),
                         QStringLiteral("genre:Western"), QStringLiteral("country:US"),
                         QStringLiteral("country:FR")};
        // Both ends are included, giving eleven rating rows. Zero takes in titles without a
        // rating, and 10 is the rating of M4.
        for (int stars = 0; stars <= 10; ++stars)
            rows << QStringLiteral("rating:%1").arg(stars);
        for (const QString &f :
             {QRVSidebarFilters::AllFiles, QRVSidebarFilters::RecentlyAdded, QRVSidebarFilters::HDVideo,
              QRVSidebarFilters::HDAudio, QRVSidebarFilters::Watchlist, QRVSidebarFilters::NotSynced,
              QRVSidebarFilters::Stereoscopic, QRVSidebarFilters::DuplicateFiles})
            rows << QStringLiteral("filter:") + f;
        const QList<std::pair<int, const char *>> views{
            {QRVContentViewFiles, "files"},   {QRVContentViewMovies, "movies"},
            {QRVContentViewTVShows, "shows"}, {QRVContentViewStudios, "studios"},
            {QRVContentViewCast, "cast"},     {QRVContentViewCrew, "crew"}};
        // Seven object rows, eleven ratings and eight filters make 26 rows; times six views, that
        // is 156 cases, tagged like "loc:L1 files".
        for (const QString &r : std::as_const(rows))
            for (const auto &[view, name] : views)
                QTest::newRow(qPrintable(r + u' ' + QLatin1String(name))) << r << view;
    }

    // Fixed inputs, equal to those in predicates(), keep the expected rows independent of stored
    // preferences.
    static QRVSidebarFilterInputs wideInputs()
    {
        QRVSidebarFilterInputs in;
        in.recentlyAddedDays = 30;
        // Both comparisons are strict and either one is enough: 1920×1080 passes, 1280×720 does
        // not.
        in.hdVideoPredicate =
            Predicate::format(QStringLiteral("videoWidth > %d OR videoHeight > %d"), {1900, 1000});
        return in;
    }

    // The rows of `entity` the predicate selects in the wide fixture, in the store's order, the
    // in-memory answer checked against it.
    QString wideRows(const QString &entity, const Predicate &p)
    {
        store::Context *ctx = m_wide.context();
        store::FetchRequest request(entity);
        request.predicate = p;
        store::StoreError error;
        const auto rows = ctx->executeFetchRequest(request, &error);
        if (!error.isNull())
            return QStringLiteral("error: ") + error.description;
        // The names stay in fetch order and are compared in that order. Neither request sorts, so
        // the filtered fetch must list its rows in the same relative order as the unfiltered one.
        QStringList names, evaluated;
        for (auto *o : rows)
            names << m_wideFx.nameOf(o);
        for (auto *o : ctx->executeFetchRequest(store::FetchRequest(entity)))
            if (p.isNull() || p.evaluate(o))
                evaluated << m_wideFx.nameOf(o);
        // sameRowsAsIdLists recognises a failed answer by the slash here or the colon in the error
        // text above, so row names may contain neither.
        if (evaluated != names)
            return QStringLiteral("fetch %1 / evaluate %2").arg(names.join(u' '), evaluated.join(u' '));
        return names.join(u' ');
    }

    // Makes the same item as itemFor, with the object of that name taken from the wide catalog.
    QRVSidebarItem wideItem(const QString &row) const
    {
        QRVSidebarItem item = itemFor(row);
        // The swap depends on itemFor having found an object, so a name used in the wide table has
        // to exist in the small fixture as well.
        if (item.object)
            item.object = m_wideFx[row.section(u':', 1)];
        return item;
    }

private slots:
    void initTestCase()
    {
        // Has to come first: the paths of both databases are taken from it. If a check in this
        // function fails, Qt Test runs none of the test functions.
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY2(m_catalog.open(m_home->dataDir() + QStringLiteral("/sidebar.db3")),
                 qPrintable(m_catalog.error()));
        m_context = m_catalog.context();
        m_fx.build(m_context);
        store::StoreError error;
        QVERIFY2(m_context->save(&error), qPrintable(error.description));

        QVERIFY2(m_wide.open(m_home->dataDir() + QStringLiteral("/sidebar-wide.db3")),
                 qPrintable(m_wide.error()));
        m_wideFx.build(m_wide.context());
        // Looks up rows that build() has just inserted, so the two calls cannot change places.
        widen(m_wideFx, m_wide);
        // The save matters beyond this context: buildingAFilterMakesNoObjects opens another one on
        // the same coordinator, which sees saved rows.
        QVERIFY2(m_wide.save(), qPrintable(m_wide.error()));
    }

    void predicates_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("expected"); // "*" = no restriction

        // "seasons" stands for the TV Shows view, where the test reads the filter's second
        // predicate. That one selects titles, so the expected names are episodes and movies.
        const int files = QRVContentViewFiles, seasons = QRVContentViewTVShows,
                  studios = QRVContentViewStudios, cast = QRVContentViewCast, crew = QRVContentViewCrew;
        auto row = [](const char *name, const char *r, int view, const char *expected) {
            QTest::newRow(name) << QString::fromUtf8(r) << view << QString::fromUtf8(expected);
        };
        row("location files", "loc:L1", files, "F1 F2 F5");
        row("location seasons", "loc:L2", seasons, "E1 M2");
        row("location studios", "loc:L1", studios, "C1");
        row("location cast (season regular)", "loc:L2", cast, "CA2");
        row("location cast (title credit)", "loc:L1", cast, "CA1");
        row("location crew", "loc:L2", crew, "CR1");
        row("genre files", "genre:Drama", files, "F1 F2 F4");
        row("genre seasons", "genre:Drama", seasons, "E1 M1");
        row("genre studios", "genre:Comedy", studios, "C2");
        row("genre cast", "genre:Drama", cast, "CA1 CA2");
        row("country files", "country:FR", files, "F3");
        row("country crew", "country:FR", crew, "CR1");
        row("all files files", "filter:All Files", files, "*");
        // Written as a list and not as "*", so the predicate need not be null here; it has to
        // select every title.
        row("all files seasons (always true)", "filter:All Files", seasons, "E1 M1 M2");
        row("all files cast", "filter:All Files", cast, "*");
        row("recently added files", "filter:Recently Added", files, "F1 F4 F5");
        row("recently added seasons", "filter:Recently Added", seasons, "E1 M1");
        row("recently added cast", "filter:Recently Added", cast, "CA1 CA2");
        row("watchlist files (every version)", "filter:Watchlist", files, "F1 F2");
        row("watchlist seasons", "filter:Watchlist", seasons, "M1");
        row("watchlist studios", "filter:Watchlist", studios, "C1");
        row("watchlist cast", "filter:Watchlist", cast, "CA1");
        row("not synced files", "filter:Not Synced", files, "F3");
        row("not synced crew", "filter:Not Synced", crew, "CR1");
        row("not synced studios", "filter:Not Synced", studios, "C2");
        row("hd video files", "filter:HD Video", files, "F1 F3");
        row("hd video studios", "filter:HD Video", studios, "C1 C2");
        row("hd audio files (exact codec)", "filter:HD Audio", files, "F3");
        row("hd audio seasons", "filter:HD Audio", seasons, "M2");
        row("stereoscopic files", "filter:Stereoscopic", files, "F3");
        row("stereoscopic seasons", "filter:Stereoscopic", seasons, "M2");
        row("duplicates files", "filter:Duplicate Files", files, "F1 F2");
        row("duplicates seasons", "filter:Duplicate Files", seasons, "M1");
        row("duplicates cast", "filter:Duplicate Files", cast, "CA1");
        row("rating 9 files", "rating:9", files, "F1 F2");
        row("rating 7 files (7.0 is bucket 7)", "rating:7", files, "F3");
        // No rows give an empty string. A failed fetch gives a message instead and cannot pass for
        // this.
        row("rating 8 files (empty)", "rating:8", files, "");
        // F5 has no title and still counts as unrated among the files. In the season list below it
        // adds nothing, and E1 stands alone.
        row("rating 0 files (unrated and unmatched)", "rating:0", files, "F4 F5");
        row("rating 0 seasons", "rating:0", seasons, "E1");
        row("rating 7 studios", "rating:7", studios, "C2");
        row("rating 0 cast", "rating:0", cast, "CA2");
    }

    // Checks the flags of the filter, then the rows its predicate selects, then that the Movies
    // and TV Shows views are given the same first predicate.
    void predicates()
    {
        QFETCH(QString, row);
        QFETCH(int, view);
        QFETCH(QString, expected);

        const QRVSidebarItem item = itemFor(row);
        QRVSidebarFilterInputs in;
        in.recentlyAddedDays = 30;
        in.hdVideoPredicate =
            Predicate::format(QStringLiteral("videoWidth > %d OR videoHeight > %d"), {1900, 1000});
        QRVSidebarPredicates predicates(m_context);
        const QRVSidebarFilter filter = predicates.filterFor(&item, view, in);
        QVERIFY(filter.handOver);
        QVERIFY(!filter.queryFailed);
        QCOMPARE(filter.allFiles, row == u"filter:All Files");

        // The TV Shows view takes two predicates, the first for its episode browser and the second
        // for its season list. The other views get just the first.
        const bool tv = view == QRVContentViewTVShows;
        QCOMPARE(filter.hasSecond, tv);
        const Predicate &p = tv ? filter.second : filter.first;
        // Reports a predicate that did not parse with its own message, before it could show up as
        // a puzzling difference in rows.
        QVERIFY2(p.isNull() || p.isValid(), qPrintable(p.errorString()));
        // For "*" the predicate must be null, not merely match everything. The return also skips
        // the comparison of the two browser views below.
        if (expected == u"*") {
            QVERIFY(p.isNull());
            return;
        }
        // The last branch takes whatever is left as Crew, so a further view in the table needs a
        // branch of its own.
        const QString entity = view == QRVContentViewFiles     ? QStringLiteral("File")
                               : tv                            ? QStringLiteral("Movie")
                               : view == QRVContentViewStudios ? QStringLiteral("Company")
                               : view == QRVContentViewCast    ? QStringLiteral("Cast")
                                                               : QStringLiteral("Crew");
        QCOMPARE(matching(entity, p), expected);

        // The Movies view and the TV Shows view's episode browser get the same browser-item predicate.
        const QRVSidebarFilter movies = predicates.filterFor(&item, QRVContentViewMovies, in);
        const QRVSidebarFilter shows = predicates.filterFor(&item, QRVContentViewTVShows, in);
        QVERIFY(movies.handOver && !movies.hasSecond);
        QCOMPARE(movies.first.toString(), shows.first.toString());
        // Browser items reach their title through the key "movie", so a predicate without that
        // prefix would be one written for titles.
        if (!movies.first.isNull())
            QVERIFY2(movies.first.toString().contains(QStringLiteral("movie.")),
                     qPrintable(movies.first.toString()));
    }

    void sameRowsAsIdLists_data() { everyRowAndView(); }
    void sameRowsAsIdLists()
    {
        QFETCH(QString, row);
        QFETCH(int, view);
        const QRVSidebarItem item = wideItem(row);
        const QRVSidebarFilterInputs in = wideInputs();
        // Both makers are temporaries that are gone at the end of their statement, so the filters
        // have to work without them.
        const QRVSidebarFilter lists = IdListSidebarFilters(m_wide.context()).filterFor(&item, view, in);
        const QRVSidebarFilter filter = QRVSidebarPredicates(m_wide.context()).filterFor(&item, view, in);
        QVERIFY(!filter.queryFailed);
        QCOMPARE(filter.handOver, lists.handOver);
        QCOMPARE(filter.hasSecond, lists.hasSecond);
        QCOMPARE(filter.allFiles, lists.allFiles);
        // Null means no restriction. Comparing rows alone could not tell a null predicate from one
        // that happens to match everything.
        QCOMPARE(filter.first.isNull(), lists.first.isNull());
        QCOMPARE(filter.second.isNull(), lists.second.isNull());

        const bool titles = view == QRVContentViewMovies || view == QRVContentViewTVShows;
        const QString entity = view == QRVContentViewFiles     ? QStringLiteral("File")
                               : titles                        ? QStringLiteral("Movie")
                               : view == QRVContentViewStudios ? QStringLiteral("Company")
                               : view == QRVContentViewCast    ? QStringLiteral("Cast")
                                                               : QStringLiteral("Crew");
        // The Movies and TV Shows views read their browser items' predicate on the titles.
        auto onEntity = [titles](const Predicate &p) {
            return titles ? QRVMovieViewController::moviePredicate(p) : p;
        };
        const QString expected = wideRows(entity, onEntity(lists.first));
        // The reference answer is checked first. Otherwise the same error text on both sides would
        // compare equal and the case would pass.
        QVERIFY2(!expected.contains(u':') && !expected.contains(u'/'), qPrintable(expected));
        QCOMPARE(wideRows(entity, onEntity(filter.first)), expected);
        // The second predicate is already written for titles and is used without moviePredicate.
        if (lists.hasSecond)
            QCOMPARE(wideRows(QStringLiteral("Movie"), filter.second),
                     wideRows(QStringLiteral("Movie"), lists.second));
    }

    // A filter is a question for the store: building one makes no object of the catalog's rows.
    void buildingAFilterMakesNoObjects_data() { everyRowAndView(); }
    void buildingAFilterMakesNoObjects()
    {
        QFETCH(QString, row);
        QFETCH(int, view);
        // A context of its own starts without the objects the other tests have loaded, so whatever
        // filterFor creates shows up in the count.
        store::Context fresh(store::Context::MainQueue, m_wide.coordinator());
        QRVSidebarItem item = wideItem(row);
        // The item's object is moved into the new context before the count is taken, so it is part
        // of the starting number and not charged to filterFor.
        if (item.object)
            item.object = fresh.objectWithID(item.object->objectID());
        const qsizetype before = fresh.registeredObjects().size();
        const QRVSidebarFilter filter = QRVSidebarPredicates(&fresh).filterFor(&item, view, wideInputs());
        // A filter that hands nothing over would pass the count below without having been built.
        QVERIFY(filter.handOver);
        QCOMPARE(fresh.registeredObjects().size(), before);
    }

    // Three inputs lead to no hand-over: no item at all, a view number that is none of the views,
    // and a section heading, which is a row but stands for no selection.
    void noRowOrUnknownViewHandsNothing()
    {
        QRVSidebarPredicates predicates(m_context);
        QVERIFY(!predicates.filterFor(nullptr, QRVContentViewFiles, {}).handOver);
        const QRVSidebarItem item = itemFor(QStringLiteral("loc:L1"));
        QVERIFY(!predicates.filterFor(&item, 0, {}).handOver);
        QRVSidebarItem section;
        section.kind = QRVSidebarItem::Section;
        section.title = QStringLiteral("Filters");
        QVERIFY(!predicates.filterFor(&section, QRVContentViewFiles, {}).handOver);
    }

    void recentlyAddedWithZeroDaysMatchesNothing()
    {
        QRVSidebarPredicates predicates(m_context);
        const QRVSidebarItem item = itemFor(QStringLiteral("filter:Recently Added"));
        QRVSidebarFilterInputs in;
        // With 30 days the same row selects F1, F4 and F5; with 0 even the newest file must drop
        // out.
        in.recentlyAddedDays = 0;
        QCOMPARE(matching(QStringLiteral("File"), predicates.filterFor(&item, QRVContentViewFiles, in).first),
                 QString());
    }

    void identitySurvivesRefetch()
    {
        // The sidebar keeps its selection by identity: the same object and the same filter give the
        // same identity, a different object another one.
        QRVSidebarItem a = itemFor(QStringLiteral("loc:L1")), b = itemFor(QStringLiteral("loc:L2"));
        QRVSidebarItem again;
        again.kind = QRVSidebarItem::Location;
        store::FetchRequest request(QStringLiteral("Location"));
        request.predicate = Predicate::format(QStringLiteral("id == %@"), {QStringLiteral("loc-1")});
        // value(0) gives a null pointer when nothing is found, so the id in the request must be
        // the one the fixture gives L1.
        again.object = m_context->executeFetchRequest(request).value(0);
        QCOMPARE(again.identity(), a.identity());
        QVERIFY(a.identity() != b.identity());
        QRVSidebarItem r9, r9b;
        r9.kind = r9b.kind = QRVSidebarItem::Rating;
        r9.stars = r9b.stars = 9;
        // The count must stay out of the identity, or a selected rating row would lose its
        // selection whenever the number of titles changed.
        r9b.count = 42;
        QCOMPARE(r9.identity(), r9b.identity());
    }
};

QTEST_MAIN(TestSidebarPredicates)
#include "tst_sidebarpredicates.moc"

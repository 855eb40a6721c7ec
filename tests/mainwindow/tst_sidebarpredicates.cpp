// The predicate every sidebar row hands to every content view, run against a fixture catalog:
// the Files view's (File), the TV Shows view's season list (Movie), Studios (Company), Cast and
// Crew (credits) predicates must select exactly the expected rows.
#include "CatalogFixture.h"
#include "mainwindow/QRVSidebarPredicates.h"
#include "platform/UserDefaults.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVContentView.h"

#include <QTest>

#include <memory>

using store::Predicate;

class TestSidebarPredicates : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    store::Context *m_context = nullptr; // the catalog's main context
    CatalogFixture m_fx;

    QRVSidebarItem itemFor(const QString &row) const
    {
        QRVSidebarItem item;
        const QString kind = row.section(u':', 0, 0), arg = row.section(u':', 1);
        if (kind == u"filter") {
            item.kind = QRVSidebarItem::Filter;
            item.title = arg;
        } else if (kind == u"rating") {
            item.kind = QRVSidebarItem::Rating;
            item.stars = arg.toFloat();
        } else {
            item.kind = kind == u"loc"     ? QRVSidebarItem::Location
                        : kind == u"genre" ? QRVSidebarItem::Genre
                                           : QRVSidebarItem::Country;
            item.object = m_fx[arg];
        }
        return item;
    }

    QString matching(const QString &entity, const Predicate &p)
    {
        store::FetchRequest request(entity);
        request.predicate = p;
        store::StoreError error;
        const auto rows = m_context->executeFetchRequest(request, &error);
        if (!error.isNull())
            return QStringLiteral("error: ") + error.description;
        // The in-memory back-end must agree with the fetch.
        store::FetchRequest all(entity);
        QList<store::ManagedObject *> evaluated;
        for (auto *o : m_context->executeFetchRequest(all))
            if (p.isNull() || p.evaluate(o))
                evaluated << o;
        const QString fetched = m_fx.namesOf(rows);
        if (fetched != m_fx.namesOf(evaluated))
            return QStringLiteral("fetch %1 / evaluate %2").arg(fetched, m_fx.namesOf(evaluated));
        return fetched;
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY2(m_catalog.open(m_home->dataDir() + QStringLiteral("/sidebar.db3")),
                 qPrintable(m_catalog.error()));
        m_context = m_catalog.context();
        m_fx.build(m_context);
        store::StoreError error;
        QVERIFY2(m_context->save(&error), qPrintable(error.description));
    }

    void predicates_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("expected"); // "*" = no restriction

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
        row("rating 8 files (empty)", "rating:8", files, "");
        row("rating 0 files (unrated and unmatched)", "rating:0", files, "F4 F5");
        row("rating 0 seasons", "rating:0", seasons, "E1");
        row("rating 7 studios", "rating:7", studios, "C2");
        row("rating 0 cast", "rating:0", cast, "CA2");
    }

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

        const bool tv = view == QRVContentViewTVShows;
        QCOMPARE(filter.hasSecond, tv);
        const Predicate &p = tv ? filter.second : filter.first;
        QVERIFY2(p.isNull() || p.isValid(), qPrintable(p.errorString()));
        if (expected == u"*") {
            QVERIFY(p.isNull());
            return;
        }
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
        if (!movies.first.isNull())
            QVERIFY2(movies.first.toString().contains(QStringLiteral("movie.")),
                     qPrintable(movies.first.toString()));
    }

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
        again.object = m_context->executeFetchRequest(request).value(0);
        QCOMPARE(again.identity(), a.identity());
        QVERIFY(a.identity() != b.identity());
        QRVSidebarItem r9, r9b;
        r9.kind = r9b.kind = QRVSidebarItem::Rating;
        r9.stars = r9b.stars = 9;
        r9b.count = 42;
        QCOMPARE(r9.identity(), r9b.identity());
    }
};

QTEST_MAIN(TestSidebarPredicates)
#include "tst_sidebarpredicates.moc"

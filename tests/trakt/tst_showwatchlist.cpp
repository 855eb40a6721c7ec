// The offline show-watchlist update: one listed episode per show, the first one not yet watched.
#include "TraktFixture.h"

#include "platform/NotificationCenter.h"
#include "tests/support/TempHome.h"
#include "trakt/QRVUpdateShowWatchlistOperation.h"

#include <QtTest>

using namespace traktfixture;

namespace {

// Counts "contentUpdateNeeded" while it lives.
struct NoticeCounter : QObject {
    int count = 0;
    NoticeCounter()
    {
        // The counter passes itself as the observer, which is why it derives from QObject.
        NotificationCenter::defaultCenter()->addObserver(QStringLiteral("contentUpdateNeeded"), this,
                                                         [this](const Notification &) { ++count; });
    }
};

} // namespace

// Qt Test runs init() before and cleanup() after each data row, so a row never sees the episodes
// another row has saved.
class TestShowWatchlist : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listsTheFirstUnwatchedEpisode_data();
    void listsTheFirstUnwatchedEpisode();
    void oneShowOnlyTouchesThatShow();
    void failedSaveIsReportedAndChangesNothing();

private:
    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<Catalog> m_catalog;
};

void TestShowWatchlist::init()
{
    m_home = std::make_unique<testsupport::TempHome>();
    m_catalog = std::make_unique<Catalog>();
}

void TestShowWatchlist::cleanup()
{
    // The catalog was made inside the temporary home, so it is released before the home goes.
    m_catalog.reset();
    m_home.reset();
}

// In these rows a newly listed episode gains 10 and a listed one that leaves gets 20, while an
// addition still waiting as 10 goes back to 0. The units digit is kept: in the "unpushed addition"
// row 1x02 goes from 1 to 11.
void TestShowWatchlist::listsTheFirstUnwatchedEpisode_data()
{
    // Episodes 0x01, 1x01, 1x02, 1x03 as "progress/listed/code"; the expected "listed/code" after.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("listed again, code unchanged")
        << QStringList{"100/-/0", "100/-/0", "100/-/0", "0/L/0"} << QStringList{"-/0", "-/0", "-/0", "L/0"};
    QTest::newRow("special sorts first")
        << QStringList{"0/-/0", "0/-/0", "0/-/0", "0/-/0"} << QStringList{"L/10", "-/0", "-/0", "-/0"};
    QTest::newRow("in progress counts as unwatched")
        << QStringList{"100/-/0", "100/-/0", "40/-/0", "0/-/0"} << QStringList{"-/0", "-/0", "L/10", "-/0"};
    QTest::newRow("watched listed leaves, next added")
        << QStringList{"100/-/0", "100/L/0", "0/-/0", "0/-/0"} << QStringList{"-/0", "-/20", "L/10", "-/0"};
    QTest::newRow("unpushed addition just disappears")
        << QStringList{"100/-/0", "100/L/10", "0/-/1", "0/-/0"} << QStringList{"-/0", "-/0", "L/11", "-/0"};
    QTest::newRow("all watched lists none") << QStringList{"100/-/0", "100/-/0", "100/-/0", "100/L/0"}
                                            << QStringList{"-/0", "-/0", "-/0", "-/20"};
}

void TestShowWatchlist::listsTheFirstUnwatchedEpisode()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    Catalog &c = *m_catalog;
    Show *show =
        c.show(QStringLiteral("1400"), QStringLiteral("Night Shift Diaries"), QStringLiteral("tt1400"));
    Season *s0 = c.season(show, 0);
    Season *s1 = c.season(show, 1);
    const QStringList titles{"0x01", "1x01", "1x02", "1x03"};
    // Made out of order, so only the sort decides.
    for (int i : {3, 1, 0, 2}) {
        // For example "100/L/10" splits into progress 100.0, a listing date and code 10. A "-"
        // leaves trakt_listed_at out of the map altogether, so the episode starts without a date.
        const QStringList parts = before[i].split('/');
        QVariantMap values{{"title", titles[i]},
                           {"trakt_progress", parts[0].toDouble()},
                           {"trakt_sync_status", parts[2].toInt()}};
        if (parts[1] == "L")
            values.insert("trakt_listed_at", utc(2020, 1, 1));
        // Index 0 becomes episode 1 of season 0, and the others become episodes 1 to 3 of season
        // 1, so i = 3 gives 1x03 with 8003 as its number.
        c.episode(i == 0 ? s0 : s1, i == 0 ? 1 : i, 8000 + i, values);
    }
    QVERIFY(c.save());
    // Made after the set-up save, so that only notices posted from here on are counted.
    NoticeCounter notices;
    QRVUpdateShowWatchlistOperation op(c.main);
    op.start();
    // No event loop has run since start(), so the operation has to do its whole work inside that
    // call.
    QVERIFY(op.isFinished());
    QCOMPARE(op.errorText(), QString());
    QStringList got;
    // Read back in title order, not in the order of creation, to line up with the expected list.
    for (const QString &t : titles)
        got << QStringLiteral("%1/%2")
                   .arg(c.value(t, "trakt_listed_at").isValid() ? "L" : "-")
                   .arg(c.code(t));
    QCOMPARE(got, after);
    // One notice is expected in every row, even in the first, where the listing and the codes stay
    // as they were.
    QTRY_COMPARE(notices.count, 1);
}

void TestShowWatchlist::oneShowOnlyTouchesThatShow()
{
    Catalog &c = *m_catalog;
    Show *a = c.show(QStringLiteral("1"), QStringLiteral("Alpha"), QString());
    Show *b = c.show(QStringLiteral("2"), QStringLiteral("Beta"), QString());
    c.episode(c.season(a, 1), 1, 1, {{"title", "A1"}});
    c.episode(c.season(b, 1), 1, 2, {{"title", "B1"}});
    QVERIFY(c.save());
    // Both shows have an unwatched episode that could be listed. Only the id passed here keeps B1
    // at 0 while A1 gets the 10 of a new addition.
    QRVUpdateShowWatchlistOperation op(c.main, a->objectID());
    op.start();
    QCOMPARE(c.code("A1"), 10);
    QCOMPARE(c.code("B1"), 0);
}

// With a working save A1 would leave the list with code 20 and A2 would join it with code 10, as
// in the "watched listed leaves" row. The refused save must leave both the dates and the codes as
// they were.
void TestShowWatchlist::failedSaveIsReportedAndChangesNothing()
{
    Catalog &c = *m_catalog;
    Show *show = c.show(QStringLiteral("1"), QStringLiteral("Alpha"), QString());
    Season *season = c.season(show, 1);
    c.episode(season, 1, 1, {{"title", "A1"}, {"trakt_progress", 100}, {"trakt_listed_at", utc(2020, 1, 1)}});
    c.episode(season, 2, 2, {{"title", "A2"}});
    QVERIFY(c.save());
    // Refusal starts only after the set-up save, which has to succeed.
    QVERIFY(c.refuseMovieChanges());
    NoticeCounter notices;
    QRVUpdateShowWatchlistOperation op(c.main);
    op.start();
    QVERIFY(op.isFinished());
    QVERIFY2(op.errorText().contains(QStringLiteral("disk I/O error")), qPrintable(op.errorText()));
    QCOMPARE(c.value("A1", "trakt_listed_at").toDateTime(), utc(2020, 1, 1));
    QCOMPARE(c.code("A1"), 0);
    QCOMPARE(c.value("A2", "trakt_listed_at"), QVariant());
    QCOMPARE(c.code("A2"), 0);
    // Views are not told of a change that did not happen.
    QTest::qWait(50);
    // The 50 ms wait runs the event loop, so a notice delivered late would have been counted by
    // now.
    QCOMPARE(notices.count, 0);
}

QTEST_MAIN(TestShowWatchlist)
#include "tst_showwatchlist.moc"

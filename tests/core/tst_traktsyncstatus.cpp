/*
 * Checks how QRVTraktSyncStatus packs two pending changes into one number: the units digit holds
 * the history change (1 watched, 2 unwatched) and the tens digit the watchlist change (1 added, 2
 * removed). One test feeds afterChange() a table of old statuses and changes, the other splits
 * statuses back into their digits. Each test function takes its rows from the function of the same
 * name ending in _data, through columns matched by name and type.
 */
#include "core/QRVTraktSync.h"

#include <QtTest>

// The pending-change table of a title's trakt_sync_status, every (status, change) pair.
class TestTraktSyncStatus : public QObject {
    Q_OBJECT

private slots:
    void everyStatusAndChange_data();
    void everyStatusAndChange();
    void digits_data();
    void digits();
};

void TestTraktSyncStatus::everyStatusAndChange_data()
{
    QTest::addColumn<qint64>("status");
    QTest::addColumn<int>("change");
    QTest::addColumn<qint64>("expected");

    // Old status, then the result for 1 watched, 2 unwatched, 10 added, 20 removed.
    const struct {
        qint64 status;
        qint64 after[4];
    } table[] = {
        {0, {1, 2, 10, 20}},    {1, {1, 0, 11, 21}},    {2, {0, 2, 12, 22}},    {10, {11, 12, 10, 0}},
        {11, {11, 10, 11, 1}},  {12, {10, 12, 12, 2}},  {20, {21, 22, 0, 20}},  {21, {21, 20, 1, 21}},
        {22, {20, 22, 2, 22}},  {-1, {-1, -1, -1, -1}}, {-7, {-7, -7, -7, -7}}, {3, {3, 3, 3, 3}},
        {13, {13, 13, 13, 13}}, {23, {23, 23, 23, 23}}, {30, {30, 30, 30, 30}}, {100, {100, 100, 100, 100}},
    };
    // Must keep the order of after[], as one index picks from both. Status 11 shows the rules:
    // watched again stays 11, unwatched turns the units digit over to 0 and gives 10, and removing
    // cancels the pending add and gives 1.
    const int changes[] = {QRVTraktSyncChangeWatched, QRVTraktSyncChangeUnwatched,
                           QRVTraktSyncChangeAddedToWatchlist, QRVTraktSyncChangeRemovedFromWatchlist};
    for (const auto &row : table)
        for (int i = 0; i < 4; ++i)
            QTest::addRow("%lld+%d", row.status, changes[i]) << row.status << changes[i] << row.after[i];

    // A change that is not one of the four leaves every status alone.
    for (int change : {0, 3, 11, 12, 21, 30, -1, -10})
        for (qint64 status : {0, 1, 12, 22, -1})
            QTest::addRow("unknown %lld+%d", status, change) << status << change << status;
}

void TestTraktSyncStatus::everyStatusAndChange()
{
    QFETCH(qint64, status);
    QFETCH(int, change);
    QFETCH(qint64, expected);
    QCOMPARE(QRVTraktSyncStatus::afterChange(status, change), expected);
}

void TestTraktSyncStatus::digits_data()
{
    QTest::addColumn<qint64>("status");
    QTest::addColumn<int>("history");
    QTest::addColumn<int>("watchlist");
    QTest::newRow("none") << qint64(0) << 0 << 0;
    QTest::newRow("watched") << qint64(1) << 1 << 0;
    QTest::newRow("added, watched") << qint64(11) << 1 << 1;
    QTest::newRow("removed, watched") << qint64(21) << 1 << 2;
    QTest::newRow("added, unwatched") << qint64(12) << 2 << 1;
    QTest::newRow("removed, unwatched") << qint64(22) << 2 << 2;
    QTest::newRow("removed") << qint64(20) << 0 << 2;
    // A negative status is not split arithmetically, where -1 % 10 would give -1: both digits read
    // as 0.
    QTest::newRow("transient") << qint64(-1) << 0 << 0;
}

void TestTraktSyncStatus::digits()
{
    QFETCH(qint64, status);
    QFETCH(int, history);
    QFETCH(int, watchlist);
    QCOMPARE(QRVTraktSyncStatus::historyChange(status), history);
    QCOMPARE(QRVTraktSyncStatus::watchlistChange(status), watchlist);
}

QTEST_APPLESS_MAIN(TestTraktSyncStatus)
#include "tst_traktsyncstatus.moc"

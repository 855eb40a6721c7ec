/*
 * Checks how posted notifications reach observers: on which thread, with what payload, under which
 * name, and whether they still arrive once the observer or its context object is gone. Callbacks
 * write to locals captured by reference, so a test has to wait for a pending delivery, or see it
 * dropped, before it returns. A post on the main thread calls its observers before it returns,
 * while one from a worker is queued for main-thread observers until the event loop runs. The last
 * test covers the helpers that move a function to a worker or to the main thread.
 */
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

class TestNotificationCenter : public QObject {
    Q_OBJECT
private slots:
    void deliveryThread_data();
    void deliveryThread();
    void payloadAndNameFilter();
    void contextDeathRemovesObserver();
    void queuedDeliveryDroppedWhenContextDies();
    void removeObserver();
    void observerRemovedDuringPost();
    void dispatchHelpers();
};

void TestNotificationCenter::deliveryThread_data()
{
    QTest::addColumn<bool>("postFromWorker");
    QTest::addColumn<int>("delivery");
    QTest::addColumn<bool>("expectMain");
    QTest::newRow("main from main") << false << int(NotificationCenter::Delivery::MainThread) << true;
    QTest::newRow("main from worker") << true << int(NotificationCenter::Delivery::MainThread) << true;
    QTest::newRow("posting from worker") << true << int(NotificationCenter::Delivery::PostingThread) << false;
}

void TestNotificationCenter::deliveryThread()
{
    QFETCH(bool, postFromWorker);
    QFETCH(int, delivery);
    QFETCH(bool, expectMain);
    NotificationCenter center;
    QObject context;
    std::atomic<QThread *> seenThread{nullptr};
    std::atomic<int> calls{0};
    center.addObserver(
        "contentUpdateNeeded", &context,
        [&](const Notification &) {
            seenThread = QThread::currentThread();
            ++calls;
        },
        NotificationCenter::Delivery(delivery));
    QThread *poster = QThread::currentThread();
    if (postFromWorker) {
        std::thread t([&] {
            // Qt makes a temporary QThread object for this std::thread and drops it when the
            // thread ends, so the pointer is only compared later, never followed.
            poster = QThread::currentThread();
            center.post("contentUpdateNeeded");
        });
        t.join();
    } else {
        center.post("contentUpdateNeeded");
        QCOMPARE(calls.load(), 1); // synchronous on the main thread
    }
    // After a post from a worker the count may still be 0 here; this macro runs the event loop
    // until the queued call arrives.
    QTRY_COMPARE(calls.load(), 1);
    QCOMPARE(seenThread.load() == QCoreApplication::instance()->thread(), expectMain);
    if (!expectMain)
        QCOMPARE(seenThread.load(), poster);
}

void TestNotificationCenter::payloadAndNameFilter()
{
    NotificationCenter center;
    QObject context;
    QList<Notification> specific, all;
    center.addObserver("SetSideBuddyContext", &context, [&](const Notification &n) { specific.append(n); });
    // A null name matches every notification, so this list gets both posts and the other only the
    // first.
    center.addObserver(QString(), &context, [&](const Notification &n) { all.append(n); });
    center.post("SetSideBuddyContext", QVariant(42), {{"content", "Gallery"}});
    center.post("MovieDeleted");
    QCOMPARE(specific.size(), 1);
    QCOMPARE(specific.first().name, QString("SetSideBuddyContext"));
    QCOMPARE(specific.first().object.toInt(), 42);
    QCOMPARE(specific.first().userInfo.value("content").toString(), QString("Gallery"));
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(1).name, QString("MovieDeleted"));
}

void TestNotificationCenter::contextDeathRemovesObserver()
{
    NotificationCenter center;
    int calls = 0;
    auto *context = new QObject;
    center.addObserver("x", context, [&](const Notification &) { ++calls; });
    center.post("x");
    delete context;
    center.post("x");
    QCOMPARE(calls, 1);
}

void TestNotificationCenter::queuedDeliveryDroppedWhenContextDies()
{
    NotificationCenter center;
    std::atomic<int> calls{0};
    auto *context = new QObject;
    center.addObserver("x", context, [&](const Notification &) { ++calls; });
    // Joining first makes sure the delivery is already queued when the context dies.
    std::thread([&] { center.post("x"); }).join();
    delete context; // before the queued delivery runs
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(calls.load(), 0);
}

void TestNotificationCenter::removeObserver()
{
    NotificationCenter center;
    QObject context;
    int a = 0, b = 0, c = 0;
    // Three ways to remove: by token, by context and name, and by context alone. The counter for c
    // reaches 1 and stays there after the last kind.
    const auto tokenA = center.addObserver("a", &context, [&](const Notification &) { ++a; });
    center.addObserver("b", &context, [&](const Notification &) { ++b; });
    center.addObserver("c", &context, [&](const Notification &) { ++c; });
    center.removeObserver(tokenA);
    center.removeObserver(&context, "b");
    center.post("a");
    center.post("b");
    center.post("c");
    QCOMPARE(a, 0);
    QCOMPARE(b, 0);
    QCOMPARE(c, 1);
    center.removeObserver(&context);
    center.post("c");
    QCOMPARE(c, 1);
}

void TestNotificationCenter::observerRemovedDuringPost()
{
    NotificationCenter center;
    QObject first, second;
    int secondCalls = 0;
    // Relies on observers being called in the order they were added. The removal happens inside
    // the running post, which must let a callback call back into the center and must then skip the
    // second observer.
    center.addObserver("x", &first, [&](const Notification &) { center.removeObserver(&second); });
    center.addObserver("x", &second, [&](const Notification &) { ++secondCalls; });
    center.post("x");
    QCOMPARE(secondCalls, 0);
}

void TestNotificationCenter::dispatchHelpers()
{
    QVERIFY(isMainThread());
    std::atomic<bool> ranOnMain{false};
    // Starts as true, so the check below fails unless the worker has really stored false.
    std::atomic<bool> workerWasMain{true};
    std::atomic<bool> delayedOnMain{false};
    bool sync = false;
    dispatchGlobal([&] {
        workerWasMain = isMainThread();
        dispatchMain([&] { ranOnMain = isMainThread(); });
        dispatchMainAfter(5, [&] { delayedOnMain = isMainThread(); });
    });
    QTRY_VERIFY(ranOnMain.load());
    QTRY_VERIFY(delayedOnMain.load());
    QVERIFY(!workerWasMain.load());
    // Called from the main thread itself, the synchronous form has run its block by the time it
    // returns.
    dispatchMainSync([&] { sync = true; });
    QVERIFY(sync);
    // dispatchMain is asynchronous even on the main thread.
    bool later = false;
    dispatchMain([&] { later = true; });
    QVERIFY(!later);
    QTRY_VERIFY(later);
}

QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"

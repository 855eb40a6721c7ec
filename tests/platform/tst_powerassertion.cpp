// The idle-sleep inhibition against a screen-saver service on a private session bus that answers
// slowly: asking for it and giving it back never wait for the service.

#include "platform/PowerAssertion.h"
#include "tests/support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int AnswerDelayMs = 1500;

// org.freedesktop.ScreenSaver on a connection of its own, served on its own thread, answering
// Inhibit only after AnswerDelayMs.
class SlowScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    static constexpr quint32 Cookie = 4711;

    QList<quint32> unInhibited() const
    {
        QMutexLocker lock(&m_mutex);
        return m_unInhibited;
    }
    int inhibits() const
    {
        QMutexLocker lock(&m_mutex);
        return m_inhibits;
    }

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString &, const QString &)
    {
        {
            QMutexLocker lock(&m_mutex);
            ++m_inhibits;
        }
        setDelayedReply(true);
        const QDBusMessage reply = message().createReply(QVariant::fromValue(Cookie));
        const QDBusConnection bus = connection();
        QTimer::singleShot(AnswerDelayMs, this, [bus, reply] { QDBusConnection(bus).send(reply); });
        return 0;
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie)
    {
        QMutexLocker lock(&m_mutex);
        m_unInhibited.append(cookie);
    }

private:
    mutable QMutex m_mutex;
    int m_inhibits = 0;
    QList<quint32> m_unInhibited;
};

// Runs the service on a thread with its own bus connection, so that a caller blocking on the
// main thread would really wait for it.
class ServiceThread : public QThread {
public:
    SlowScreenSaver *service = nullptr;
    bool registered = false;
    QSemaphore ready;

protected:
    void run() override
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
        SlowScreenSaver saver;
        service = &saver;
        registered = bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                        QDBusConnection::ExportScriptableSlots) &&
                     bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
        ready.release();
        exec();
        bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        service = nullptr;
        QDBusConnection::disconnectFromBus(QStringLiteral("saver"));
    }
};

} // namespace

class TestPowerAssertion : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aSlowInhibitorNeverHoldsTheCaller_data();
    void aSlowInhibitorNeverHoldsTheCaller();

private:
    ServiceThread m_thread;
};

void TestPowerAssertion::initTestCase()
{
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    m_thread.start();
    m_thread.ready.acquire();
    QVERIFY(m_thread.registered);
}

void TestPowerAssertion::cleanupTestCase()
{
    m_thread.quit();
    m_thread.wait();
}

void TestPowerAssertion::aSlowInhibitorNeverHoldsTheCaller_data()
{
    QTest::addColumn<bool>("releaseBeforeTheAnswer");
    QTest::newRow("released after the answer") << false;
    QTest::newRow("released before the answer") << true;
}

void TestPowerAssertion::aSlowInhibitorNeverHoldsTheCaller()
{
    QFETCH(bool, releaseBeforeTheAnswer);
    SlowScreenSaver *saver = m_thread.service;
    const int inhibitsBefore = saver->inhibits();
    const qsizetype releasedBefore = saver->unInhibited().size();

    QElapsedTimer clock;
    clock.start();
    const quint32 id = PowerAssertion::current()->create(QStringLiteral("NoIdleSleepAssertion"),
                                                         QStringLiteral("Cinetrove is busy with indexing"));
    QVERIFY2(clock.elapsed() < AnswerDelayMs / 2, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(id != 0);
    QTRY_COMPARE(saver->inhibits(), inhibitsBefore + 1);

    if (releaseBeforeTheAnswer) {
        clock.restart();
        PowerAssertion::current()->release(id);
        QVERIFY(clock.elapsed() < AnswerDelayMs / 2);
        // The inhibition is given back once the late answer names its cookie.
        QTRY_COMPARE_WITH_TIMEOUT(saver->unInhibited().size(), releasedBefore + 1, 3 * AnswerDelayMs);
        QCOMPARE(saver->unInhibited().constLast(), SlowScreenSaver::Cookie);
        return;
    }

    // Wait for the answer, then the release gives the cookie back.
    QTest::qWait(AnswerDelayMs + 500);
    QCOMPARE(saver->unInhibited().size(), releasedBefore);
    PowerAssertion::current()->release(id);
    QTRY_COMPARE(saver->unInhibited().size(), releasedBefore + 1);
    QCOMPARE(saver->unInhibited().constLast(), SlowScreenSaver::Cookie);
}

int main(int argc, char *argv[])
{
    if (const auto code = testsupport::rerunInPrivateSessionBus(argc, argv, "CINETROVE_POWER_SESSION"))
        return *code;
    // Only the private session bus: never the machine's logind.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
    QCoreApplication app(argc, argv);
    TestPowerAssertion test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_powerassertion.moc"

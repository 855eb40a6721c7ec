// The Trakt token in the real Secret Service. The test starts its own session bus and an unlocked
// keyring daemon in a temporary home (dbus-run-session, gnome-keyring-daemon), so it needs no
// desktop session and never touches the user's keyring.
#include "tests/support/LogRecorder.h"
#include "tests/support/PrivateSessionBus.h"
#include "trakt/QRVOAuthToken.h"
#include "trakt/QRVTraktCommon.h"

#include <QCoreApplication>
#include <QtTest>

#include <optional>

namespace {

// One answer of the keyring: the token, null when there is none, and the error text.
struct Read {
    QRVOAuthToken token;
    QString error;
};

// Waits for the asynchronous read. An empty optional means no answer within 10 seconds, which is
// different from an answer that holds a null token.
std::optional<Read> readToken()
{
    std::optional<Read> result;
    QRVTraktCommon::accessToken(nullptr, [&](const QRVOAuthToken &t, const QString &e) {
        result = Read{t, e};
    });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result;
}

// Gives whether the save succeeded, or nothing on a time-out. Callers that use value_or(false)
// treat both failures alike.
std::optional<bool> saveToken(const QRVOAuthToken &token)
{
    std::optional<bool> result;
    QRVTraktCommon::saveAccessToken(token, nullptr, [&](bool saved, const QString &) { result = saved; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result;
}

std::optional<bool> deleteToken()
{
    std::optional<bool> result;
    QRVTraktCommon::deleteAccessToken(nullptr, [&](bool deleted, const QString &) { result = deleted; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result;
}

} // namespace

// There is no init() or cleanup(), so the tests share one keyring. Qt Test runs them in the order
// of declaration, and the deletion test comes first because it needs a keyring without a token.
class TestTraktKeychain : public QObject {
    Q_OBJECT

private slots:
    // Installed before the first test, so the log check further down also covers the lines written
    // until then.
    void initTestCase() { testsupport::installLogRecorder(); }
    void deletingWithoutATokenSucceeds();
    void tokenIsStoredReadBackAndDeleted();
    void savingNoTokenLeavesNoItem();
    void tokenWithoutExpiryNeverExpires();
};

void TestTraktKeychain::deletingWithoutATokenSucceeds()
{
    const auto deleted = deleteToken();
    QVERIFY(deleted.has_value());
    // Deleting what is not there counts as success, not as an error.
    QVERIFY(*deleted);
    const auto read = readToken();
    QVERIFY(read.has_value());
    QVERIFY(read->token.isNull());
}

void TestTraktKeychain::tokenIsStoredReadBackAndDeleted()
{
    // The 678 ms are there to show that the store keeps the expiry to the millisecond.
    const QRVOAuthToken token(QStringLiteral("keyring-access"), QStringLiteral("keyring-refresh"),
                              QDateTime(QDate(2031, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
    const auto saved = saveToken(token);
    QVERIFY(saved.has_value());
    QVERIFY(*saved);
    auto read = readToken();
    QVERIFY(read.has_value());
    QCOMPARE(read->token, token);
    QVERIFY(read->token.doesExpire());
    QVERIFY(!read->token.hasExpired());

    // Saving again replaces the one item.
    const QRVOAuthToken newer(QStringLiteral("keyring-access-2"), QString(), QDateTime());
    QVERIFY(saveToken(newer).value_or(false));
    read = readToken();
    // The newer token has neither refresh token nor expiry, so anything left over from the first
    // one would make the comparison fail.
    QCOMPARE(read->token, newer);

    QVERIFY(deleteToken().value_or(false));
    read = readToken();
    QVERIFY(read.has_value());
    QVERIFY(read->token.isNull());
    // "keyring-access" is also the start of "keyring-access-2", so one search covers the access
    // tokens of both saves.
    for (const QString &line : testsupport::takeLog())
        QVERIFY2(!line.contains(QLatin1String("keyring-access")) &&
                     !line.contains(QLatin1String("keyring-refresh")),
                 qPrintable(line));
}

void TestTraktKeychain::savingNoTokenLeavesNoItem()
{
    QVERIFY(saveToken(QRVOAuthToken(QStringLiteral("a"), QString(), QDateTime())).value_or(false));
    // Saving a null token over a stored one must succeed and remove the item, so that the next
    // read finds none.
    QVERIFY(saveToken(QRVOAuthToken()).value_or(false));
    const auto read = readToken();
    QVERIFY(read.has_value());
    QVERIFY(read->token.isNull());
}

void TestTraktKeychain::tokenWithoutExpiryNeverExpires()
{
    const QRVOAuthToken token(QStringLiteral("a"), QStringLiteral("r"), QDateTime());
    QVERIFY(!token.doesExpire());
    QVERIFY(!token.hasExpired());
    // An expiry one second in the past already counts as expired.
    QVERIFY(QRVOAuthToken(QStringLiteral("a"), QString(), QDateTime::currentDateTimeUtc().addSecs(-1))
                .hasExpired());
    // The access token decides whether a token is null; a refresh token alone does not help,
    // neither here nor in the archived form below.
    QVERIFY(QRVOAuthToken(QString(), QStringLiteral("r"), QDateTime()).isNull());
    QCOMPARE(QRVOAuthToken::fromArchivedData(token.archivedData()), token);
    QVERIFY(QRVOAuthToken::fromArchivedData("{\"refreshToken\":\"r\"}").isNull());
}

int main(int argc, char *argv[])
{
    // First run: start again inside a private session bus with an unlocked keyring daemon.
    if (const auto code = testsupport::rerunInPrivateSessionBus(
            argc, argv, "CINETROVE_KEYRING_SESSION",
            QStringLiteral("printf 'test-keyring' | gnome-keyring-daemon --unlock --components=secrets "
                           "--daemonize >/dev/null")))
        return *code;
    // Only the run inside the private bus gets here. The outer run was handed a code and has
    // returned it.
    QCoreApplication app(argc, argv);
    TestTraktKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traktkeychain.moc"

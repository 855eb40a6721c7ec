// The application from start to quit: an empty catalog opens the add-location dialog, a generated
// folder is scanned by the real scan controller against a fake TMDb, the sidebar counts the new
// files, and the application quits without a question.
#include "MainWindowFakes.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/NetworkMonitor.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void addScanAndQuit()
    {
        if (!testsupport::MediaFixtures::ffmpegAvailable())
            QSKIP("ffmpeg is needed to make the media files");
        testsupport::TempHome home;
        testsupport::FakeHttpServer tmdb;
        QVERIFY(tmdb.isListening());
        tmdb.setDefaultAnswer(testsupport::HttpAnswer::json(
            QJsonObject{{"page", 1}, {"results", QJsonArray()}, {"total_results", 0}}));
        auto *d = UserDefaults::standard();
        d->setObject(QStringLiteral("tmdbApiHost"), tmdb.baseUrl().toString());
        d->setObject(QStringLiteral("tmdbApiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        d->setBool(QStringLiteral("1.0.0"), true);
        NetworkMonitor::shared()->setForcedReachability(true);
        FakePowerAssertion power;
        FakeDockBadge badge;
        ScriptedAlertPresenter alerts;
        ScriptedFileDialogPresenter dialogs;

        const QString folder = home.filePath(QStringLiteral("Movies Folder"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(!testsupport::MediaFixtures::copy(testsupport::MediaFixtures::Mkv, folder,
                                                  QStringLiteral("Unknown Film (2001).mkv"))
                     .isEmpty());
        QVERIFY(!testsupport::MediaFixtures::copy(testsupport::MediaFixtures::Mkv, folder,
                                                  QStringLiteral("Another One.mkv"))
                     .isEmpty());
        dialogs.enqueueOpenAnswer({folder});

        QRVAppDelegate app;
        app.applicationDidFinishLaunching();
        QRVMainFormController *c = app.moviesController();
        QVERIFY(QTest::qWaitForWindowExposed(c->window()));

        // The empty catalog leads to the add-location dialog, then the scan runs to its end.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.openShown().size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(c->statusText(),
                                  QStringLiteral("Completed scanning of location “Movies Folder”"), 120000);
        QTRY_VERIFY(!c->scanProgressVisible());
        QVERIFY(power.held.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(c->sidebarCounterAtRow(1), QStringLiteral("2"), 10000);
        int locationRow = -1;
        for (int r = 0; r < c->sidebarRowCount(); ++r)
            if (c->sidebarItemAtRow(r)->title == QStringLiteral("Movies Folder"))
                locationRow = r;
        QVERIFY(locationRow > 0);
        QCOMPARE(c->sidebarCounterAtRow(locationRow), QStringLiteral("2"));

        const QImage shot = c->window()->grab().toImage();
        QString dir = qEnvironmentVariable("CINETROVE_TEST_ARTIFACTS");
        if (dir.isEmpty())
            dir = QDir::tempPath();
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + QStringLiteral("/mainwindow-after-scan.png")));

        // Nothing is queued and nothing unsaved: quitting asks nothing.
        const int alertsBefore = int(alerts.shown().size());
        QCOMPARE(app.applicationShouldTerminate(), QRVAppDelegate::TerminateNow);
        QCOMPARE(int(alerts.shown().size()), alertsBefore);
        app.applicationWillTerminate();
    }
};

QTEST_MAIN(TestEndToEnd)
#include "tst_mainwindow_endtoend.moc"

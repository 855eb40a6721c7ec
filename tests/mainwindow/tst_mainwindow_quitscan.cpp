// Quitting the application as the entry point runs it, over a real scan of a generated folder:
// after the scan, and during it by Quit › Stop importing and by a signal. Every way out ends with
// the window hidden before the queue is drained and leaves only the catalog file in the data
// folder: no connection is still open when the store closes, so the write-ahead log and its index
// go with the last close.
#include "core/QRVCatalogStore.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVLocationActions.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/ServiceHosts.h"
#include "tests/support/TempHome.h"
#include "tests/support/window/EntryPointMain.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;

namespace {

// Longer than any test: such a request only ends when the client gives it up.
constexpr int NeverMs = 600000;

} // namespace

class TestQuitAfterScan : public QObject {
    Q_OBJECT

private slots:
    void onlyTheCatalogFileRemains_data();
    void onlyTheCatalogFileRemains();
};

void TestQuitAfterScan::onlyTheCatalogFileRemains_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("stalled"); // TMDb never answers: the scan is still running at the quit
    QTest::newRow("Quit after the scan") << "quit" << false;
    QTest::newRow("Quit › Stop importing during the scan") << "quit" << true;
    QTest::newRow("a signal during the scan") << "signal" << true;
}

void TestQuitAfterScan::onlyTheCatalogFileRemains()
{
    QFETCH(QString, way);
    QFETCH(bool, stalled);
    testsupport::TempHome home;
    QVERIFY(home.isValid());
    FakeHttpServer tmdb;
    QVERIFY(tmdb.isListening());
    const QJsonObject none{{"page", 1}, {"results", QJsonArray{}}};
    for (const char *path : {"/3/search/movie", "/3/search/tv"})
        tmdb.addRoute("GET", QLatin1String(path),
                      stalled ? HttpAnswer::json(none).withDelay(NeverMs) : HttpAnswer::json(none));
    testsupport::serveEveryServiceFrom(tmdb);
    testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0")); // What's New seen
    testsupport::DesktopFakes desktop;
    ScriptedAlertPresenter &alerts = desktop.alerts;
    ScriptedFileDialogPresenter &dialogs = desktop.dialogs;

    const QString folder = home.filePath(QStringLiteral("Films"));
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 30; ++i) {
        QFile file(folder + QStringLiteral("/Film %1.mkv").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    }
    dialogs.enqueueOpenAnswer({folder});

    auto app = std::make_unique<QRVAppDelegate>();
    app->applicationDidFinishLaunching();
    QRVMainFormController *c = app->moviesController();
    QVERIFY(c);
    QVERIFY(QTest::qWaitForWindowExposed(c->window()));
    // The empty catalog leads to the add-location dialog, and the scan runs.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.openShown().size(), 1, 10000);
    if (stalled) {
        QTRY_VERIFY_WITH_TIMEOUT(tmdb.requestCount(QStringLiteral("/3/search/movie")) > 0, 30000);
        QVERIFY(c->locations()->runningOperations() > 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(c->statusText(), QStringLiteral("Completed scanning of location “Films”"),
                                  120000);
    }

    if (way == QLatin1String("quit")) {
        if (stalled)
            alerts.enqueueButton(QStringLiteral("Stop importing"));
        app->terminate();
    } else {
        app->terminateWithoutQuestions();
    }
    QVERIFY(app->hasTerminated());
    QVERIFY(!c->window()->isVisible());
    // As the entry point ends: the event loop does not turn again before the delegate goes.
    app.reset();

    const QString store = QRVCatalogStore::storePath();
    const QFileInfo info(store);
    QVERIFY(info.exists());
    const QStringList left =
        QDir(info.absolutePath()).entryList({info.fileName() + QLatin1Char('*')}, QDir::Files);
    QCOMPARE(left, QStringList{info.fileName()});
}

CINETROVE_ENTRY_POINT_TEST_MAIN(TestQuitAfterScan)

#include "tst_mainwindow_quitscan.moc"

// A library of 10,000 files (2,000 films in 20 folders; 40 shows of 4 seasons of 50 episodes, with
// their people and studios), each a real empty file, under the main window of the program's own
// views. A rescan after 1,000 of the files were deleted from disk takes exactly those away with
// their titles, holding one batch of them at a time, and keeps every other file, title, season and
// show; the Files view then lists the
// 9,000 files left in name order, and the Movies and TV Shows views count the films and episodes
// left.
#include "core/CatalogModel.h"
#include "core/Entities.h"
#include "core/QRVCatalogStore.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVScanProgress.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "scanning/QRVScan.h"
#include "scanning/ScanCleanUp.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/LibraryBuilder.h"
#include "tests/support/scan/CatalogScan.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/controls/QRVTableView.h"
#include "views/files/QRVFileTableModel.h"
#include "views/files/QRVFileViewController.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>

using testsupport::LibraryBuilder;

namespace {

// The files a rescan finds gone: every tenth, so that every season keeps most of its episodes.
bool removed(int index)
{
    return index % 10 == 3;
}

QStringList sortedNames(QStringList names)
{
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace

class TestLargeLibrary : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        resources::init();
        UserDefaults::standard()->setBool(QStringLiteral("subtitlesScanExternalFiles"), false);
        // TMDb, asked by the views for an episode's details, answers nothing.
        UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), m_tmdb.baseUrl().toString());
        UserDefaults::standard()->setObject(QStringLiteral("tmdbImageHost"), m_tmdb.baseUrl().toString());
        testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0"));
        // No network for posters: missing ones are queued, never fetched.
        QRVPosterQueue::setDefaultFactory([](const QString &, int) { return std::shared_ptr<Operation>(); });
    }

    void rescanAfterRemovalsKeepsCountsAndListsExact()
    {
        const LibraryBuilder library{testsupport::LibraryShape()};
        const int files = library.shape().files();
        QCOMPARE(files, 10000);
        const QString folder = m_home.filePath(QStringLiteral("Library"));
        QVERIFY(library.writeFiles(folder));
        QVERIFY(QDir().mkpath(QRVCatalogStore::applicationFilesDirectory()));
        {
            store::Coordinator coordinator(catalogModel());
            QVERIFY(coordinator.addStore(QRVCatalogStore::storePath()));
            QString error;
            QVERIFY2(library.buildCatalog(&coordinator, folder, &error), qPrintable(error));
        }

        // What is left once every tenth file is gone.
        QStringList keptNames, keptFilms;
        int removedFilms = 0;
        for (int i = 0; i < files; ++i) {
            const bool film = i < library.shape().films;
            if (removed(i)) {
                QVERIFY(QFile::remove(folder + QLatin1Char('/') + library.files().at(i)));
                removedFilms += film ? 1 : 0;
                continue;
            }
            keptNames << library.fileName(i);
            if (film)
                keptFilms << LibraryBuilder::filmTitle(i);
        }
        QCOMPARE(keptNames.size(), 9000);
        QCOMPARE(removedFilms, 200);

        testsupport::MainWindowFixture window(nullptr);
        window.fakePowerAndBadge();
        QRVAppDelegate *app = window.launch(nullptr);
        QVERIFY(app);
        QRVMainFormController *c = window.controller();
        store::Context *context = app->managedObjectContext();
        const QList<Location *> locations =
            context->fetch<Location>(store::FetchRequest(Location::entityName()));
        QCOMPARE(locations.size(), 1);

        // The clean-up holds one batch at a time: at each of its saves, at most a batch of the
        // files and titles it deletes, however many it deleted before.
        std::atomic<qsizetype> mostFiles{0}, mostTitles{0};
        std::atomic<int> saves{0};
        ScanCleanUp::setSaveHook([&](const store::Context &cleanUp) {
            qsizetype files = 0, titles = 0;
            for (store::ManagedObject *object : cleanUp.registeredObjects()) {
                files += dynamic_cast<File *>(object) ? 1 : 0;
                titles += dynamic_cast<Movie *>(object) ? 1 : 0;
            }
            mostFiles = std::max(mostFiles.load(), files);
            mostTitles = std::max(mostTitles.load(), titles);
            ++saves;
        });
        const auto unhook = qScopeGuard([] { ScanCleanUp::setSaveHook({}); });

        QRVScan scan(context);
        testsupport::ScanRecorder recorder;
        scan.setDelegate(&recorder);
        scan.refreshLocation(locations.first(), c->window());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.completed, 1, 120000);
        QVERIFY(recorder.ends.value(0) == QRVScanEnd::Completed);
        scan.setDelegate(nullptr);
        QVERIFY2(saves.load() >= 4, qPrintable(QString::number(saves.load())));
        QVERIFY2(mostFiles.load() <= ScanCleanUp::batchRows, qPrintable(QString::number(mostFiles.load())));
        QVERIFY2(mostTitles.load() <= ScanCleanUp::batchRows, qPrintable(QString::number(mostTitles.load())));

        // The store: exactly the removed files and their titles gone, nothing else.
        const auto count = [context](const QString &entity, const QString &predicate = QString()) {
            store::FetchRequest request(entity);
            if (!predicate.isEmpty())
                request.predicate = store::Predicate::format(predicate);
            return context->countForFetchRequest(request);
        };
        QCOMPARE(count(File::entityName()), 9000);
        QCOMPARE(count(Movie::entityName()), 9000);
        QCOMPARE(count(Movie::entityName(), QStringLiteral("movie_season == nil")), 1800);
        QCOMPARE(count(Season::entityName()), 160);
        QCOMPARE(count(Show::entityName()), 40);
        QCOMPARE(count(Location::entityName()), 1);
        store::FetchRequest fileNames(File::entityName());
        QStringList stored;
        for (const QVariant &name : context->fetchDistinctValues(fileNames, QStringLiteral("name")))
            stored << name.toString();
        QCOMPARE(sortedNames(stored), sortedNames(keptNames));
        store::FetchRequest films(Movie::entityName());
        films.predicate = store::Predicate::format(QStringLiteral("movie_season == nil"));
        QStringList titles;
        for (const QVariant &title : context->fetchDistinctValues(films, QStringLiteral("title")))
            titles << title.toString();
        QCOMPARE(sortedNames(titles), keptFilms);

        // The views: the Files view lists the files left in name order; the Movies and TV Shows
        // views count the films and episodes left.
        c->showFiles();
        auto *filesView = dynamic_cast<QRVFileViewController *>(c->currentContentView());
        QVERIFY(filesView);
        QAbstractItemModel *model = filesView->filesTableView()->model();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 9000, 30000);
        QStringList listed;
        for (int row = 0; row < model->rowCount(); ++row)
            listed << model->index(row, QRVFileTableModel::NameColumn).data().toString();
        QCOMPARE(listed, sortedNames(keptNames));
        c->showMovies();
        QTRY_COMPARE_WITH_TIMEOUT(c->currentContentView()->arrangedObjectCount(), 1800, 30000);
        c->showShows();
        QTRY_COMPARE_WITH_TIMEOUT(c->currentContentView()->arrangedObjectCount(), 7200, 30000);
    }

private:
    testsupport::TempHome m_home;
    testsupport::FakeHttpServer m_tmdb;
};

QTEST_MAIN(TestLargeLibrary)
#include "tst_largelibrary.moc"

// Moving a catalogued file to the Trash, with and without its location folder.
#include "core/CatalogModel.h"
#include "core/Entities.h"
#include "platform/Alert.h"
#include "platform/Bookmark.h"
#include "scanning/QRVCommonDelete.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <memory>

class TestFileTrash : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void trashMovesTheFileAndDropsItsTitle();
    void trashWithLocationFolderGoneChangesNothing();

private:
    File *addMovieFile(const QString &name);

    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<store::Coordinator> m_coordinator;
    std::unique_ptr<store::Context> m_context;
    QString m_folder;
    Location *m_location = nullptr;
};

void TestFileTrash::init()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    m_coordinator = std::make_unique<store::Coordinator>(catalogModel());
    store::StoreError error;
    QVERIFY2(m_coordinator->addStore(m_home->filePath(QStringLiteral("store.db3")), &error),
             qPrintable(error.description));
    m_context = std::make_unique<store::Context>(store::Context::MainQueue, m_coordinator.get());
    m_folder = m_home->filePath(QStringLiteral("Movies"));
    QVERIFY(QDir().mkpath(m_folder));
    m_location = m_context->insert<Location>();
    m_location->setId(QStringLiteral("loc-1"));
    m_location->setPath(m_folder);
    m_location->setBookmark(Bookmark::create(m_folder));
}

void TestFileTrash::cleanup()
{
    m_context.reset();
    m_coordinator.reset();
    m_home.reset();
}

File *TestFileTrash::addMovieFile(const QString &name)
{
    const QString path = m_folder + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write("data");
    auto *movie = m_context->insert<Movie>();
    movie->setTitle(name);
    auto *file = m_context->insert<File>();
    file->setName(name);
    file->setPath(QUrl::fromLocalFile(path).toString());
    file->setFile_location(m_location);
    file->setFile_movie(movie);
    return file;
}

void TestFileTrash::trashMovesTheFileAndDropsItsTitle()
{
    File *file = addMovieFile(QStringLiteral("Heat (1995).mkv"));
    QVERIFY(m_context->save());

    bool done = false, success = false;
    QWidget window;
    QRVCommon::moveFileToTrash(file, &window, m_context.get(), [&](bool ok, const QString &) {
        done = true;
        success = ok;
    });
    QTRY_VERIFY(done);
    QVERIFY(success);
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Heat (1995).mkv")));
    QCOMPARE(m_context->countForFetchRequest(store::FetchRequest(File::entityName())), 0);
    QCOMPARE(m_context->countForFetchRequest(store::FetchRequest(Movie::entityName())), 0);
}

void TestFileTrash::trashWithLocationFolderGoneChangesNothing()
{
    File *file = addMovieFile(QStringLiteral("Amélie (2001).mkv"));
    QVERIFY(m_context->save());
    QVERIFY(QDir(m_folder).removeRecursively());

    ScriptedAlertPresenter presenter;
    presenter.enqueueAnswer(Alert::FirstButtonReturn);
    bool done = false, success = true;
    QString error;
    QWidget window;
    QRVCommon::moveFileToTrash(file, &window, m_context.get(), [&](bool ok, const QString &e) {
        done = true;
        success = ok;
        error = e;
    });
    QTRY_VERIFY(done);
    QVERIFY(!success);
    QVERIFY(!error.isEmpty());
    QTRY_COMPARE(presenter.shown().size(), 1);
    QCOMPARE(presenter.shown().first().alert.messageText, error);
    QVERIFY(!m_context->hasChanges());
    QCOMPARE(m_context->countForFetchRequest(store::FetchRequest(File::entityName())), 1);
    QCOMPARE(m_context->countForFetchRequest(store::FetchRequest(Movie::entityName())), 1);
}

QTEST_MAIN(TestFileTrash)
#include "tst_filetrash.moc"

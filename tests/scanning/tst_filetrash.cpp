// Moving a catalogued file to the Trash, with and without its location folder.
#include "core/Entities.h"
#include "platform/Alert.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "scanning/QRVCommonDelete.h"
#include "store/Context.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <memory>

class TestFileTrash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void trashMovesTheFileAndDropsItsTitle();
    void trashWithLocationFolderGoneChangesNothing();
    void confirmationAndItsCheckBox_data();
    void confirmationAndItsCheckBox();

private:
    File *addMovieFile(const QString &name);

    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    store::Context *m_context = nullptr; // the catalog's main context
    QString m_folder;
    Location *m_location = nullptr;
};

// One home for the whole run: the Trash folder is found once per process.
void TestFileTrash::initTestCase()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
}

void TestFileTrash::init()
{
    static int round = 0;
    ++round;
    UserDefaults::standard()->setBool(QStringLiteral("SuppressTrashConfirmation"), false);
    QVERIFY2(m_catalog.open(m_home->filePath(QStringLiteral("store-%1.db3").arg(round))),
             qPrintable(m_catalog.error()));
    m_context = m_catalog.context();
    m_folder = m_home->filePath(QStringLiteral("Movies-%1").arg(round));
    QVERIFY(QDir().mkpath(m_folder));
    m_location = m_context->insert<Location>();
    m_location->setId(QStringLiteral("loc-1"));
    m_location->setPath(m_folder);
    m_location->setBookmark(Bookmark::create(m_folder));
}

void TestFileTrash::cleanup()
{
    m_context = nullptr;
    m_catalog.close();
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
    QRVCommon::Delete::moveFileToTrash(file, &window, m_context, [&](bool ok, const QString &) {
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
    QRVCommon::Delete::moveFileToTrash(file, &window, m_context, [&](bool ok, const QString &e) {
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

void TestFileTrash::confirmationAndItsCheckBox_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("skipsNextTime");
    QTest::newRow("delete, box on") << "Delete" << true << true << true;
    QTest::newRow("delete, box off") << "Delete" << false << true << false;
    QTest::newRow("cancel, box on") << "Cancel" << true << false << false;
}

// The Trash confirmation's check box is stored only with "Delete"; once stored, the next move to
// the Trash asks nothing.
void TestFileTrash::confirmationAndItsCheckBox()
{
    QFETCH(QString, button);
    QFETCH(bool, checked);
    QFETCH(bool, moved);
    QFETCH(bool, skipsNextTime);
    const QString key = QStringLiteral("SuppressTrashConfirmation");
    QVERIFY(!UserDefaults::standard()->boolForKey(key));
    File *first = addMovieFile(QStringLiteral("First.mkv"));
    File *second = addMovieFile(QStringLiteral("Second.mkv"));
    QVERIFY(m_context->save());

    ScriptedAlertPresenter presenter;
    presenter.enqueueButton(button, checked);
    QWidget window;
    int done = 0;
    bool success = !moved;
    QRVCommon::Delete::deleteFileFromDisk(first, &window, m_context, [&](bool ok, const QString &) {
        ++done;
        success = ok;
    });
    QTRY_COMPARE(done, 1);
    QCOMPARE(success, moved);
    QCOMPARE(QFile::exists(m_folder + QStringLiteral("/First.mkv")), !moved);
    QCOMPARE(presenter.shown().size(), 1);
    QCOMPARE(presenter.shown().first().alert.suppressionButtonTitle,
             QStringLiteral("Skip this confirmation dialog next time"));
    QCOMPARE(UserDefaults::standard()->boolForKey(key), skipsNextTime);

    if (!skipsNextTime)
        presenter.enqueueButton(QStringLiteral("Delete"));
    QRVCommon::Delete::deleteFileFromDisk(second, &window, m_context, [&](bool ok, const QString &) {
        ++done;
        success = ok;
    });
    QTRY_COMPARE(done, 2);
    QVERIFY(success);
    QCOMPARE(presenter.shown().size(), skipsNextTime ? 1 : 2);
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Second.mkv")));
}

QTEST_MAIN(TestFileTrash)
#include "tst_filetrash.moc"

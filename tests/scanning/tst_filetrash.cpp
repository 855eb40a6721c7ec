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
#include <QFileInfo>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <memory>

// Every test function and data row starts with an empty store, a new folder and one Location for
// it, all made by init(). Tests add rows, save them and only then call the delete code, so that
// hasChanges() afterwards speaks of that code and not of the setup.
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
    void questionNamesThePath();
    void nothingOutsideTheLocationIsMoved_data();
    void nothingOutsideTheLocationIsMoved();
    void aFolderRowIsNotTrashed();

private:
    // Writes a small file into the location's folder and inserts a File and a Movie for it. The
    // rows are not saved; the caller has to do that.
    File *addMovieFile(const QString &name);
    // Both ways to the Trash, with the question and without it, refuse `file`: no question, one
    // refusal that names the file and says why (its informative texts into `why`); the file `kept`
    // and the row stay.
    void refusedBothWays(File *file, const QString &kept, QStringList *why);

    // Declared before the catalog, so it is destroyed after it: the store is closed before its
    // home folder goes.
    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    store::Context *m_context = nullptr; // the catalog's main context
    QString m_folder;
    // A row of the current context, made anew by init(); it must not be used after cleanup().
    Location *m_location = nullptr;
};

// One home for the whole run: the Trash folder is found once per process.
void TestFileTrash::initTestCase()
{
    // Points the session bus at a socket path that does not exist, so the run cannot reach the
    // services of the desktop it is started on. It has to be set before anything connects to the
    // bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
}

void TestFileTrash::init()
{
    // init() runs before each data row as well, so the number gives each run its own store and
    // folder, such as "store-3.db3" and "Movies-3". What an earlier run left behind cannot be
    // found by a later one.
    static int round = 0;
    ++round;
    // The defaults outlive a single test, and the row "delete, box on" sets this flag. Without the
    // reset, later tests would get no question.
    UserDefaults::standard()->setBool(QStringLiteral("SuppressTrashConfirmation"), false);
    QVERIFY2(m_catalog.open(m_home->filePath(QStringLiteral("store-%1.db3").arg(round))),
             qPrintable(m_catalog.error()));
    m_context = m_catalog.context();
    m_folder = m_home->filePath(QStringLiteral("Movies-%1").arg(round));
    QVERIFY(QDir().mkpath(m_folder));
    m_location = m_context->insert<Location>();
    m_location->setId(QStringLiteral("loc-1"));
    m_location->setName(QStringLiteral("Movies"));
    m_location->setPath(m_folder);
    // Comes after mkpath() so that the bookmark is made for a folder that exists.
    m_location->setBookmark(Bookmark::create(m_folder));
}

void TestFileTrash::cleanup()
{
    // The context belongs to the catalog; the pointer is dropped before close() ends its life.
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
    // The Movie has this one File and no other, which is why trashing the file has to take the
    // title with it.
    file->setFile_movie(movie);
    return file;
}

void TestFileTrash::trashMovesTheFileAndDropsItsTitle()
{
    File *file = addMovieFile(QStringLiteral("Heat (1995).mkv"));
    QVERIFY(m_context->save());

    bool done = false, success = false;
    QWidget window;
    // The result arrives through the callback, possibly later, so the test waits on the flag with
    // the event loop running. The window and the captured variables live until then.
    QRVCommon::Delete::moveFileToTrash(file, &window, m_context, [&](bool ok, const QString &) {
        done = true;
        success = ok;
    });
    QTRY_VERIFY(done);
    QVERIFY(success);
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Heat (1995).mkv")));
    // Both counts drop to 0: the File row goes with the file, and the Movie goes because it has no
    // file left.
    QCOMPARE(m_context->countForFetchRequest(store::FetchRequest(File::entityName())), 0);
    QCOMPARE(m_context->countForFetchRequest(store::FetchRequest(Movie::entityName())), 0);
}

void TestFileTrash::trashWithLocationFolderGoneChangesNothing()
{
    File *file = addMovieFile(QStringLiteral("Amélie (2001).mkv"));
    QVERIFY(m_context->save());
    // The folder goes after the save, so the catalog and its bookmark still point to a place that
    // has vanished, as with a removed drive.
    QVERIFY(QDir(m_folder).removeRecursively());

    ScriptedAlertPresenter presenter;
    // Answers the alert that reports the failure; moveFileToTrash() asks no question first.
    presenter.enqueueAnswer(Alert::FirstButtonReturn);
    // Starts as true, the opposite of what is expected, so that only the callback can make the
    // check below pass.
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
    // Waits as well, since the alert may be shown after the callback has run.
    QTRY_COMPARE(presenter.shown().size(), 1);
    QCOMPARE(presenter.shown().first().alert.messageText, error);
    // A failed move must leave nothing pending in the context, and both rows have to stay.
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
    // Cancelling throws the check box away: nothing is moved, and the question comes again next
    // time.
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
    // Starts as the opposite of the expected result, so a callback that never sets it cannot pass.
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

    // An answer is queued only when a second question is expected. With the box stored, the second
    // delete has to get through without one.
    if (!skipsNextTime)
        presenter.enqueueButton(QStringLiteral("Delete"));
    QRVCommon::Delete::deleteFileFromDisk(second, &window, m_context, [&](bool ok, const QString &) {
        ++done;
        success = ok;
    });
    QTRY_COMPARE(done, 2);
    QVERIFY(success);
    // The presenter counts alerts over both deletes: 1 when the second question was skipped, 2
    // when it was asked.
    QCOMPARE(presenter.shown().size(), skipsNextTime ? 1 : 2);
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/Second.mkv")));
}

// The question names the path that will go to the Trash, not only the file's name.
void TestFileTrash::questionNamesThePath()
{
    File *file = addMovieFile(QStringLiteral("Heat.mp4"));
    QVERIFY(m_context->save());
    ScriptedAlertPresenter presenter;
    presenter.enqueueButton(QStringLiteral("Cancel"));
    QWidget window;
    bool done = false;
    QRVCommon::Delete::deleteFileFromDisk(file, &window, m_context,
                                          [&](bool, const QString &) { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(presenter.shown().size(), 1);
    const QString question = presenter.shown().first().alert.messageText;
    // The whole path has to stand between the curly quotes, so a text with just "Heat.mp4" fails.
    QVERIFY2(question.contains(QStringLiteral("\u201C%1/Heat.mp4\u201D").arg(m_folder)),
             qPrintable(question));
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/Heat.mp4")));
}

void TestFileTrash::nothingOutsideTheLocationIsMoved_data()
{
    // In the values, {loc} stands for the location's folder and {out} for a folder beside it whose
    // name starts alike, holding the file "Heat.mp4" that must stay where it is.
    QTest::addColumn<QString>("locationPath");
    QTest::addColumn<QString>("filePath"); // "url:" marks a file URL string; else a plain path
    QTest::addColumn<bool>("link");        // {loc}/link is a link to {out}
    QTest::newRow("file outside its location") << "{loc}"
                                               << "url:{out}/Heat.mp4" << false;
    // As plain text this path starts with the location's folder, yet it leads out of it; comparing
    // beginnings without resolving the dots would accept it.
    QTest::newRow("out through a dot-dot") << "{loc}"
                                           << "{loc}/../{outName}/Heat.mp4" << false;
    QTest::newRow("out through a dot-dot in a URL") << "{loc}"
                                                    << "url:{loc}/../{outName}/Heat.mp4" << false;
    // The root contains every absolute path, so a location set to "/" would otherwise allow any
    // file on the system.
    QTest::newRow("location at the root") << "/"
                                          << "url:{out}/Heat.mp4" << false;
    QTest::newRow("relative location") << "{outName}"
                                       << "url:{out}/Heat.mp4" << false;
    QTest::newRow("location without a folder") << ""
                                               << "url:{out}/Heat.mp4" << false;
    QTest::newRow("no location") << "none"
                                 << "url:{out}/Heat.mp4" << false;
    QTest::newRow("relative file path") << "{loc}"
                                        << "Heat.mp4" << false;
    // The path lies inside the location by its text and outside it by where the link leads.
    QTest::newRow("through a link in the location") << "{loc}"
                                                    << "url:{loc}/link/Heat.mp4" << true;
}

// A catalog whose rows point outside the file's location (a crafted or damaged one) never makes a
// move to the Trash act there: no question about the wrong file, a refusal that says why, the file
// and the row stay.
void TestFileTrash::nothingOutsideTheLocationIsMoved()
{
    QFETCH(QString, locationPath);
    QFETCH(QString, filePath);
    QFETCH(bool, link);
    // The name begins like the location's own, for example "Movies-9" and "Movies-9-old", so a
    // comparison of beginnings without a following slash would take the file for one inside.
    const QString outside = m_folder + QStringLiteral("-old");
    QVERIFY(QDir().mkpath(outside));
    const QString victim = outside + QStringLiteral("/Heat.mp4");
    QFile data(victim);
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("not in the library");
    data.close();
    if (link)
        QVERIFY(QFile::link(outside, m_folder + QStringLiteral("/link")));
    // Fills in the placeholders. The closing brace keeps {out} from matching inside {outName}, so
    // the order of the replacements does not matter.
    const auto fill = [&](QString value) {
        return value.replace(QStringLiteral("{loc}"), m_folder)
            .replace(QStringLiteral("{outName}"), QFileInfo(outside).fileName())
            .replace(QStringLiteral("{out}"), outside);
    };
    auto *movie = m_context->insert<Movie>();
    movie->setTitle(QStringLiteral("Heat"));
    auto *file = m_context->insert<File>();
    file->setName(QStringLiteral("Heat.mp4"));
    const QString stored = fill(filePath);
    file->setPath(stored.startsWith(QLatin1String("url:")) ? QStringLiteral("file://") + stored.mid(4)
                                                           : stored);
    file->setFile_movie(movie);
    // The row "none" leaves the File without a Location, whereas the row with an empty text has a
    // Location with an empty path.
    if (locationPath != QLatin1String("none")) {
        m_location->setPath(fill(locationPath));
        file->setFile_location(m_location);
    }
    QVERIFY(m_context->save());

    QStringList why;
    refusedBothWays(file, victim, &why);
}

// A row whose path is a folder inside its location (a crafted or damaged catalog) is refused: the
// folder and all in it stay, and the refusal says it is not a file.
void TestFileTrash::aFolderRowIsNotTrashed()
{
    // A folder named like a movie file: its name gives nothing away, so what is on disk has to be
    // looked at.
    const QString folder = m_folder + QStringLiteral("/Heat.mp4");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Extras")));
    // Lies two levels down, so a move or a removal of the folder's contents would show.
    QFile inside(folder + QStringLiteral("/Extras/Making of.mkv"));
    QVERIFY(inside.open(QIODevice::WriteOnly));
    inside.write("kept");
    inside.close();
    auto *movie = m_context->insert<Movie>();
    movie->setTitle(QStringLiteral("Heat"));
    auto *file = m_context->insert<File>();
    file->setName(QStringLiteral("Heat.mp4"));
    file->setPath(QUrl::fromLocalFile(folder).toString());
    file->setFile_movie(movie);
    file->setFile_location(m_location);
    QVERIFY(m_context->save());

    QStringList why;
    refusedBothWays(file, folder + QStringLiteral("/Extras/Making of.mkv"), &why);
    // A failed check inside the helper returns from the helper alone. Without this test the loop
    // would go over an incomplete list and could pass with nothing compared.
    if (QTest::currentTestFailed())
        return;
    for (const QString &text : std::as_const(why))
        QCOMPARE(text,
                 QStringLiteral("\u201C%1\u201D is a folder, not a file. Only a file is moved to the Trash.")
                     .arg(folder));
    QVERIFY(QFileInfo(folder).isDir());
}

// The messages name "Heat.mp4", so the File given here must carry that name. `why` gets one text
// per way, two in total.
void TestFileTrash::refusedBothWays(File *file, const QString &kept, QStringList *why)
{
    QWidget window;
    for (const bool asked : {true, false}) {
        // A new presenter for each way, so that the count of shown alerts starts at zero again.
        ScriptedAlertPresenter presenter;
        // One answer for one alert. A question in front of the refusal would raise the count
        // checked below to 2.
        presenter.enqueueButton(QStringLiteral("OK"));
        bool done = false, success = true;
        QString error;
        const auto completion = [&](bool ok, const QString &e) {
            done = true;
            success = ok;
            error = e;
        };
        if (asked)
            QRVCommon::Delete::deleteFileFromDisk(file, &window, m_context, completion);
        else
            QRVCommon::Delete::moveFileToTrash(file, &window, m_context, completion);
        QTRY_VERIFY(done);
        QVERIFY(!success);
        QCOMPARE(presenter.shown().size(), 1);
        const Alert refusal = presenter.shown().first().alert;
        QCOMPARE(refusal.messageText,
                 QStringLiteral("The file \u201CHeat.mp4\u201D was not moved to the Trash."));
        // The caller gets the same sentence that the user sees; the reason stands in the
        // informative text alone.
        QCOMPARE(error, refusal.messageText);
        QVERIFY(!refusal.informativeText.isEmpty());
        why->append(refusal.informativeText);
        QVERIFY(QFile::exists(kept));
        QVERIFY(!m_context->hasChanges());
        QCOMPARE(m_context->countForFetchRequest(store::FetchRequest(File::entityName())), 1);
    }
}

// The tests create a QWidget as parent window, so they need the full application object and not
// just the core one.
QTEST_MAIN(TestFileTrash)
#include "tst_filetrash.moc"

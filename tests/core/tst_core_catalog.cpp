// The core toolbox parts that work on catalog rows: the global filter (fetch predicate and row test
// on one fixture), the HD-video predicate, the first episode of a season, opening and revealing
// files, IMDb pages and the store search.
#include "core/Entities.h"
#include "core/GlobalFilter.h"
#include "core/QRVCommonFiles.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonLinks.h"
#include "desktop/QRVLinkButtons.h"
#include "platform/Bookmark.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/UrlRecorder.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

using testsupport::UrlRecorder;

// The temporary home lives as long as the whole run, while init() gives each test function, and
// each data row, a new store file, a new movie folder and one Location pointing at that folder.
// Tests add rows through addMovie() and addFile() and observe the outcome through UrlRecorder,
// which collects opened URLs, and ScriptedAlertPresenter, which collects alerts. Settings in
// UserDefaults and the global filter live outside the catalog, so they have to be reset
// separately.
class TestCoreCatalog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void globalFilter_data();
    void globalFilter();
    void setGlobalFilterAlwaysPosts();
    void seasonFilter();
    void hdVideo_data();
    void hdVideo();
    void firstMovieOfSeason();
    void openFileWithLocationFolderGone();
    void openFileMissingFileAndNoApplication();
    void openFileWithUnreadableBookmark_data();
    void openFileWithUnreadableBookmark();
    void openMovieTriesFilesInOrder();
    void openMovieWithoutFiles();
    void revealAndInfoWithLocationFolderGone();
    void revealOpensFolderWithoutFileManager();
    void imdbLinks();
    void linkButtons();
    void linksAndRevealsWithoutHandlerSaySo_data();
    void linksAndRevealsWithoutHandlerSaySo();
    void storeSearchEncodesTerm();
    void storeSearchNothingFound();
    void storeSearchEpisodeSeason();

private:
    Movie *addMovie(const QString &title, std::optional<double> progress, bool listed = false);
    File *addFile(Movie *movie, const QString &path);
    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;
    store::Context *m_context = nullptr; // the catalog's main context
    // Inserted by init() and attached to every file that addFile() makes. A test that damages its
    // bookmark or removes its folder therefore affects all of its files at once.
    Location *m_location = nullptr;
    QString m_folder;
};

void TestCoreCatalog::initTestCase()
{
    // No desktop session in tests: the file manager is never reached over D-Bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
}

void TestCoreCatalog::cleanupTestCase()
{
    m_home.reset();
}

void TestCoreCatalog::init()
{
    // Static, so the number keeps rising over tests and data rows: the first uses store1.db3 and
    // Movies1, the second store2.db3 and Movies2. Nothing is reused from a test that removed its
    // folder.
    static int n = 0;
    QVERIFY2(m_catalog.open(m_home->filePath(QStringLiteral("store%1.db3").arg(++n))),
             qPrintable(m_catalog.error()));
    m_context = m_catalog.context();
    m_folder = m_home->filePath(QStringLiteral("Movies%1").arg(n));
    // The folder is made before the bookmark, which is created from an existing place; the check
    // below confirms that the bookmark has content.
    QVERIFY(QDir().mkpath(m_folder));
    m_location = m_context->insert<Location>();
    m_location->setBookmark(Bookmark::create(m_folder));
    QVERIFY(!m_location->bookmark().isEmpty());
}

void TestCoreCatalog::cleanup()
{
    // The filter is global state that outlives the catalog. Left set, it would carry over into the
    // next test.
    QRVCommon::Filter::setGlobalFilter(0);
    // The pointer came from the catalog, so it is dropped before the catalog closes.
    m_context = nullptr;
    m_catalog.close();
}

// Inserts a title without saving it. A progress of std::nullopt leaves the value nil, which the
// filter tests treat as a different case from 0. `listed` sets the watchlist date to the current
// time.
Movie *TestCoreCatalog::addMovie(const QString &title, std::optional<double> progress, bool listed)
{
    Movie *m = m_catalog.movie(title);
    m->setTrakt_progress(progress);
    if (listed)
        m->setTrakt_listed_at(QDateTime::currentDateTimeUtc());
    return m;
}

// Adds a row only; nothing is created on disk, so a test that needs a real file calls touch() as
// well. `movie` may be null for a file that belongs to no title.
File *TestCoreCatalog::addFile(Movie *movie, const QString &path)
{
    File *f = m_catalog.file(QFileInfo(path).fileName(), movie, m_location);
    // The stored path is a file URL in string form, not a plain path.
    f->setPath(QUrl::fromLocalFile(path).toString());
    return f;
}

void TestCoreCatalog::globalFilter_data()
{
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("expected"); // titles passing, sorted
    const QStringList all{"half", "listed", "nil", "nine", "ninetynine", "watched", "zero"};
    QTest::newRow("0 all") << 0 << all;
    // Watched means 100: the title at 99.6 stays out, so the value is not rounded up.
    QTest::newRow("1 watched") << 1 << QStringList{"listed", "watched"};
    // In progress lies strictly between the ends: 9, 50 and 99.6 pass, while 0, 100 and nil do
    // not.
    QTest::newRow("2 in progress") << 2 << QStringList{"half", "nine", "ninetynine"};
    // Unwatched is everything short of 100, including a title whose progress is nil. A plain "less
    // than 100" comparison in SQL would drop the nil row.
    QTest::newRow("3 unwatched") << 3 << QStringList{"half", "nil", "nine", "ninetynine", "zero"};
    // The watchlist goes by the listing date and not by progress. The title "listed" has progress
    // 100 as well, so it passes both filter 1 and filter 4.
    QTest::newRow("4 watchlist") << 4 << QStringList{"listed"};
    // Out of range is no filter, for fetches and row tests alike.
    QTest::newRow("5") << 5 << all;
    QTest::newRow("7") << 7 << all;
    QTest::newRow("-1") << -1 << all;
    QTest::newRow("INT_MIN") << int(INT_MIN) << all;
}

void TestCoreCatalog::globalFilter()
{
    QFETCH(int, filter);
    QFETCH(QStringList, expected);
    addMovie("nil", std::nullopt);
    addMovie("zero", 0);
    addMovie("nine", 9);
    addMovie("half", 50);
    addMovie("ninetynine", 99.6);
    addMovie("watched", 100);
    addMovie("listed", 100, true);
    // The save is needed because the fetch below leaves out pending changes and so sees stored
    // rows alone.
    store::StoreError error;
    QVERIFY2(m_context->save(&error), qPrintable(error.description));

    QRVCommon::Filter::setGlobalFilter(filter);
    // An out-of-range value is kept and returned as given, not clamped; it is the predicate and
    // the row test that treat it as no filter.
    QCOMPARE(QRVCommon::Filter::globalFilter(), filter);
    store::FetchRequest request(Movie::entityName());
    request.predicate = QRVCommon::Filter::globalMoviesPredicate();
    // Filters 1 to 4 have a predicate and other values give a null one, which fetches every title.
    QCOMPARE(request.predicate.isNull(), filter < 1 || filter > 4);
    request.includesPendingChanges = false;
    QStringList fetched;
    for (Movie *m : m_context->fetch<Movie>(request, &error))
        fetched << m->title();
    // Checked before the titles, so that a failed fetch is reported with its reason and not as a
    // wrong list.
    QVERIFY2(error.isNull(), qPrintable(error.description));
    fetched.sort();
    QCOMPARE(fetched, expected);

    QStringList passing;
    store::FetchRequest everything(Movie::entityName());
    // Fetches all titles without a predicate and asks the row test about each. Three answers have
    // to agree for a title: the store's fetch, the row test and the predicate evaluated in memory.
    for (Movie *m : m_context->fetch<Movie>(everything)) {
        if (QRVCommon::Filter::validateMovieAgainstCurrentGlobalFilter(m))
            passing << m->title();
        // The in-memory back-end answers the same.
        if (!request.predicate.isNull())
            QCOMPARE(request.predicate.evaluate(m),
                     QRVCommon::Filter::validateMovieAgainstCurrentGlobalFilter(m));
    }
    // Neither fetch asks for an order, so both lists are sorted before they are compared with the
    // sorted expectation.
    passing.sort();
    QCOMPARE(passing, expected);
}

void TestCoreCatalog::setGlobalFilterAlwaysPosts()
{
    int posts = 0;
    // The receiver ties the connection to this test. It is declared after `posts` and thus
    // destroyed first, so the lambda cannot run on a counter that is gone.
    QObject context;
    QObject::connect(GlobalFilter::shared(), &GlobalFilter::changed, &context, [&posts] { ++posts; });
    QRVCommon::Filter::setGlobalFilter(3);
    // The same value a second time: a setter that skipped unchanged values would leave the count
    // at 1.
    QRVCommon::Filter::setGlobalFilter(3);
    QTRY_COMPARE(posts, 2);
}

void TestCoreCatalog::seasonFilter()
{
    Season *season = m_context->insert<Season>();
    Season *empty = m_context->insert<Season>();
    Movie *e1 = addMovie("e1", 100);
    Movie *e2 = addMovie("e2", std::nullopt);
    e1->setMovie_season(season);
    e2->setMovie_season(season);
    QRVCommon::Filter::setGlobalFilter(0);
    // With no filter a season without episodes passes, while filter 1 below rejects it because it
    // has no episode that could match.
    QVERIFY(QRVCommon::Filter::validateSeasonAgainstCurrentGlobalFilter(empty));
    QRVCommon::Filter::setGlobalFilter(1);
    // One matching episode is enough: e1 is at 100 and e2 has no progress.
    QVERIFY(QRVCommon::Filter::validateSeasonAgainstCurrentGlobalFilter(season));
    QVERIFY(!QRVCommon::Filter::validateSeasonAgainstCurrentGlobalFilter(empty));
    QRVCommon::Filter::setGlobalFilter(4);
    // Neither episode has a listing date, so the season fails the watchlist filter.
    QVERIFY(!QRVCommon::Filter::validateSeasonAgainstCurrentGlobalFilter(season));
    QRVCommon::Filter::setGlobalFilter(9);
    QVERIFY(QRVCommon::Filter::validateSeasonAgainstCurrentGlobalFilter(empty));
}

void TestCoreCatalog::hdVideo_data()
{
    QTest::addColumn<QVariant>("threshold"); // invalid: not set
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("hd");
    QTest::newRow("unset 1920x1080") << QVariant() << 1920 << 1080 << true;
    // With nothing set 1280x720 is not HD, just as in the rows for 0, although a threshold of -1
    // accepts it.
    QTest::newRow("unset 1280x720") << QVariant() << 1280 << 720 << false;
    QTest::newRow("-1 1280x720") << QVariant(-1) << 1280 << 720 << true;
    QTest::newRow("-1 1200x700") << QVariant(-1) << 1200 << 700 << false;
    // The limit for 0 is exclusive: exactly 1900x1000 is not HD, while 1901x800 in the next row
    // is. That row also shows that width alone is enough, as its height is well below 1000.
    QTest::newRow("0 1900x1000") << QVariant(0) << 1900 << 1000 << false;
    QTest::newRow("0 1901x800") << QVariant(0) << 1901 << 800 << true;
    QTest::newRow("1 3840x2160") << QVariant(1) << 3840 << 2160 << true;
    QTest::newRow("1 1920x1080") << QVariant(1) << 1920 << 1080 << false;
    QTest::newRow("2 3840x2160") << QVariant(2) << 3840 << 2160 << false;
    QTest::newRow("2 7680x4320") << QVariant(2) << 7680 << 4320 << true;
    // Values outside -1 to 2 fall back to 0, not to the nearest end. Clamped to 2, a threshold of
    // 5 would refuse 1920x1080; clamped to -1, the -7 in the last row would accept 1280x720.
    QTest::newRow("5 as 0, 1920x1080") << QVariant(5) << 1920 << 1080 << true;
    QTest::newRow("5 as 0, 1900x1000") << QVariant(5) << 1900 << 1000 << false;
    QTest::newRow("-7 as 0, 1280x720") << QVariant(-7) << 1280 << 720 << false;
}

void TestCoreCatalog::hdVideo()
{
    QFETCH(QVariant, threshold);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, hd);
    UserDefaults::standard()->setObject("hdVideoThreshold", threshold);
    File *f = addFile(nullptr, m_folder + "/a.mkv");
    f->setVideoWidth(width);
    f->setVideoHeight(height);
    addFile(nullptr, m_folder + "/no-video.mkv"); // nil sizes are never HD
    QVERIFY(m_context->save());
    store::FetchRequest request(File::entityName());
    request.predicate = QRVCommon::Filter::hdVideoPredicate();
    // Two files are in the store, so a count of 1 means the sized file matched and the one without
    // a size did not.
    QCOMPARE(m_context->countForFetchRequest(request), hd ? 1 : 0);
    // The same predicate evaluated on the object must agree with the store's answer.
    QCOMPARE(request.predicate.evaluate(f), hd);
    // The setting is kept outside the catalog, so it is removed here to let later tests start
    // without it.
    UserDefaults::standard()->removeObject("hdVideoThreshold");
}

void TestCoreCatalog::firstMovieOfSeason()
{
    Season *season = m_context->insert<Season>();
    // A season without episodes gives null, so callers have to check the result.
    QCOMPARE(QRVCommon::Filter::firstMovieOfSeason(season), nullptr);
    Movie *three = addMovie("3", std::nullopt);
    three->setEpisode_number(3);
    three->setMovie_season(season);
    // An episode without a number must not win: if nil counted as the lowest value, this one would
    // be returned instead of number 2.
    Movie *unnumbered = addMovie("x", std::nullopt);
    unnumbered->setMovie_season(season);
    Movie *two = addMovie("2", std::nullopt);
    two->setEpisode_number(2);
    two->setMovie_season(season);
    QCOMPARE(QRVCommon::Filter::firstMovieOfSeason(season), two); // the lowest, not whichever comes first
    // Added last and still expected first, which rules out a result that depends on the order of
    // insertion.
    Movie *one = addMovie("1", std::nullopt);
    one->setEpisode_number(1);
    one->setMovie_season(season);
    QCOMPARE(QRVCommon::Filter::firstMovieOfSeason(season), one);
    QCOMPARE(QRVCommon::Filter::firstMovieOfSeason(nullptr), nullptr);
}

// Creates a one-byte file. A failing QVERIFY returns from this helper only, so the calling test
// goes on, already marked as failed.
static void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

void TestCoreCatalog::openFileWithLocationFolderGone()
{
    touch(m_folder + "/movie.mkv");
    File *file = addFile(addMovie("m", std::nullopt), m_folder + "/movie.mkv");
    QVERIFY(m_context->save());
    // The folder is removed after its bookmark was made, which leaves a well-formed bookmark to a
    // place that no longer exists.
    QVERIFY(QDir(m_folder).removeRecursively());

    UrlRecorder recorder;
    ScriptedAlertPresenter presenter;
    // A single answer is queued because only the first of the three calls is expected to show an
    // alert.
    presenter.enqueueAnswer(1000);
    QWidget window;
    QVERIFY(!QRVCommon::Files::openFile(file, &window, false));
    // The result of openFile() is known at once, but the alert may appear later through the event
    // loop, hence the retrying comparison.
    QTRY_COMPARE(presenter.shown().size(), 1);
    const Alert alert = presenter.shown().first().alert;
    QCOMPARE(alert.messageText, QStringLiteral("Cannot open file"));
    QCOMPARE(alert.informativeText,
             QStringLiteral(
                 "The selected file has probably been moved, deleted or is temporarily not accessible."));
    QCOMPARE(alert.style, Alert::Style::Critical);
    // Passing a window makes the alert a sheet.
    QVERIFY(presenter.shown().first().sheet);
    QVERIFY(recorder.opened.isEmpty());
    // Relies on the save above: with nothing pending beforehand, a change here could only come
    // from the failed attempt to open.
    QVERIFY(!m_context->hasChanges());

    // Suppressed: nothing shown.
    QVERIFY(!QRVCommon::Files::openFile(file, &window, true));
    // Gives a delayed alert the chance to appear, as an immediate count would miss it.
    QTest::qWait(10);
    QCOMPARE(presenter.shown().size(), 1);
    QVERIFY(!QRVCommon::Files::openFile(nullptr, &window, false));
}

void TestCoreCatalog::openFileMissingFileAndNoApplication()
{
    touch(m_folder + "/here.mkv");
    File *here = addFile(nullptr, m_folder + "/here.mkv");
    // A row whose file was never made. Its folder exists, so unlike the test before this one the
    // bookmark can be resolved and only the file is missing.
    File *gone = addFile(nullptr, m_folder + "/gone.mkv");
    QVERIFY(m_context->save());

    UrlRecorder recorder;
    ScriptedAlertPresenter presenter;
    presenter.enqueueAnswer(1000);
    presenter.enqueueAnswer(1000);
    QWidget window;
    QVERIFY(QRVCommon::Files::openFile(here, &window, false));
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(m_folder + "/here.mkv")});

    QVERIFY(!QRVCommon::Files::openFile(gone, &window, false));
    QTRY_COMPARE(presenter.shown().size(), 1);
    QCOMPARE(presenter.shown().last().alert.messageText, QStringLiteral("Cannot open file"));

    // A named application that does not exist cannot open a file that does.
    QVERIFY(!QRVCommon::Files::openFile(here, &window, false, "no-such-application.desktop"));
    QTRY_COMPARE(presenter.shown().size(), 2);
    QCOMPARE(presenter.shown().last().alert.messageText,
             QStringLiteral("There is no application set to open the selected file"));
    QCOMPARE(presenter.shown().last().alert.informativeText,
             QStringLiteral("Install an application that can open this file, for example from your desktop's "
                            "software centre."));
    // The single entry is the successful open at the start; neither failure passed a URL on.
    QCOMPARE(recorder.opened.size(), 1);
}

void TestCoreCatalog::openFileWithUnreadableBookmark_data()
{
    QTest::addColumn<QByteArray>("bookmark");
    // The second escape ends at the "n", which is no hex digit, so the array starts with the two
    // bytes 1 and 2 followed by readable text.
    QTest::newRow("garbage") << QByteArray("\x01\x02not a bookmark");
    QTest::newRow("none") << QByteArray();
}

void TestCoreCatalog::openFileWithUnreadableBookmark()
{
    QFETCH(QByteArray, bookmark);
    touch(m_folder + "/movie.mkv");
    File *file = addFile(nullptr, m_folder + "/movie.mkv");
    // Replaces the working bookmark from init(). The movie file is really there, so the bookmark
    // is the one thing that can make the open fail.
    m_location->setBookmark(bookmark);
    QVERIFY(m_context->save());
    UrlRecorder recorder;
    ScriptedAlertPresenter presenter;
    presenter.enqueueAnswer(1000);
    QWidget window;
    QVERIFY(!QRVCommon::Files::openFile(file, &window, false));
    QTRY_COMPARE(presenter.shown().size(), 1);
    const Alert alert = presenter.shown().first().alert;
    QVERIFY(!alert.messageText.isEmpty());
    // An unreadable bookmark is reported differently from a missing file. The exact text is not
    // fixed here, only that it is neither empty nor the usual message.
    QVERIFY(alert.messageText != QStringLiteral("Cannot open file"));
    QCOMPARE(alert.style, Alert::Style::Critical);
    QCOMPARE(alert.buttons, QStringList{"OK"});
    QVERIFY(recorder.opened.isEmpty());
}

void TestCoreCatalog::openMovieTriesFilesInOrder()
{
    Movie *movie = addMovie("m", std::nullopt);
    touch(m_folder + "/b.mkv");
    touch(m_folder + "/c.mkv");
    // Added in the order c, a, b, while b is the one expected to open. The files are thus tried by
    // name and not by insertion: a is missing, b opens, and c is not tried after that.
    addFile(movie, m_folder + "/c.mkv");
    addFile(movie, m_folder + "/a.mkv"); // missing: skipped without a message
    addFile(movie, m_folder + "/b.mkv");
    QVERIFY(m_context->save());
    UrlRecorder recorder;
    ScriptedAlertPresenter presenter;
    QWidget window;
    QRVCommon::Files::openMovie(movie, &window);
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(m_folder + "/b.mkv")});
    // Waits briefly so that a late message about the missing a.mkv would be caught by the check
    // below.
    QTest::qWait(10);
    QVERIFY(presenter.shown().isEmpty());
}

void TestCoreCatalog::openMovieWithoutFiles()
{
    Movie *movie = addMovie("m", std::nullopt);
    UrlRecorder recorder;
    ScriptedAlertPresenter presenter;
    presenter.enqueueAnswer(1000);
    QWidget window;
    // openMovie() returns nothing, so the alert is the only sign of failure. A title without files
    // gets the same message as a missing file.
    QRVCommon::Files::openMovie(movie, &window);
    QTRY_COMPARE(presenter.shown().size(), 1);
    QCOMPARE(presenter.shown().first().alert.messageText, QStringLiteral("Cannot open file"));
    QVERIFY(recorder.opened.isEmpty());
}

void TestCoreCatalog::revealAndInfoWithLocationFolderGone()
{
    touch(m_folder + "/movie.mkv");
    File *file = addFile(nullptr, m_folder + "/movie.mkv");
    QVERIFY(m_context->save());
    QVERIFY(QDir(m_folder).removeRecursively());
    UrlRecorder recorder;
    ScriptedAlertPresenter presenter;
    // The expected warning has to be announced before the call that logs it. Qt Test also fails
    // the test if the warning does not come, so this line checks that the failure is logged
    // although no alert is shown.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error in showFileInFinder "));
    QRVCommon::Files::showFileInFinder(file, nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error in getFileInfo "));
    QRVCommon::Files::getFileInfo(file, nullptr);
    QTest::qWait(10);
    QVERIFY(recorder.opened.isEmpty());
    QVERIFY(presenter.shown().isEmpty());
    // As with opening, a failed reveal must not modify catalog rows.
    QVERIFY(!m_context->hasChanges());
}

void TestCoreCatalog::revealOpensFolderWithoutFileManager()
{
    touch(m_folder + "/movie.mkv");
    File *file = addFile(nullptr, m_folder + "/movie.mkv");
    File *gone = addFile(nullptr, m_folder + "/gone.mkv");
    UrlRecorder recorder;
    // With no session bus to reach a file manager, the fallback opens the folder that contains the
    // file; the recorded URL is the folder's and not the file's.
    QRVCommon::Files::showFileInFinder(file, nullptr);
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(m_folder)});
    QRVCommon::Files::getFileInfo(gone, nullptr); // no file: nothing
    QCOMPARE(recorder.opened.size(), 1);
    QRVCommon::Files::getFileInfo(file, nullptr);
    // Two in all: the reveal above and this call. The call for the missing file in between added
    // nothing.
    QCOMPARE(recorder.opened.size(), 2);
}

void TestCoreCatalog::imdbLinks()
{
    UrlRecorder recorder;
    ScriptedAlertPresenter presenter;
    presenter.enqueueAnswer(1000);
    Show *show = m_context->insert<Show>();
    // The id is set on the show alone. The episode has none, so its page is found by going from
    // the episode to its season and on to the show.
    show->setImdb_id("tt0108778");
    Season *season = m_context->insert<Season>();
    season->setSeason_show(show);
    Movie *episode = addMovie("e", std::nullopt);
    episode->setEpisode_number(1);
    episode->setMovie_season(season);
    QRVCommon::Links::openIMDbWithMovie(episode, nullptr);
    Movie *plain = addMovie("p", std::nullopt);
    QRVCommon::Links::openIMDbWithMovie(plain, nullptr); // no id anywhere: nothing
    plain->setImdb_id("tt0133093");
    // A file leads to the page of its movie, which has an id by now.
    QRVCommon::Links::openIMDbWithFile(addFile(plain, m_folder + "/p.mkv"), nullptr);
    Person *person = m_context->insert<Person>();
    QWidget window;
    QRVCommon::Links::openIMDbWithPerson(person, &window);
    // The single alert belongs to the person without an id. The title without an id, opened
    // earlier with no window, must not have added one.
    QTRY_COMPARE(presenter.shown().size(), 1);
    QCOMPARE(presenter.shown().first().alert.messageText,
             QStringLiteral("No IMDb record found in the database"));
    person->setImdb_id("nm0000206");
    QRVCommon::Links::openIMDbWithPerson(person, &window);
    // Ids of people lead to /name/ and ids of titles to /title/. Three URLs for five calls confirm
    // that the two calls without an id opened nothing.
    QCOMPARE(recorder.opened, (QList<QUrl>{QUrl("https://www.imdb.com/title/tt0108778/"),
                                           QUrl("https://www.imdb.com/title/tt0133093/"),
                                           QUrl("https://www.imdb.com/name/nm0000206/")}));
}

void TestCoreCatalog::linkButtons()
{
    UrlRecorder recorder;
    QPushButton button;
    // The button's text is the input: the prefix "nm" selects a person's page and "tt" a title's
    // page.
    button.setText("nm1234567");
    QRVCommon::LinkButtons::openIMDBWithButton(&button);
    button.setText("tt1234567");
    QRVCommon::LinkButtons::openIMDBWithButton(&button);
    // Text made only of white space opens nothing and leaves no entry in the list below.
    button.setText(" \t ");
    QRVCommon::LinkButtons::openURLWithButton(&button);
    button.setText(" www.example.org/home\t");
    QRVCommon::LinkButtons::openURLWithButton(&button);
    button.setText("https://example.org/x");
    QRVCommon::LinkButtons::openURLWithButton(&button);
    QCOMPARE(recorder.opened,
             (QList<QUrl>{QUrl("https://www.imdb.com/name/nm1234567/"),
                          QUrl("https://www.imdb.com/title/tt1234567/"), QUrl("http://www.example.org/home"),
                          QUrl("https://example.org/x")}));
}

void TestCoreCatalog::linksAndRevealsWithoutHandlerSaySo_data()
{
    // A key for the if chain in the test, which selects the call to make; `message` is the alert
    // text that call has to produce.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    const QString item = QStringLiteral("There is no application set to show this folder");
    const QString link = QStringLiteral("There is no application set to open this link");
    QTest::newRow("show in file manager") << "reveal" << item;
    QTest::newRow("properties") << "info" << item;
    QTest::newRow("IMDb page of a title") << "imdb" << link;
    QTest::newRow("IMDb button") << "imdbButton" << link;
    QTest::newRow("homepage button") << "homepage" << link;
    QTest::newRow("web page") << "web" << link;
}

void TestCoreCatalog::linksAndRevealsWithoutHandlerSaySo()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    // No URL handler and no session bus: nothing on this desktop opens anything.
    touch(m_folder + "/movie.mkv");
    Movie *movie = addMovie("m", std::nullopt);
    movie->setImdb_id("tt0133093");
    File *file = addFile(movie, m_folder + "/movie.mkv");
    QWidget window;
    // The button functions take no window argument, so the button is a child of the window, and
    // the sheet check at the end covers these rows too. Being declared after its parent, it is
    // destroyed first and not deleted twice.
    QPushButton button(&window);
    ScriptedAlertPresenter presenter;
    presenter.enqueueButton(QStringLiteral("OK"));
    // Announced for every row, so each action has to log the failure as well as show it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No application opened "));
    if (action == QLatin1String("reveal")) {
        QRVCommon::Files::showFileInFinder(file, &window);
    } else if (action == QLatin1String("info")) {
        QRVCommon::Files::getFileInfo(file, &window);
    } else if (action == QLatin1String("imdb")) {
        QRVCommon::Links::openIMDbWithMovie(movie, &window);
    } else if (action == QLatin1String("imdbButton")) {
        button.setText("nm1234567");
        QRVCommon::LinkButtons::openIMDBWithButton(&button);
    } else if (action == QLatin1String("homepage")) {
        button.setText("www.example.org");
        QRVCommon::LinkButtons::openURLWithButton(&button);
    } else {
        // The last action, "web", calls openUrl() directly, which also reports the failure through
        // its return value.
        QVERIFY(!QRVCommon::Links::openUrl(QUrl("https://example.org/help"), &window));
    }
    QTRY_COMPARE(presenter.shown().size(), 1);
    const Alert alert = presenter.shown().first().alert;
    QCOMPARE(alert.messageText, message);
    QCOMPARE(alert.style, Alert::Style::Critical);
    QVERIFY(presenter.shown().first().sheet);
}

void TestCoreCatalog::storeSearchEncodesTerm()
{
    testsupport::FakeHttpServer server;
    // The matching name is second on purpose, so that taking the first result would open the wrong
    // page.
    QJsonArray results{
        QJsonObject{{"trackName", "Other"}, {"trackViewUrl", "http://store.example/1?a=1"}},
        QJsonObject{{"trackName", "Fast & Furious"}, {"trackViewUrl", "http://store.example/2?a=1"}}};
    server.addJson("/search", QJsonObject{{"results", results}});
    // Points the search at the local fake server, which answers /search with the results above and
    // records the request.
    UserDefaults::standard()->setString("iTunesSearchHost", server.baseUrl().toString());
    UserDefaults::standard()->setString("iTunesCountry", "DE");
    UserDefaults::standard()->setString("metadataPrimaryLanguage", "en");
    UrlRecorder recorder;
    Movie *movie = addMovie("Fast & Furious", std::nullopt);
    QRVCommon::Links::viewIniTunes(movie, nullptr);
    QTRY_COMPARE(recorder.opened.size(), 1);
    // The found address already has a query, so the extra parameter is joined with "&" and "a=1"
    // is preserved.
    QCOMPARE(recorder.opened.first(), QUrl("http://store.example/2?a=1&ct=app-cinetrove"));
    const auto request = server.lastRequest();
    // The "&" in the title must be percent-encoded. Sent as it is, it would end the term after
    // "Fast " and start another parameter, which the count of six items below would also reveal.
    QCOMPARE(request.queryValue("term"), QStringLiteral("Fast & Furious"));
    QCOMPARE(request.queryValue("country"), QStringLiteral("DE"));
    QCOMPARE(request.queryValue("media"), QStringLiteral("movie"));
    QCOMPARE(request.queryItems.size(), 6);

    // Another primary language searches by the original title.
    movie->setOriginal_title("The Beach");
    // With "en" set above, the term was the title; with "de" it is the original title, so the two
    // searches send different terms.
    UserDefaults::standard()->setString("metadataPrimaryLanguage", "de");
    QRVCommon::Links::viewIniTunes(movie, nullptr);
    QTRY_COMPARE(recorder.opened.size(), 2); // no match by name: the first result
    QCOMPARE(recorder.opened.last(), QUrl("http://store.example/1?a=1&ct=app-cinetrove"));
    QCOMPARE(server.lastRequest().queryValue("term"), QStringLiteral("The Beach"));
    // Looks at the query before decoding: spaces are sent as plus signs.
    QVERIFY(server.lastRequest().rawQuery.contains("term=The+Beach"));
    UserDefaults::standard()->removeObject("iTunesSearchHost");
}

void TestCoreCatalog::storeSearchNothingFound()
{
    testsupport::FakeHttpServer server;
    // A valid reply with an empty list is the case that gets an alert, in contrast to the
    // unreadable reply further down.
    server.addJson("/search", QJsonObject{{"results", QJsonArray()}});
    UserDefaults::standard()->setString("iTunesSearchHost", server.baseUrl().toString());
    UserDefaults::standard()->setString("iTunesCountry", "DE");
    UrlRecorder recorder;
    ScriptedAlertPresenter presenter;
    presenter.enqueueAnswer(1000);
    QWidget window;
    Person *person = m_context->insert<Person>();
    person->setName("Jane Doe");
    QRVCommon::Links::viewIniTunes(person, &window);
    QTRY_COMPARE(presenter.shown().size(), 1);
    const Alert alert = presenter.shown().first().alert;
    QCOMPARE(alert.messageText, QStringLiteral("Unfortunately, nothing was found in the iTunes store"));
    // The country code DE from the settings appears as the name Germany, and the person's name is
    // quoted as the term that was searched.
    QCOMPARE(
        alert.informativeText,
        QStringLiteral("The iTunes Store of Germany didn't return any results for 'Jane Doe'.\n\nConsider "
                       "changing the iTunes country in the Advanced tab page of the Preferences panel."));
    // A person is searched as an artist and not as a movie.
    QCOMPARE(server.lastRequest().queryValue("entity"), QStringLiteral("movieArtist"));
    QVERIFY(recorder.opened.isEmpty());

    // Not JSON: silent.
    server.addBytes("/search", "<html>", "text/html");
    QRVCommon::Links::viewIniTunes(person, &window);
    QTRY_COMPARE(server.requestCount(), 2);
    // The request count rises when the server is asked, before the reply has been handled. The
    // pause leaves time for an alert that must not come.
    QTest::qWait(50);
    QCOMPARE(presenter.shown().size(), 1);
    UserDefaults::standard()->removeObject("iTunesSearchHost");
}

void TestCoreCatalog::storeSearchEpisodeSeason()
{
    testsupport::FakeHttpServer server;
    // Season 11 comes first, and its name begins with "Friends, Season 1". Taking the first result
    // or comparing by prefix would open season 11 for an episode of season 1.
    QJsonArray results{
        QJsonObject{{"artistName", "Friends"},
                    {"collectionName", "Friends, Season 11"},
                    {"collectionViewUrl", "http://store.example/s11?x=1"}},
        QJsonObject{{"artistName", "Friends"},
                    {"collectionName", "Friends, Season 1"},
                    {"collectionViewUrl", "http://store.example/s1?x=1"}},
    };
    server.addJson("/search", QJsonObject{{"results", results}});
    UserDefaults::standard()->setString("iTunesSearchHost", server.baseUrl().toString());
    // Removed so that the search has to choose a country itself, which the end of the test checks.
    UserDefaults::standard()->removeObject("iTunesCountry");
    UrlRecorder recorder;
    Show *show = m_context->insert<Show>();
    // The two titles differ so that the term in the request shows which one was used: the original
    // title, and neither the local one nor the episode's name "Pilot".
    show->setTitle("Friends (local)");
    show->setOriginal_title("Friends");
    Season *season = m_context->insert<Season>();
    season->setNumber(1);
    season->setSeason_show(show);
    Movie *episode = addMovie("Pilot", std::nullopt);
    episode->setEpisode_number(1);
    episode->setMovie_season(season);
    QRVCommon::Links::viewIniTunes(episode, nullptr);
    QTRY_COMPARE(recorder.opened.size(), 1);
    // The address is the season's collectionViewUrl and not a trackViewUrl as for movies, with the
    // same parameter added at the end.
    QCOMPARE(recorder.opened.first(), QUrl("http://store.example/s1?x=1&ct=app-cinetrove"));
    const auto request = server.lastRequest();
    QCOMPARE(request.queryValue("term"), QStringLiteral("Friends"));
    QCOMPARE(request.queryValue("media"), QStringLiteral("tvShow"));
    QCOMPARE(request.queryValue("entity"), QStringLiteral("tvSeason"));
    QCOMPARE(request.queryValue("attribute"), QStringLiteral("showTerm"));
    // A missing country was filled in and kept.
    QCOMPARE(UserDefaults::standard()->stringForKey("iTunesCountry").size(), 2);
    QCOMPARE(request.queryValue("country"), UserDefaults::standard()->stringForKey("iTunesCountry"));
    UserDefaults::standard()->removeObject("iTunesSearchHost");
}

QTEST_MAIN(TestCoreCatalog)
#include "tst_core_catalog.moc"

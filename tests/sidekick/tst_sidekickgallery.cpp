// The Sidekick's gallery: image lists from a fake TMDb stored as Image rows, the big image, the
// image strip's thumbnails, person details and the image actions.

#include "core/Entities.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "platform/Wallpaper.h"
#include "sidekick/QRVSidekickGallery.h"
#include "sidekick/QRVSidekickImageCollectionView.h"
#include "sidekick/QRVSidekickImageLists.h"
#include "sidekick/QRVSidekickPersonDetails.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeTmdb.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace store;
using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::RecordedRequest;

namespace {

// Builds one element of a TMDb image list. Path and sizes are QJsonValue rather than string and
// int, so a test can pass null for them. The defaults, 500 by 750, have the shape of a poster, and
// the language is null in each entry.
QJsonObject entry(const QJsonValue &path, const QJsonValue &width = 500, const QJsonValue &height = 750)
{
    return QJsonObject{{QStringLiteral("file_path"), path},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height},
                       {QStringLiteral("iso_639_1"), QJsonValue::Null}};
}

// The posters go out a second time under "profiles", so the same first argument serves titles,
// shows and people. In personListCarriesNoLanguage one poster is therefore sent under two keys,
// and the test still expects a single stored row.
QByteArray listAnswer(const QJsonArray &posters, const QJsonArray &backdrops = {},
                      const QJsonArray &stills = {})
{
    return QJsonDocument(QJsonObject{{QStringLiteral("id"), 1},
                                     {QStringLiteral("posters"), posters},
                                     {QStringLiteral("backdrops"), backdrops},
                                     {QStringLiteral("stills"), stills},
                                     {QStringLiteral("profiles"), posters}})
        .toJson(QJsonDocument::Compact);
}

// QVERIFY returns from this helper only: a failed open marks the test as failed, but the caller
// runs on. The bytes are on disk when the helper returns, because QFile flushes and closes in its
// destructor. The folder must exist already, which init() sees to for the cache folders.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened reads as empty, so comparing the result with non-empty bytes also
// fails when the file is missing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stands in for the desktop portal. Both calls answer before they return, so a test can look at
// `files` directly after triggering the action, without waiting.
class FakeWallpaper : public Wallpaper {
public:
    bool available = true;
    QStringList files;
    void probe(std::function<void(bool)> answer) override { answer(available); }
    void setWallpaperFile(const QString &filePath, Answer answer) override
    {
        files << filePath;
        answer(true, QString());
    }
};

} // namespace

// Home folder, server and preferences are set up once and shared by all tests, while each test
// gets a newly opened catalog, empty image caches and a connected state from init(). Objects taken
// from m_ctx belong to the current test and must not be kept past cleanup(), which closes the
// catalog.
class TestSidekickGallery : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void imageListStoredOnceAfterTwoQuickClicks();
    void episodeFillsItsSeasonAndShowOnce();
    void personListCarriesNoLanguage();
    void lateAnswerForAnotherObjectChangesNothing();
    void answerForDeletedOwnerIsDropped();
    void selectingAnotherImageWhileOneDownloads();
    void reloadReplacesTheImagesOfEpisodeSeasonAndShow();
    void stripDownloadsEachThumbnailOnce();
    void personDetailsCompletedOnce();
    void personAnswerFields_data();
    void personAnswerFields();
    void proposedNames();
    void saveCopiesTheCachedImageWithItsOwnExtension();
    void saveSaysWhenTheImageIsNotThereYet();
    void actualSizeAndFit_data();
    void actualSizeAndFit();
    void thumbnailChoiceFollowsTheImageType();
    void desktopPictureNeedsAPortal();
    void rightClickActsOnTheEntryUnderThePointer_data();
    void rightClickActsOnTheEntryUnderThePointer();

private:
    // The three insert helpers save before they return, so the new objects can also be found by
    // their ObjectID from other contexts on the same store.
    Movie *insertTitle(qint64 tmdbId, const QString &title);
    Movie *insertEpisode();
    Person *insertPerson(qint64 id, const QString &name);
    void addImage(ManagedObject *owner, const QString &path, int type);
    int imagesOf(const ObjectID &owner, const QString &relationship);
    // Waits for the gallery's list request of `owner` to be over.
    void waitForList(QRVSidekickGallery &gallery, const ObjectID &owner);

    // Members are destroyed in reverse order, so the home folder goes last, after the server and
    // the catalog whose store was opened inside it.
    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
    std::unique_ptr<RecordingSleeper> m_sleeper;
    // The wallpaper in force for the whole run. It is a member because Wallpaper::setCurrent takes
    // a pointer, so the object has to outlive the tests. A test that installs another one must put
    // this one back before its own goes out of scope.
    FakeWallpaper m_noPortal;
};

void TestSidekickGallery::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->isListening());
    // The key given here comes back as the api_key query value that
    // imageListStoredOnceAfterTwoQuickClicks checks.
    testsupport::serveTmdbFrom(*m_server, QStringLiteral("testkey"));
    // The stored preference is "pb", but requests are expected to carry "pt-BR" as language, and
    // either "pt" or "pt-BR" at the head of include_image_language. The language checks in the
    // list tests all rest on this value.
    UserDefaults::standard()->setString(QStringLiteral("metadataPrimaryLanguage"), QStringLiteral("pb"));
    QRVCommon::Images::setQualitySmallMovieImages();
    QRVCommon::Images::setQualitySmallShowImages();
    m_sleeper = std::make_unique<RecordingSleeper>();
    // No session bus here: the desktop portal never answers.
    m_noPortal.available = false;
    Wallpaper::setCurrent(&m_noPortal);
}

void TestSidekickGallery::init()
{
    // Request counts have to start from zero for each test: stripDownloadsEachThumbnailOnce, for
    // one, expects exactly one request on the whole server.
    m_server->reset();
    // Undoes saveSaysWhenTheImageIsNotThereYet, which switches the connection off and doesn't
    // switch it on again.
    QRVCommon::State::setConnected(true);
    QVERIFY2(m_catalog.openIn(*m_home, QStringLiteral("s")), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
    // A picture left over from an earlier test would turn an expected download into a cache hit.
    // The folders are made again at once because writeFile() doesn't create them.
    for (const QString &folder : {QRVCommon::Images::getCacheDirectoryExtraSmallImages(),
                                  QRVCommon::Images::getCacheDirectoryBigImages(),
                                  QRVCommon::Images::getCacheDirectorySmallMovieImages()}) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
}

void TestSidekickGallery::cleanup()
{
    // The context belongs to the catalog, so the pointer is dropped before the catalog closes.
    m_ctx = nullptr;
    m_catalog.close();
}

// The TMDb id ends up in the request path: 550 leads to /3/movie/550/images. A test has to
// register its route under the same number.
Movie *TestSidekickGallery::insertTitle(qint64 tmdbId, const QString &title)
{
    Movie *movie = m_catalog.movie(title);
    movie->setMoviedb_id(tmdbId);
    m_ctx->save();
    return movie;
}

// Builds show 1399, season 1, episode 2, which gives the paths /3/tv/1399/images,
// /3/tv/1399/season/1/images and /3/tv/1399/season/1/episode/2/images. The titles matter too:
// proposedNames() expects "Dry Creek Season 1" for the season's image. Season and show are reached
// from the returned episode through movie_season() and season_show().
Movie *TestSidekickGallery::insertEpisode()
{
    Show *show = m_catalog.show(QStringLiteral("Dry Creek"));
    show->setId(QStringLiteral("1399"));
    Season *season = m_catalog.season(show, 1, QStringLiteral("s1"));
    season->setTitle(QStringLiteral("Season 1"));
    Movie *episode = m_catalog.episode(season, 2, QStringLiteral("The Well"));
    episode->setId(QStringLiteral("e2"));
    m_ctx->save();
    return episode;
}

Person *TestSidekickGallery::insertPerson(qint64 id, const QString &name)
{
    Person *person = m_catalog.person(id, name);
    m_ctx->save();
    return person;
}

// Type 0 stands for posters here and type 1 for backdrops; 1 is also what the first test reads
// back for a downloaded backdrop. Each image is saved on its own, and the tests count on the order
// of the calls: the first image added is row 0 of the strip, the second row 1.
void TestSidekickGallery::addImage(ManagedObject *owner, const QString &path, int type)
{
    m_catalog.image(owner, path, type);
    QVERIFY(m_ctx->save());
}

// `relationship` is the name of the Image relationship that points to the owner. It is pasted into
// the predicate text, as in "image_movie == %@", while the owner goes in as an argument. The name
// must fit the owner's entity: image_movie for titles and episodes, then image_season, image_show
// and image_person.
int TestSidekickGallery::imagesOf(const ObjectID &owner, const QString &relationship)
{
    // A context of its own: only what is committed to the store counts.
    Context fresh(Context::MainQueue, m_catalog.coordinator());
    FetchRequest request(Image::entityName());
    request.predicate =
        Predicate::format(relationship + QStringLiteral(" == %@"), {QVariant::fromValue(owner)});
    return fresh.countForFetchRequest(request);
}

// Returns almost at once if no request for `owner` is running, including one that hasn't started
// yet. Where the list is fetched as a follow-up, the caller must first wait for a sign of that
// request, as the episode and reload tests do. On a timeout QTRY_VERIFY leaves only this helper,
// so callers check QTest::currentTestFailed() afterwards.
void TestSidekickGallery::waitForList(QRVSidekickGallery &gallery, const ObjectID &owner)
{
    QTRY_VERIFY_WITH_TIMEOUT(!gallery.imageLists()->isLoading(owner), 5000);
    QTest::qWait(20); // the GUI-thread signals that follow
}

void TestSidekickGallery::imageListStoredOnceAfterTwoQuickClicks()
{
    Movie *title = insertTitle(550, QStringLiteral("Harbour Lights"));
    // Six entries go out and three rows must remain: /p1.png once instead of twice, /b1.png and
    // /s1.png. The null path and "../x" are dropped. The delay of 300 ms keeps the first request
    // open while the second click and the direct call below are made.
    m_server->addRoute(
        "GET", QStringLiteral("/3/movie/550/images"),
        HttpAnswer::json(listAnswer({entry(QStringLiteral("/p1.png")), entry(QJsonValue::Null),
                                     entry(QStringLiteral("/p1.png")), entry(QStringLiteral("../x"))},
                                    {entry(QStringLiteral("/b1.png"), 1280, 720)},
                                    {entry(QStringLiteral("/s1.png"), 1280, QJsonValue::Null)}))
            .withDelay(300));
    m_server->addBytes(QStringLiteral("/t/p/original/p1.png"), testsupport::encodedImage(Qt::red),
                       "image/png");

    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(title);
    QCOMPARE(gallery.statusText(), QStringLiteral("Loading…"));
    gallery.setManagedObject(title); // the second click while the first request is out
    // False means that no request was started, because one for this object is already out. The
    // count of 1 further down confirms it.
    QVERIFY(!gallery.imageLists()->getMovieImages(title->objectID()));
    waitForList(gallery, title->objectID());
    // Without this check the test would run on after a timeout in waitForList() and report
    // misleading follow-up failures.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/550/images")), 1);
    const RecordedRequest request = m_server->requests(QStringLiteral("/3/movie/550/images")).first();
    QCOMPARE(request.queryValue(QStringLiteral("api_key")), QStringLiteral("testkey"));
    QCOMPARE(request.queryValue(QStringLiteral("language")), QStringLiteral("pt-BR"));
    // Title and episode lists ask with the bare "pt" here, whereas the season list in the next
    // test sends "pt-BR". Both also ask for English pictures and for those without a language.
    QCOMPARE(request.queryValue(QStringLiteral("include_image_language")), QStringLiteral("pt,en,null"));

    // Committed at once, each path once, entries without a usable path skipped.
    QCOMPARE(imagesOf(title->objectID(), QStringLiteral("image_movie")), 3);
    QCOMPARE(gallery.collectionView()->count(), 3);
    QCOMPARE(gallery.lastSelectedImagePath(), QStringLiteral("/p1.png"));
    // Nobody clicked in the strip: the first image is selected by itself once the list is stored,
    // and its full-size file is then downloaded and cached.
    QTRY_VERIFY(!gallery.imageView()->image().isNull());
    QCOMPARE(gallery.statusText(), QString());
    QVERIFY(QFile::exists(QRVCommon::Images::getCacheDirectoryBigImages() + QStringLiteral("/p1.png")));

    // A later request for the same object stores nothing twice.
    QVERIFY(gallery.imageLists()->getMovieImages(title->objectID()));
    waitForList(gallery, title->objectID());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/550/images")), 2);
    QCOMPARE(imagesOf(title->objectID(), QStringLiteral("image_movie")), 3);

    // Shown again with images: no request.
    gallery.setManagedObject(title);
    // Gives an unwanted request time to reach the server. Checked at once, the count could still
    // be 2 merely because the request was under way.
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/movie/550/images")), 2);

    Context fresh(Context::MainQueue, m_catalog.coordinator());
    FetchRequest backdrops(Image::entityName());
    backdrops.predicate = Predicate::format(QStringLiteral("file_path == %@"), {QStringLiteral("/b1.png")});
    const QList<Image *> rows = fresh.fetch<Image>(backdrops);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->type(), std::optional<qint64>(1));
    QCOMPARE(rows.first()->width(), std::optional<qint64>(1280));
    FetchRequest stills(Image::entityName());
    stills.predicate = Predicate::format(QStringLiteral("file_path == %@"), {QStringLiteral("/s1.png")});
    // The null height from the answer must stay without a value, not turn into 0.
    QCOMPARE(fresh.fetch<Image>(stills).first()->height(), std::optional<qint64>());
}

void TestSidekickGallery::episodeFillsItsSeasonAndShowOnce()
{
    Movie *episode = insertEpisode();
    Season *season = episode->movie_season();
    Show *show = season->season_show();
    // One still for the episode, a poster and a backdrop for the season, one poster for the show.
    // The different counts show that each list was stored with its own owner.
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1/episode/2/images"),
                      listAnswer({}, {}, {entry(QStringLiteral("/e1.png"))}));
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1/images"),
                      listAnswer({entry(QStringLiteral("/sp.png"))}, {entry(QStringLiteral("/sb.png"))}));
    m_server->addJson(QStringLiteral("/3/tv/1399/images"), listAnswer({entry(QStringLiteral("/tp.png"))}));

    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(episode);
    QVERIFY(!gallery.imageTypeButton()->isHidden());
    // The show's rows are the ones waited for. The counts for episode and season below are
    // compared without retrying, so those two lists must be stored by the time the show's list is
    // over.
    QTRY_COMPARE(imagesOf(show->objectID(), QStringLiteral("image_show")), 1);
    waitForList(gallery, show->objectID());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(imagesOf(episode->objectID(), QStringLiteral("image_movie")), 1);
    QCOMPARE(imagesOf(season->objectID(), QStringLiteral("image_season")), 2);
    const RecordedRequest seasonRequest =
        m_server->requests(QStringLiteral("/3/tv/1399/season/1/images")).first();
    QCOMPARE(seasonRequest.queryValue(QStringLiteral("language")), QStringLiteral("pt-BR"));
    QCOMPARE(seasonRequest.queryValue(QStringLiteral("include_image_language")),
             QStringLiteral("pt-BR,en,null"));
    QCOMPARE(m_server->requests(QStringLiteral("/3/tv/1399/season/1/episode/2/images"))
                 .first()
                 .queryValue(QStringLiteral("include_image_language")),
             QStringLiteral("pt,en,null"));

    // The image-type choice lists the season's images sorted by type.
    gallery.showImageType(1);
    QCOMPARE(gallery.listedOwner(), season->objectID());
    QCOMPARE(gallery.collectionView()->count(), 2);
    gallery.showImageType(2);
    QCOMPARE(gallery.collectionView()->count(), 1);

    // A second episode of that season asks only for its own list.
    auto *next = m_ctx->insert<Movie>();
    next->setId(QStringLiteral("e3"));
    next->setEpisode_number(3);
    next->setMovie_season(season);
    QVERIFY(m_ctx->save());
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1/episode/3/images"),
                      listAnswer({}, {}, {entry(QStringLiteral("/e3.png"))}));
    gallery.setManagedObject(next);
    QTRY_COMPARE(imagesOf(next->objectID(), QStringLiteral("image_movie")), 1);
    waitForList(gallery, next->objectID());
    if (QTest::currentTestFailed())
        return;
    // Still one request each, both from the first episode: season and show have images by now, so
    // only the new episode's own list was missing.
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/tv/1399/season/1/images")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/tv/1399/images")), 1);

    // A title never shows the image-type choice.
    gallery.setManagedObject(insertTitle(7, QStringLiteral("Other")));
    QVERIFY(gallery.imageTypeButton()->isHidden());
}

void TestSidekickGallery::personListCarriesNoLanguage()
{
    Person *person = insertPerson(5, QStringLiteral("Juliette"));
    m_server->addJson(QStringLiteral("/3/person/5/images"), listAnswer({entry(QStringLiteral("/pr.png"))}));
    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(person);
    QTRY_COMPARE(imagesOf(person->objectID(), QStringLiteral("image_person")), 1);
    const RecordedRequest request = m_server->requests(QStringLiteral("/3/person/5/images")).first();
    QVERIFY(!request.hasQuery(QStringLiteral("language")));
    QVERIFY(!request.hasQuery(QStringLiteral("include_image_language")));
    // The rows are committed before the strip hears of them, so the count is retried instead of
    // compared once.
    QTRY_COMPARE(gallery.collectionView()->count(), 1);
}

// `slow` has no images, so selecting it starts a request that takes 300 ms. `shown` has rows and a
// cached big image and appears without any network. The answer for `slow` then arrives while
// `shown` is on display: it must be stored, but list, selection, picture and status text must not
// move.
void TestSidekickGallery::lateAnswerForAnotherObjectChangesNothing()
{
    Movie *slow = insertTitle(10, QStringLiteral("Slow"));
    Movie *shown = insertTitle(11, QStringLiteral("Shown"));
    addImage(shown, QStringLiteral("/shown1.png"), 0);
    addImage(shown, QStringLiteral("/shown2.png"), 1);
    writeFile(QRVCommon::Images::getCacheDirectoryBigImages() + QStringLiteral("/shown1.png"),
              testsupport::encodedImage(Qt::blue));
    m_server->addRoute("GET", QStringLiteral("/3/movie/10/images"),
                       HttpAnswer::json(listAnswer({entry(QStringLiteral("/late.png"))})).withDelay(300));
    m_server->addBytes(QStringLiteral("/t/p/original/late.png"), testsupport::encodedImage(Qt::red),
                       "image/png");

    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(slow);
    QCOMPARE(gallery.statusText(), QStringLiteral("Loading…"));
    gallery.setManagedObject(shown);
    QTRY_VERIFY(!gallery.imageView()->image().isNull());
    // Waits for the object no longer shown, because its late answer is what could disturb the
    // display.
    waitForList(gallery, slow->objectID());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(imagesOf(slow->objectID(), QStringLiteral("image_movie")), 1); // stored, not shown
    // Time for a wrong selection of /late.png to show up, either as a changed display or as a
    // download counted at the end.
    QTest::qWait(100);
    QCOMPARE(gallery.listedOwner(), shown->objectID());
    QCOMPARE(gallery.collectionView()->count(), 2);
    QCOMPARE(gallery.lastSelectedImagePath(), QStringLiteral("/shown1.png"));
    // The colours tell the pictures apart: blue is the cached file of `shown`, red would be the
    // late one.
    QCOMPARE(gallery.imageView()->image().pixelColor(2, 2), QColor(Qt::blue));
    QCOMPARE(gallery.statusText(), QString());
    QCOMPARE(m_server->requestCount(QStringLiteral("/t/p/original/late.png")), 0);
}

void TestSidekickGallery::answerForDeletedOwnerIsDropped()
{
    Movie *title = insertTitle(12, QStringLiteral("Gone"));
    m_server->addRoute("GET", QStringLiteral("/3/movie/12/images"),
                       HttpAnswer::json(listAnswer({entry(QStringLiteral("/g.png"))})).withDelay(300));
    QRVSidekickImageLists lists(m_catalog.coordinator());
    // Taken before the deletion, so that the request is keyed by an ID that doesn't depend on the
    // deleted object.
    const ObjectID id = title->objectID();
    QSignalSpy finished(&lists, &QRVSidekickImageLists::imageListFinished);
    QVERIFY(lists.getMovieImages(id));
    // The request has to be out before the title is deleted. Otherwise the deletion could come
    // first, and the test wouldn't cover an answer whose owner vanished in the meantime.
    QVERIFY(m_server->waitForRequests(QStringLiteral("/3/movie/12/images"), 1));
    m_ctx->deleteObject(title);
    QVERIFY(m_ctx->save());
    QTRY_COMPARE(finished.size(), 1);
    // The second signal argument tells whether the list was stored. The signal comes even for a
    // dropped answer, so nobody waits forever for the end of the request.
    QCOMPARE(finished.first().at(1).toBool(), false);
    Context fresh(Context::MainQueue, m_catalog.coordinator());
    // Counts all image rows instead of using imagesOf(), since a row stored without an owner
    // wouldn't match a predicate on the owner.
    QCOMPARE(fresh.countForFetchRequest(FetchRequest(Image::entityName())), 0);
}

void TestSidekickGallery::selectingAnotherImageWhileOneDownloads()
{
    Movie *title = insertTitle(13, QStringLiteral("Two"));
    addImage(title, QStringLiteral("/a.png"), 0);
    addImage(title, QStringLiteral("/b.png"), 0);
    // /a.png is row 0 and its download starts by itself, but takes 300 ms. /b.png is answered at
    // once, so the download begun first ends last.
    m_server->addRoute("GET", QStringLiteral("/t/p/original/a.png"),
                       HttpAnswer::bytes(testsupport::encodedImage(Qt::red), "image/png").withDelay(300));
    m_server->addBytes(QStringLiteral("/t/p/original/b.png"), testsupport::encodedImage(Qt::green),
                       "image/png");
    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(title);
    QVERIFY(m_server->waitForRequests(QStringLiteral("/t/p/original/a.png"), 1));
    gallery.collectionView()->selectRow(1);
    // Waits until the slow download is over, since only then could it replace the picture. It also
    // shows that a download is finished and cached although another image has been selected.
    QTRY_VERIFY(QFile::exists(QRVCommon::Images::getCacheDirectoryBigImages() + QStringLiteral("/a.png")));
    QTRY_VERIFY(!gallery.imageView()->image().isNull());
    QTest::qWait(100);
    QCOMPARE(gallery.lastSelectedImagePath(), QStringLiteral("/b.png"));
    QCOMPARE(gallery.imageView()->image().pixelColor(2, 2), QColor(Qt::green));
}

void TestSidekickGallery::reloadReplacesTheImagesOfEpisodeSeasonAndShow()
{
    Movie *episode = insertEpisode();
    Season *season = episode->movie_season();
    Show *show = season->season_show();
    // A second season of the same show, untouched by the reload. It catches a deletion that takes
    // in all seasons of the show instead of just the episode's.
    auto *other = m_ctx->insert<Season>();
    other->setId(QStringLiteral("s2"));
    other->setNumber(2);
    other->setSeason_show(show);
    QVERIFY(m_ctx->save());
    addImage(episode, QStringLiteral("/old-e.png"), 2);
    addImage(season, QStringLiteral("/old-s.png"), 0);
    addImage(show, QStringLiteral("/old-t.png"), 0);
    addImage(other, QStringLiteral("/other.png"), 0);
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1/episode/2/images"),
                      listAnswer({}, {}, {entry(QStringLiteral("/new-e.png"))}));
    m_server->addJson(QStringLiteral("/3/tv/1399/season/1/images"),
                      listAnswer({entry(QStringLiteral("/new-s.png"))}));
    m_server->addJson(QStringLiteral("/3/tv/1399/images"), listAnswer({entry(QStringLiteral("/new-t.png"))}));

    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(episode);
    // All three objects have stored images, so showing the episode asks for nothing. The requests
    // below come from reloadImages() alone.
    QCOMPARE(m_server->requests(QStringLiteral("/3/")).size(), 0);
    gallery.reloadImages();
    // The show's request must have reached the server before waitForList() is called, or the wait
    // could end before that list has begun loading.
    QTRY_COMPARE(m_server->requestCount(QStringLiteral("/3/tv/1399/images")), 1);
    waitForList(gallery, show->objectID());
    if (QTest::currentTestFailed())
        return;
    Context fresh(Context::MainQueue, m_catalog.coordinator());
    QStringList paths;
    for (Image *image : fresh.fetch<Image>(FetchRequest(Image::entityName())))
        paths << image->file_path();
    // The fetch sets no sort order, so the paths are sorted to make the comparison stable.
    paths.sort();
    // The other season keeps its images: only what is fetched again is deleted.
    QCOMPARE(paths, QStringList({"/new-e.png", "/new-s.png", "/new-t.png", "/other.png"}));
    // The selected /old-e.png no longer exists, so the selection has to move to the image that
    // replaced it.
    QTRY_COMPARE(gallery.lastSelectedImagePath(), QStringLiteral("/new-e.png"));
}

void TestSidekickGallery::stripDownloadsEachThumbnailOnce()
{
    writeFile(QRVCommon::Images::getCacheDirectoryExtraSmallImages() + QStringLiteral("/cached.png"),
              testsupport::encodedImage(Qt::blue));
    // The delay keeps the first download open while the second entry with the same path asks for
    // its thumbnail, so the two have to share it.
    m_server->addRoute("GET", QStringLiteral("/t/p/w185/new.png"),
                       HttpAnswer::bytes(testsupport::encodedImage(Qt::red), "image/png").withDelay(100));
    QRVSidekickStripModel model;
    // Checks the model's indexes and change signals on its own while the test runs, and reports
    // violations as test failures.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QRVSidekickImageCollectionView strip(QStringLiteral("MovieCast"));
    strip.setModel(&model);
    // Four entries and one download: two share /new.png, one is in the cache and one has no
    // picture. The empty path must cause no request, which the total count of 1 confirms.
    model.setItems({{ObjectID(), QStringLiteral("/new.png"), QStringLiteral("A"), QStringLiteral("Role A")},
                    {ObjectID(), QStringLiteral("/new.png"), QStringLiteral("B"), QString()},
                    {ObjectID(), QStringLiteral("/cached.png"), QStringLiteral("C"), QString()},
                    {ObjectID(), QString(), QStringLiteral("No picture"), QString()}});
    QTRY_VERIFY(!strip.thumbnail(QStringLiteral("/new.png")).isNull());
    QVERIFY(!strip.thumbnail(QStringLiteral("/cached.png")).isNull());
    QCOMPARE(m_server->requestCount(QStringLiteral("/t/p/w185/new.png")), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/t/p/w185/cached.png")), 0);
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(
        QFile::exists(QRVCommon::Images::getCacheDirectoryExtraSmallImages() + QStringLiteral("/new.png")));
    QCOMPARE(strip.queue()->maxConcurrentOperationCount(), 4);

    // The cast strips' keys; a repeated key does nothing.
    QSignalSpy open(&strip, &QRVSidekickImageCollectionView::handleDoubleClick);
    QSignalSpy gallery(&strip, &QRVSidekickImageCollectionView::tableViewGallery);
    QSignalSpy imdb(&strip, &QRVSidekickImageCollectionView::tableViewImdb);
    QTest::keyClick(&strip, Qt::Key_G);
    QTest::keyClick(&strip, Qt::Key_D);
    QTest::keyClick(&strip, Qt::Key_I);
    QTest::keyClick(&strip, Qt::Key_Return);
    // The last argument marks the event as an auto-repeat, as when a key is held down.
    // QTest::keyClick has no way to say that, so the event is built and sent by hand.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, QStringLiteral("g"), true);
    QCoreApplication::sendEvent(&strip, &repeated);
    QTest::keyClick(&strip, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(gallery.size(), 1);
    QCOMPARE(imdb.size(), 1);
    QCOMPARE(open.size(), 2);

    // The gallery strip has no such commands.
    QRVSidekickImageCollectionView images(QStringLiteral("MovieImages"));
    QSignalSpy none(&images, &QRVSidekickImageCollectionView::tableViewGallery);
    QTest::keyClick(&images, Qt::Key_G);
    QCOMPARE(none.size(), 0);
}

void TestSidekickGallery::rightClickActsOnTheEntryUnderThePointer_data()
{
    QTest::addColumn<int>("row"); // the entry under the pointer; -1: off the entries
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("menu");
    QTest::newRow("another entry") << 2 << 2 << true;
    QTest::newRow("the selected entry") << 0 << 0 << true;
    // The test selects row 0 before clicking, so 0 here means that the selection hasn't changed.
    QTest::newRow("off the entries") << -1 << 0 << false;
}

// A right click selects the cast entry under the pointer before its menu opens, so the menu acts
// on that entry; off the entries no menu opens and the selection stays.
void TestSidekickGallery::rightClickActsOnTheEntryUnderThePointer()
{
    QFETCH(int, row);
    QFETCH(int, selected);
    QFETCH(bool, menu);
    QRVSidekickStripModel model;
    QRVSidekickImageCollectionView strip(QStringLiteral("MovieCast"));
    strip.setModel(&model);
    model.setItems({{ObjectID(), QString(), QStringLiteral("A"), QString()},
                    {ObjectID(), QString(), QStringLiteral("B"), QString()},
                    {ObjectID(), QString(), QStringLiteral("C"), QString()}});
    QMenu contextMenu;
    contextMenu.addAction(QStringLiteral("Info"));
    strip.setContextMenu(&contextMenu);
    // Wide enough for three entries with room to spare, so that the bottom right corner is free
    // for the click off the entries. The indexAt() check below fails the test if that stops being
    // true.
    strip.resize(600, 200);
    strip.show();
    // The entries need their final layout before visualRect() can give the point to click.
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    strip.selectRow(0);
    const QPoint at = row >= 0 ? strip.visualRect(model.index(row)).center()
                               : QPoint(strip.viewport()->width() - 2, strip.viewport()->height() - 2);
    QVERIFY(row >= 0 || !strip.indexAt(at).isValid());
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, strip.viewport()->mapToGlobal(at));
    // sendEvent() returns after the strip has handled the click, so selection and menu can be
    // checked straight away. The menu must open without blocking: with QMenu::exec() this call
    // wouldn't return until the menu was closed.
    QCoreApplication::sendEvent(strip.viewport(), &click);
    QCOMPARE(strip.selectedRow(), selected);
    QCOMPARE(contextMenu.isVisible(), menu);
    contextMenu.hide();
}

void TestSidekickGallery::personDetailsCompletedOnce()
{
    Person *person = insertPerson(5, QStringLiteral("Juliette"));
    m_server->addRoute(
        "GET", QStringLiteral("/3/person/5"),
        HttpAnswer::json(QByteArray(R"({"id":5,"biography":"Born in Paris.","imdb_id":"nm0000005",)"
                                    R"("also_known_as":["J.","Jules"],"birthday":"1964-03-09",)"
                                    R"("deathday":null,"homepage":"https://example.org/j",)"
                                    R"("place_of_birth":"Paris","profile_path":"/j.png"})"))
            .withDelay(200));
    QRVSidekickPersonDetails details(m_catalog.coordinator());
    details.setViewContext(m_ctx);
    QSignalSpy completed(&details, &QRVSidekickPersonDetails::detailsCompleted);
    // True means that a request was started. The answer is held back for 200 ms, so the second
    // call meets it still running and must return false without sending another.
    QVERIFY(details.getPersonInfo(person));
    QVERIFY(!details.getPersonInfo(person)); // in flight
    QTRY_COMPARE(completed.size(), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/person/5")), 1);
    QVERIFY(!m_server->requests(QStringLiteral("/3/person/5")).first().hasQuery(QStringLiteral("language")));
    QCOMPARE(completed.first().at(0).value<ObjectID>(), person->objectID());
    const auto texts = completed.first().at(2).value<QRVSidekickPersonDetails::Texts>();
    QCOMPARE(texts.biography, QStringLiteral("Born in Paris."));
    QCOMPARE(texts.imdbId, QStringLiteral("nm0000005"));

    // Merged into the view context and committed to the store.
    QCOMPARE(person->birthday().date(), QDate(1964, 3, 9));
    // The answer lists two aliases, "J." and "Jules", and only the first is kept.
    QCOMPARE(person->also_known_as(), QStringLiteral("J."));
    QCOMPARE(person->profile_path(), QStringLiteral("/j.png"));
    Context fresh(Context::MainQueue, m_catalog.coordinator());
    auto *stored = static_cast<Person *>(fresh.existingObjectWithID(person->objectID()));
    QVERIFY(stored);
    QCOMPARE(stored->place_of_birth(), QStringLiteral("Paris"));
    QCOMPARE(stored->homepage(), QStringLiteral("https://example.org/j"));

    // Complete now: never asked again.
    QVERIFY(!details.getPersonInfo(person));
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/person/5")), 1);
}

void TestSidekickGallery::personAnswerFields_data()
{
    QTest::addColumn<QByteArray>("answer");
    // Stored and shown biography are separate columns because they can differ: a null in the
    // answer leaves "Old text" in the store while the view gets "No biography available".
    QTest::addColumn<QString>("biography"); // stored
    QTest::addColumn<QString>("text");      // shown
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("hasBirthday");
    QTest::newRow("null biography keeps the stored one")
        << QByteArray(R"({"id":6,"biography":null,"also_known_as":[],"birthday":null})") << "Old text"
        << "No biography available"
        << "Old alias" << false;
    // An empty string is a real value, unlike null: it overwrites the stored biography and is
    // shown as it is, without the placeholder text.
    QTest::newRow("empty biography empties it")
        << QByteArray(R"({"id":6,"biography":"","also_known_as":["New"],"birthday":"1970-01-02"})") << ""
        << ""
        << "New" << true;
    // Each field is wrong in its own way: a number as biography, a string where a list of aliases
    // belongs, a date with month 13 and day 40. All must be treated like missing values, so that
    // neither the old text nor the old alias is lost and no birthday is set.
    QTest::newRow("bad values keep what is stored")
        << QByteArray(R"({"id":6,"biography":7,"also_known_as":"x","birthday":"1970-13-40","imdb_id":null})")
        << "Old text"
        << "No biography available"
        << "Old alias" << false;
}

void TestSidekickGallery::personAnswerFields()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, biography);
    QFETCH(QString, text);
    QFETCH(QString, alias);
    QFETCH(bool, hasBirthday);
    Person *person = insertPerson(6, QStringLiteral("Max"));
    // The values set here are the ones an answer could destroy. The person still lacks other
    // details, such as the birthday, so getPersonInfo() does send its request.
    person->setBiography(QStringLiteral("Old text"));
    person->setAlso_known_as(QStringLiteral("Old alias"));
    person->setImdb_id(QStringLiteral("nm6"));
    QVERIFY(m_ctx->save());
    m_server->addJson(QStringLiteral("/3/person/6"), answer);
    QRVSidekickPersonDetails details(m_catalog.coordinator());
    details.setViewContext(m_ctx);
    QSignalSpy completed(&details, &QRVSidekickPersonDetails::detailsCompleted);
    QVERIFY(details.getPersonInfo(person));
    QTRY_COMPARE(completed.size(), 1);
    QCOMPARE(completed.first().at(2).value<QRVSidekickPersonDetails::Texts>().biography, text);
    QCOMPARE(person->biography(), biography);
    QCOMPARE(person->also_known_as(), alias);
    // Holds for all three answers, whether imdb_id is null or left out altogether.
    QCOMPARE(person->imdb_id(), QStringLiteral("nm6"));
    QCOMPARE(person->birthday().isValid(), hasBirthday);
}

void TestSidekickGallery::proposedNames()
{
    Movie *title = insertTitle(20, QStringLiteral("Harbour Lights"));
    Movie *episode = insertEpisode();
    // The slash in the name must come out as a hyphen, "A-B Person", because in a file name it
    // would be taken for a folder separator.
    Person *person = insertPerson(7, QStringLiteral("A/B Person"));
    addImage(title, QStringLiteral("/t.jpg"), 0);
    addImage(episode->movie_season(), QStringLiteral("/s.jpg"), 0);
    addImage(episode->movie_season()->season_show(), QStringLiteral("/w.jpg"), 0);
    addImage(person, QStringLiteral("/p.jpg"), 2);
    // The number is filled up to two digits: 2 gives "-02", while 11 further down stays "-11". A
    // season's image puts the show's title in front, as "Season 1" alone would say little.
    QCOMPARE(QRVSidekickImageActions::proposedName(title->movie_images().first(), 2),
             QStringLiteral("Harbour Lights-02"));
    QCOMPARE(QRVSidekickImageActions::proposedName(episode->movie_season()->season_images().first(), 0),
             QStringLiteral("Dry Creek Season 1-00"));
    QCOMPARE(QRVSidekickImageActions::proposedName(
                 episode->movie_season()->season_show()->show_images().first(), 11),
             QStringLiteral("Dry Creek-11"));
    QCOMPARE(QRVSidekickImageActions::proposedName(person->person_images().first(), 1),
             QStringLiteral("A-B Person-01"));
    // An image without any owner has nothing to take a name from and gives an empty string, not
    // just a number.
    auto *orphan = m_ctx->insert<Image>();
    QCOMPARE(QRVSidekickImageActions::proposedName(orphan, 0), QString());
    // The extension comes without its dot and in lower case, whatever the path looks like.
    QCOMPARE(QRVSidekickImageActions::extensionOf(QStringLiteral("/x.PNG")), QStringLiteral("png"));
}

void TestSidekickGallery::saveCopiesTheCachedImageWithItsOwnExtension()
{
    Movie *title = insertTitle(21, QStringLiteral("Harbour Lights"));
    addImage(title, QStringLiteral("/one.png"), 0);
    addImage(title, QStringLiteral("/two.png"), 0);
    const QString cached = QRVCommon::Images::getCacheDirectoryBigImages() + QStringLiteral("/two.png");
    const QByteArray bytes = testsupport::encodedImage(Qt::magenta);
    writeFile(cached, bytes);
    const QString target = m_home->filePath(QStringLiteral("saved"));
    // Has other content than the cached image, so the comparison below proves that the file was
    // replaced and not merely found.
    writeFile(target + QStringLiteral(".png"), "old file");

    ScriptedFileDialogPresenter dialogs;
    ScriptedAlertPresenter alerts;
    // The answer must be queued before the action is triggered. The expected result is saved.png,
    // with the extension taken from /two.png.
    dialogs.enqueueSaveAnswer(target); // typed without extension, over an existing file
    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(title);
    // Row 1 is the second image, and the proposed name ends in "-01": the number is the row
    // counted from 0.
    gallery.collectionView()->selectRow(1);
    QSignalSpy saved(gallery.actions(), &QRVSidekickImageActions::imageSaved);
    gallery.actions()->saveAction()->trigger();
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(saved.first().at(0).toString(), target + QStringLiteral(".png"));
    QVERIFY(saved.first().at(1).toBool());
    QCOMPARE(readFile(target + QStringLiteral(".png")), bytes);
    QCOMPARE(readFile(cached), bytes); // the cached file stays
    QCOMPARE(dialogs.saveShown().size(), 1);
    QCOMPARE(dialogs.saveShown().first().defaultName, QStringLiteral("Harbour Lights-01.png"));
    QCOMPARE(dialogs.saveShown().first().message, QStringLiteral("Save current image to a file"));
    QVERIFY(dialogs.saveShown().first().nameFilters.join(QString()).contains(QStringLiteral("*.png")));
    QCOMPARE(alerts.shown().size(), 0);
}

void TestSidekickGallery::saveSaysWhenTheImageIsNotThereYet()
{
    QRVCommon::State::setConnected(false); // no download either
    Movie *title = insertTitle(22, QStringLiteral("Not Yet"));
    // No file is written to the cache for this image and the connection is off, so there is
    // nothing that could be copied.
    addImage(title, QStringLiteral("/later.jpg"), 0);
    const QString target = m_home->filePath(QStringLiteral("later.jpg"));
    ScriptedFileDialogPresenter dialogs;
    ScriptedAlertPresenter alerts;
    alerts.enqueueAnswer(1000);
    dialogs.enqueueSaveAnswer(target);
    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(title);
    QSignalSpy saved(gallery.actions(), &QRVSidekickImageActions::imageSaved);
    gallery.actions()->saveAction()->trigger();
    // imageSaved is also sent when saving fails, with false as its second argument. The target
    // must not exist then, not even as an empty file.
    QTRY_COMPARE(saved.size(), 1);
    QVERIFY(!saved.first().at(1).toBool());
    QVERIFY(!QFile::exists(target));
    QTRY_COMPARE(alerts.shown().size(), 1);
    QCOMPARE(alerts.shown().first().alert.messageText,
             QStringLiteral("The full-size image is not there yet."));
}

void TestSidekickGallery::actualSizeAndFit_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("expected");
    // The expected sizes belong to the 400 by 300 viewport set in the test. An image of 500 by 750
    // gets its own size and can be scrolled, while one of 300 by 200 leaves the view at 400 by
    // 300, so that it fills the viewport.
    QTest::newRow("larger than the view") << QSize(500, 750) << QSize(500, 750);
    QTest::newRow("smaller than the view") << QSize(300, 200) << QSize(400, 300);
}

void TestSidekickGallery::actualSizeAndFit()
{
    QFETCH(QSize, image);
    QFETCH(QSize, expected);
    Movie *title = insertTitle(23, QStringLiteral("Sizes"));
    addImage(title, QStringLiteral("/size.png"), 0);
    writeFile(QRVCommon::Images::getCacheDirectoryBigImages() + QStringLiteral("/size.png"),
              testsupport::encodedImage(Qt::gray, image));
    QRVSidekickGallery gallery(m_ctx);
    gallery.show();
    gallery.setManagedObject(title);
    QTRY_VERIFY(!gallery.imageView()->image().isNull());
    // The viewport is resized itself, not the window, so the expected numbers don't depend on
    // frames, toolbars or the platform's style. This comes after the image has loaded and just
    // before actualSize(), which works with the viewport's size.
    gallery.scrollArea()->viewport()->resize(400, 300);
    gallery.actualSize();
    QCOMPARE(gallery.imageView()->size(), expected);
    QVERIFY(gallery.noScaling());
    QTRY_VERIFY(gallery.actions()->zoomOutToFitAction()->isEnabled());
    gallery.zoomOutToFit();
    QVERIFY(!gallery.noScaling());
    QTRY_VERIFY(!gallery.actions()->zoomOutToFitAction()->isEnabled());
}

void TestSidekickGallery::thumbnailChoiceFollowsTheImageType()
{
    Movie *title = insertTitle(24, QStringLiteral("Posters"));
    addImage(title, QStringLiteral("/poster.png"), 0);
    addImage(title, QStringLiteral("/backdrop.png"), 1);
    QRVSidekickGallery gallery(m_ctx);
    // A second context on the same store plays the application's main context. The new poster has
    // to be written there, so it is checked through `main` and not through `title`, which belongs
    // to m_ctx.
    Context main(Context::MainQueue, m_catalog.coordinator());
    gallery.setMainContext(&main);
    gallery.setManagedObject(title);
    // Row 0, a poster, may become the thumbnail; row 1, a backdrop, may not. Going back to row 0
    // shows that the action follows each selection and isn't switched off for good.
    QTRY_VERIFY(gallery.actions()->useAsThumbnailAction()->isEnabled());
    gallery.collectionView()->selectRow(1);
    QTRY_VERIFY(!gallery.actions()->useAsThumbnailAction()->isEnabled());
    gallery.collectionView()->selectRow(0);
    QTRY_VERIFY(gallery.actions()->useAsThumbnailAction()->isEnabled());
    // An old thumbnail under the new poster's name. It has to disappear when the poster is chosen,
    // or the outdated picture would be found in the cache and shown again.
    writeFile(QRVCommon::Images::getCacheDirectorySmallMovieImages() + QStringLiteral("/poster.png"),
              "stale");
    gallery.actions()->useAsThumbnailAction()->trigger();
    auto *stored = static_cast<Movie *>(main.existingObjectWithID(title->objectID()));
    QCOMPARE(stored->poster(), QStringLiteral("/poster.png"));
    // The choice must be saved at once, not left as a pending change in the main context.
    QVERIFY(!main.hasChanges());
    QTRY_VERIFY(!QFile::exists(QRVCommon::Images::getCacheDirectorySmallMovieImages() +
                               QStringLiteral("/poster.png")));

    // People have no thumbnail to choose, so the action goes off although it was enabled for the
    // title just before.
    gallery.setManagedObject(insertPerson(8, QStringLiteral("Nobody")));
    QTRY_VERIFY(!gallery.actions()->useAsThumbnailAction()->isEnabled());
}

void TestSidekickGallery::desktopPictureNeedsAPortal()
{
    {
        // In a block of its own, so that these actions are gone before the portal is swapped. The
        // wallpaper is set before the actions are built, since they are to find it unavailable
        // from the start.
        FakeWallpaper none;
        none.available = false;
        Wallpaper::setCurrent(&none);
        QRVSidekickImageActions actions;
        QTRY_VERIFY(!actions.wallpaperAvailable());
        QVERIFY(!actions.wallpaperAction()->isEnabled());
    }
    FakeWallpaper portal;
    Wallpaper::setCurrent(&portal);
    Movie *title = insertTitle(25, QStringLiteral("Desk"));
    addImage(title, QStringLiteral("/desk.png"), 1);
    QRVSidekickGallery gallery(m_ctx);
    gallery.setManagedObject(title);
    QTRY_VERIFY(gallery.actions()->wallpaperAction()->isEnabled());
    gallery.actions()->wallpaperAction()->trigger();
    // The desktop gets the path of the full-size image in the big cache, not that of a thumbnail,
    // and exactly one path for one trigger.
    QCOMPARE(portal.files,
             QStringList{QRVCommon::Images::getCacheDirectoryBigImages() + QStringLiteral("/desk.png")});
    // `portal` is a local object, so the shared one has to be back in place before this function
    // ends.
    Wallpaper::setCurrent(&m_noPortal);
}

QTEST_MAIN(TestSidekickGallery)
#include "tst_sidekickgallery.moc"

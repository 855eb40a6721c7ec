/*
 * Drives the person and studio sections, the round list pictures and the collection items against
 * a local HTTP server and a temporary catalog, then compares rows, cached files and request
 * counts. The server and home folder last for the whole run, while the catalog, the two picture
 * folders emptied in init and the connected state are renewed for each test. Tests of a download
 * let the event loop turn until the answer lands, and those of a late answer pass the JSON
 * straight to storeDetails, so its timing is fixed. Checks that nothing was asked wait a short
 * while before they count.
 */
#include "core/Entities.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeTmdb.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/RecordingSleeper.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/people/QRVGenericCollectionItems.h"
#include "views/people/QRVGenericTableCellView.h"
#include "views/people/QRVInfoPosters.h"

#include <QFile>
#include <QJsonDocument>
#include <QMenu>
#include <QtTest>

#include <memory>

using namespace store;
using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;

// The person and studio details from TMDb, the list pictures and the collection items.
class TestPeopleDetails : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void personDetailsCompletedOnceAndNotAskedAgain();
    void personAnswerFields_data();
    void personAnswerFields();
    void lateAnswerLandsOnItsOwnRowOnly();
    void companyWithoutLogoAsksAndStoresLogo_data();
    void companyWithoutLogoAsksAndStoresLogo();
    void companyWithLogoNeverAsks();
    void lateCompanyAnswerLandsOnItsOwnRowOnly_data();
    void lateCompanyAnswerLandsOnItsOwnRowOnly();
    void listPictureStoresOnlyImages_data();
    void listPictureStoresOnlyImages();
    void roundCornersMakesACircle();
    void listPictureDownloadedOncePerPath();
    void listPicturesKeptForAFewScreensOnly();
    void listPictureRetriesServerErrorsOnly_data();
    void listPictureRetriesServerErrorsOnly();
    void itemShowsOnlyItsOwnPoster();
    void itemMenuOffersOpenWith();
    void ratingText_data();
    void ratingText();
    void seasonItemDirectorNameAndIdFromOnePerson();

private:
    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
};

void TestPeopleDetails::initTestCase()
{
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->isListening());
    // The details requests go to the local server with this key, which the person test finds again
    // in the api_key query value.
    testsupport::serveTmdbFrom(*m_server, QStringLiteral("testkey"));
    QRVCommon::Images::setQualitySmallMovieImages();
    QRVCommon::Images::setQualitySmallShowImages();
}

void TestPeopleDetails::init()
{
    // Some tests compare the total over all paths, so requests made by an earlier test must not be
    // counted.
    m_server->reset();
    QRVCommon::State::setConnected(true);
    QVERIFY2(m_catalog.openIn(*m_home, QStringLiteral("c")), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
    // A picture left in the cache would be shown without a request, and /face.png is used by more
    // than one test. The folders are made again at once because a test writes files into them
    // directly.
    QDir(QRVCommon::Images::getCacheDirectoryExtraSmallImages()).removeRecursively();
    QDir(QRVCommon::Images::getCacheDirectoryBigImages()).removeRecursively();
    QDir().mkpath(QRVCommon::Images::getCacheDirectoryExtraSmallImages());
    QDir().mkpath(QRVCommon::Images::getCacheDirectoryBigImages());
}

void TestPeopleDetails::cleanup()
{
    // The catalog owns the context, so the borrowed pointer is dropped before closing.
    m_ctx = nullptr;
    m_catalog.close();
}

void TestPeopleDetails::personDetailsCompletedOnceAndNotAskedAgain()
{
    auto *p = m_ctx->insert<Person>();
    p->setId(5);
    p->setName(QStringLiteral("Juliette"));
    QVERIFY(m_ctx->save());
    // The answer mixes empty texts, nulls and real values, since an empty biography and an empty
    // homepage are stored differently, as checked below.
    m_server->addJson(QStringLiteral("/3/person/5"),
                      QByteArray(R"({"id":5,"biography":"","imdb_id":"nm5","also_known_as":null,)"
                                 R"("birthday":"1964-03-09","deathday":null,"homepage":"",)"
                                 R"("place_of_birth":"Paris","profile_path":"/p5.jpg"})"));
    m_server->addBytes(QStringLiteral("/t/p/original/p5.jpg"),
                       testsupport::encodedImage(Qt::red, QSize(20, 30)), "image/png");
    QRVCastInfoPoster section;
    section.setManagedObjectContext(m_ctx);
    QStringList completions;
    section.setPerson(p, [&](const QString &imdb) { completions << imdb; });
    QVERIFY(completions.isEmpty()); // asked, not answered yet
    QTRY_COMPARE(completions, QStringList{"nm5"});
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/person/5")), 1);
    QCOMPARE(m_server->requests(QStringLiteral("/3/person/5")).first().queryValue(QStringLiteral("api_key")),
             QStringLiteral("testkey"));
    // QString compares null and empty as equal, so the next line alone couldn't tell them apart.
    // The empty biography must be stored as an empty text, while the empty homepage further down
    // becomes null.
    QVERIFY(!p->biography().isNull());
    QCOMPARE(p->biography(), QString());
    QCOMPARE(p->imdb_id(), QStringLiteral("nm5"));
    QVERIFY(p->also_known_as().isNull());
    QCOMPARE(p->birthday().date(), QDate(1964, 3, 9));
    QVERIFY(!p->deathday().isValid());
    QVERIFY(p->homepage().isNull());
    QCOMPARE(p->place_of_birth(), QStringLiteral("Paris"));
    QCOMPARE(p->profile_path(), QStringLiteral("/p5.jpg"));
    QCOMPARE(section.personPosterPath(), QStringLiteral("/p5.jpg"));
    QVERIFY(!m_ctx->hasChanges()); // stored
    // The portrait has its own request, which may finish after the details, so it is waited for
    // separately.
    QTRY_VERIFY(!section.imageView()->image().isNull());

    // Shown again: answered at once from the row, nothing asked.
    section.setPerson(p, [&](const QString &imdb) { completions << imdb; });
    // The second completion has already run when setPerson returns, with no turn of the event loop
    // in between. The extra parentheses keep the comma in the list from splitting the macro's
    // arguments.
    QCOMPARE(completions, (QStringList{"nm5", "nm5"}));
    // Gives a request sent by mistake time to reach the server, as the count would otherwise be
    // read too early to show it.
    QTest::qWait(100);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/person/5")), 1);
}

void TestPeopleDetails::personAnswerFields_data()
{
    // The column holds raw JSON put in the answer as it stands, so values of the wrong type can be
    // tried as well. Only a list that starts with a text gives a name; the other rows expect none.
    QTest::addColumn<QByteArray>("aliases");
    QTest::addColumn<QString>("expected");
    QTest::newRow("list of names: the first") << QByteArray(R"(["Juju","J."])") << "Juju";
    QTest::newRow("empty list") << QByteArray("[]") << QString();
    QTest::newRow("null") << QByteArray("null") << QString();
    QTest::newRow("a string, not a list") << QByteArray(R"("Juju")") << QString();
    QTest::newRow("a list of numbers") << QByteArray("[3]") << QString();
}

void TestPeopleDetails::personAnswerFields()
{
    QFETCH(QByteArray, aliases);
    QFETCH(QString, expected);
    auto *p = m_ctx->insert<Person>();
    p->setId(7);
    QRVCastInfoPoster section;
    section.setManagedObjectContext(m_ctx);
    // The first row builds {"id":7,"also_known_as":["Juju","J."]} and stores Juju. No person was
    // set on the section, so the row is found by the id in the answer, and an empty completion is
    // accepted.
    section.storeDetails(QByteArray(R"({"id":7,"also_known_as":)") + aliases + "}", {});
    QCOMPARE(p->also_known_as(), expected);
    // Not JSON, no data, an unknown id: nothing changes.
    section.storeDetails("<html>", {});
    section.storeDetails(QByteArray(), {});
    section.storeDetails(R"({"id":8,"biography":"x"})", {});
    QVERIFY(p->biography().isNull());
}

void TestPeopleDetails::lateAnswerLandsOnItsOwnRowOnly()
{
    auto *a = m_ctx->insert<Person>();
    a->setId(1);
    auto *b = m_ctx->insert<Person>();
    b->setId(2);
    b->setProfile_path(QStringLiteral("/b.jpg"));
    b->setBirthday(QDateTime(QDate(1970, 1, 1), QTime()));
    QRVCastInfoPoster section;
    section.setManagedObjectContext(m_ctx);
    section.setPerson(b);
    int completions = 0;
    // The answer carries id 1 while person 2 is shown. It fills the row of person 1, but the
    // section keeps /b.jpg and the completion isn't called, because it would speak for a person no
    // longer on screen.
    section.storeDetails(R"({"id":1,"profile_path":"/a.jpg","imdb_id":"nm1","birthday":"1950-05-05"})",
                         [&](const QString &) { ++completions; });
    QCOMPARE(a->profile_path(), QStringLiteral("/a.jpg"));
    QCOMPARE(a->imdb_id(), QStringLiteral("nm1"));
    QCOMPARE(section.personPosterPath(), QStringLiteral("/b.jpg"));
    QCOMPARE(completions, 0);
    // A path the row already has is never replaced.
    section.setPerson(a);
    section.storeDetails(R"({"id":1,"profile_path":"/other.jpg"})", {});
    QCOMPARE(a->profile_path(), QStringLiteral("/a.jpg"));
    // No person: the section forgets the last one.
    section.setPerson(nullptr);
    QVERIFY(!section.personID().has_value());
    QVERIFY(section.personPosterPath().isNull());
}

void TestPeopleDetails::companyWithoutLogoAsksAndStoresLogo_data()
{
    // A null stored logo leaves the attribute unset, while an empty one is written to the row as
    // an empty text. Both must lead to a request.
    QTest::addColumn<QString>("storedLogo");
    QTest::addColumn<QByteArray>("answerLogo");
    QTest::addColumn<QString>("expectedLogo");
    QTest::addColumn<int>("refreshPosts");
    QTest::newRow("no logo, a logo arrives") << QString() << QByteArray(R"("/w.png")") << "/w.png" << 1;
    QTest::newRow("an empty logo path is no logo") << "" << QByteArray(R"("/w.png")") << "/w.png" << 1;
    QTest::newRow("null logo: the rest is stored, nothing posted")
        << QString() << QByteArray("null") << QString() << 0;
    QTest::newRow("empty logo answer: still no logo") << QString() << QByteArray(R"("")") << QString() << 0;
}

void TestPeopleDetails::companyWithoutLogoAsksAndStoresLogo()
{
    QFETCH(QString, storedLogo);
    QFETCH(QByteArray, answerLogo);
    QFETCH(QString, expectedLogo);
    QFETCH(int, refreshPosts);
    auto *c = m_ctx->insert<Company>();
    c->setId(QStringLiteral("174"));
    c->setName(QStringLiteral("Warner"));
    if (!storedLogo.isNull())
        c->setLogo_path(storedLogo);
    // Saved before the request, so the object ID compared at the end is the permanent one.
    QVERIFY(m_ctx->save());
    m_server->addJson(QStringLiteral("/3/company/174"),
                      QByteArray(R"({"id":174,"description":"Films.","headquarters":"Burbank",)"
                                 R"("homepage":"https://example.com","logo_path":)") +
                          answerLogo + "}");
    m_server->addBytes(QStringLiteral("/t/p/original/w.png"),
                       testsupport::encodedImage(Qt::blue, QSize(60, 20)), "image/png");
    QList<ObjectID> posted;
    QRVStudioInfoPoster section;
    section.setManagedObjectContext(m_ctx);
    connect(&section, &QRVStudioInfoPoster::logoStored, this, [&](const ObjectID &id) { posted << id; });
    // This signal is the one waited for, since it comes for every row of data, while logoStored
    // comes only when a logo arrived.
    QSignalSpy stored(&section, &QRVStudioInfoPoster::detailsStored);
    section.setCompany(c);
    // Nothing has been answered yet, and a stored empty path also reads as null here rather than
    // as a path to load.
    QVERIFY(section.companyLogoPath().isNull());
    QTRY_COMPARE(stored.size(), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/company/174")), 1);
    QCOMPARE(c->overview(), QStringLiteral("Films."));
    QCOMPARE(c->headquarters(), QStringLiteral("Burbank"));
    QCOMPARE(c->homepage(), QStringLiteral("https://example.com"));
    QCOMPARE(c->logo_path().isEmpty() ? QString() : c->logo_path(), expectedLogo);
    QCOMPARE(section.companyLogoPath(), expectedLogo);
    // There is no further wait, so logoStored must have been sent by the time detailsStored is
    // seen. In the rows without a logo this expects an empty list.
    QCOMPARE(posted.size(), refreshPosts);
    if (refreshPosts)
        QCOMPARE(posted.first(), c->objectID());
}

void TestPeopleDetails::companyWithLogoNeverAsks()
{
    auto *c = m_ctx->insert<Company>();
    c->setId(QStringLiteral("9"));
    c->setLogo_path(QStringLiteral("/logo.png"));
    auto *offline = m_ctx->insert<Company>();
    offline->setId(QStringLiteral("10"));
    QRVStudioInfoPoster section;
    section.setManagedObjectContext(m_ctx);
    section.setCompany(c);
    QCOMPARE(section.companyLogoPath(), QStringLiteral("/logo.png"));
    // Switched off only after the first company was set, so that one is held back by its logo
    // alone and the second, which has no logo, by the missing connection alone.
    QRVCommon::State::setConnected(false);
    section.setCompany(offline);
    QTest::qWait(100);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/company/9")), 0);
    QCOMPARE(m_server->requestCount(QStringLiteral("/3/company/10")), 0);
}

void TestPeopleDetails::lateCompanyAnswerLandsOnItsOwnRowOnly_data()
{
    // With another company shown the section must keep 2 and /b.png; with none shown both its id
    // and its logo path stay empty. The row of company 1 is filled in either case.
    QTest::addColumn<bool>("otherShown"); // false: no company shown when the answer lands
    QTest::newRow("another company shown") << true;
    QTest::newRow("no company shown") << false;
}

// An answer for a company the section no longer shows is stored on that company's row and never
// shown.
void TestPeopleDetails::lateCompanyAnswerLandsOnItsOwnRowOnly()
{
    QFETCH(bool, otherShown);
    auto *a = m_ctx->insert<Company>();
    a->setId(QStringLiteral("1"));
    auto *b = m_ctx->insert<Company>();
    b->setId(QStringLiteral("2"));
    b->setLogo_path(QStringLiteral("/b.png"));
    QVERIFY(m_ctx->save());
    QRVStudioInfoPoster section;
    section.setManagedObjectContext(m_ctx);
    QRVCommon::State::setConnected(false); // no requests: the answer is handed in below
    // Company 1 is shown first and then replaced, as when the user moves on before the answer
    // comes.
    section.setCompany(a);
    section.setCompany(otherShown ? b : nullptr);
    section.storeDetails(R"({"id":1,"logo_path":"/a.png","description":"A."})");
    QCOMPARE(a->logo_path(), QStringLiteral("/a.png"));
    QCOMPARE(a->overview(), QStringLiteral("A."));
    QCOMPARE(section.companyID(), otherShown ? QStringLiteral("2") : QString());
    QCOMPARE(section.companyLogoPath(), otherShown ? QStringLiteral("/b.png") : QString());
    QRVCommon::State::setConnected(true);
}

void TestPeopleDetails::listPictureStoresOnlyImages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<bool>("stored");
    QTest::newRow("an image") << "/face.png" << testsupport::encodedImage(Qt::red, QSize(40, 60))
                              << QByteArray("image/png") << true;
    QTest::newRow("a portal's page") << "/portal.png" << QByteArray("<html><body>Sign in</body></html>")
                                     << QByteArray("text/html") << false;
    // The content type says image but there are no bytes, so the body and not the header decides
    // whether a file is kept.
    QTest::newRow("an empty body") << "/empty.png" << QByteArray() << QByteArray("image/png") << false;
}

// The list's round pictures keep only a body that decodes as an image; anything else leaves the
// placeholder and no file, and the path is not asked for again by the same list.
void TestPeopleDetails::listPictureStoresOnlyImages()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(bool, stored);
    m_server->addBytes(QStringLiteral("/t/p/original") + path, body, contentType);
    QRVGenericTableCellView cell(QStringLiteral("person"));
    QSignalSpy ready(&cell, &QRVGenericTableCellView::pictureReady);
    // A null path gives the placeholder, which serves as the reference: a result equal to it means
    // no picture is there yet.
    const QImage avatar = cell.picture(QString());
    QCOMPARE(cell.picture(QStringLiteral("")), avatar); // an empty path is no picture either
    QCOMPARE(cell.picture(path), avatar);
    // The end of the download is awaited rather than pictureReady, because a body that isn't an
    // image sends no signal and the wait would run out.
    QTRY_VERIFY(!cell.isDownloading(path));
    const QString file = QRVCommon::Images::getCacheDirectoryExtraSmallImages() + path;
    QCOMPARE(QFile::exists(file), stored);
    QCOMPARE(ready.size(), stored ? 1 : 0);
    // This is also a second request for the same path. After a failure it returns the placeholder
    // again, and the count below must still be 1.
    QCOMPARE(cell.picture(path) != avatar, stored);
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(QStringLiteral("/t/p/original") + path), 1);
    // Nothing else is left in the folder (no half or temporary file).
    QCOMPARE(
        QDir(QRVCommon::Images::getCacheDirectoryExtraSmallImages()).entryList(QDir::Files | QDir::Hidden),
        stored ? QStringList{path.mid(1)} : QStringList());
}

void TestPeopleDetails::roundCornersMakesACircle()
{
    QImage tall(100, 300, QImage::Format_RGB32);
    tall.fill(Qt::green);
    const QImage round = QRVGenericTableCellView::roundCorners(tall);
    // The image may have more pixels than points: at a ratio of 2 it is 88 by 88, which again
    // gives 44 by 44. The tall source of 100 by 300 must come out square.
    QCOMPARE(round.size() / round.devicePixelRatio(), QSize(44, 44));
    // A transparent corner and a green centre together show that the picture was cut to its round
    // shape and not just scaled or blanked.
    QCOMPARE(qAlpha(round.pixel(0, 0)), 0);
    QCOMPARE(QColor(round.pixel(round.width() / 2, round.height() / 2)), QColor(Qt::green));
    QVERIFY(QRVGenericTableCellView::roundCorners(QImage()).isNull());
}

void TestPeopleDetails::listPictureDownloadedOncePerPath()
{
    m_server->addBytes(QStringLiteral("/t/p/original/face.png"),
                       testsupport::encodedImage(Qt::red, QSize(40, 60)), "image/png");
    QRVGenericTableCellView cell(QStringLiteral("person"));
    QSignalSpy ready(&cell, &QRVGenericTableCellView::pictureReady);
    const QImage avatar = cell.picture(QString());
    QCOMPARE(cell.picture(QStringLiteral("/face.png")), avatar); // the avatar until it lands
    // Asked again while the first download is still running; it must join that one, so the server
    // sees a single request.
    cell.picture(QStringLiteral("/face.png"));
    QTRY_COMPARE(ready.size(), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/t/p/original/face.png")), 1);
    QVERIFY(
        QFile::exists(QRVCommon::Images::getCacheDirectoryExtraSmallImages() + QStringLiteral("/face.png")));
    QVERIFY(cell.picture(QStringLiteral("/face.png")) != avatar);
    // A new list reads the cache; an unsafe path is never fetched.
    QRVGenericTableCellView other(QStringLiteral("person"));
    // The event loop doesn't turn between making this list and the answer, so the picture can only
    // come from the file that the first list stored.
    QVERIFY(other.picture(QStringLiteral("/face.png")) != avatar);
    QCOMPARE(other.picture(QStringLiteral("/../face.png")), avatar);
    QTest::qWait(50);
    // The count covers all paths, so it proves both that the cached picture wasn't fetched again
    // and that the path with two dots sent nothing.
    QCOMPARE(m_server->requestCount(), 1);
    // Offline without a cached file: the avatar, no request.
    QRVCommon::State::setConnected(false);
    QCOMPARE(other.picture(QStringLiteral("/none.png")), avatar);
    QTest::qWait(50);
    QCOMPARE(m_server->requestCount(), 1);
}

// A list scrolled through thousands of rows with pictures keeps the rounded pictures of the rows
// last shown, within its bound, not one for every row; a picture let go is read again from the
// cache folder.
void TestPeopleDetails::listPicturesKeptForAFewScreensOnly()
{
    const QByteArray body = testsupport::encodedImage(Qt::red, QSize(40, 60));
    const QString folder = QRVCommon::Images::getCacheDirectoryExtraSmallImages();
    const int rows = 2000;
    // The files are written straight into the cache folder, so the 2000 pictures need no server
    // and a request would show up in the count at the end.
    for (int i = 0; i < rows; ++i) {
        QFile file(folder + QStringLiteral("/row%1.png").arg(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(body), body.size());
    }
    QRVGenericTableCellView cell(QStringLiteral("person"));
    const QImage avatar = cell.picture(QString());
    // The sources are identical, so the size of the last rounded picture stands for all of them
    // when the kept pictures are multiplied by it.
    qsizetype pictureBytes = 0;
    for (int i = 0; i < rows; ++i) {
        const QImage picture = cell.picture(QStringLiteral("/row%1.png").arg(i));
        QVERIFY(picture != avatar);
        pictureBytes = picture.sizeInBytes();
    }
    QVERIFY(pictureBytes > 0);
    QVERIFY2(cell.keptPictures() * pictureBytes <= QRVGenericTableCellView::pictureCacheBytes,
             qPrintable(QString::number(cell.keptPictures())));
    // The bound above would also hold for a cache that keeps nothing, so a lower limit is checked
    // as well.
    QVERIFY(cell.keptPictures() >= 100); // a few screens of rows
    // Row 0 was shown longest ago and is the first to be let go, yet asking for it must give its
    // picture and not the placeholder.
    QVERIFY(cell.picture(QStringLiteral("/row0.png")) != avatar);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestPeopleDetails::listPictureRetriesServerErrorsOnly_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");
    // One first try and ten retries make 11 requests with 10 waits between them. A 404 ends after
    // the first request, with no wait.
    QTest::newRow("503: ten retries") << 503 << 11;
    QTest::newRow("404: no retry") << 404 << 1;
}

void TestPeopleDetails::listPictureRetriesServerErrorsOnly()
{
    QFETCH(int, status);
    QFETCH(int, requests);
    // Made before the cell, so it is in place for the first wait and outlives the download.
    RecordingSleeper sleeper;
    m_server->addRoute("GET", QStringLiteral("/t/p/original/bad.png"), HttpAnswer::plain(status));
    QRVGenericTableCellView cell(QStringLiteral("studio"));
    cell.picture(QStringLiteral("/bad.png"));
    // The path counts as downloading through all its retries, so the requests are counted only
    // once the cell has given up or finished.
    QTRY_VERIFY(!cell.isDownloading(QStringLiteral("/bad.png")));
    QCOMPARE(m_server->requestCount(QStringLiteral("/t/p/original/bad.png")), requests);
    QCOMPARE(sleeper.waits().size(), requests - 1);
}

void TestPeopleDetails::itemShowsOnlyItsOwnPoster()
{
    auto *a = m_ctx->insert<Movie>();
    a->setTitle(QStringLiteral("A"));
    a->setPoster(QStringLiteral("/a.jpg"));
    QRVPosterQueue queue(5);
    QStringList queued;
    // The factory only notes the path and returns no operation, so nothing is downloaded and the
    // test itself decides when a poster lands.
    queue.setFactory([&](const QString &image, int) {
        queued << image;
        return std::shared_ptr<Operation>();
    });
    QRVGenericCollectionMovieItem item;
    item.setMovie(a, &queue);
    QCOMPARE(queued, QStringList{"/a.jpg"});
    QVERIFY(item.poster().isNull());
    const QString folder = QRVCommon::Images::getCacheDirectorySmallMovieImages();
    QFile other(folder + QStringLiteral("/b.jpg"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(testsupport::encodedImage(Qt::red, QSize(10, 15)));
    // Closed first so the buffered bytes are on disk before the file is copied to /a.jpg below.
    other.close();
    // Another title's poster landing shows nothing in this item.
    QVERIFY(!item.posterLanded(QStringLiteral("/b.jpg")));
    QVERIFY(item.poster().isNull());
    // The file is put in place before the item is told, since the item reads the poster from the
    // folder when its own path lands. For /b.jpg it returned false although that file existed.
    QVERIFY(QFile::copy(other.fileName(), folder + QStringLiteral("/a.jpg")));
    QVERIFY(item.posterLanded(QStringLiteral("/a.jpg")));
    QVERIFY(!item.poster().isNull());
    // Reused for a title without a poster: nothing of the previous one stays.
    auto *b = m_ctx->insert<Movie>();
    item.setMovie(b, &queue);
    QVERIFY(item.poster().isNull());
    QVERIFY(item.title().isEmpty());
}

// The item's menu offers the applications for its title's files; without a title, nothing.
void TestPeopleDetails::itemMenuOffersOpenWith()
{
    auto *movie = m_ctx->insert<Movie>();
    movie->setTitle(QStringLiteral("A"));
    auto *file = m_ctx->insert<File>();
    file->setName(QStringLiteral("a.mkv"));
    file->setPath(QStringLiteral("file:///films/a.mkv"));
    file->setFile_movie(movie);
    QRVPosterQueue queue(5);
    queue.setFactory([](const QString &, int) { return std::shared_ptr<Operation>(); });
    QWidget window;
    // Finds the submenu by its visible text and gives null when the menu has no such entry.
    auto openWithOf = [](QMenu *menu) -> QMenu * {
        for (QAction *a : menu->actions())
            if (a->text() == QLatin1String("Open With"))
                return a->menu();
        return nullptr;
    };

    QRVGenericCollectionMovieItem item;
    item.setMovie(movie, &queue);
    // The test takes ownership of the menu. It is declared after the window, so it is deleted
    // before it.
    std::unique_ptr<QMenu> menu(item.actionMenu(&window));
    QMenu *openWith = openWithOf(menu.get());
    QVERIFY(openWith);
    // The submenu is enabled as soon as the menu is made, before its applications are listed, so
    // an empty list at this moment doesn't mean there is nothing to offer.
    QVERIFY(openWith->menuAction()->isEnabled());
    QTRY_VERIFY(!openWith->actions().isEmpty()); // filled on a later turn

    QRVGenericCollectionMovieItem empty;
    std::unique_ptr<QMenu> emptyMenu(empty.actionMenu(&window));
    // Without a title the entry is still present but disabled, so the lookup must not return null
    // here.
    QVERIFY(!openWithOf(emptyMenu.get())->menuAction()->isEnabled());
}

void TestPeopleDetails::ratingText_data()
{
    QTest::addColumn<double>("rating");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("none");
    QTest::addColumn<QString>("expected");
    // The text 7.25 loses its last character and becomes 7.2; it is cut, not rounded to 7.3. The
    // whole number 8 is already shorter than three characters and stays as it is.
    QTest::newRow("7.25 cut to three characters") << 7.25 << true << QString() << "7.2";
    QTest::newRow("whole number") << 8.0 << true << QString() << "8";
    QTest::newRow("movie without rating") << 0.0 << false << QString() << "";
    QTest::newRow("season without rating") << 0.0 << false << "?"
                                           << "?";
}

void TestPeopleDetails::ratingText()
{
    QFETCH(double, rating);
    QFETCH(bool, has);
    QFETCH(QString, none);
    QFETCH(QString, expected);
    // When has is false the rating column is ignored and an empty optional is passed, so a missing
    // rating gives the fallback text and not 0.
    QCOMPARE(
        QRVGenericCollectionMovieItem::ratingText(has ? std::optional<double>(rating) : std::nullopt, none),
        expected);
}

void TestPeopleDetails::seasonItemDirectorNameAndIdFromOnePerson()
{
    auto *show = m_ctx->insert<Show>();
    show->setTitle(QStringLiteral("Night Shift"));
    auto *season = m_ctx->insert<Season>();
    season->setNumber(3);
    season->setSeason_show(show);
    auto *episode = m_ctx->insert<Movie>();
    episode->setEpisode_number(1);
    episode->setMovie_season(season);
    episode->setDirector_name(QStringLiteral("Episode Director"));
    episode->setDirector_id(111);
    QRVGenericCollectionSeasonLargeItem item;
    // No queue is passed, which the item accepts; this test looks only at its texts.
    item.setSeason(season, nullptr);
    QCOMPARE(item.title(), QStringLiteral("Night Shift \u25B8 Season 3"));
    QCOMPARE(item.ratingText(), QStringLiteral("?"));
    // The season has no crew yet, so the name and the id 111 both come from its first episode.
    QCOMPARE(item.director().name, QStringLiteral("Episode Director"));
    QCOMPARE(item.director().id.value_or(0), 111);
    // A season crew row naming a director wins, with its own person's id.
    auto *job = m_ctx->insert<Job>();
    // The job name is in capitals and must still count as a director.
    job->setName(QStringLiteral("DIRECTOR"));
    auto *person = m_ctx->insert<Person>();
    person->setName(QStringLiteral("Season Director"));
    person->setId(222);
    auto *crew = m_ctx->insert<Crew>();
    crew->setCrew_job(job);
    crew->setCrew_person(person);
    crew->setCrew_season(season);
    // The season is set again after the crew row was added, so the item works out its director
    // anew.
    item.setSeason(season, nullptr);
    // The name and id must change together: Season Director with 111 would open the wrong person's
    // page. No cast row was made, so the actors read None.
    QCOMPARE(item.director().name, QStringLiteral("Season Director"));
    QCOMPARE(item.director().id.value_or(0), 222);
    QCOMPARE(item.actors(), QStringLiteral("None"));
}

// The macro creates the application object before the tests run, which the widgets made here need.
QTEST_MAIN(TestPeopleDetails)
#include "tst_peopledetails.moc"

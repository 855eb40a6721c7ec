// The fan-art banner chooser against a fake banner service: the rows of an answer, the banner
// chosen before, Save into the right object, and the answers and images that must not be taken.

#include "core/Season.h"
#include "core/Show.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/LogRecorder.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/sheets/QRVShowSelectionController.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;

// Drives the banner sheet against a local HTTP server that plays both the banner service and the
// image host. The defaults are pointed at that server once; before a test, a new store with one
// show and one season is opened and a sheet is built on its main context. A test registers its
// answers first, then opens the sheet, waits for bannersUpdated and checks the rows, the
// selection, the Save button and the stored objects. Answers travel through data tables as
// QVariant, which is why HttpAnswer is declared as a metatype here.
Q_DECLARE_METATYPE(testsupport::HttpAnswer)

namespace {

const QString kFanartKey = QStringLiteral("fedcba9876543210fedcba9876543210");

} // namespace

class TestBannerChooser : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsOfAnAnswer();
    void seasonStartsOnItsShowsBannerAndSavesItsOwn();
    void showWithoutTvdbIdAsksNothing_data();
    void showWithoutTvdbIdAsksNothing();
    void errorAnswerGivesNoRows();
    void statusSaysWhyThereAreNoBanners_data();
    void statusSaysWhyThereAreNoBanners();
    void cancelChangesNothing();
    void imagesLoadAndLateOnesAreDropped();
    void failedSaveEndsWithAnAlert();

private:
    // Gives the absolute URL on the fake server, so one string serves as the "url" of an answer,
    // the expected row text and the value stored in an object.
    QString banner(const QString &name) const
    {
        return m_server->url(QStringLiteral("/b/") + name).toString();
    }
    void serveAnswer(int tvdbId, const QStringList &showBanners, const QStringList &seasonBanners);
    void open(const store::ObjectID &id);

    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    testsupport::TestCatalog m_catalog;
    // Belongs to m_catalog, like m_show and m_season below. All three are assigned anew by init()
    // for the store of the current test.
    store::Context *m_context = nullptr; // the catalog's main context
    std::unique_ptr<QRVShowSelectionController> m_sheet;
    // Watches the model of m_sheet and fails the running test when the model breaks the item model
    // contract. It must go before the sheet that owns the model.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QWidget *m_window = nullptr;
    Show *m_show = nullptr;
    Season *m_season = nullptr;
    // Raised before each use, so the first store is banner1.db3 and no test meets the rows of an
    // earlier one.
    int m_storeNumber = 0;
};

// The server made here serves every test of the class. Its address therefore stays valid in the
// defaults, and init() needs to reset only its routes and records.
void TestBannerChooser::initTestCase()
{
    QVERIFY(m_home.isValid());
    testsupport::installLogRecorder();
    m_server = std::make_unique<FakeHttpServer>();
    UserDefaults::standard()->setObject(QStringLiteral("fanartApiHost"), m_server->baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("fanartApiKey"), kFanartKey);
}

void TestBannerChooser::init()
{
    m_server->reset();
    QVERIFY2(m_catalog.open(m_home.filePath(QStringLiteral("banner%1.db3").arg(++m_storeNumber))),
             qPrintable(m_catalog.error()));
    m_context = m_catalog.context();
    m_show = m_catalog.show(QStringLiteral("Lost"));
    m_show->setId(QStringLiteral("4607"));
    // This number, not the show's own id 4607, ends up in the request path: /v3/tv/73739.
    m_show->setTvdb_id(73739);
    m_season = m_context->insert<Season>();
    m_season->setId(QStringLiteral("14041"));
    m_season->setTitle(QStringLiteral("Season 1"));
    m_season->setSeason_show(m_show);
    // Saving here leaves the context without changes, so a later hasChanges() tells only what the
    // sheet did.
    QVERIFY(m_context->save());
    m_window = new QWidget;
    m_window->show();
    m_sheet = std::make_unique<QRVShowSelectionController>(m_context);
    m_tester = std::make_unique<QAbstractItemModelTester>(m_sheet->model());
    // A catch-all image for banner rows that get painted. A test that needs another answer for one
    // name, such as gone.jpg, adds its own route.
    m_server->addBytes(QStringLiteral("/b/*"), testsupport::encodedImage(Qt::blue, QSize(20, 4)),
                       "image/png");
    testsupport::takeLog();
}

// Takes things down in the reverse order of their use. The tester goes before the model it
// watches, the sheet before the window it was given as parent, so that the window cannot delete a
// sheet the unique_ptr still owns, and the store closes last because the sheet works on its
// context.
void TestBannerChooser::cleanup()
{
    m_tester.reset();
    m_sheet.reset();
    delete m_window;
    m_window = nullptr;
    m_context = nullptr;
    m_catalog.close();
}

// Registers the service's answer for one show. An empty list leaves its key out altogether instead
// of sending an empty array: with {"s1.jpg"} and {} the answer has a "tvbanner" of one entry and
// no "seasonbanner". It has to be called before the sheet is opened.
void TestBannerChooser::serveAnswer(int tvdbId, const QStringList &showBanners,
                                    const QStringList &seasonBanners)
{
    const auto list = [this](const QStringList &names) {
        QJsonArray array;
        for (const QString &name : names)
            array.append(QJsonObject{{"id", name}, {"url", banner(name)}, {"lang", "en"}});
        return array;
    };
    QJsonObject answer{{"name", "Lost"}, {"thetvdb_id", QString::number(tvdbId)}};
    if (!showBanners.isEmpty())
        answer.insert("tvbanner", list(showBanners));
    if (!seasonBanners.isEmpty())
        answer.insert("seasonbanner", list(seasonBanners));
    m_server->addJson(QStringLiteral("/v3/tv/%1").arg(tvdbId), answer);
}

// Opens the sheet on an object and returns once its rows have been updated. The spy exists before
// beginSheet(), so the signal cannot slip by, and exactly one update is expected per opening.
void TestBannerChooser::open(const store::ObjectID &id)
{
    QSignalSpy updated(m_sheet.get(), &QRVShowSelectionController::bannersUpdated);
    m_sheet->setParentWindow(m_window);
    m_sheet->setCurrentObject(id);
    m_sheet->beginSheet();
    QTRY_COMPARE(updated.count(), 1);
}

// The answer becomes one flat list: heading 0, show banners 1 to 3, heading 4, season banners 5
// and 6. The row numbers in the checks below rest on this layout.
void TestBannerChooser::rowsOfAnAnswer()
{
    serveAnswer(73739, {"s1.jpg", "s2.jpg", "s3.jpg"}, {"z1.jpg", "z2.jpg"});
    open(m_show->objectID());
    QCOMPARE(m_sheet->subjectTitle()->text(), QStringLiteral("Lost"));
    const QStringList rows = m_sheet->banners();
    QCOMPARE(rows, (QStringList{"TV Show banners", banner("s1.jpg"), banner("s2.jpg"), banner("s3.jpg"),
                                "Season banners", banner("z1.jpg"), banner("z2.jpg")}));
    const QRVShowSelectionModel *model = m_sheet->model();
    // Headings share the list with the banners, so they must refuse selection; otherwise a heading
    // text could be chosen as a banner.
    QVERIFY(!(model->flags(model->index(0)) & Qt::ItemIsSelectable));
    QVERIFY(!(model->flags(model->index(4)) & Qt::ItemIsSelectable));
    QVERIFY(model->flags(model->index(1)) & Qt::ItemIsSelectable);
    QCOMPARE(model->index(1).data(Qt::SizeHintRole).toSize().height(),
             QRVShowSelectionModel::BannerRowHeight);
    QCOMPARE(model->index(0).data(Qt::SizeHintRole).toSize().height(),
             QRVShowSelectionModel::HeadingRowHeight);
    // The show has no banner yet, so there is nothing to preselect and nothing to save.
    QVERIFY(!m_sheet->tableView()->selectionModel()->hasSelection());
    QVERIFY(!m_sheet->saveButton()->isEnabled());
    // The request carries the fan-art key and the show's TVDB id.
    const testsupport::RecordedRequest request = m_server->requests(QStringLiteral("/v3/tv/")).first();
    QCOMPARE(request.path, QStringLiteral("/v3/tv/73739"));
    QCOMPARE(request.queryValue("api_key"), kFanartKey);
}

// The rows here are heading 0, s1 at 1, s2 at 2, heading 3 and z1 at 4. The season has no banner
// of its own, so the sheet starts on the one of its show, row 2, and Save stays off until another
// row is chosen.
void TestBannerChooser::seasonStartsOnItsShowsBannerAndSavesItsOwn()
{
    m_show->setBanner(banner("s2.jpg"));
    QVERIFY(m_context->save());
    serveAnswer(73739, {"s1.jpg", "s2.jpg"}, {"z1.jpg"});
    open(m_season->objectID());
    QCOMPARE(m_sheet->subjectTitle()->text(), QStringLiteral("Lost \u2023 Season 1"));
    const QModelIndexList selected = m_sheet->tableView()->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 2);
    QVERIFY(!m_sheet->saveButton()->isEnabled());

    m_sheet->tableView()->setCurrentIndex(m_sheet->model()->index(4));
    QVERIFY(m_sheet->saveButton()->isEnabled());
    // Going back to the starting row turns Save off again: the button follows the difference from
    // the first choice, not the mere fact that the user clicked.
    m_sheet->tableView()->setCurrentIndex(m_sheet->model()->index(2));
    QVERIFY(!m_sheet->saveButton()->isEnabled());
    m_sheet->tableView()->setCurrentIndex(m_sheet->model()->index(4));
    QSignalSpy finished(m_sheet.get(), &QDialog::finished);
    QTest::mouseClick(m_sheet->saveButton(), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 1);
    // The new banner goes to the season the sheet was opened on. The show, which only lent its
    // banner as the starting choice, keeps s2, and the context has already been saved.
    QCOMPARE(m_season->banner(), banner("z1.jpg"));
    QCOMPARE(m_show->banner(), banner("s2.jpg"));
    QVERIFY(!m_context->hasChanges());
}

void TestBannerChooser::showWithoutTvdbIdAsksNothing_data()
{
    QTest::addColumn<bool>("zero");
    QTest::newRow("no id") << false;
    QTest::newRow("id 0") << true;
}

// A missing TVDB id and the id 0 must both end in the error title without any request. The sheet
// is opened on the season, so the id it lacks is that of the season's show.
void TestBannerChooser::showWithoutTvdbIdAsksNothing()
{
    QFETCH(bool, zero);
    m_show->setTvdb_id(zero ? std::optional<qint64>(0) : std::nullopt);
    QVERIFY(m_context->save());
    // A banner waits under the id 0, so a sheet that took 0 for a real id would get a row and fail
    // the checks below.
    serveAnswer(0, {"s1.jpg"}, {});
    m_sheet->setParentWindow(m_window);
    m_sheet->setCurrentObject(m_season->objectID());
    m_sheet->beginSheet();
    // With no request there is no answer to wait for; the pause gives an unwanted request time to
    // reach the server before the count is read.
    QTest::qWait(100);
    QCOMPARE(m_sheet->subjectTitle()->text(), QStringLiteral("Error while retrieving object"));
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(m_sheet->banners().isEmpty());
}

void TestBannerChooser::statusSaysWhyThereAreNoBanners_data()
{
    QTest::addColumn<HttpAnswer>("answer");
    QTest::addColumn<QString>("status"); // the start of the text; empty: no status shown
    const QString failed = QStringLiteral("No banners could be loaded. The banner service ");
    const QString none = QStringLiteral("The banner service has no banners for this show.");
    // The text is given up to the bracket, since what follows depends on the network error. The
    // test compares with startsWith() for that reason.
    QTest::newRow("service down") << HttpAnswer::dropped() << failed + "could not be reached (";
    QTest::newRow("server error") << HttpAnswer::plain(503, "busy")
                                  << failed + "answered with the HTTP status 503.";
    QTest::newRow("key refused") << HttpAnswer::json(QJsonObject{{"status", "error"}}, 401)
                                 << failed + "refused the request: the API key was not accepted (HTTP 401).";
    QTest::newRow("not JSON") << HttpAnswer::bytes("<html/>", "text/html")
                              << failed + "sent an answer that could not be read.";
    // A 404 counts as a show without banners, not as a failed service, and so shares its text with
    // the empty answers below.
    QTest::newRow("show unknown") << HttpAnswer::json(QJsonObject{{"status", "error"}}, 404) << none;
    QTest::newRow("answer without banners") << HttpAnswer::json(QJsonObject{{"name", "Lost"}}) << none;
    QTest::newRow("empty banner lists")
        << HttpAnswer::json(QJsonObject{{"name", "Lost"}, {"tvbanner", QJsonArray{}}}) << none;
    // The server can be used here because QtTest runs initTestCase() before it asks for the data
    // of a test.
    QTest::newRow("banners listed")
        << HttpAnswer::json(QJsonObject{
               {"tvbanner", QJsonArray{QJsonObject{{"url", m_server->url("/b/s1.jpg").toString()}}}}})
        << QString();
}

void TestBannerChooser::statusSaysWhyThereAreNoBanners()
{
    QFETCH(HttpAnswer, answer);
    QFETCH(QString, status);
    // The delay keeps the answer away long enough for the loading text to be checked first.
    m_server->addRoute("GET", QStringLiteral("/v3/tv/73739"), answer.withDelay(100));
    QSignalSpy updated(m_sheet.get(), &QRVShowSelectionController::bannersUpdated);
    m_sheet->setParentWindow(m_window);
    m_sheet->setCurrentObject(m_show->objectID());
    m_sheet->beginSheet();
    QCOMPARE(m_sheet->statusLabel()->text(), QStringLiteral("Loading banners\u2026"));
    QVERIFY(m_sheet->statusLabel()->isVisible());
    QTRY_COMPARE(updated.count(), 1);
    // The label is hidden when banners were found. For that row the expected status is empty and
    // startsWith() holds for every text, so this line is the one that decides.
    QCOMPARE(m_sheet->statusLabel()->isVisible(), !status.isEmpty());
    QVERIFY2(m_sheet->statusLabel()->text().startsWith(status), qPrintable(m_sheet->statusLabel()->text()));
    const QStringList rows = m_sheet->banners();
    // Looks for banner rows instead of an empty list, and expects them exactly when no status is
    // shown.
    QCOMPARE(std::any_of(rows.begin(), rows.end(), QRVShowSelectionModel::isBannerRow), status.isEmpty());
}

void TestBannerChooser::errorAnswerGivesNoRows()
{
    m_server->addJson(QStringLiteral("/v3/tv/73739"),
                      QJsonObject{{"status", "error"}, {"error message", "Not found"}}, 404);
    open(m_show->objectID());
    QVERIFY(m_sheet->banners().isEmpty());
    int code = -1;
    // The sheet is ended and begun again to pass a callback, which open() does not do. Saving with
    // no row chosen must then end with code 0 and leave the show without a banner.
    m_sheet->endSheet(0);
    m_sheet->beginSheet([&code](int c) { code = c; });
    m_sheet->saveBanner();
    QCOMPARE(code, 0);
    QVERIFY(m_show->banner().isEmpty());

    // Not JSON at all: no rows either, and a log line.
    testsupport::takeLog();
    // Takes the place of the 404 registered above for the same path.
    m_server->addRoute("GET", QStringLiteral("/v3/tv/73739"), HttpAnswer::bytes("<html/>", "text/html"));
    m_sheet->endSheet(0);
    open(m_show->objectID());
    QVERIFY(m_sheet->banners().isEmpty());
    QVERIFY(testsupport::takeLog().join(u'\n').contains(QLatin1String("not a JSON object")));
}

void TestBannerChooser::cancelChangesNothing()
{
    serveAnswer(73739, {"s1.jpg"}, {});
    open(m_show->objectID());
    // Choosing a row only moves the selection. Nothing is written to the show until Save, so
    // closing leaves the context without changes.
    m_sheet->tableView()->setCurrentIndex(m_sheet->model()->index(1));
    QSignalSpy finished(m_sheet.get(), &QDialog::finished);
    m_sheet->closeSheet();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
    QVERIFY(m_show->banner().isEmpty());
    QVERIFY(!m_context->hasChanges());
}

void TestBannerChooser::imagesLoadAndLateOnesAreDropped()
{
    serveAnswer(73739, {"s1.jpg", "gone.jpg"}, {});
    m_server->addRoute("GET", QStringLiteral("/b/gone.jpg"), HttpAnswer::plain(404));
    m_server->addRoute(
        "GET", QStringLiteral("/b/slow.jpg"),
        HttpAnswer::bytes(testsupport::encodedImage(Qt::blue, QSize(20, 4)), "image/png").withDelay(400));
    open(m_show->objectID());
    QRVShowSelectionModel *model = m_sheet->model();
    // Asking for the decoration is what starts the download. The value returned now is not used;
    // the image is there once hasImage() says so.
    model->index(1).data(Qt::DecorationRole);
    model->index(2).data(Qt::DecorationRole);
    QTRY_VERIFY(model->hasImage(1));
    QVERIFY(!model->index(1).data(Qt::DecorationRole).value<QImage>().isNull());
    // Gives the 404 of gone.jpg time to arrive, after which row 2 must still have no image.
    QTest::qWait(100);
    QVERIFY(!model->hasImage(2));

    // A list that changes while an image is out does not take it, though the row is the same.
    QRVShowSelectionModel list;
    QAbstractItemModelTester tester(&list);
    QSignalSpy listLoaded(&list, &QRVShowSelectionModel::imageLoaded);
    list.setBanners({QStringLiteral("TV Show banners"), banner("slow.jpg")});
    list.index(1).data(Qt::DecorationRole);
    // The list may change only after the request has reached the server, or the test would not
    // cover an image that is under way.
    QVERIFY(m_server->waitForRequests(QStringLiteral("/b/slow.jpg"), 1));
    list.setBanners({QStringLiteral("TV Show banners"), banner("other.jpg")});
    // Longer than the 400 ms delay of slow.jpg, so its answer has come in by now. Stored by row
    // number alone, it would show up as the image of other.jpg in row 1.
    QTest::qWait(700);
    QCOMPARE(listLoaded.count(), 0);
    QVERIFY(!list.hasImage(1));
}

// A save the store refuses ends the sheet with an alert and code 0, and the row keeps its banner.
void TestBannerChooser::failedSaveEndsWithAnAlert()
{
    serveAnswer(73739, {"s1.jpg", "s2.jpg"}, {"z1.jpg"});
    open(m_season->objectID());
    m_sheet->tableView()->setCurrentIndex(m_sheet->model()->index(4));
    QVERIFY(m_sheet->saveButton()->isEnabled());
    sqlite3 *db = nullptr;
    // A second connection to the store's file adds the trigger. Triggers are part of the database,
    // so the store's own connection meets it at its next UPDATE of Season, while reading still
    // works.
    QCOMPARE(sqlite3_open(m_catalog.coordinator()->path().toUtf8().constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TRIGGER refuse BEFORE UPDATE ON \"Season\" "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    // Must exist, with its button queued, before the click, because the alert comes up while the
    // click is handled.
    ScriptedAlertPresenter alerts;
    alerts.enqueueButton(QStringLiteral("OK"));
    QSignalSpy finished(m_sheet.get(), &QDialog::finished);
    QTest::mouseClick(m_sheet->saveButton(), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), 0);
    QCOMPARE(alerts.shown().size(), 1);
    QCOMPARE(alerts.shown().first().alert.messageText, QStringLiteral("The banner could not be saved."));
    // The refused value is gone from the object in memory too, so a later save of this context
    // does not try it again.
    QVERIFY(m_season->banner().isEmpty());
    QVERIFY(!m_context->hasChanges());
}

QTEST_MAIN(TestBannerChooser)
#include "tst_bannerchooser.moc"

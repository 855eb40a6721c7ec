// The application from start to quit, put together as the entry point does: an empty catalog
// opens the add-location dialog, a generated folder of two movies and an episode is scanned by the
// real scan controller against a fake TMDb, the sidebar counts the new files and titles, a genre
// row restricts the Movies view, the matched titles show with the posters the fake image server
// sent, and the application quits without a question. A screenshot of the main window is left in
// $CINETROVE_TEST_ARTIFACTS (else the temporary folder) for a person to look at.
#include "ScreenWork.h"
#include "core/QRVCommonImages.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVSegmentedControl.h"
#include "mainwindow/QRVStatusArea.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/ServiceHosts.h"
#include "tests/support/TempHome.h"
#include "tests/support/window/EntryPointMain.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/movies/QRVBrowserViewCell.h"
#include "views/movies/QRVMovieBrowserModel.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/movies/QRVMovieItem.h"
#include "views/movies/QRVMovieViewController.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <tuple>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::MediaFixtures;

namespace {

using MoviesView = QRVMovieViewController;

// ---- TMDb answers, in the shapes the service sends ----

QJsonArray genres(const QList<std::pair<int, QString>> &list)
{
    QJsonArray out;
    for (const auto &[id, name] : list)
        out.append(QJsonObject{{"id", id}, {"name", name}});
    return out;
}

QJsonObject person(int id, const QString &name)
{
    return QJsonObject{{"id", id}, {"name", name}, {"profile_path", QStringLiteral("/pr%1.jpg").arg(id)}};
}

QJsonObject castEntry(int id, const QString &name, const QString &character, int order)
{
    QJsonObject o = person(id, name);
    o.insert("character", character);
    o.insert("order", order);
    o.insert("credit_id", QStringLiteral("cast%1").arg(id));
    return o;
}

QJsonObject crewEntry(int id, const QString &name, const QString &job)
{
    QJsonObject o = person(id, name);
    o.insert("job", job);
    o.insert("department", "Directing");
    o.insert("credit_id", QStringLiteral("crew%1").arg(id));
    return o;
}

struct FakeMovie {
    int id;
    QString query; // the folded title the search is asked for
    QString title;
    QString releaseDate;
    QString poster;
    QJsonArray genres;
    double vote;
};

QList<FakeMovie> fakeMovies()
{
    return {{194, QStringLiteral("amelie"), QStringLiteral("Amélie"), QStringLiteral("2001-04-25"),
             QStringLiteral("/amelie.jpg"), genres({{35, "Comedy"}, {10749, "Romance"}}), 7.9},
            {949, QStringLiteral("heat"), QStringLiteral("Heat"), QStringLiteral("1995-12-15"),
             QStringLiteral("/heat.png"), genres({{80, "Crime"}, {18, "Drama"}}), 7.7}};
}

QJsonObject movieResult(const FakeMovie &m)
{
    return QJsonObject{{"id", m.id},
                       {"title", m.title},
                       {"original_title", m.title},
                       {"overview", "Search overview"},
                       {"poster_path", m.poster},
                       {"backdrop_path", "/backdrop.jpg"},
                       {"release_date", m.releaseDate},
                       {"vote_average", m.vote},
                       {"vote_count", 9000},
                       {"adult", false}};
}

QJsonObject searchAnswer(const QJsonArray &results)
{
    return QJsonObject{
        {"page", 1}, {"results", results}, {"total_pages", 1}, {"total_results", results.size()}};
}

QJsonObject movieDetails(const FakeMovie &m)
{
    return QJsonObject{
        {"id", m.id},
        {"title", m.title},
        {"original_title", m.title},
        {"overview", QStringLiteral("The story of %1.").arg(m.title)},
        {"tagline", ""},
        {"poster_path", m.poster},
        {"adult", false},
        {"runtime", 122},
        {"budget", 10000000},
        {"homepage", QJsonValue::Null},
        {"imdb_id", QStringLiteral("tt%1").arg(m.id, 7, 10, QLatin1Char('0'))},
        {"release_date", m.releaseDate},
        {"vote_average", m.vote},
        {"vote_count", 9000},
        {"genres", m.genres},
        {"production_companies",
         QJsonArray{QJsonObject{{"id", 500 + m.id}, {"name", "Studio"}, {"logo_path", QJsonValue::Null}}}},
        {"production_countries", QJsonArray{QJsonObject{{"iso_3166_1", "FR"}, {"name", "France"}}}},
        {"spoken_languages", QJsonArray{QJsonObject{{"iso_639_1", "fr"}, {"name", "Français"}}}},
        {"credits", QJsonObject{{"cast", QJsonArray{castEntry(10 + m.id, "Lead Actor", "Lead", 0)}},
                                {"crew", QJsonArray{crewEntry(20 + m.id, "A Director", "Director")}}}}};
}

QJsonObject episodeObject(int number)
{
    return QJsonObject{{"id", 1000 + number},
                       {"episode_number", number},
                       {"name", QStringLiteral("Episode %1").arg(number)},
                       {"still_path", QStringLiteral("/e%1.jpg").arg(1000 + number)},
                       {"overview", "Episode overview"},
                       {"air_date", "2004-09-22"},
                       {"vote_average", 7.5},
                       {"vote_count", 30},
                       {"guest_stars", QJsonArray{castEntry(90 + number, "Guest", "Visitor", 0)}},
                       {"crew", QJsonArray{crewEntry(70, "Ep Director", "Director")}}};
}

// Strips accents and case, the way a title is compared with the search query.
QString folded(const QString &s)
{
    QString out;
    for (const QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c.toLower());
    return out;
}

// A portrait poster, light band on top and dark below, so that an upside-down poster shows.
QImage posterImage(const QColor &color, const QString &label)
{
    QImage image(92, 138, QImage::Format_RGB32);
    image.fill(color.darker(300));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 92, 40), QColor(245, 240, 200));
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 92, 40), Qt::AlignCenter, label);
    p.fillRect(QRect(8, 60, 76, 70), color);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool isLightBand(QRgb c)
{
    return qGray(c) > 180;
}

bool isDark(QRgb c)
{
    return qGray(c) < 120;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void addScanBrowseAndQuit();

private:
    void serveTmdb(FakeHttpServer &tmdb);
    static int rowTitled(QRVMainFormController *c, QRVSidebarItem::Kind kind, const QString &title);
    static QStringList listedTitles(MoviesView *view);
    static QString sidebarDump(QRVMainFormController *c);
    // Saves the widget's picture into the artifacts folder; answers the file or "" on failure.
    static QString saveScreenshot(QWidget *widget, const QString &name);
};

void TestEndToEnd::serveTmdb(FakeHttpServer &tmdb)
{
    tmdb.setDefaultAnswer(
        HttpAnswer::json(QJsonObject{{"status_code", 34},
                                     {"status_message", "The resource you requested could not be found."},
                                     {"success", false}},
                         404));
    tmdb.addHandler("GET", QStringLiteral("/3/search/movie"), [](const testsupport::RecordedRequest &r) {
        QJsonArray results;
        for (const FakeMovie &m : fakeMovies())
            if (folded(r.queryValue("query")) == m.query)
                results.append(movieResult(m));
        return HttpAnswer::json(searchAnswer(results));
    });
    for (const FakeMovie &m : fakeMovies())
        tmdb.addJson(QStringLiteral("/3/movie/%1").arg(m.id), movieDetails(m));
    tmdb.addJson(QStringLiteral("/3/search/tv"),
                 searchAnswer({QJsonObject{{"id", 4607},
                                           {"name", "Lost"},
                                           {"original_name", "Lost"},
                                           {"overview", "Survivors of a plane crash."},
                                           {"poster_path", "/lost.jpg"},
                                           {"first_air_date", "2004-09-22"},
                                           {"vote_average", 7.9},
                                           {"vote_count", 3000}}}));
    tmdb.addJson(
        QStringLiteral("/3/tv/4607"),
        QJsonObject{{"id", 4607},
                    {"name", "Lost"},
                    {"original_name", "Lost"},
                    {"first_air_date", "2004-09-22"},
                    {"last_air_date", "2010-05-23"},
                    {"number_of_episodes", 118},
                    {"number_of_seasons", 6},
                    {"external_ids", QJsonObject{{"imdb_id", "tt0411008"}, {"tvdb_id", 73739}}},
                    {"genres", genres({{18, "Drama"}})},
                    {"production_companies", QJsonArray{QJsonObject{{"id", 19366}, {"name", "ABC Studios"}}}},
                    {"episode_run_time", QJsonArray{42}},
                    {"origin_country", QJsonArray{"US"}}});
    tmdb.addJson(
        QStringLiteral("/3/tv/4607/season/1"),
        QJsonObject{{"id", 14041},
                    {"_id", "5256c89f19c2956ff6046d47"},
                    {"season_number", 1},
                    {"name", "Season 1"},
                    {"poster_path", "/season1.jpg"},
                    {"air_date", "2004-09-22"},
                    {"credits", QJsonObject{{"cast", QJsonArray{castEntry(2136, "Matthew Fox", "Jack", 0)}},
                                            {"crew", QJsonArray{crewEntry(15, "J. Producer", "Producer")}}}},
                    {"episodes", QJsonArray{episodeObject(1), episodeObject(2)}}});

    // The image server: one picture per poster name, whatever the size folder.
    const QByteArray amelie = encoded(posterImage(QColor(40, 160, 60), QStringLiteral("AMÉLIE")), "JPG");
    const QByteArray heat = encoded(posterImage(QColor(40, 80, 200), QStringLiteral("HEAT")), "PNG");
    const QByteArray other = encoded(posterImage(QColor(150, 150, 150), QStringLiteral("TV")), "JPG");
    QVERIFY(!amelie.isEmpty() && !heat.isEmpty() && !other.isEmpty());
    tmdb.addHandler("GET", QStringLiteral("/t/p/*"), [=](const testsupport::RecordedRequest &r) {
        if (r.path.endsWith(QLatin1String("/amelie.jpg")))
            return HttpAnswer::bytes(amelie, "image/jpeg");
        if (r.path.endsWith(QLatin1String("/heat.png")))
            return HttpAnswer::bytes(heat, "image/png");
        return HttpAnswer::bytes(other, "image/jpeg");
    });
}

int TestEndToEnd::rowTitled(QRVMainFormController *c, QRVSidebarItem::Kind kind, const QString &title)
{
    for (int r = 0; r < c->sidebar()->rowCount(); ++r) {
        const QRVSidebarItem *item = c->sidebar()->itemAtRow(r);
        if (item && item->kind == kind && item->title == title)
            return r;
    }
    return -1;
}

QString TestEndToEnd::saveScreenshot(QWidget *widget, const QString &name)
{
    QString dir = qEnvironmentVariable("CINETROVE_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QString path = QDir(dir).filePath(name);
    return QDir().mkpath(dir) && widget->grab().toImage().save(path) ? path : QString();
}

QString TestEndToEnd::sidebarDump(QRVMainFormController *c)
{
    QStringList rows;
    for (int r = 0; r < c->sidebar()->rowCount(); ++r)
        rows << c->sidebar()->itemAtRow(r)->title + QLatin1Char('=') + c->sidebar()->counterAtRow(r);
    return QStringLiteral("sidebar: ") + rows.join(QStringLiteral(", "));
}

QStringList TestEndToEnd::listedTitles(MoviesView *view)
{
    QRVMovieBrowserModel *model = view->arrayController();
    QStringList titles;
    for (int r = 0; r < model->rowCount(); ++r)
        titles << model->data(model->index(r), Qt::DisplayRole).toString();
    return titles;
}

void TestEndToEnd::addScanBrowseAndQuit()
{
    if (!MediaFixtures::ffmpegAvailable())
        QSKIP("ffmpeg is needed to make the media files");
    testsupport::TempHome home;
    QVERIFY(home.isValid());
    FakeHttpServer tmdb;
    QVERIFY(tmdb.isListening());
    serveTmdb(tmdb);
    if (QTest::currentTestFailed())
        return;
    // Every service points at the fake: nothing leaves the machine.
    testsupport::serveEveryServiceFrom(tmdb);
    testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0")); // What's New seen
    auto *d = UserDefaults::standard();
    // The optional sidebar sections, as a user turns them on in the preferences.
    d->setBool(QStringLiteral("genresVisible"), true);
    d->setBool(QStringLiteral("countriesVisible"), true);
    testsupport::DesktopFakes desktop;
    ScriptedAlertPresenter &alerts = desktop.alerts;
    ScriptedFileDialogPresenter &dialogs = desktop.dialogs;

    const QString folder = home.filePath(QStringLiteral("Movies Folder"));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : {QStringLiteral("Amélie (2001).mkv"), QStringLiteral("Heat (1995).mkv"),
                                QStringLiteral("Lost.S01E01.mkv")})
        QVERIFY2(!MediaFixtures::copy(MediaFixtures::Mkv, folder, name).isEmpty(),
                 qPrintable(MediaFixtures::errorString()));
    dialogs.enqueueOpenAnswer({folder});

    // As the entry point does it.
    QRVAppDelegate app;
    app.applicationDidFinishLaunching();
    QRVMainFormController *c = app.moviesController();
    QVERIFY(c);
    QVERIFY(QTest::qWaitForWindowExposed(c->window()));

    // The empty catalog leads to the add-location dialog, then the scan runs to its end.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.openShown().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(c->statusText(),
                              QStringLiteral("Completed scanning of location “Movies Folder”"), 120000);
    QTRY_VERIFY(!c->statusArea()->progressShown());
    QVERIFY(desktop.power.held.isEmpty());
    QCOMPARE(tmdb.requestCount(QStringLiteral("/3/search/movie")), 2);
    QCOMPARE(tmdb.requestCount(QStringLiteral("/3/movie/194")), 1);
    QCOMPARE(tmdb.requestCount(QStringLiteral("/3/movie/949")), 1);

    // The sidebar: every file counted under All Files and under its location; a genre counts its
    // titles, episodes included.
    const int allFiles = rowTitled(c, QRVSidebarItem::Filter, QRVSidebarFilters::AllFiles);
    const int location = rowTitled(c, QRVSidebarItem::Location, QStringLiteral("Movies Folder"));
    QVERIFY(allFiles >= 0);
    QVERIFY(location >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(c->sidebar()->counterAtRow(allFiles), QStringLiteral("3"), 10000);
    QCOMPARE(c->sidebar()->counterAtRow(location), QStringLiteral("3"));
    const int drama = rowTitled(c, QRVSidebarItem::Genre, QStringLiteral("Drama"));
    const int comedy = rowTitled(c, QRVSidebarItem::Genre, QStringLiteral("Comedy"));
    const int crime = rowTitled(c, QRVSidebarItem::Genre, QStringLiteral("Crime"));
    QVERIFY2(drama >= 0 && comedy >= 0 && crime >= 0, qPrintable(sidebarDump(c)));
    QCOMPARE(c->sidebar()->counterAtRow(drama), QStringLiteral("2"));
    QCOMPARE(c->sidebar()->counterAtRow(comedy), QStringLiteral("1"));
    QCOMPARE(c->sidebar()->counterAtRow(crime), QStringLiteral("1"));
    QVERIFY(drama < comedy); // most used first

    // The Movies view is the current one and lists the two matched titles, not the episode.
    QCOMPARE(c->currentViewTag(), int(QRVContentViewMovies));
    // The Movies view offers every toolbar action and its view options; the scan a catalog refresh.
    for (int i = 0; i < c->actionsControl()->segmentCount(); ++i)
        QVERIFY(c->actionsControl()->segment(i)->isEnabled());
    QVERIFY(c->offersViewOptions());
    QVERIFY(c->offersCatalogRefresh());
    auto *movies = dynamic_cast<MoviesView *>(c->currentContentView());
    QVERIFY2(movies, "the Movies view is not the registered one");
    c->sidebar()->selectRow(allFiles);
    movies->updateContentIfNeeded();
    QTRY_COMPARE(movies->arrangedObjectCount(), 2);
    QStringList titles = listedTitles(movies);
    titles.sort();
    QCOMPARE(titles, (QStringList{QStringLiteral("Amélie"), QStringLiteral("Heat")}));

    // A genre row restricts the current view: Drama holds Heat and the episode, the view only Heat.
    c->sidebar()->selectRow(drama);
    QCOMPARE(c->sidebar()->selectedRow(), drama);
    QTRY_COMPARE(movies->arrangedObjectCount(), 1);
    QCOMPARE(listedTitles(movies), QStringList{QStringLiteral("Heat")});
    c->sidebar()->selectRow(comedy);
    QTRY_COMPARE(listedTitles(movies), QStringList{QStringLiteral("Amélie")});
    c->sidebar()->selectRow(allFiles);
    QTRY_COMPARE(movies->arrangedObjectCount(), 2);
    // The search field folds case and accents.
    c->searchTextChanged(QStringLiteral("amelie"));
    QTRY_COMPARE(listedTitles(movies), QStringList{QStringLiteral("Amélie")});
    c->searchTextChanged(QString());
    QTRY_COMPARE(movies->arrangedObjectCount(), 2);

    // The posters download into the thumbnail cache while the browser shows the titles...
    QRVMovieBrowserView *browser = movies->imageBrowser();
    QVERIFY(browser->isVisible());
    const QString cache = QRVCommon::Images::getCacheDirectorySmallMovieImages();
    const QString amelieFile =
        QRVCommon::Images::cacheFilePathForImagePath(cache, QStringLiteral("/amelie.jpg"));
    const QString heatFile = QRVCommon::Images::cacheFilePathForImagePath(cache, QStringLiteral("/heat.png"));
    QVERIFY(!amelieFile.isEmpty() && !heatFile.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(amelieFile) && QFileInfo::exists(heatFile), 20000);
    // One thumbnail download each (the inspector's poster asks for the full size on its own). When
    // not, the message says when and over which connection each image request came.
    const QString size = QRVCommon::Images::getQualityStringSmallMovieImages();
    const auto imageRequests = [&tmdb] {
        QStringList lines;
        for (const testsupport::RecordedRequest &r : tmdb.requests(QStringLiteral("/t/p/")))
            lines << QStringLiteral("%1 at %2 ms on connection %3")
                         .arg(r.path)
                         .arg(r.elapsedMs)
                         .arg(r.connectionId);
        return QStringLiteral("image requests: ") + lines.join(QStringLiteral("; "));
    };
    for (const char *poster : {"amelie.jpg", "heat.png"})
        QVERIFY2(tmdb.requestCount(QStringLiteral("/t/p/%1/%2").arg(size, QLatin1String(poster))) == 1,
                 qPrintable(imageRequests()));
    // ...and both cells are painted with them.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            browser->cell()->takePaintedPosterCount();
            browser->viewport()->grab();
            return browser->cell()->takePaintedPosterCount() == 2;
        }(),
        10000);

    // Look at the cells as painted: poster upright, title below it, no cell overlapping another.
    const QImage viewport = browser->viewport()->grab().toImage();
    const qreal dpr = viewport.devicePixelRatio();
    QRVMovieBrowserModel *model = movies->arrayController();
    QList<QRect> cellRects;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r);
        const QRect itemRect = browser->visualRect(index);
        QVERIFY(browser->viewport()->rect().contains(itemRect));
        for (const QRect &other : cellRects)
            QVERIFY2(!other.intersects(itemRect), "two poster cells overlap");
        cellRects << itemRect;
        QRVMovieItem *item = model->itemAt(r);
        const QString path = item->imageRepresentation();
        QVERIFY(!path.isEmpty());
        const QPixmap pm = browser->cell()->thumbnail(path, item->imageUID(), dpr);
        QVERIFY2(!pm.isNull(), qPrintable(path));
        const QRectF F = browser->cell()->cellFrame(itemRect);
        const QRectF I = QRVBrowserViewCell::imageFrame(F, pm.deviceIndependentSize());
        QVERIFY(I.height() > I.width()); // portrait, as sent
        const QRectF T = QRVBrowserViewCell::titleFrame(F, I);
        QVERIFY2(T.top() >= I.bottom() - 1, "the title runs into the poster");
        QVERIFY(itemRect.contains(T.toAlignedRect().adjusted(1, 1, -1, -1)));
        auto pixel = [&](qreal fx, qreal fy) {
            return viewport.pixel(QPointF(I.left() + fx * I.width(), I.top() + fy * I.height()).toPoint() *
                                  dpr);
        };
        QVERIFY2(isLightBand(pixel(0.05, 0.05)), qPrintable(item->imageTitle() + " poster is not upright"));
        QVERIFY2(isDark(pixel(0.05, 0.95)), qPrintable(item->imageTitle() + " poster is not upright"));
    }

    // Once the scan and the posters are done, the window rests: nothing repaints or lays out.
    const QString work = ScreenWork::settles();
    QVERIFY2(work.isEmpty(), qPrintable(work));

    // Screenshots of the whole window, for a person to look at: the catalog, then one genre.
    const QString shotPath = saveScreenshot(c->window(), QStringLiteral("mainwindow-endtoend.png"));
    QVERIFY(!shotPath.isEmpty());
    qInfo().noquote() << "Screenshot:" << shotPath;
    c->sidebar()->selectRow(drama);
    QTRY_COMPARE(listedTitles(movies), QStringList{QStringLiteral("Heat")});
    // The selected title left the list: the first one takes the selection on the next turn.
    QTRY_COMPARE(movies->selectionIndexes(), QList<int>{0});
    QVERIFY(!saveScreenshot(c->window(), QStringLiteral("mainwindow-endtoend-genre.png")).isEmpty());

    // Each inspector tab, from its button or its View-menu item, shows what it is named for.
    const auto stackNames = [c] {
        QStringList names;
        QLayout *layout = c->stackView()->layout();
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget *w = layout->itemAt(i)->widget())
                names << w->objectName();
        return names;
    };
    const QList<std::tuple<QString, QString, QString>> tabs{
        // name, a section it shows, a section it leaves out
        {QStringLiteral("Details"), QStringLiteral("movieInfoPoster"), QString()},
        {QStringLiteral("Cast & Crew"), QStringLiteral("movieInfoCast"), QStringLiteral("movieInfoFiles")},
        {QStringLiteral("Files"), QStringLiteral("movieInfoFiles"), QStringLiteral("movieInfoCast")}};
    for (const auto &[name, shown, left] : tabs) {
        QToolButton *button = nullptr;
        for (QToolButton *b : c->window()->findChildren<QToolButton *>())
            if (b->isCheckable() && b->toolTip() == name && b->property("tag").isValid())
                button = b;
        QVERIFY2(button, qPrintable(name));
        button->click();
        QTRY_VERIFY2(stackNames().contains(shown), qPrintable(name + ": " + stackNames().join(u' ')));
        if (!left.isEmpty())
            QVERIFY2(!stackNames().contains(left), qPrintable(name + ": " + stackNames().join(u' ')));
        const int tab = button->property("tag").toInt();
        c->handleInspectorTabBarSelection((tab + 1) % 3);
        for (QAction *a : app.viewMenu()->actions())
            if (QString(a->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == name)
                a->trigger();
        QCOMPARE(UserDefaults::standard()->integerForKey(QStringLiteral("selectedTabItem")), tab);
    }
    c->handleInspectorTabBarSelection(0);

    // Every request went to a route of the fake: nothing else was asked of any service.
    const QStringList served{QStringLiteral("/3/search/movie"), QStringLiteral("/3/movie/194"),
                             QStringLiteral("/3/movie/949"),    QStringLiteral("/3/search/tv"),
                             QStringLiteral("/3/tv/4607"),      QStringLiteral("/t/p/")};
    for (const testsupport::RecordedRequest &r : tmdb.requests())
        QVERIFY2(
            std::any_of(served.begin(), served.end(), [&](const QString &p) { return r.path.startsWith(p); }),
            r.target.constData());

    // Nothing is queued and nothing unsaved: quitting asks nothing, and nothing asked before.
    QCOMPARE(app.applicationShouldTerminate(), QRVAppDelegate::TerminateNow);
    QCOMPARE(alerts.shown().size(), 0);
    app.applicationWillTerminate();
}

CINETROVE_ENTRY_POINT_TEST_MAIN(TestEndToEnd)

#include "tst_mainwindow_endtoend.moc"

// The Sidekick window: showing a title, an episode and a person (panels, lists, title line),
// the tab switch, following list rows, and the back and forward history, also across an object
// deleted meanwhile; a title the user deletes closes it.

#include "core/CatalogChanges.h"
#include "core/Entities.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "scanning/QRVCommonDelete.h"
#include "sidekick/QRVSidekickController.h"
#include "sidekick/QRVSidekickGallery.h"
#include "sidekick/QRVSidekickHistory.h"
#include "sidekick/QRVSidekickImageCollectionView.h"
#include "sidekick/QRVSidekickInfoPanels.h"
#include "sidekick/QRVSidekickListModel.h"
#include "sidekick/QRVSidekickTitleField.h"
#include "sidekick/QRVSidekickWindow.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeTmdb.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVFileListModel.h"
#include "views/controls/QRVImageView.h"
#include "views/controls/QRVMovieInfoPoster.h"
#include "views/controls/QRVTableView.h"
#include "views/controls/QRVTextField.h"
#include "views/controls/SidekickRequests.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace store;
using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;

// Each test drives a real QRVSidekickController over a small catalog that init builds afresh and
// cleanup closes, with a local HTTP server in place of the image and film service. Catalog objects
// are made in m_ctx, while the controller reads them through a managedObjectContext of its own on
// the same coordinator. Tests therefore save first, hand over object IDs rather than pointers, and
// wait with QTRY where a change has to cross from one context to the other.
class TestSidekickInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsTitle_data();
    void showsTitle();
    void showsEpisode();
    void castOrder_data();
    void castOrder();
    void showsPerson_data();
    void showsPerson();
    void listHeights_data();
    void listHeights();
    void listModelPassesTester();
    void tabSwitch();
    void titleFadesWithTheTab_data();
    void titleFadesWithTheTab();
    void imagesArriveAfterTheWindowShows();
    void historyMenus();
    void backAndForwardAcrossDeletedObject();
    void followCastRowToPersonAndBack();
    void listKeys();
    void movieDeletedEmptiesHistoryAndCloses();
    void deletingTheLastFileOfATitleCloses_data();
    void deletingTheLastFileOfATitleCloses();
    void escapeClosesAndReopeningKeepsHistory();
    void rowWithoutPersonOpensNothing();
    void personDetailsStoredElsewhereReachThePanels();
    void followsChangesOfTheRowsShown_data();
    void followsChangesOfTheRowsShown();
    void galleryAndDetailsFollowTheObjectShown();
    void copySynopsisByKeyAndMenu_data();
    void copySynopsisByKeyAndMenu();

private:
    Person *person(const QString &name, qint64 id, const QString &profile = QString());
    QStringList panelNames() const;
    void select(QAbstractItemView *view, int row);

    // Members are destroyed in reverse order, so the controller goes before the catalog it reads,
    // and the catalog before the directory it was opened in.
    testsupport::TempHome m_home;
    std::unique_ptr<FakeHttpServer> m_server;
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
    std::unique_ptr<QRVSidekickController> m_sidekick;
    // These objects belong to m_ctx, and init sets them again for each data row. The Sidekick
    // holds other instances of the same rows, so comparisons go through objectID() or isShown()
    // and not through these pointers.
    Movie *m_title = nullptr, *m_bare = nullptr, *m_pilot = nullptr, *m_dust = nullptr;
    Person *m_ada = nullptr, *m_ben = nullptr, *m_cleo = nullptr, *m_dana = nullptr, *m_eve = nullptr,
           *m_loner = nullptr;
};

void TestSidekickInfo::initTestCase()
{
    QVERIFY(m_home.isValid());
    // One server serves the whole run. Its routes and recorded requests are started over in init,
    // so a test may add a route of its own without affecting the next one.
    m_server = std::make_unique<FakeHttpServer>();
    testsupport::serveTmdbFrom(*m_server, QStringLiteral("0123456789abcdef0123456789abcdef"));
    QRVCommon::Images::setQualitySmallMovieImages();
}

// The profile path is written even when the argument is left out. The null default thus stands for
// a person without a photo, which the cast tests need beside people who have one.
Person *TestSidekickInfo::person(const QString &name, qint64 id, const QString &profile)
{
    Person *p = m_catalog.person(id, name);
    p->setProfile_path(profile);
    return p;
}

void TestSidekickInfo::init()
{
    // The reset comes before the wildcard route, which gives each image path under /t/p/ the same
    // small red PNG. A test that cares about one image adds a more exact route on top, as
    // imagesArriveAfterTheWindowShows does.
    m_server->reset();
    m_server->addBytes(QStringLiteral("/t/p/*"), testsupport::encodedImage(Qt::red, QSize(30, 20)),
                       "image/png");
    // The connection state lives outside this object, so it is set for each test and not once for
    // the run.
    QRVCommon::State::setConnected(true);
    QVERIFY2(m_catalog.openIn(m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();

    m_ada = person(QStringLiteral("Ada Stone"), 101, QStringLiteral("/ada.png"));
    m_ben = person(QStringLiteral("Ben Hollis"), 102);
    m_cleo = person(QStringLiteral("Cleo Park"), 103, QStringLiteral("/cleo.png"));
    m_dana = person(QStringLiteral("Dana Reyes"), 500, QStringLiteral("/dana.png"));
    m_eve = person(QStringLiteral("Eve North"), 104);
    m_loner = person(QStringLiteral("Lone Walker"), 105);

    m_title = m_catalog.movie(QStringLiteral("Harbour Lights"));
    m_title->setId(QStringLiteral("M1"));
    m_title->setReleased(QDateTime(QDate(2019, 5, 3), QTime(12, 0)));
    m_title->setOverview(QStringLiteral("Boats at night."));
    m_title->setBackdrop(QStringLiteral("/hl-back.png"));
    m_title->setImdb_id(QStringLiteral("tt0000001"));
    m_title->setDirector_name(QStringLiteral("Dana Reyes"));
    // Name and id both match Dana's Person, made above with id 500. listKeys counts on this when
    // it clicks the director button and expects a request for her.
    m_title->setDirector_id(500);
    // Stored billing codes (256 n + 55) of TMDb's orders 2, 1 and 0.
    const std::tuple<Person *, int, int> cast[] = {{m_ada, 0, 567}, {m_ben, 0, 311}, {m_cleo, 0, 55}};
    // The members are added from last billed to first, so the order Cleo, Ben, Ada that showsTitle
    // expects cannot come from the order of insertion.
    for (const auto &[p, guest, order] : cast) {
        Cast *c = m_catalog.cast(p, m_title, order);
        c->setCharacter(p->name() + QStringLiteral(" role"));
        c->setGuest(guest);
    }
    m_catalog.job(QStringLiteral("Director"));
    // Eve is added before Dana, yet showsTitle expects the Director in the first crew row. That
    // row is therefore not simply the first credit stored, and listKeys relies on it being Dana
    // too.
    m_catalog.crew(m_eve, m_title, QStringLiteral("Editor"));
    m_catalog.crew(m_dana, m_title, QStringLiteral("Director"));
    for (int i = 0; i < 7; ++i)
        m_title->addMovie_genresObject(m_catalog.genre(QStringLiteral("Genre %1").arg(i)));
    auto *language = m_ctx->insert<Language>();
    language->setName(QStringLiteral("English"));
    m_title->addMovie_languagesObject(language);
    File *file = m_catalog.file(QStringLiteral("Harbour Lights.mkv"), m_title);
    file->setId(QStringLiteral("F1"));
    // The path is stored as URL text, so the local name in the temporary home is turned into a
    // file URL first.
    file->setPath(QUrl::fromLocalFile(m_home.filePath(QStringLiteral("Harbour Lights.mkv"))).toString());

    // A title with an empty name and no date, plot, credits or file. It covers the fallback texts,
    // and it gives rowWithoutPersonOpensNothing a crew list that holds nothing but the row added
    // there.
    m_bare = m_catalog.movie(QString());
    m_bare->setId(QStringLiteral("M2"));

    Show *show = m_catalog.show(QStringLiteral("Dry Creek"));
    show->setId(QStringLiteral("S1"));
    Season *season = m_catalog.season(show, 1, QStringLiteral("S1-1"));
    season->setTitle(QStringLiteral("Season 1"));
    season->setOverview(QStringLiteral("The first year."));
    m_pilot = m_catalog.episode(season, 1, QStringLiteral("Pilot"));
    m_pilot->setId(QStringLiteral("E1"));
    m_dust = m_catalog.episode(season, 2, QStringLiteral("Dust"));
    m_dust->setId(QStringLiteral("E2"));
    // Eve: the season's regular cast; Ada: the season and this episode (one Cast, counted once);
    // Cleo: a guest of this episode only.
    m_catalog.cast(m_eve, season);
    // A single Cast tied to both the season and the episode. If the Sidekick simply joined the two
    // cast lists, Ada would appear twice for the episode, and "Dry Creek: Dust" twice among her
    // own credits.
    Cast *both = m_catalog.cast(m_ada, season);
    both->setCast_movie(m_dust);
    both->setCharacter(QStringLiteral("Sheriff"));
    m_catalog.cast(m_cleo, m_dust)->setGuest(1);
    // The controller is given only the coordinator, so rows have to be saved before its context
    // can find them. A failure here stops the test before it reports misleading missing panels.
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));

    m_sidekick = std::make_unique<QRVSidekickController>(m_catalog.coordinator());
    // As the main window makes it: following the main context's change feed.
    m_sidekick->setMainContext(m_ctx);
    // The main window's part: each request shows the object in the Sidekick.
    connect(SidekickRequests::shared(), &SidekickRequests::showRequested, this,
            [this](const ObjectID &id, const QString &contentType) {
                // The object is set before the tab and the window is shown last, so what appears
                // already has the requested object and tab. The lambda reads m_sidekick at call
                // time, which is why cleanup has to cut the connection before it destroys the
                // controller.
                m_sidekick->setManagedObjectID(id);
                m_sidekick->setContent(contentType);
                m_sidekick->showWindow();
            });
}

void TestSidekickInfo::cleanup()
{
    // The sender is shared and outlives each test. Without this disconnect the next init would add
    // a second connection and each request would be handled twice. After that the controller goes
    // before the catalog closes, since it still works on the catalog's coordinator.
    disconnect(SidekickRequests::shared(), nullptr, this, nullptr);
    m_sidekick.reset();
    m_ctx = nullptr;
    m_catalog.close();
}

// Names come in the order in which the window lists its panels, so comparing the result checks
// both which panels are present and how they are arranged.
QStringList TestSidekickInfo::panelNames() const
{
    QStringList out;
    for (QWidget *w : m_sidekick->window()->panels())
        out << w->objectName();
    return out;
}

// Focus matters as much as the selection: commands such as tableViewInfo() take no view argument
// and act on the focused list. The old selection is cleared first so that exactly one row is
// chosen, and the Rows flag extends it over all columns of a table.
void TestSidekickInfo::select(QAbstractItemView *view, int row)
{
    view->setFocus();
    view->selectionModel()->clearSelection();
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TestSidekickInfo::showsTitle_data()
{
    QTest::addColumn<bool>("bare");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("dark");
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<QString>("text");
    // The dark part is the year with the two spaces before it, a tail of the full line. For an
    // episode it is the head of the line instead, as showsEpisode checks.
    QTest::newRow("complete") << false << "Harbour Lights  2019"
                              << "  2019"
                              << QStringList{"movieInfoSpecs", "movieInfoOverview", "movieInfoCast",
                                             "movieInfoCrew",  "movieInfoGenres",   "movieInfoLanguages",
                                             "movieInfoFiles"}
                              << "Boats at night.";
    // Panels without content are left out, but the file panel stays even though this title has no
    // file. The text view still carries its fallback text while the plot panel is absent.
    QTest::newRow("no date, no plot, no credits")
        << true << "Untitled"
        << "" << QStringList{"movieInfoSpecs", "movieInfoFiles"} << "No plot available";
}

void TestSidekickInfo::showsTitle()
{
    QFETCH(bool, bare);
    QFETCH(QString, title);
    QFETCH(QString, dark);
    QFETCH(QStringList, panels);
    QFETCH(QString, text);
    QVERIFY(m_sidekick->setManagedObjectID((bare ? m_bare : m_title)->objectID()));
    QRVSidekickWindow *w = m_sidekick->window();
    QCOMPARE(w->titleField()->stringValue(), title);
    QCOMPARE(w->titleField()->darkText(), dark);
    QCOMPARE(panelNames(), panels);
    QRVSidekickInfoPanels *p = m_sidekick->infoPanels();
    QCOMPARE(p->textView()->text(), text);
    // The text is checked twice because synopsisText() is the controller's own answer and has to
    // agree with what the panel displays, fallback included.
    QCOMPARE(m_sidekick->synopsisText(), text);
    if (bare)
        return;
    QCOMPARE(p->movieInfoOverview()->title(), QStringLiteral("Plot"));
    // By billing, with or without a photo.
    QStringList cast;
    for (const auto &row : p->movieCastController()->rows())
        cast << row.columns.first();
    QCOMPARE(cast, (QStringList{"Cleo Park", "Ben Hollis", "Ada Stone"}));
    QCOMPARE(p->movieCrewController()->rows().at(0).columns, (QStringList{"Dana Reyes", "Director"}));
    // From here on each value is one init stored for the complete title only, which is why the
    // bare row has returned above.
    QCOMPARE(p->filesController()->files().size(), 1);
    QCOMPARE(p->movieDirectorButton()->text(), QStringLiteral("Dana Reyes"));
    QCOMPARE(p->movieIMDbLinkButton()->text(), QStringLiteral("tt0000001"));
    QVERIFY(p->movieHomepageLinkButton()->isHidden()); // no homepage: no link row
    QCOMPARE(p->movieInfoSpecs()->posterFileName(), QStringLiteral("/hl-back.png"));
}

void TestSidekickInfo::castOrder_data()
{
    // Each credit: "name|photo|guest|order", order "-" when the credit has none, else the stored
    // billing code.
    QTest::addColumn<QStringList>("credits");
    QTest::addColumn<QStringList>("shown");
    // An order of 0 counts as no billing, just like a missing order: both extras come after Star
    // (55, billing 0) and Second (311, billing 1), although they were stored first.
    QTest::newRow("unbilled extras after the billed cast")
        << QStringList{"Extra One|-|0|0", "Extra Two|-|0|-", "Star|/s.png|0|55", "Second|/t.png|0|311"}
        << QStringList{"Star", "Second", "Extra One", "Extra Two"};
    // 5175 is 256 * 20 + 55, so this member has billing 20 and comes last of three. Lead has no
    // photo and still comes first, which shows that a photo gives no advantage.
    QTest::newRow("billed members without a photo keep their place")
        << QStringList{"Uncredited|-|0|5175", "Lead|-|0|55", "Support|/p.png|0|311"}
        << QStringList{"Lead", "Support", "Uncredited"};
    // The guest flag outweighs billing. Regular has no order at all and still precedes Guest A,
    // who is billed 0. Within the guests the usual rule holds again: 55, then 311, then the
    // unbilled 0.
    QTest::newRow("guests after the regular cast, each by billing")
        << QStringList{"Guest B|/g.png|1|311", "Guest A|-|1|55", "Guest C|-|1|0", "Regular|-|0|-",
                       "Lead|/l.png|0|55"}
        << QStringList{"Lead", "Regular", "Guest A", "Guest B", "Guest C"};
}

void TestSidekickInfo::castOrder()
{
    QFETCH(QStringList, credits);
    QFETCH(QStringList, shown);
    auto *movie = m_ctx->insert<Movie>();
    movie->setId(QStringLiteral("M-cast"));
    movie->setTitle(QStringLiteral("Crowded"));
    // The ids start at 901, clear of those init uses (101 to 105 and 500), so no credit here lands
    // on one of the shared people.
    qint64 id = 900;
    for (const QString &credit : std::as_const(credits)) {
        const QStringList f = credit.split(u'|');
        auto *c = m_ctx->insert<Cast>();
        c->setCast_person(person(f[0], ++id, f[1] == QLatin1String("-") ? QString() : f[1]));
        c->setCast_movie(movie);
        c->setGuest(f[2].toInt());
        // setOrder is skipped for "-", which leaves the attribute unset. Storing 0 instead would
        // make that case the same as "Extra One" and leave the missing value untested.
        if (f[3] != QLatin1String("-"))
            c->setOrder(f[3].toLongLong());
    }
    QVERIFY(m_ctx->save());
    QVERIFY(m_sidekick->setManagedObjectID(movie->objectID()));
    QStringList names;
    for (const auto &row : m_sidekick->infoPanels()->movieCastController()->rows())
        names << row.columns.first();
    QCOMPARE(names, shown);
}

void TestSidekickInfo::showsEpisode()
{
    QVERIFY(m_sidekick->setManagedObjectID(m_dust->objectID()));
    QRVSidekickWindow *w = m_sidekick->window();
    // The line runs from show to season to episode, and the dark part reaches through the last
    // separator, leaving only the episode's own name outside it.
    QCOMPARE(w->titleField()->stringValue(), QStringLiteral("Dry Creek ▸ Season 1 ▸ Dust"));
    QCOMPARE(w->titleField()->darkText(), QStringLiteral("Dry Creek ▸ Season 1 ▸"));
    // There is no plot panel, because the episode has no overview. Season, show and sibling
    // episodes get panels in its place.
    QCOMPARE(panelNames(), (QStringList{"episodeInfoSpecs", "movieInfoCast", "episodeInfoSeason",
                                        "episodeInfoShow", "episodeInfoEpisodes", "movieInfoFiles"}));
    QRVSidekickInfoPanels *p = m_sidekick->infoPanels();
    QCOMPARE(p->episodeInfoEpisodes()->title(), QStringLiteral("Episodes season 1"));
    QCOMPARE(p->episodesController()->rowCount(), 2);
    // The row holds the Sidekick's own instance of the pilot, so the expected pointer is looked up
    // in that context. Comparing with m_pilot itself would compare objects of two contexts.
    QCOMPARE(p->episodesController()->rowAt(0)->movie,
             m_sidekick->managedObjectContext()->objectWithID(m_pilot->objectID()));
    // The season's regular cast and the episode's own, each Cast once; guests after the regulars.
    QStringList cast;
    for (const auto &row : p->movieCastController()->rows())
        cast << row.columns.first();
    QCOMPARE(cast, (QStringList{"Eve North", "Ada Stone", "Cleo Park"}));
    // The season does have an overview, "The first year.", but it is not borrowed for an episode
    // that has none.
    QCOMPARE(p->textView()->text(), QStringLiteral("No plot available"));
}

void TestSidekickInfo::showsPerson_data()
{
    QTest::addColumn<bool>("withCredits");
    QTest::addColumn<QStringList>("panels");
    QTest::newRow("credits") << true << QStringList{"personInfoSpecs", "movieInfoOverview", "personInfoCast"};
    // The biography panel stays with its fallback text even when nothing is known, unlike the plot
    // panel of a title. Only the credits panel depends on there being credits.
    QTest::newRow("no credits") << false << QStringList{"personInfoSpecs", "movieInfoOverview"};
}

void TestSidekickInfo::showsPerson()
{
    QFETCH(bool, withCredits);
    QFETCH(QStringList, panels);
    Person *p = withCredits ? m_ada : m_loner;
    QVERIFY(m_sidekick->setManagedObjectID(p->objectID()));
    QCOMPARE(m_sidekick->window()->titleField()->stringValue(), p->name());
    QCOMPARE(m_sidekick->window()->titleField()->darkText(), QString());
    QCOMPARE(panelNames(), panels);
    QRVSidekickInfoPanels *info = m_sidekick->infoPanels();
    QCOMPARE(info->movieInfoOverview()->title(), QStringLiteral("Biography"));
    QCOMPARE(info->textView()->text(), QStringLiteral("No biography available"));
    if (!withCredits)
        return;
    // The title and one row per episode of the season she is credited for.
    QStringList credits;
    for (const auto &row : info->personCastController()->rows())
        credits << row.columns.first();
    // Only the set of credits is tested, so both sides are put in alphabetical order. The season
    // credit yields Pilot and Dust, and the direct link to Dust adds no second row.
    credits.sort();
    QCOMPARE(credits, (QStringList{"Dry Creek: Dust", "Dry Creek: Pilot", "Harbour Lights"}));
    QCOMPARE(m_sidekick->managedPersonObject()->objectID(), p->objectID());
}

void TestSidekickInfo::listHeights_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("height");
    // A row takes 19 pixels and the height stops growing at seven rows: 6 * 19 = 114 and 7 * 19 =
    // 133, and an eighth row leaves it at 133.
    QTest::newRow("1") << 1 << 19;
    QTest::newRow("6") << 6 << 114;
    QTest::newRow("7") << 7 << 133;
    QTest::newRow("8") << 8 << 133;
}

void TestSidekickInfo::listHeights()
{
    QFETCH(int, n);
    QFETCH(int, height);
    QCOMPARE(QRVSidekickInfoPanels::listHeight(n), height);
}

void TestSidekickInfo::listModelPassesTester()
{
    QRVSidekickListModel model({QStringLiteral("Name"), QStringLiteral("Job")});
    // The tester stays attached to the model and checks its structure and signals at each change,
    // so the setRows calls below are tested even where no value is compared. In QtTest mode a
    // breach fails this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows({QRVSidekickListRow{nullptr, nullptr, nullptr, {"A", "B"}, "/a.png"},
                   QRVSidekickListRow{nullptr, nullptr, nullptr, {"C"}, QString()}});
    // The second row has one text for two columns. The missing cell has to read as empty and must
    // not index past the end of the row's list.
    QCOMPARE(model.index(1, 1).data().toString(), QString());
    QCOMPARE(model.index(0, 0).data(QRVSidekickImagePathRole).toString(), QStringLiteral("/a.png"));
    // Going back to no rows while the tester watches covers the shrinking change as well as the
    // growing one.
    model.setRows({});
    QCOMPARE(model.rowCount(), 0);
}

void TestSidekickInfo::tabSwitch()
{
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    QSignalSpy spy(m_sidekick.get(), &QRVSidekickController::tabChanged);
    m_sidekick->setContent(QStringLiteral("Info"));
    QCOMPARE(spy.size(), 0); // already there: no switch
    // A null content name, given while Info is selected, leads to the Gallery. The window title
    // and the content dictionary have to move along with the tab index.
    m_sidekick->setContent(QString());
    QCOMPARE(m_sidekick->selectedTab(), 1);
    QCOMPARE(m_sidekick->window()->windowTitle(), QStringLiteral("Gallery"));
    QCOMPARE(m_sidekick->contentTypeDictionary().value("ContentType").toString(), QStringLiteral("Gallery"));
    m_sidekick->setContent(QStringLiteral("Info"));
    // Two signals for three calls: Info to Gallery and back to Info. The first call asked for the
    // tab already selected and added none.
    QCOMPARE(spy.size(), 2);
    QCOMPARE(m_sidekick->selectedTab(), 0);
}

void TestSidekickInfo::titleFadesWithTheTab_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<double>("alpha");
    QTest::newRow("Gallery") << QStringList{"Gallery"} << 0.4;
    // The second row starts from a title line already faded to 0.4, so it shows that the alpha
    // also rises again and does not only sink.
    QTest::newRow("Gallery, then Info") << QStringList{"Gallery", "Info"} << 0.8;
}

// A click on a tab segment fades the title line to the tab's alpha (not at once).
void TestSidekickInfo::titleFadesWithTheTab()
{
    QFETCH(QStringList, clicks);
    QFETCH(double, alpha);
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    // The buttons are clicked with real mouse events, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_sidekick->window()));
    QRVSidekickWindow *w = m_sidekick->window();
    QRVSidekickTitleField *title = w->titleField();
    for (const QString &tab : clicks) {
        const qreal before = title->alphaValue();
        QTest::mouseClick(tab == QLatin1String("Info") ? w->infoButton() : w->galleryButton(),
                          Qt::LeftButton);
        QCOMPARE(m_sidekick->selectedTab(), tab == QLatin1String("Info") ? 0 : 1);
        // No event loop runs between the click and this check, so a fade has not moved yet, while
        // a direct assignment would already show. The tab itself has switched at once.
        QCOMPARE(title->alphaValue(), before);
        const double end = tab == QLatin1String("Info") ? 0.8 : 0.4;
        // The fade is awaited to its end before the next click, so that "before" in the next round
        // is a settled value and not one in mid-fade.
        QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(title->alphaValue(), end), 3000);
    }
    QVERIFY(qFuzzyCompare(title->alphaValue(), alpha));
}

void TestSidekickInfo::imagesArriveAfterTheWindowShows()
{
    // The exact path takes this route and not the wildcard from init. The delay of 1500 ms keeps
    // the null check below from depending on how fast a local server answers.
    m_server->addRoute(
        "GET", QStringLiteral("/t/p/original/hl-back.png"),
        HttpAnswer::bytes(testsupport::encodedImage(Qt::blue, QSize(40, 30)), "image/png").withDelay(1500));
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    // The panels are there at once; the backdrop follows when its download lands.
    QRVImageView *backdrop = m_sidekick->infoPanels()->movieInfoSpecs()->imageView();
    QVERIFY(panelNames().contains(QStringLiteral("movieInfoCast")));
    // The image view already takes its place in the panel while it has no image, so the download
    // fills it later without the panel having to appear first.
    QVERIFY(backdrop->isVisibleTo(m_sidekick->window()));
    QVERIFY(backdrop->image().isNull());
    QTRY_VERIFY_WITH_TIMEOUT(!backdrop->image().isNull(), 10000);
}

void TestSidekickInfo::historyMenus()
{
    QRVSidekickHistory *h = m_sidekick->history();
    auto names = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions())
            out << a->text();
        return out;
    };
    for (Movie *m : {m_title, m_pilot, m_dust})
        QVERIFY(m_sidekick->setManagedObjectID(m->objectID()));
    // Menus list the nearest entry first. With title, pilot, dust stored and dust on view, the
    // back menu reads pilot, then title.
    QCOMPARE(names(h->previousObjectsMenu()),
             (QStringList{"Dry Creek ▸ Season 1 ▸ Pilot", "Harbour Lights  2019"}));
    QVERIFY(names(h->nextObjectsMenu()).isEmpty());
    QVERIFY(!m_sidekick->window()->forwardButton()->isEnabled());
    m_sidekick->goBack();
    m_sidekick->goBack();
    QVERIFY(m_sidekick->isShown(m_title->objectID()));
    // Now at entry 0, the forward menu also begins with the nearest entry, so it reads in stored
    // order while the back menu reads against it.
    QCOMPARE(names(h->nextObjectsMenu()),
             (QStringList{"Dry Creek ▸ Season 1 ▸ Pilot", "Dry Creek ▸ Season 1 ▸ Dust"}));
    QVERIFY(names(h->previousObjectsMenu()).isEmpty());
    QVERIFY(!m_sidekick->window()->backButton()->isEnabled());
    // A new object from the middle drops the forward entries.
    QVERIFY(m_sidekick->setManagedObjectID(m_ada->objectID()));
    // The history held title, pilot, dust with the title current. Showing Ada cuts off pilot and
    // dust and appends her, which leaves title, Ada.
    QCOMPARE(h->entries().size(), 2);
    // The current object again adds nothing; A, B, A gives three entries.
    QVERIFY(m_sidekick->setManagedObjectID(m_ada->objectID()));
    QCOMPARE(h->entries().size(), 2);
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    QCOMPARE(h->entries().size(), 3);
    // A menu item moves straight to its entry.
    h->previousObjectsMenu()->actions().at(1)->trigger();
    QVERIFY(m_sidekick->isShown(m_title->objectID()));
    // The entries are title, Ada, title, so item 1 of the back menu is entry 0. The same title is
    // on view before and after the jump, and only the index proves that it happened. Moving within
    // the history keeps all three entries.
    QCOMPARE(h->currentHistoryObjectIndex(), 0);
    QCOMPARE(h->entries().size(), 3);
}

void TestSidekickInfo::backAndForwardAcrossDeletedObject()
{
    for (Movie *m : {m_title, m_pilot, m_dust})
        QVERIFY(m_sidekick->setManagedObjectID(m->objectID()));
    // The middle entry's row goes from the store (another context deletes it).
    const ObjectID pilot = m_pilot->objectID();
    m_ctx->deleteObject(m_pilot);
    QVERIFY(m_ctx->save());
    // The deletion is saved in m_ctx and reaches the Sidekick's context later. Going back before
    // that would still find the pilot and test nothing.
    QTRY_VERIFY(!m_sidekick->managedObjectContext()->existingObjectWithID(pilot));
    QRVSidekickHistory *h = m_sidekick->history();
    m_sidekick->goBack();
    // The dead entry is dropped and back goes on to the title; the index follows what is shown.
    QVERIFY(m_sidekick->isShown(m_title->objectID()));
    QCOMPARE(m_sidekick->managedObjectID(), m_title->objectID());
    // Title, pilot, dust has become title, dust. Back started from index 2, dropped index 1 and
    // ended on 0, so dust is the one entry left ahead.
    QCOMPARE(h->entries().size(), 2);
    QCOMPARE(h->currentHistoryObjectIndex(), 0);
    QCOMPARE(h->nextObjectsMenu()->actions().size(), 1);
    m_sidekick->goForward();
    QVERIFY(m_sidekick->isShown(m_dust->objectID()));
    QCOMPARE(h->currentHistoryObjectIndex(), 1);
    // A dead entry chosen from a menu is dropped and the object on view stays.
    QVERIFY(m_sidekick->setManagedObjectID(m_ada->objectID()));
    const ObjectID dust = m_dust->objectID();
    m_ctx->deleteObject(m_dust);
    QVERIFY(m_ctx->save());
    QTRY_VERIFY(!m_sidekick->managedObjectContext()->existingObjectWithID(dust));
    // The argument is an index into the entries: title, dust, Ada, with dust at 1. The call
    // returns false, removes that entry, and the current index sinks from 2 to 1 so that it still
    // points at Ada.
    QVERIFY(!h->handleMenuItemClick(1));
    QVERIFY(m_sidekick->isShown(m_ada->objectID()));
    QCOMPARE(h->entries().size(), 2);
    QCOMPARE(h->currentHistoryObjectIndex(), 1);
    QCOMPARE(h->entries().at(h->currentHistoryObjectIndex()).value, m_ada->objectID());
    // The next object is appended after the one on view.
    QVERIFY(m_sidekick->setManagedObjectID(m_cleo->objectID()));
    QCOMPARE(h->entries().size(), 3);
    // Had the index stayed at its old value, or fallen to the title, Cleo would have been put in
    // the wrong place or Ada cut off. The result has to be title, Ada, Cleo.
    QCOMPARE(h->entries().at(1).value, m_ada->objectID());
}

void TestSidekickInfo::followCastRowToPersonAndBack()
{
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    QRVSidekickInfoPanels *p = m_sidekick->infoPanels();
    QAbstractItemView *strip = p->movieCastCollectionView();
    QCOMPARE(strip->property("identifier").toString(), QStringLiteral("MovieCast"));
    // Ada is the third member by billing.
    select(strip, 2);
    // The command posts a request through SidekickRequests, and the connection made in init turns
    // it into the object shown. The whole path is exercised, not just a direct call on the
    // controller.
    m_sidekick->tableViewInfo(); // key I
    QVERIFY(m_sidekick->isShown(m_ada->objectID()));
    QCOMPARE(m_sidekick->selectedTab(), 0);
    QCOMPARE(panelNames().first(), QStringLiteral("personInfoSpecs"));
    // Her credits lead back to a title, in the Gallery tab with G.
    m_sidekick->goBack();
    QVERIFY(m_sidekick->isShown(m_title->objectID()));
    // Going back moves the index only, so Ada stays as the forward entry.
    QCOMPARE(m_sidekick->history()->entries().size(), 2);
    QCOMPARE(m_sidekick->window()->titleField()->stringValue(), QStringLiteral("Harbour Lights  2019"));
    // The view is asked for again after the switch to a person and back, so the test does not
    // depend on the earlier strip still being the one in use.
    select(p->movieCastCollectionView(), 2);
    m_sidekick->handleDoubleClick(p->movieCastCollectionView());
    QVERIFY(m_sidekick->isShown(m_ada->objectID()));
    QCOMPARE(m_sidekick->history()->entries().size(), 2); // the forward entry was Ada again
    select(p->personCastCollectionView(), 0);
    m_sidekick->tableViewGallery();
    QCOMPARE(m_sidekick->selectedTab(), 1);
    // The order of her credits is not fixed here, so the check accepts whichever title is in the
    // first row. Episodes are Movie objects as well, so it holds for them too.
    QVERIFY(dynamic_cast<Movie *>(m_sidekick->managedObject()));
}

void TestSidekickInfo::listKeys()
{
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    QRVSidekickInfoPanels *p = m_sidekick->infoPanels();
    // The spy sits on the shared request object, so it counts what the lists ask for, apart from
    // what init's connection then shows. Direct calls of setManagedObjectID do not count.
    QSignalSpy posted(SidekickRequests::shared(), &SidekickRequests::showRequested);
    // I on the file list does nothing.
    select(p->filesTableView(), 0);
    m_sidekick->tableViewInfo();
    QCOMPARE(posted.size(), 0);
    // I on the crew list opens the crew member (through Return's operation).
    select(p->movieCrewTableView(), 0);
    QTest::keyClick(p->movieCrewTableView(), Qt::Key_I);
    QCOMPARE(posted.size(), 1);
    QVERIFY(m_sidekick->isShown(m_dana->objectID()));
    // Without a focused list, the commands do nothing.
    m_sidekick->window()->setFocus();
    m_sidekick->tableViewGallery();
    m_sidekick->tableViewPlay();
    QCOMPARE(posted.size(), 1);
    // The director button finds the director's Person.
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    p->movieDirectorButton()->click();
    // The request is awaited and not expected at once, so the lookup of the person may finish
    // after the click returns.
    QTRY_COMPARE(posted.size(), 2);
    QCOMPARE(posted.last().at(0).value<ObjectID>(), m_dana->objectID());
    // G on the episodes list shows the episode in the Gallery tab.
    QVERIFY(m_sidekick->setManagedObjectID(m_dust->objectID()));
    // Row 0 is the pilot, while dust is the episode on view, so a command that took the current
    // object in place of the selected row would fail here.
    select(p->episodesTableView(), 0);
    QTest::keyClick(p->episodesTableView(), Qt::Key_G);
    QVERIFY(m_sidekick->isShown(m_pilot->objectID()));
    QCOMPARE(m_sidekick->selectedTab(), 1);
}

void TestSidekickInfo::movieDeletedEmptiesHistoryAndCloses()
{
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    QVERIFY(m_sidekick->setManagedObjectID(m_ada->objectID()));
    m_sidekick->setMainContext(m_ctx);
    // The signal is sent with an empty ID while a person is on view and nothing has really been
    // deleted. The Sidekick lets go all the same, so it does not first match the ID against its
    // entries. It has done so by the time emit returns, hence no waiting below.
    emit CatalogChanges::of(m_ctx)->titleDeleted(ObjectID());
    QVERIFY(!m_sidekick->window()->isVisible());
    QVERIFY(m_sidekick->history()->entries().isEmpty());
    QVERIFY(m_sidekick->setManagedObjectID(m_cleo->objectID()));
    // Cleo is the sole entry after the emptying. If title or Ada had survived in the history, back
    // would be possible.
    QVERIFY(!m_sidekick->history()->canGoBack());
}

// The user deletes a file of the title on view from the catalog: when it was the title's last
// file the title goes, and the Sidekick lets go of it (history emptied, window closed); a title
// that keeps a file stays on view.
void TestSidekickInfo::deletingTheLastFileOfATitleCloses_data()
{
    QTest::addColumn<bool>("secondFile");
    QTest::newRow("its only file") << false;
    QTest::newRow("one of two files") << true;
}

void TestSidekickInfo::deletingTheLastFileOfATitleCloses()
{
    QFETCH(bool, secondFile);
    if (secondFile)
        m_catalog.file(QStringLiteral("Harbour Lights CD2.mkv"), m_title);
    QVERIFY(m_ctx->save());
    m_sidekick->setMainContext(m_ctx);
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_ada->objectID()));
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    QVERIFY(QTest::qWaitForWindowExposed(m_sidekick->window()));

    ScriptedAlertPresenter alerts;
    // The answer to the confirmation is queued before the deletion starts, since the question may
    // be asked during that call.
    alerts.enqueueButton(QStringLiteral("Delete"));
    // Empty means the callback has not run yet, which keeps a late answer apart from a refusal
    // reported as false.
    std::optional<bool> answer;
    QRVCommon::Delete::deleteFileFromCatalog(m_title->movie_files().first(), nullptr, m_ctx,
                                             [&answer](bool ok, const QString &) { answer = ok; });
    QTRY_VERIFY(answer.has_value());
    QVERIFY(*answer);
    if (secondFile) {
        // Here nothing should happen, so there is no change to wait for. A short run of the event
        // loop gives a wrongly triggered close the chance to show itself before the checks.
        QTest::qWait(20);
        QVERIFY(m_sidekick->window()->isVisible());
        QCOMPARE(m_sidekick->history()->entries().size(), 2);
        QVERIFY(m_sidekick->isShown(m_title->objectID()));
    } else {
        // The window may close after the deletion has reported its result, so this is awaited too.
        QTRY_VERIFY(!m_sidekick->window()->isVisible());
        QVERIFY(m_sidekick->history()->entries().isEmpty());
    }
}

void TestSidekickInfo::escapeClosesAndReopeningKeepsHistory()
{
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    QVERIFY(QTest::qWaitForWindowExposed(m_sidekick->window()));
    // Escape only hides the window. Unlike the deletion of a title, it leaves the history alone,
    // so the request below adds Ada behind the title and back becomes possible.
    QTest::keyClick(m_sidekick->window(), Qt::Key_Escape);
    QVERIFY(!m_sidekick->window()->isVisible());
    SidekickRequests::request(m_ada->objectID(), QStringLiteral("Info"));
    QVERIFY(m_sidekick->window()->isVisible());
    QVERIFY(m_sidekick->isShown(m_ada->objectID()));
    QVERIFY(m_sidekick->history()->canGoBack());
}

void TestSidekickInfo::rowWithoutPersonOpensNothing()
{
    // A crew row whose person is gone from the catalog.
    auto *crew = m_ctx->insert<Crew>();
    // No person is set on the credit, only its title. The row still has to be listed, as the count
    // below shows, and the commands have to stop at the missing person without posting a request.
    crew->setCrew_movie(m_bare);
    QVERIFY(m_ctx->save());
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_bare->objectID()));
    QSignalSpy posted(SidekickRequests::shared(), &SidekickRequests::showRequested);
    QRVTableView *table = m_sidekick->infoPanels()->movieCrewTableView();
    QCOMPARE(table->model()->rowCount(), 1);
    select(table, 0);
    m_sidekick->tableViewPlay();
    m_sidekick->tableViewGallery();
    m_sidekick->tableViewImdb();
    QCOMPARE(posted.size(), 0);
}

void TestSidekickInfo::personDetailsStoredElsewhereReachThePanels()
{
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_loner->objectID()));
    QRVSidekickInfoPanels *p = m_sidekick->infoPanels();
    // The link starts hidden for want of an IMDb id. This is checked first so that its later
    // appearance can only come from the stored change.
    QVERIFY(p->personIMDbLinkButton()->isHidden());
    // Another context completes the person (as the details download does) and commits it.
    Context writer(Context::PrivateQueue, m_catalog.coordinator());
    const ObjectID id = m_loner->objectID();
    // The block runs on the writer's own queue and is waited for, so capturing locals by reference
    // is sound. The row is fetched by ID inside it, because an object of m_ctx must not be used on
    // another context's queue.
    writer.performAndWait([&] {
        auto *row = static_cast<Person *>(writer.existingObjectWithID(id));
        row->setBiography(QStringLiteral("Walked alone."));
        row->setImdb_id(QStringLiteral("nm0000105"));
        QVERIFY(writer.save());
    });
    // Only the text needs waiting for: the panels are refreshed together, so the link can be
    // checked right after it.
    QTRY_COMPARE(p->textView()->text(), QStringLiteral("Walked alone."));
    QCOMPARE(p->personIMDbLinkButton()->text(), QStringLiteral("nm0000105"));
    QVERIFY(!p->personIMDbLinkButton()->isHidden());
    // A change of a person no longer on view leaves the panels alone.
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    writer.performAndWait([&] {
        auto *row = static_cast<Person *>(writer.existingObjectWithID(id));
        row->setBiography(QStringLiteral("Changed."));
        QVERIFY(writer.save());
    });
    // The wait is on the Sidekick's own context. Only once the new biography has arrived there
    // does the unchanged plot text mean something. Checked earlier, it would pass merely because
    // the change was still on its way.
    QTRY_COMPARE(
        static_cast<Person *>(m_sidekick->managedObjectContext()->existingObjectWithID(id))->biography(),
        QStringLiteral("Changed."));
    QCOMPARE(p->textView()->text(), QStringLiteral("Boats at night."));
}

namespace {

// The test data carries these values as int, which spares the enum a metatype declaration for
// QFETCH.
enum CatalogEdit { GenreRenamed, FileDeleted, FileMatched };

// Only the first column is read, through the plain model interface, so the same helper serves the
// genre list and the file table.
QStringList listTexts(QAbstractItemView *view)
{
    QStringList out;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        out << view->model()->index(row, 0).data().toString();
    return out;
}

} // namespace

void TestSidekickInfo::followsChangesOfTheRowsShown_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QStringList>("genres");
    QTest::addColumn<QStringList>("files");
    const QStringList genres{"Genre 0", "Genre 1", "Genre 2", "Genre 3", "Genre 4", "Genre 5", "Genre 6"};
    QStringList renamed = genres;
    renamed.replace(0, QStringLiteral("Komödie"));
    // Renaming also moves the row: "Komödie" sorts after "Genre 6", so the first entry becomes the
    // last. The rebuilt list has to be sorted again and not just relabelled in place.
    renamed.sort(Qt::CaseInsensitive);
    // In the file names a space sorts before a full stop, so "Harbour Lights CD2.mkv" precedes
    // "Harbour Lights.mkv". The second file is thus row 0, the row that gets deleted and whose
    // menu is opened.
    QTest::newRow("a refresh renames a genre")
        << int(GenreRenamed) << renamed << QStringList{"Harbour Lights CD2.mkv", "Harbour Lights.mkv"};
    QTest::newRow("a file of the title is deleted")
        << int(FileDeleted) << genres << QStringList{"Harbour Lights.mkv"};
    QTest::newRow("another file is matched to the title")
        << int(FileMatched) << genres
        << QStringList{"Harbour Lights CD2.mkv", "Harbour Lights.mkv", "Other Cut.mkv"};
}

// The Sidekick is a view of the catalog like the main window's: a change of the title on view or of
// a row its lists show, saved by any context, rebuilds the Info tab (no new history entry), and a
// row that is gone is offered no command, also before the rebuild.
void TestSidekickInfo::followsChangesOfTheRowsShown()
{
    QFETCH(int, edit);
    QFETCH(QStringList, genres);
    QFETCH(QStringList, files);
    File *second = m_catalog.file(QStringLiteral("Harbour Lights CD2.mkv"), m_title);
    // This file starts without a title, so it is absent from the list at first and can be matched
    // later.
    File *other = m_catalog.file(QStringLiteral("Other Cut.mkv"));
    QVERIFY(m_ctx->save());
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    QVERIFY(QTest::qWaitForWindowExposed(m_sidekick->window()));
    QRVSidekickInfoPanels *p = m_sidekick->infoPanels();
    auto *genreList = qobject_cast<QAbstractItemView *>(p->movieInfoGenres()->disclosedView());
    QVERIFY(genreList);
    QRVTableView *fileTable = p->filesTableView();
    QCOMPARE(listTexts(fileTable), (QStringList{"Harbour Lights CD2.mkv", "Harbour Lights.mkv"}));
    select(fileTable, 0); // the second file
    // The point is measured once, before the edit. It hits row 0 both while the deleted file is
    // still listed and after the rebuild, when another file has moved up.
    const QPoint firstRow = fileTable->visualRect(fileTable->model()->index(0, 0)).center();
    const int entries = int(m_sidekick->history()->entries().size());

    switch (edit) {
    case GenreRenamed: {
        // The catalog refresh writes the genre names in its own context.
        Context writer(Context::PrivateQueue, m_catalog.coordinator());
        const ObjectID id = m_title->movie_genres().first()->objectID();
        // The genre's ID was taken from m_ctx outside the block, so the writer's queue touches
        // only its own objects. The name check makes sure that first() gave the genre the expected
        // list renames.
        writer.performAndWait([&] {
            auto *genre = static_cast<Genre *>(writer.existingObjectWithID(id));
            QCOMPARE(genre->name(), QStringLiteral("Genre 0"));
            genre->setName(QStringLiteral("Komödie"));
            QVERIFY(writer.save());
        });
        break;
    }
    case FileDeleted: {
        m_ctx->deleteObject(second);
        QVERIFY(m_ctx->save());
        // Still listed until the rebuild, but nothing is offered on it.
        QCOMPARE(listTexts(fileTable).size(), 2);
        QMenu *menu = fileTable->menuForEvent(firstRow);
        QVERIFY(menu);
        for (QAction *action : menu->actions())
            QVERIFY2(action->isSeparator() || !action->isEnabled(), qPrintable(action->text()));
        break;
    }
    case FileMatched:
        other->setFile_movie(m_title);
        QVERIFY(m_ctx->save());
        break;
    }

    // Each edit alters just one of the two lists. The comparison of the other passes at once, and
    // the one that has to change does the waiting.
    QTRY_COMPARE(listTexts(fileTable), files);
    QTRY_COMPARE(listTexts(genreList), genres);
    // A rebuild is not a navigation: showing the same title afresh must neither add an entry nor
    // close the window.
    QCOMPARE(m_sidekick->history()->entries().size(), entries);
    QVERIFY(m_sidekick->window()->isVisible());
    // The rows listed now offer their commands.
    QMenu *menu = fileTable->menuForEvent(firstRow);
    QVERIFY(menu);
    for (QAction *action : menu->actions())
        QVERIFY2(action->isSeparator() || action->isEnabled(), qPrintable(action->text()));
}

void TestSidekickInfo::galleryAndDetailsFollowTheObjectShown()
{
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    // The gallery is given the object even while the Info tab is in front, so a later tab switch
    // finds it up to date.
    QCOMPARE(m_sidekick->gallery()->managedObjectID(), m_title->objectID());
    // A person without details is asked for once; the Gallery tab focuses the gallery's strip.
    m_sidekick->setContent(QStringLiteral("Gallery"));
    QVERIFY(m_sidekick->setManagedObjectID(m_loner->objectID()));
    QCOMPARE(m_sidekick->gallery()->managedObjectID(), m_loner->objectID());
    // 105 is the id init gave this person, who has neither a biography nor an IMDb id. The wait
    // shows that merely displaying her sets off the details request.
    QVERIFY(m_server->waitForRequests(QStringLiteral("/3/person/105"), 1));
    QCOMPARE(m_sidekick->window()->focusWidget(), m_sidekick->gallery()->collectionView());
    m_sidekick->goBack();
    // Moving through the history reaches the gallery as well, not only objects set directly.
    QCOMPARE(m_sidekick->gallery()->managedObjectID(), m_title->objectID());
}

QTEST_MAIN(TestSidekickInfo)
#include "tst_sidekickinfo.moc"

void TestSidekickInfo::copySynopsisByKeyAndMenu_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("Ctrl+Shift+C in the window") << true;
    QTest::newRow("the text's context menu") << false;
}

// "Copy Synopsis" puts the text of the Info tab on the clipboard, from the window's key or from
// the synopsis text's own menu.
void TestSidekickInfo::copySynopsisByKeyAndMenu()
{
    QFETCH(bool, byKey);
    // The clipboard is shared by the whole process. Clearing it keeps text left by the earlier
    // data row from passing for a successful copy.
    QGuiApplication::clipboard()->clear();
    m_sidekick->showWindow();
    QVERIFY(m_sidekick->setManagedObjectID(m_title->objectID()));
    // Key shortcuts act in the active window only, so being exposed would not be enough here.
    QVERIFY(QTest::qWaitForWindowActive(m_sidekick->window()));
    QAction *copy = m_sidekick->copySynopsisAction();
    QVERIFY(copy);
    QCOMPARE(copy->text(), QStringLiteral("Copy Synopsis"));
    QRVTextField *text = m_sidekick->infoPanels()->textView();
    if (byKey) {
        // The key goes to the window and not to the text, which shows that the shortcut works
        // without the synopsis having focus.
        QTest::keyClick(m_sidekick->window(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    } else {
        // With this policy Qt builds the context menu from the widget's own actions. It is enough
        // to check the policy and the action and then trigger it, without opening a popup that
        // would have to be closed again.
        QCOMPARE(text->contextMenuPolicy(), Qt::ActionsContextMenu);
        QVERIFY(text->actions().contains(copy));
        copy->trigger();
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Boats at night."));
}

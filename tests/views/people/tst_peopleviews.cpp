/*
 * Runs the Cast, Crew and Studios views against a small catalog that is filled again for each test
 * row, and checks which persons, studios and titles they show. A test stores its choices in the
 * user defaults or the global filter, hands the view a sidebar or search predicate, waits until
 * the pane has finished reading, then compares the names in the list and the titles beside it. The
 * wait is needed because the list is read on another thread, while the titles follow from the
 * selected row. Defaults, global filter, poster factory and shared signal objects belong to the
 * whole process, so a test has to start from a known state.
 */
#include "core/Entities.h"
#include "core/QRVCommonFilter.h"
#include "core/QRVCommonImages.h"
#include "core/QRVCommonState.h"
#include "platform/NotificationCenter.h"
#include "platform/Operation.h"
#include "platform/UserDefaults.h"
#include "scanning/PosterDownloads.h"
#include "store/Context.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/FakeTmdb.h"
#include "tests/support/HeldReads.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/InspectorColumn.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVPosterQueue.h"
#include "views/controls/SidekickRequests.h"
#include "views/people/QRVGenericCollectionController.h"
#include "views/people/QRVGenericCollectionItems.h"
#include "views/people/QRVGenericListModel.h"
#include "views/people/QRVGenericSettingsController.h"
#include "views/people/QRVGenericSidebarController.h"
#include "views/people/QRVGenericViewController.h"
#include "views/people/QRVGenericViewDelegate.h"
#include "views/people/QRVStudiosViewController.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <thread>

using namespace store;

namespace {

// Noon UTC keeps the calendar date the same when it is converted to a zone less than twelve hours
// ahead, so comparisons by day or year do not depend on the machine's time zone.
QDateTime day(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC);
}

// The parameter has the base type, so the variant holds a ManagedObject pointer even for a Genre
// or a Company. Predicate arguments built from different entities therefore share one metatype.
QVariant obj(ManagedObject *o)
{
    return QVariant::fromValue(o);
}

// The list shows the answer of its newest read.
bool listed(const QRVGenericListPane *pane)
{
    // Turns the event loop until the pane reports no read under way. It gives false when the wait
    // times out, so callers wrap it in QVERIFY; comparing the rows without this wait could see the
    // list of the previous read.
    return QTest::qWaitFor([pane] { return !pane->isReading(); });
}

} // namespace

// A small catalog: three films, one show with two seasons, their people, jobs and studios.
class TestPeopleViews : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these private slots through the meta-object and runs the test functions in the
    // order declared here. A slot ending in _data fills the table for the function of the same
    // name, and init and cleanup run around each row of such a table, so rows cannot see one
    // another's catalog changes.
    void initTestCase();
    void init();
    void cleanup();

    void castListForRoleAndFilters_data();
    void castListForRoleAndFilters();
    void crewListForRoleAndFilters_data();
    void crewListForRoleAndFilters();
    void viewRefetchesOnlyWhenMarkedAndOnSettings();
    void searchNarrowsTheListAndEmptyListClearsTheTitles();
    void collectionEntriesAndOrder_data();
    void collectionEntriesAndOrder();
    void crewPersonWithTwoJobsGetsOneEntry();
    void studioListWithSidebarAndGlobalFilter_data();
    void studioListWithSidebarAndGlobalFilter();
    void studioTitlesFollowEveryRefetch();
    void studioSearchKeptApartFromTheFilters_data();
    void studioSearchKeptApartFromTheFilters();
    void settingsPopoverStoresChoices();
    void studioTitlesFollowTheirPopoverSorting();
    void landedPosterFillsTheTitleCollection();
    void crewFilterItemsListJobs();
    void collectionKeysNeedASelection();
    void overviewShowsWholeLines_data();
    void overviewShowsWholeLines();
    void longJobListScrollsWithinTheScreen();
    void selectedItemLabelsTakeTheSelectionTextColour();
    void failedPersonFetchIsSaid_data();
    void failedPersonFetchIsSaid();
    void personListTakesFocusWhenShown_data();
    void personListTakesFocusWhenShown();
    void newEntryShowsFromTheTop_data();
    void newEntryShowsFromTheTop();
    void listIsReadOffTheGuiThread_data();
    void listIsReadOffTheGuiThread();
    void rowsScrolledPastAreNotKept();

private:
    Person *person(const QString &name, qint64 id, const QString &profile = QString());
    Movie *movie(const QString &title, int year, double rating, int length, double progress);
    Cast *cast(Person *p, ManagedObject *title, qint64 order, bool guest = false);
    Crew *crew(Person *p, ManagedObject *title, const QString &job);
    QStringList names(const QList<ManagedObject *> &rows) const;
    QStringList castNames(const Predicate &sidebar);
    QStringList titles(const QRVGenericCollectionController &c) const;
    // A "cast", "crew" or "studios" view over the catalog, and its list pane.
    struct ListView {
        // The view owns the pane, so the pane pointer is good only as long as this struct, or the
        // binding made from it, is alive.
        std::unique_ptr<QRVContentView> view;
        QRVGenericListPane *pane = nullptr;
    };
    ListView listView(const QString &list);

    // Declared before the catalog, so it is destroyed after it: members go in reverse order, and
    // the directory must outlast the store opened inside it.
    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::FakeHttpServer m_tmdb; // asked for the details of the persons shown
    testsupport::TestCatalog m_catalog;
    Context *m_ctx = nullptr; // the catalog's main context
    // Finds a fixture object by its name, title or short label. Persons, films, seasons, genre and
    // studios share this one map, so a new fixture needs a name that is not taken, or it replaces
    // the older entry. The pointers belong to the open catalog and are good only between init and
    // cleanup.
    QHash<QString, ManagedObject *> m_rows;
};

void TestPeopleViews::initTestCase()
{
    // The home has to exist before the first defaults key is written or the first catalog opened.
    // A failed check in initTestCase makes Qt Test skip the test functions altogether, so none of
    // them runs with an invalid home.
    m_home = std::make_unique<testsupport::TempHome>();
    QVERIFY(m_home->isValid());
    testsupport::serveTmdbFrom(m_tmdb, QStringLiteral("0123456789abcdef0123456789abcdef"));
    QRVCommon::Images::setQualitySmallMovieImages();
    QRVCommon::Images::setQualitySmallShowImages();
    QRVCommon::State::setConnected(false); // no picture requests in these tests
}

// Adds a person and records it under its name. The profile path stays unset when none is given,
// which is the case for the persons made in init.
Person *TestPeopleViews::person(const QString &name, qint64 id, const QString &profile)
{
    Person *p = m_catalog.person(id, name);
    if (!profile.isEmpty())
        p->setProfile_path(profile);
    m_rows.insert(name, p);
    return p;
}

// A negative progress leaves the field unset, which is how the fixtures express "not started";
// zero would be stored as a value. The release date is the first of June of the given year, so two
// films of one year tie when sorted by date.
Movie *TestPeopleViews::movie(const QString &title, int year, double rating, int length, double progress)
{
    Movie *m = m_catalog.movie(title);
    m->setReleased(day(year, 6, 1));
    m->setRating(rating);
    m->setLength(length);
    if (progress >= 0)
        m->setTrakt_progress(progress);
    m_rows.insert(title, m);
    return m;
}

// The order argument is the stored billing value and not a plain position: the fixtures use 55,
// 311 and 567 for first, second and third billing, and 0 for a credit without order. The title may
// be a film, an episode or a season.
Cast *TestPeopleViews::cast(Person *p, ManagedObject *title, qint64 order, bool guest)
{
    Cast *c = m_catalog.cast(p, title, order);
    c->setGuest(guest ? 1 : 0);
    return c;
}

Crew *TestPeopleViews::crew(Person *p, ManagedObject *title, const QString &jobName)
{
    return m_catalog.crew(p, title, jobName);
}

void TestPeopleViews::init()
{
    auto *d = UserDefaults::standard();
    // The role filter and the titles' sorting are read from the standard defaults, which outlive a
    // single test. A key left by an earlier row would change the expected lists, so these go
    // before the catalog is filled.
    for (const char *key :
         {"castFilter", "crewFilter", "castMoviesSorting", "castMoviesSortingDirection", "crewMoviesSorting",
          "crewMoviesSortingDirection", "studiosMoviesSorting", "studiosMoviesSortingDirection"})
        d->removeObject(QLatin1String(key));
    QRVCommon::Filter::setGlobalFilter(0);
    QVERIFY2(m_catalog.openIn(*m_home), qPrintable(m_catalog.error()));
    m_ctx = m_catalog.context();
    // The entries still point into the catalog of the previous row, which cleanup has closed, so
    // they must go before the new objects are recorded.
    m_rows.clear();

    Genre *crime = m_catalog.genre(QStringLiteral("Crime"));
    m_rows.insert(QStringLiteral("Crime"), crime);

    // Films: Heat watched, Amélie unwatched, The Matrix in progress.
    Movie *heat = movie(QStringLiteral("Heat"), 1995, 8.3, 170, 100);
    heat->addMovie_genresObject(crime);
    Movie *amelie = movie(QStringLiteral("Amélie"), 2001, 8.0, 122, -1);
    Movie *matrix = movie(QStringLiteral("The Matrix"), 1999, 8.7, 136, 40);
    matrix->addMovie_genresObject(crime);

    // A show: season 1 with a watched and an unwatched episode, season 2 with one unwatched.
    Show *show = m_catalog.show(QStringLiteral("Night Shift"));
    show->setRating(7.5);
    Season *s1 = m_catalog.season(show, 1, QStringLiteral("s1"));
    s1->setTitle(QStringLiteral("Season 1"));
    s1->setAir_date(day(2010, 1, 1));
    Season *s2 = m_catalog.season(show, 2, QStringLiteral("s2"));
    // Season 2 gets an air date but no title. Its entry in the title collection therefore reads
    // "Night Shift ‣ " with nothing after the mark, and it sorts before "Night Shift ‣ Season 1".
    s2->setAir_date(day(2011, 1, 1));
    m_rows.insert(QStringLiteral("s1"), s1);
    m_rows.insert(QStringLiteral("s2"), s2);
    // Episodes are Movie objects tied to a season. Length and rating differ between Pilot (45,
    // 7.0) and Second (44, 6.0) so that the tests can tell whether a season takes its figures from
    // the first episode or from a sum or mean.
    Movie *e1 = movie(QStringLiteral("Pilot"), 2010, 7.0, 45, 100);
    e1->setEpisode_number(1);
    e1->setMovie_season(s1);
    Movie *e2 = movie(QStringLiteral("Second"), 2010, 6.0, 44, -1);
    e2->setEpisode_number(2);
    e2->setMovie_season(s1);
    Movie *e3 = movie(QStringLiteral("Return"), 2011, 6.5, 50, -1);
    e3->setEpisode_number(1);
    e3->setMovie_season(s2);

    // Cast: billed first, second, third, without order; a guest star; a season regular.
    cast(person(QStringLiteral("Al"), 1), heat, 55);
    cast(person(QStringLiteral("Robert"), 2), heat, 311);
    cast(person(QStringLiteral("Val"), 3), heat, 567);
    cast(person(QStringLiteral("Nobody"), 4), heat, 0);
    cast(person(QStringLiteral("Audrey"), 5), amelie, 55);
    cast(person(QStringLiteral("Guesty"), 6), e2, 55, true);
    cast(person(QStringLiteral("Regular"), 7), s1, 55);
    // Keanu: two films (two characters in one), an episode and the regular cast of both seasons.
    Person *keanu = person(QStringLiteral("Keanu"), 8);
    // Two credits for the same film stand for two characters and give two entries in the title
    // collection. The guest part in Pilot and the regular part in season 1 fold into one entry
    // instead, so these six credits give five entries.
    cast(keanu, matrix, 55);
    cast(keanu, matrix, 823);
    cast(keanu, heat, 1079);
    cast(keanu, e1, 311, true);
    cast(keanu, s1, 311);
    cast(keanu, s2, 55);

    // Crew.
    crew(person(QStringLiteral("Michael"), 20), heat, QStringLiteral("Director"));
    Person *jean = person(QStringLiteral("Jean"), 21);
    crew(jean, amelie, QStringLiteral("Director"));
    // A second job on the same film: Jean must still appear once in the crew list and have one
    // entry in the title collection.
    crew(jean, amelie, QStringLiteral("Writer"));
    crew(person(QStringLiteral("Shonda"), 22), s1, QStringLiteral("Director"));
    crew(person(QStringLiteral("Wanda"), 23), heat, QStringLiteral("Writer"));
    crew(person(QStringLiteral("Pilar"), 24), e3, QStringLiteral("Producer"));

    // Studios.
    auto company = [&](const QString &name, const QList<Movie *> &movies) {
        // The id is the number of objects recorded so far, which grows by one per studio as long
        // as the names are new. Here 22 objects precede the studios, so Warner gets "22", Miramax
        // "23", Network "24" and Empty Films "25".
        m_rows.insert(name, m_catalog.company(QString::number(m_rows.size()), name, movies));
    };
    company(QStringLiteral("Warner"), {heat, matrix});
    company(QStringLiteral("Miramax"), {amelie});
    company(QStringLiteral("Network"), {e1, e2, e3});
    company(QStringLiteral("Empty Films"), {});
    // The lists are read away from the main context, so the fixtures have to be saved before a
    // view can find them. Tests that add persons or films later save again for the same reason.
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
}

// The pointer to the context is dropped before the catalog closes. Views and models made by a test
// are locals and are already gone by now, so none of them outlives the context it was given.
void TestPeopleViews::cleanup()
{
    QRVCommon::Filter::setGlobalFilter(0);
    m_ctx = nullptr;
    m_catalog.close();
}

QStringList TestPeopleViews::names(const QList<ManagedObject *> &rows) const
{
    QStringList out;
    for (auto *r : rows)
        out << r->value(QStringLiteral("name")).toString();
    return out;
}

// Returns the titles in the collection's own order, without sorting them, so comparing the result
// checks the order as well as the content.
QStringList TestPeopleViews::titles(const QRVGenericCollectionController &c) const
{
    QStringList out;
    for (const QRVGenericItem &i : c.genericItems())
        out << i.title;
    return out;
}

// Builds the view for a list name: "studios" and "cast" are matched, and another name gives the
// Crew view. The pane pointer is taken before the view is moved into the result; moving a
// unique_ptr does not move the object, so the pointer stays good.
TestPeopleViews::ListView TestPeopleViews::listView(const QString &list)
{
    ListView made;
    if (list == QLatin1String("studios")) {
        auto studios = std::make_unique<QRVStudiosViewController>(m_ctx);
        made.pane = studios->studiosSidebarController();
        made.view = std::move(studios);
        return made;
    }
    std::unique_ptr<QRVGenericViewDelegate> delegate;
    if (list == QLatin1String("cast"))
        delegate = std::make_unique<QRVCastViewController>();
    else
        delegate = std::make_unique<QRVCrewViewController>();
    auto people = std::make_unique<QRVGenericViewController>(m_ctx, std::move(delegate));
    made.pane = people->genericSidebarController();
    made.view = std::move(people);
    return made;
}

// The sidebar's form for a genre: credits of its titles, or of seasons with such an episode.
static Predicate creditGenrePredicate(const QString &credit, ManagedObject *genre)
{
    // For "cast" this gives "cast_movie.movie_genres CONTAINS %@ OR cast_season IN %@". The list
    // of seasons is passed empty, so the second half matches nothing and a person passes through a
    // credit on a title of the genre.
    return Predicate::format(credit + QStringLiteral("_movie.movie_genres CONTAINS %@ OR ") + credit +
                                 QStringLiteral("_season IN %@"),
                             {obj(genre), QVariantList()});
}

void TestPeopleViews::castListForRoleAndFilters_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("global");
    QTest::addColumn<bool>("crimeOnly");
    QTest::addColumn<QStringList>("expected");
    const QStringList all{"Al", "Audrey", "Guesty", "Keanu", "Nobody", "Regular", "Robert", "Val"};
    QTest::newRow("no filters: every person with a cast credit") << QString() << 0 << false << all;
    // Values 55 and 311 count as lead, 567 and 0 do not, so Val and Nobody drop out. Keanu stays
    // through The Matrix (55), although the credits 823 and 1079 would not be enough.
    QTest::newRow("lead roles: billed first or second, never without order")
        << "Lead roles" << 0 << false << QStringList{"Al", "Audrey", "Guesty", "Keanu", "Regular", "Robert"};
    QTest::newRow("guest roles") << "Guest roles" << 0 << false << QStringList{"Guesty", "Keanu"};
    // Heat and Pilot are the watched titles. Regular has no credit on Pilot itself but on season
    // 1, which holds it; Audrey (Amélie) and Guesty (Second) have nothing watched.
    QTest::newRow("watched: season regulars of a season with a watched episode stay")
        << QString() << 1 << false << QStringList{"Al", "Keanu", "Nobody", "Regular", "Robert", "Val"};
    QTest::newRow("unwatched") << QString() << 3 << false
                               << QStringList{"Audrey", "Guesty", "Keanu", "Regular"};
    QTest::newRow("sidebar genre") << QString() << 0 << true
                                   << QStringList{"Al", "Keanu", "Nobody", "Robert", "Val"};
    // One credit must meet the three conditions together. Keanu is a lead in The Matrix, which is
    // not watched, has a watched Heat credit that is not a lead (1079), and a watched lead credit
    // on season 1, which is not of the genre, so Keanu is left out.
    QTest::newRow("sidebar genre, lead roles and watched")
        << "Lead roles" << 1 << true << QStringList{"Al", "Robert"};
    // The Matrix is the one title in progress and has no guest credit. The empty result must reach
    // the list as "no persons" and not be taken for "no restriction".
    QTest::newRow("guest roles and in progress: none, not the whole list")
        << "Guest roles" << 2 << false << QStringList{};
}

void TestPeopleViews::castListForRoleAndFilters()
{
    QFETCH(QString, role);
    QFETCH(int, global);
    QFETCH(bool, crimeOnly);
    QFETCH(QStringList, expected);
    // The view reads the role and the global filter from shared state, so both are set before it
    // is built.
    if (!role.isEmpty())
        UserDefaults::standard()->setString(QStringLiteral("castFilter"), role);
    QRVCommon::Filter::setGlobalFilter(global);

    QRVGenericViewController view(m_ctx, std::make_unique<QRVCastViewController>());
    // The tester watches the model through the resets and row changes that follow and reports a
    // broken signal order as a test failure, so it has to exist before the first read is asked
    // for.
    QAbstractItemModelTester tester(view.genericSidebarController()->arrayController(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.genericSidebarController()->setSortDescriptors({{QStringLiteral("name"), true, true}});
    view.setFilterPredicate(crimeOnly ? creditGenrePredicate(QStringLiteral("cast"), m_rows["Crime"])
                                      : Predicate());
    QVERIFY(listed(view.genericSidebarController()));
    QCOMPARE(names(view.genericSidebarController()->arrayController()->arrangedObjects()), expected);
    // The first person is selected and its titles shown.
    auto *selected = view.genericSidebarController()->selectedObject();
    // For an empty list there is no selection, and value(0) of an empty expected list is an empty
    // string, so the same comparison covers both cases. The title collection must then hold a null
    // person too.
    QCOMPARE(selected ? selected->value(QStringLiteral("name")).toString() : QString(), expected.value(0));
    QCOMPARE(view.genericCollectionController()->person(), static_cast<Person *>(selected));
}

void TestPeopleViews::crewListForRoleAndFilters_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("global");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no filters") << QString() << 0
                                << QStringList{"Jean", "Michael", "Pilar", "Shonda", "Wanda"};
    QTest::newRow("director") << "Director" << 0 << QStringList{"Jean", "Michael", "Shonda"};
    // Jean holds two jobs on one film, so filtering by one of them, or by none, must not list the
    // person twice.
    QTest::newRow("writer, listed once with two jobs") << "Writer" << 0 << QStringList{"Jean", "Wanda"};
    QTest::newRow("a job no credit has") << "Gaffer" << 0 << QStringList{};
    QTest::newRow("unwatched") << QString() << 3 << QStringList{"Jean", "Pilar", "Shonda"};
    // Michael qualifies through Heat. Shonda's credit is on season 1, whose Pilot is watched,
    // while Jean's film Amélie is not.
    QTest::newRow("director and watched: a season director counts by its episodes")
        << "Director" << 1 << QStringList{"Michael", "Shonda"};
}

void TestPeopleViews::crewListForRoleAndFilters()
{
    QFETCH(QString, role);
    QFETCH(int, global);
    QFETCH(QStringList, expected);
    if (!role.isEmpty())
        UserDefaults::standard()->setString(QStringLiteral("crewFilter"), role);
    QRVCommon::Filter::setGlobalFilter(global);
    QRVCrewViewController delegate;
    // Asks the delegate's static reader directly, without a view or a thread. The result is an
    // optional: an empty one means that the read failed, which is different from a successful read
    // that found no persons, as in the "Gaffer" row.
    const auto persons = QRVGenericViewDelegate::personsWithCredits(delegate.entity().toLower(), Predicate(),
                                                                    delegate.roleFilter(), m_ctx);
    QVERIFY(persons.has_value());
    QStringList got;
    for (Person *p : *persons)
        got << p->name();
    // The call takes no sort order, so the names are put in order here before they are compared.
    got.sort();
    QCOMPARE(got, expected);
}

void TestPeopleViews::viewRefetchesOnlyWhenMarkedAndOnSettings()
{
    QRVGenericViewController view(m_ctx, std::make_unique<QRVCastViewController>());
    view.setFilterPredicate(Predicate());
    const int fetches = view.fetchCount();
    view.updateContentIfNeeded();
    QCOMPARE(view.fetchCount(), fetches);
    // Setting the value it already has still marks the view as out of date, but the fetch waits
    // for updateContentIfNeeded. That is why the count stays the same first and rises by one only
    // after the next call.
    QRVCommon::Filter::setGlobalFilter(QRVCommon::Filter::globalFilter());
    QCOMPARE(view.fetchCount(), fetches);
    view.updateContentIfNeeded();
    QCOMPARE(view.fetchCount(), fetches + 1);
    // A new role filter applies at once and shows on the filter button.
    view.genericSidebarController()->openFilterPopover();
    QRVGenericSettingsController *filterPopover = view.genericSidebarController()->settingsPopover();
    QVERIFY(filterPopover);
    QComboBox *roles = filterPopover->filterPopupButton();
    roles->setCurrentIndex(roles->findText(QStringLiteral("Guest roles")));
    // Changing the combo box index from code does not apply the choice by itself; setFilter stores
    // the chosen text and makes the view read again.
    filterPopover->setFilter();
    QCOMPARE(UserDefaults::standard()->stringForKey(QStringLiteral("castFilter")),
             QStringLiteral("Guest roles"));
    QVERIFY(listed(view.genericSidebarController()));
    QCOMPARE(view.fetchCount(), fetches + 2);
    // The two persons with a guest credit, Guesty and Keanu.
    QCOMPARE(view.genericSidebarController()->arrayController()->rowCount(), 2);
    QCOMPARE(view.genericSidebarController()->filterButton()->text(), QStringLiteral("Guest roles"));
    roles->setCurrentIndex(0);
    filterPopover->setFilter();
    // "No filter" at index 0 removes the key instead of storing its text, so an absent key is what
    // stands for no restriction.
    QVERIFY(!UserDefaults::standard()->objectForKey(QStringLiteral("castFilter")).isValid());
    QCOMPARE(view.genericSidebarController()->filterButton()->text(), QString());
    // A new sort order from the titles' popover applies at once; the Crew view does not follow
    // the Cast view's popovers.
    QRVGenericViewController crewView(m_ctx, std::make_unique<QRVCrewViewController>());
    crewView.setFilterPredicate(Predicate());
    // Both counts are taken after the crew view has made its first fetch, so the comparison below
    // sees just what the cast view's popover causes.
    const int crewFetches = crewView.fetchCount();
    const int castFetches = view.fetchCount();
    view.genericCollectionController()->showViewOptions();
    QVERIFY(view.genericCollectionController()->settingsPopover());
    view.genericCollectionController()->settingsPopover()->updateSorting(2);
    QCOMPARE(view.fetchCount(), castFetches + 1);
    QCOMPARE(crewView.fetchCount(), crewFetches);
}

void TestPeopleViews::searchNarrowsTheListAndEmptyListClearsTheTitles()
{
    QRVGenericViewController view(m_ctx, std::make_unique<QRVCastViewController>());
    auto *sidebar = view.genericSidebarController();
    sidebar->setSortDescriptors({{QStringLiteral("name"), true, true}});
    view.setFilterPredicate(Predicate());
    QVERIFY(listed(sidebar));
    QList<QVariant> statuses;
    // Collects the item counts the pane announces. The last one has to be 0 after a search that
    // finds nothing, which shows that the empty result is announced too and not passed over.
    connect(sidebar, &QRVGenericListPane::itemCountChanged, this, [&](int n) { statuses << n; });
    // [CD] ignores case and diacritics, so "KEA" finds Keanu. The format is parsed once and $value
    // is filled in per search.
    const Predicate search = Predicate::format(QStringLiteral("(name CONTAINS[CD] $value)"));
    view.setSearchPredicate(
        search.withSubstitutionVariables({{QStringLiteral("value"), QStringLiteral("KEA")}}));
    QVERIFY(listed(sidebar));
    QCOMPARE(names(sidebar->arrayController()->arrangedObjects()), QStringList{"Keanu"});
    QCOMPARE(view.genericCollectionController()->person()->name(), QStringLiteral("Keanu"));
    QVERIFY(!view.genericCollectionController()->genericItems().isEmpty());
    view.setSearchPredicate(
        search.withSubstitutionVariables({{QStringLiteral("value"), QStringLiteral("zz")}}));
    QVERIFY(listed(sidebar));
    QCOMPARE(sidebar->arrayController()->rowCount(), 0);
    // An empty list leaves no selected row, so the person and the titles of the previous search
    // must be cleared and not stay on show beside an empty list.
    QCOMPARE(view.genericCollectionController()->person(), nullptr);
    QVERIFY(view.genericCollectionController()->genericItems().isEmpty());
    QCOMPARE(statuses.last().toInt(), 0);
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void TestPeopleViews::collectionEntriesAndOrder_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("expected");
    const QString s1 = QStringLiteral("Night Shift \u2023 Season 1"),
                  s2 = QStringLiteral("Night Shift \u2023 ");
    // Keanu: The Matrix twice (two characters), Heat, season 1 (episode and regular: one entry),
    // season 2 (no title).
    QTest::newRow("title, the leading article ignored")
        << 0 << false << QStringList{"Heat", "Matrix", "Matrix", s2, s1};
    // Season 2 aired in 2011 and season 1 in 2010; The Matrix is from 1999 and Heat from 1995.
    // Seasons are placed by their own air date.
    QTest::newRow("released, newest first") << 4 << true << QStringList{s2, s1, "Matrix", "Matrix", "Heat"};
    // Heat runs 170 minutes and The Matrix 136. Season 1 counts 90 and season 2, with one episode,
    // 50.
    QTest::newRow("duration, longest first: a season counts all its episodes")
        << 3 << true << QStringList{"Heat", "Matrix", "Matrix", s1, s2};
    // Season 2 takes 6.5 from Return and season 1 takes 7.0 from Pilot, then come Heat at 8.3 and
    // The Matrix at 8.7. A mean over season 1 would be 6.5 and would tie the two seasons, and the
    // show's own 7.5 is not used.
    QTest::newRow("rating: a season rates by its first episode")
        << 2 << false << QStringList{s2, s1, "Heat", "Matrix", "Matrix"};
    QTest::newRow("an unknown field sorts by title")
        << 9 << false << QStringList{"Heat", "Matrix", "Matrix", s2, s1};
}

void TestPeopleViews::collectionEntriesAndOrder()
{
    QFETCH(int, field);
    QFETCH(bool, descending);
    QFETCH(QStringList, expected);
    UserDefaults::standard()->setInteger(QStringLiteral("castMoviesSorting"), field);
    UserDefaults::standard()->setBool(QStringLiteral("castMoviesSortingDirection"), descending);
    QRVCastViewController delegate;
    // The collection keeps a pointer to a delegate it does not own, so the delegate is declared
    // first and is destroyed last.
    QRVGenericCollectionController collection(m_ctx, &delegate);
    QAbstractItemModelTester tester(collection.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    collection.setPerson(static_cast<Person *>(m_rows["Keanu"]));
    QCOMPARE(titles(collection), expected);
    // The season entry: 45 min × 2 episodes; rated and dated by its own data.
    for (const QRVGenericItem &i : collection.genericItems())
        if (i.season && i.season->id() == QLatin1String("s1")) {
            // The first episode's length is multiplied by the number of episodes, giving 90;
            // adding up the real lengths 45 and 44 would give 89.
            QCOMPARE(i.duration.value_or(0), 90);
            QCOMPARE(i.rating.value_or(0), 7.0);
        }
    // Another order from the popover re-sorts at once.
    UserDefaults::standard()->setInteger(QStringLiteral("castMoviesSorting"), 0);
    UserDefaults::standard()->setBool(QStringLiteral("castMoviesSortingDirection"), false);
    // Reads the field and the direction again from the defaults and reorders the entries it
    // already has, so the person need not be set a second time.
    collection.updateSorting();
    QCOMPARE(titles(collection).first(), QStringLiteral("Heat"));
    // Under the global filter "watched" only watched titles and seasons with a watched episode stay.
    QRVCommon::Filter::setGlobalFilter(1);
    // The global filter takes effect when the titles are gathered, so the same person is set
    // again. The Matrix at 40 and season 2, with its one unwatched episode, then drop out.
    collection.setPerson(static_cast<Person *>(m_rows["Keanu"]));
    QCOMPARE(titles(collection), (QStringList{"Heat", QStringLiteral("Night Shift \u2023 Season 1")}));
}

void TestPeopleViews::crewPersonWithTwoJobsGetsOneEntry()
{
    QRVCrewViewController delegate;
    // Two jobs on one film make one entry here, unlike the cast, where two characters in one film
    // make two.
    QCOMPARE(delegate.getItems(static_cast<Person *>(m_rows["Jean"])).size(), 1);
    QCOMPARE(delegate.getItems(nullptr).size(), 0);
    // A season's director: a season crew row before the first episode's director name.
    const auto shonda = delegate.getItems(static_cast<Person *>(m_rows["Shonda"]));
    QCOMPARE(shonda.size(), 1);
    // The episodes of season 1 have no crew of their own, so the name can only come from the
    // season's credit.
    QCOMPARE(shonda.first().director, QStringLiteral("Shonda"));
}

void TestPeopleViews::studioListWithSidebarAndGlobalFilter_data()
{
    QTest::addColumn<int>("global");
    QTest::addColumn<bool>("crimeOnly");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("everything") << 0 << false << QStringList{"Empty Films", "Miramax", "Network", "Warner"};
    // Warner passes through Heat and Network through Pilot: one matching title is enough. Empty
    // Films has no titles and can pass only while no filter is set.
    QTest::newRow("watched") << 1 << false << QStringList{"Network", "Warner"};
    QTest::newRow("in progress") << 2 << false << QStringList{"Warner"};
    QTest::newRow("sidebar genre") << 0 << true << QStringList{"Warner"};
    // Warner's films are Heat at 100 and The Matrix at 40, so it is the started but unfinished
    // film that lets the studio through the "unwatched" filter.
    QTest::newRow("sidebar genre and unwatched") << 3 << true << QStringList{"Warner"};
    QTest::newRow("sidebar genre and watchlist: both must hold") << 4 << true << QStringList{};
}

void TestPeopleViews::studioListWithSidebarAndGlobalFilter()
{
    QFETCH(int, global);
    QFETCH(bool, crimeOnly);
    QFETCH(QStringList, expected);
    QRVCommon::Filter::setGlobalFilter(global);
    QRVStudiosViewController view(m_ctx);
    QAbstractItemModelTester tester(view.studiosSidebarController()->arrayController(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.setSortDescriptors({{QStringLiteral("name"), true, true}});
    // ANY lets a studio pass as soon as one of its films carries the genre; both films of Warner
    // do.
    view.setFilterPredicate(
        crimeOnly ? Predicate::format(QStringLiteral("ANY company_movies.movie_genres CONTAINS %@"),
                                      {obj(m_rows["Crime"])})
                  : Predicate());
    QVERIFY(listed(view.studiosSidebarController()));
    QCOMPARE(names(view.studiosSidebarController()->arrayController()->arrangedObjects()), expected);
}

void TestPeopleViews::studioSearchKeptApartFromTheFilters_data()
{
    QTest::addColumn<int>("global");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("search alone") << 0 << "a" << QStringList{"Miramax", "Warner"};
    QTest::newRow("search and global filter: both hold") << 1 << "a" << QStringList{"Warner"};
    // The studio named Network exists, but the "in progress" filter leaves just Warner, so the
    // search has nothing to find. The search must not bring back a row that the filter took away.
    QTest::newRow("search matching none under the global filter") << 2 << "Network" << QStringList{};
}

// The search narrows what the sidebar and the global filter let through; a new sidebar predicate
// or a refetch keeps a live search, and clearing the search keeps the filters.
void TestPeopleViews::studioSearchKeptApartFromTheFilters()
{
    QFETCH(int, global);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    QRVCommon::Filter::setGlobalFilter(global);
    QRVStudiosViewController view(m_ctx);
    auto *list = view.studiosSidebarController()->arrayController();
    QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    view.setSortDescriptors({{QStringLiteral("name"), true, true}});
    view.setFilterPredicate(Predicate());
    QVERIFY(listed(view.studiosSidebarController()));
    // The list without a search is kept as the baseline, so the last comparison can prove that
    // clearing the search brings back exactly the rows the filters allow.
    const QStringList filtered = names(list->arrangedObjects());
    const Predicate format = Predicate::format(QStringLiteral("(name CONTAINS[CD] $value)"));
    view.setSearchPredicate(format.withSubstitutionVariables({{QStringLiteral("value"), search}}));
    QVERIFY(listed(view.studiosSidebarController()));
    QCOMPARE(names(list->arrangedObjects()), expected);
    // A new sidebar predicate keeps the search.
    view.setFilterPredicate(Predicate::format(QStringLiteral("name != %@"), {QStringLiteral("Nobody")}));
    QVERIFY(listed(view.studiosSidebarController()));
    QCOMPARE(names(list->arrangedObjects()), expected);
    // Two changes in a row may each start a read. The single wait below is enough, because the
    // pane counts as idle only when its newest read has been answered.
    view.setSearchPredicate(Predicate());
    view.setFilterPredicate(Predicate());
    QVERIFY(listed(view.studiosSidebarController()));
    QCOMPARE(names(list->arrangedObjects()), filtered);
}

void TestPeopleViews::studioTitlesFollowEveryRefetch()
{
    QRVStudiosViewController view(m_ctx);
    QWidget inspector;
    // The pane puts its details into the layout of the widget it is given, so the widget needs one
    // before setStackView. The layout belongs to the widget, which deletes it.
    new QVBoxLayout(&inspector);
    view.studiosSidebarController()->setStackView(&inspector);
    view.setSortDescriptors({{QStringLiteral("name"), true, true}});
    view.setFilterPredicate(Predicate::format(QStringLiteral("name == %@"), {QStringLiteral("Network")}));
    QVERIFY(listed(view.studiosSidebarController()));
    auto *collection = view.studiosCollectionController();
    QCOMPARE(view.studiosSidebarController()->selectedCompany()->name(), QStringLiteral("Network"));
    // Network owns three episodes, which show as two season entries: Pilot and Second fold into
    // season 1.
    QCOMPARE(titles(*collection), (QStringList{QStringLiteral("Night Shift \u2023 "),
                                               QStringLiteral("Night Shift \u2023 Season 1")}));
    // The same company stays selected after the refetch; its titles follow the new filter.
    QRVCommon::Filter::setGlobalFilter(1);
    // Changing the global filter has only marked the view. This call starts the read, and although
    // the selected studio stays the same, its titles must be gathered again.
    view.updateContentIfNeeded();
    QVERIFY(listed(view.studiosSidebarController()));
    QCOMPARE(view.studiosSidebarController()->selectedCompany()->name(), QStringLiteral("Network"));
    QCOMPARE(titles(*collection), QStringList{QStringLiteral("Night Shift \u2023 Season 1")});
    QCOMPARE(view.studiosSidebarController()->headerText(), QStringLiteral("Network"));
    // A filter that hides every company empties the titles.
    view.setFilterPredicate(Predicate::format(QStringLiteral("name == %@"), {QStringLiteral("Nobody Inc")}));
    QVERIFY(listed(view.studiosSidebarController()));
    QVERIFY(collection->genericItems().isEmpty());
    QCOMPARE(collection->company(), nullptr);
}

void TestPeopleViews::settingsPopoverStoresChoices()
{
    auto *d = UserDefaults::standard();
    int filterPosts = 0, sortPosts = 0;
    // The stored choices are in place before setEntity, which settles the keys the popover reads
    // and writes ("crewFilter", "crewMoviesSorting" and so on). The items come after it, so that
    // the stored job can be found among them.
    d->setString(QStringLiteral("crewFilter"), QStringLiteral("Writer"));
    d->setInteger(QStringLiteral("crewMoviesSorting"), 2);
    QRVGenericSettingsController popover;
    connect(&popover, &QRVGenericSettingsController::filterChanged, this, [&] { ++filterPosts; });
    connect(&popover, &QRVGenericSettingsController::sortingChanged, this, [&] { ++sortPosts; });
    popover.setEntity(QStringLiteral("Crew"));
    popover.setFilterItems(QRVCrewViewController().filterItems(m_ctx));
    QCOMPARE(popover.filterField()->text(), QStringLiteral("Filter crew by"));
    QComboBox *filter = popover.filterPopupButton();
    QCOMPARE(filter->itemText(0), QStringLiteral("No filter"));
    QCOMPARE(filter->currentText(), QStringLiteral("Writer"));
    // The first "Writer" (of the fixed items) is the selected one.
    QCOMPARE(filter->currentIndex(), 5);
    QCOMPARE(popover.selectedSortTag(), 2);
    QVERIFY(!popover.descendingChecked());

    // Field and direction share one entry point. The descending tag changes the direction and
    // leaves the field at 2, while a field tag such as 4 further down changes the field and leaves
    // the direction; each call sends one signal.
    popover.updateSorting(QRVGenericSettingsController::DescendingTag);
    QCOMPARE(d->boolForKey(QStringLiteral("crewMoviesSortingDirection")), true);
    QCOMPARE(popover.selectedSortTag(), 2);
    QVERIFY(popover.descendingChecked());
    QCOMPARE(sortPosts, 1);
    popover.updateSorting(4);
    QCOMPARE(d->integerForKey(QStringLiteral("crewMoviesSorting")), 4);
    QCOMPARE(d->boolForKey(QStringLiteral("crewMoviesSortingDirection")), true);
    QCOMPARE(sortPosts, 2);

    filter->setCurrentIndex(0);
    popover.setFilter();
    QVERIFY(!d->objectForKey(QStringLiteral("crewFilter")).isValid());
    QCOMPARE(filterPosts, 1);
    filter->setCurrentIndex(2);
    popover.setFilter();
    QCOMPARE(d->stringForKey(QStringLiteral("crewFilter")), QStringLiteral("Director"));

    // The Studios popover has no filter.
    QRVGenericSettingsController studios;
    studios.setEntity(QStringLiteral("Studios"));
    QVERIFY(studios.filterPopupButton()->isHidden());
}

void TestPeopleViews::studioTitlesFollowTheirPopoverSorting()
{
    QRVStudiosViewController view(m_ctx);
    QWidget inspector;
    new QVBoxLayout(&inspector);
    view.studiosSidebarController()->setStackView(&inspector);
    view.setFilterPredicate(Predicate::format(QStringLiteral("name == %@"), {QStringLiteral("Network")}));
    QVERIFY(listed(view.studiosSidebarController()));
    auto *collection = view.studiosCollectionController();
    QCOMPARE(titles(*collection), (QStringList{QStringLiteral("Night Shift \u2023 "),
                                               QStringLiteral("Night Shift \u2023 Season 1")}));
    collection->showViewOptions();
    QVERIFY(collection->settingsPopover());
    // The titles are compared straight after the call without waiting for a read, so the new order
    // has to be in place when updateSorting returns.
    collection->settingsPopover()->updateSorting(QRVGenericSettingsController::DescendingTag);
    QCOMPARE(titles(*collection), (QStringList{QStringLiteral("Night Shift \u2023 Season 1"),
                                               QStringLiteral("Night Shift \u2023 ")}));
}

void TestPeopleViews::landedPosterFillsTheTitleCollection()
{
    Movie *film = movie(QStringLiteral("Landing"), 2020, 7.0, 100, -1);
    film->setPoster(QStringLiteral("/landing.jpg"));
    cast(person(QStringLiteral("Lena"), 30), film, 55);
    QVERIFY(m_ctx->save());
    // The factory hands out no operation, so no download starts and the poster can arrive only
    // through the file written below. It is replaced before the view exists, because the view asks
    // for posters as soon as it shows titles.
    QRVPosterQueue::setDefaultFactory([](const QString &, int) { return std::shared_ptr<Operation>(); });
    QRVGenericViewController view(m_ctx, std::make_unique<QRVCastViewController>());
    view.setFilterPredicate(Predicate());
    view.setSearchPredicate(
        Predicate::format(QStringLiteral("(name CONTAINS[CD] $value)"))
            .withSubstitutionVariables({{QStringLiteral("value"), QStringLiteral("Lena")}}));
    QVERIFY(listed(view.genericSidebarController()));
    auto *collection = view.genericCollectionController();
    QVERIFY(collection->person());
    QCOMPARE(collection->person()->name(), QStringLiteral("Lena"));
    QRVGenericCollectionMovieItem *item = collection->itemAt(0);
    QVERIFY(item);
    // The film has a poster path but no file in the cache yet, so the item starts without a
    // picture. Without this check a leftover file could make the test pass unnoticed.
    QVERIFY(item->poster().isNull());

    // The file lands, then the download says so from its own thread.
    QFile poster(QRVCommon::Images::getCacheDirectorySmallMovieImages() + QStringLiteral("/landing.jpg"));
    // The file name equals the stored poster path. It has to be complete and closed before the
    // signal goes out, since the item looks for it on being told.
    QVERIFY(poster.open(QIODevice::WriteOnly));
    poster.write(testsupport::encodedImage(Qt::red, QSize(10, 15)));
    poster.close();
    // Emitting from another thread makes Qt queue the call for receivers living in the GUI thread.
    // The join guarantees that the signal was sent, but the picture appears only once the event
    // loop turns, hence the retrying check.
    std::thread([] { emit PosterDownloads::shared()->posterStored(); }).join();
    QTRY_VERIFY(!item->poster().isNull());
    // The factory is shared by later tests, so it is put back to its default; the picture is
    // removed for the same reason.
    QRVPosterQueue::setDefaultFactory({});
    poster.remove();
}

void TestPeopleViews::crewFilterItemsListJobs()
{
    const QStringList items = QRVCrewViewController().filterItems(m_ctx);
    // Four fixed jobs, the mark "-", then the jobs found in the catalog, once each and in
    // alphabetical order. Three persons are credited as Director but the job comes once, and
    // Screenplay is missing from the second part because no credit has it.
    QCOMPARE(items, (QStringList{"Director", "Producer", "Screenplay", "Writer", "-", "Director", "Producer",
                                 "Writer"}));
    QCOMPARE(QRVCastViewController().filterItems(m_ctx), (QStringList{"Lead roles", "Guest roles"}));
}

void TestPeopleViews::collectionKeysNeedASelection()
{
    QRVCastViewController delegate;
    QRVGenericCollectionController collection(m_ctx, &delegate);
    // Listens to the shared request object, so the spy has to be made before the first key is
    // sent.
    QSignalSpy posted(SidekickRequests::shared(), &SidekickRequests::showRequested);
    collection.setPerson(static_cast<Person *>(m_rows["Keanu"]));
    collection.view()->resize(700, 600);
    collection.view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(collection.view()));
    QTest::keyClick(collection.collectionView(), Qt::Key_I);
    // Without a selected title a key must do nothing and there is no menu to offer; otherwise a
    // request would go out without an object.
    QVERIFY(posted.isEmpty());
    QCOMPARE(collection.actionMenu(), nullptr);
    collection.selectFirstItemIfNeeded();
    QCOMPARE(collection.highlightedRow(), 0);
    QTest::keyClick(collection.collectionView(), Qt::Key_G);
    QCOMPARE(posted.size(), 1);
    // With the sorting keys cleared in init the titles are ordered by title, so the first item is
    // Heat.
    QCOMPARE(posted.first().at(0).value<ObjectID>(), m_rows["Heat"]->objectID());
    QCOMPARE(posted.first().at(1).toString(), QStringLiteral("Gallery"));
    // Ctrl+G is not G.
    QTest::keyClick(collection.collectionView(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(posted.size(), 1);
    // Left Arrow takes the highlight away but keeps the selection.
    QTest::keyClick(collection.collectionView(), Qt::Key_Left);
    QCOMPARE(collection.highlightedRow(), -1);
    // Highlight and selection are kept apart: after Left Arrow the row is still selected but not
    // highlighted. selectFirstItemIfNeeded therefore has to look at the highlight too, or it would
    // find nothing to do here.
    QCOMPARE(collection.selectedRow(), 0);
    collection.selectFirstItemIfNeeded();
    QCOMPARE(collection.highlightedRow(), 0);
}

void TestPeopleViews::longJobListScrollsWithinTheScreen()
{
    QRVGenericSettingsController popover;
    popover.setEntity(QStringLiteral("Crew"));
    QStringList jobs;
    // Padding to three digits gives "Job 000" to "Job 299". Three hundred rows are far more than a
    // screen holds, so an unlimited popup would run past its edges.
    for (int i = 0; i < 300; ++i)
        jobs << QStringLiteral("Job %1").arg(i, 3, 10, QLatin1Char('0'));
    popover.setFilterItems(jobs);
    popover.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popover));
    QComboBox *filter = popover.filterPopupButton();
    filter->showPopup();
    // The list of a combo box lives in a popup window of its own. Its frame has to be measured,
    // not the combo box or the bare list.
    QWidget *popup = filter->view()->window();
    QTRY_VERIFY(popup->isVisible());
    const QRect screen = filter->screen()->availableGeometry();
    QVERIFY2(
        screen.contains(popup->frameGeometry()),
        qPrintable(QStringLiteral("%1 px high on a %2 px screen").arg(popup->height()).arg(screen.height())));
    // A range above zero proves that the remaining rows can be reached by scrolling and were not
    // simply cut off.
    QVERIFY(filter->view()->verticalScrollBar()->maximum() > 0);
    // At most twenty rows show at once, whatever the screen holds.
    QVERIFY2(filter->view()->height() <= 20 * filter->view()->sizeHintForRow(0) + 8,
             qPrintable(QStringLiteral("%1 px for rows of %2 px")
                            .arg(filter->view()->height())
                            .arg(filter->view()->sizeHintForRow(0))));
    filter->hidePopup();
}

// A selected title's labels (year, "/10", genre, director, cast) take the selection's text colour.
void TestPeopleViews::selectedItemLabelsTakeTheSelectionTextColour()
{
    QRVCastViewController delegate;
    QRVGenericCollectionController collection(m_ctx, &delegate);
    collection.setPerson(static_cast<Person *>(m_rows["Keanu"]));
    collection.view()->resize(900, 600);
    collection.view()->show();
    QVERIFY(QTest::qWaitForWindowExposed(collection.view()));
    QListView *list = collection.collectionView();
    const QRgb grey = qRgb(142, 142, 147);
    // Counts the pixels of the first item that have exactly the grey of the labels. The alpha byte
    // is masked out, and blended edge pixels do not count, so the measure relies on strokes that
    // reach the full colour.
    auto greyPixels = [&] {
        const QImage image = list->viewport()->grab(list->visualRect(list->model()->index(0, 0))).toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == (grey & 0xffffff);
        return n;
    };
    // Proves that the grey is there to be found before the selection. Without it a count of 0
    // afterwards would also pass if the labels were not drawn or used another colour.
    QVERIFY(greyPixels() > 0);
    collection.selectFirstItemIfNeeded();
    QCOMPARE(collection.selectedRow(), 0);
    QTRY_COMPARE(greyPixels(), 0);
}

void TestPeopleViews::overviewShowsWholeLines_data()
{
    QTest::addColumn<double>("lines"); // the box's height in lines
    QTest::addColumn<int>("shown");
    // The line spacing depends on the font, so heights are given in lines. With a spacing of 20
    // pixels this row makes a box of 70, which holds three lines (60) but not a fourth (80).
    QTest::newRow("three and a half") << 3.5 << 3;
    QTest::newRow("four") << 4.0 << 4;
    QTest::newRow("four and nine tenths") << 4.9 << 4;
    QTest::newRow("under one") << 0.8 << 0;
}

// A small item's overview never cuts a line: whole lines, the last one elided.
void TestPeopleViews::overviewShowsWholeLines()
{
    QFETCH(double, lines);
    QFETCH(int, shown);
    QFont font;
    const QFontMetrics fm(font);
    QString story;
    for (int i = 0; i < 40; ++i)
        story += QStringLiteral("A thief and a detective meet over coffee, scene %1. ").arg(i);
    // The product is cut to whole pixels, so 0.8 lines at a spacing of 20 becomes 16 pixels and
    // leaves no room for a line; the result must then be empty and not one clipped line.
    const QSize box(260, int(lines * fm.lineSpacing()));
    const QStringList drawn = QRVGenericCollectionController::summaryLines(story, font, box);
    QCOMPARE(drawn.size(), shown);
    // Checks the two limits separately: the lines together fit the height, and each line, with the
    // ellipsis on the last one, fits the width.
    QVERIFY(drawn.size() * fm.lineSpacing() <= box.height());
    for (const QString &line : drawn)
        QVERIFY2(fm.horizontalAdvance(line) <= box.width(), qPrintable(line));
    if (shown > 0)
        QVERIFY(drawn.last().endsWith(QChar(0x2026)));
    // A short text takes the lines it needs, unelided.
    QCOMPARE(QRVGenericCollectionController::summaryLines(QStringLiteral("Short."), font, box),
             shown > 0 ? QStringList{QStringLiteral("Short.")} : QStringList());
}

void TestPeopleViews::newEntryShowsFromTheTop_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("cast") << "cast"
                          << "Al"
                          << "Keanu";
    QTest::newRow("crew") << "crew"
                          << "Jean"
                          << "Michael";
    QTest::newRow("studios") << "studios"
                             << "Miramax"
                             << "Warner";
}

// Another person or studio is read from the top of the inspector, whatever was scrolled before.
void TestPeopleViews::newEntryShowsFromTheTop()
{
    QFETCH(QString, list);
    QFETCH(QString, first);
    QFETCH(QString, second);
    // The column is only 120 pixels high so that the details of a single entry overflow it;
    // without a scroll range there would be no position to keep or reset.
    testsupport::InspectorColumn column(QSize(300, 120));
    column.area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column.area));
    const ListView made = listView(list);
    QRVGenericListPane *pane = made.pane;
    pane->setStackView(column.stack);
    made.view->setFilterPredicate(Predicate());
    QVERIFY(listed(pane));
    // Selects the row with the given name and reports whether that entry is now the selected one.
    // A name that is not in the list leaves the selection alone and gives false, unless it happens
    // to be selected already.
    const auto select = [pane](const QString &name) {
        for (int row = 0; row < pane->arrayController()->rowCount(); ++row)
            if (pane->arrayController()->objectAt(row)->value(QStringLiteral("name")).toString() == name)
                pane->selectRow(row);
        const store::ManagedObject *selected = pane->selectedObject();
        return selected && selected->value(QStringLiteral("name")).toString() == name;
    };
    QVERIFY(select(first));
    QScrollBar *scroll = column.area.verticalScrollBar();
    // The range appears once the layout has been worked out, so it is awaited. A maximum of 20 or
    // less could not show a difference between keeping the position and being clamped to the end.
    QTRY_VERIFY(scroll->maximum() > 20);
    scroll->setValue(20);
    QVERIFY(select(first)); // the same entry keeps its place
    QCOMPARE(scroll->value(), 20);
    // Compared at once and without waiting, so the jump to the top has to happen as part of the
    // change of selection.
    QVERIFY(select(second));
    QCOMPARE(scroll->value(), 0);
}

void TestPeopleViews::listIsReadOffTheGuiThread_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("searched");
    QTest::newRow("cast") << "cast"
                          << "e" << QStringList{"Al",     "Audrey",  "Guesty", "Keanu",
                                                "Nobody", "Regular", "Robert", "Val"}
                          << QStringList{"Audrey", "Guesty", "Keanu", "Regular", "Robert"};
    QTest::newRow("crew") << "crew"
                          << "n" << QStringList{"Jean", "Michael", "Pilar", "Shonda", "Wanda"}
                          << QStringList{"Jean", "Shonda", "Wanda"};
    QTest::newRow("studios") << "studios"
                             << "r" << QStringList{"Empty Films", "Miramax", "Network", "Warner"}
                             << QStringList{"Miramax", "Network", "Warner"};
}

// The list is read on a thread of the pane's own: while a read is held there, the GUI thread goes
// on answering and the list keeps what it had; the answer, in the list's order, shows when the
// read ends, with its first row selected. A search reads again the same way.
void TestPeopleViews::listIsReadOffTheGuiThread()
{
    QFETCH(QString, list);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, searched);
    const auto [view, pane] = listView(list);
    QAbstractItemModelTester tester(pane->arrayController(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    view->setSortDescriptors({{QStringLiteral("name"), true, true}});
    // Made before the first request, so that the read it starts is caught on its thread and stays
    // there until release is called.
    testsupport::HeldReads held;
    // Starts a read through the given call and checks the list twice: while the read is held it
    // must still have its former number of rows, and after release it must have the new ones.
    const auto heldThenListed = [&](const std::function<void()> &ask, int before, const QStringList &rows) {
        ask();
        QVERIFY(held.waitForRead());
        QVERIFY(held.readingThread() != QThread::currentThread());
        QVERIFY(testsupport::HeldReads::guiThreadAnswers());
        QVERIFY(pane->isReading());
        QCOMPARE(pane->arrayController()->rowCount(), before);
        held.release();
        QVERIFY(listed(pane));
        QCOMPARE(names(pane->arrayController()->arrangedObjects()), rows);
        const store::ManagedObject *selected = pane->selectedObject();
        QCOMPARE(selected ? selected->value(QStringLiteral("name")).toString() : QString(), rows.value(0));
    };
    heldThenListed([&] { view->setFilterPredicate(Predicate()); }, 0, expected);
    // A failed QVERIFY inside the lambda returns from the lambda alone, so the test has to stop
    // here itself. Going on would build the second step on a list that never arrived.
    if (QTest::currentTestFailed())
        return;
    heldThenListed(
        [&] {
            view->setSearchPredicate(Predicate::format(QStringLiteral("(name CONTAINS[CD] $value)"))
                                         .withSubstitutionVariables({{QStringLiteral("value"), search}}));
        },
        int(expected.size()), searched);
}

// A person list scrolled from top to bottom keeps no Person in the main context for the rows it
// showed; each row shows the name and picture path the main context holds, its unsaved changes at
// once.
void TestPeopleViews::rowsScrolledPastAreNotKept()
{
    // These persons have no credits. That does not matter here, because the model is given object
    // IDs directly and no cast or crew filter is involved.
    for (int i = 0; i < 3000; ++i)
        person(QStringLiteral("Extra %1").arg(i), 100000 + i, QStringLiteral("/p%1.jpg").arg(i));
    QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    const QList<ObjectID> ids = m_ctx->fetchObjectIDs(FetchRequest(Person::entityName()));
    QVERIFY(ids.size() >= 3000);
    // A second context on the same store starts out empty, so what is registered in it later can
    // only come from the model. The catalog's own context already holds the persons made above and
    // would hide the effect.
    Context main(Context::MainQueue, m_catalog.coordinator());
    QRVGenericListModel model(&main, QStringLiteral("profile_path"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setObjectIDs(ids);
    QStringList names, pictures;
    for (int row = 0; row < model.rowCount(); ++row) {
        names << model.index(row).data().toString();
        pictures << model.index(row).data(QRVGenericListModel::ImagePathRole).toString();
        // Asking for data in a tight loop would never let work that waits for the event loop run.
        // Turning it every 500 rows comes closer to real scrolling.
        if (row % 500 == 0)
            QTest::qWait(0); // the event loop turns as the rows scroll by
    }
    QTest::qWait(0);
    // Asking for names and picture paths must not have left objects registered. If the model
    // fetched a Person per row, the count would grow with the rows scrolled past.
    QVERIFY2(main.registeredObjects().isEmpty(),
             qPrintable(QString::number(main.registeredObjects().size())));
    QStringList expectedNames, expectedPictures;
    for (const ObjectID &id : ids) {
        // The expected texts come through the other context in the order of the same IDs, so the
        // comparison needs no sorted fetch. Persons without a profile path give an empty string on
        // both sides.
        ManagedObject *p = m_ctx->existingObjectWithID(id);
        expectedNames << p->value(QStringLiteral("name")).toString();
        expectedPictures << p->value(QStringLiteral("profile_path")).toString();
    }
    QCOMPARE(names, expectedNames);
    QCOMPARE(pictures, expectedPictures);
    // The row's object is the main context's; an unsaved change there shows at once.
    ManagedObject *first = model.objectAt(0);
    // Asking for the object itself does bring it into the model's context, unlike asking for the
    // row's data. From here on the row must follow that object, first with its unsaved name and,
    // after the rollback, with the stored one.
    QVERIFY(first && first->managedObjectContext() == &main);
    first->setValue(QStringLiteral("name"), QStringLiteral("Renamed"));
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("Renamed"));
    main.rollback();
    QCOMPARE(model.index(0).data().toString(), expectedNames.first());
}

// The moc output has to be included here because the class with Q_OBJECT is defined in a source
// file. The test functions defined below it still run, since moc lists the slots declared in the
// class, wherever their bodies are.
QTEST_MAIN(TestPeopleViews)
#include "tst_peopleviews.moc"

void TestPeopleViews::failedPersonFetchIsSaid_data()
{
    QTest::addColumn<bool>("crew");
    QTest::newRow("cast") << false;
    QTest::newRow("crew") << true;
}

// A failed read of the persons is logged and said over the list, not shown as a catalog without
// people; the next good read takes the text away.
void TestPeopleViews::failedPersonFetchIsSaid()
{
    QFETCH(bool, crew);
    std::unique_ptr<QRVGenericViewDelegate> delegate;
    if (crew)
        delegate = std::make_unique<QRVCrewViewController>();
    else
        delegate = std::make_unique<QRVCastViewController>();
    const QString kind = crew ? QStringLiteral("crew") : QStringLiteral("cast");
    QRVGenericViewController view(m_ctx, std::move(delegate));
    auto *sidebar = view.genericSidebarController();
    // Must be registered before the read that logs the warning. Qt Test also fails the test if the
    // announced message does not come, so this line checks the logging as well as keeping it out
    // of the output.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Fetching the %1 persons failed").arg(kind)));
    // The predicate names a field the entity does not have, so the read fails while the catalog
    // itself stays intact and the next read can succeed.
    view.setFilterPredicate(Predicate::format(QStringLiteral("no_such_field == 1")));
    QVERIFY(listed(sidebar));
    QCOMPARE(sidebar->arrayController()->rowCount(), 0);
    // An empty list alone would look the same as a filter without matches, so the text is what
    // tells the two cases apart.
    QCOMPARE(sidebar->failureText(),
             QStringLiteral("The %1 list could not be read from the catalog.").arg(kind));
    view.setFilterPredicate(Predicate());
    QVERIFY(listed(sidebar));
    QVERIFY(sidebar->arrayController()->rowCount() > 0);
    QVERIFY(sidebar->failureText().isEmpty());
}

void TestPeopleViews::personListTakesFocusWhenShown_data()
{
    QTest::addColumn<QString>("list");
    QTest::newRow("cast") << "cast";
    QTest::newRow("studios") << "studios";
}

// Shown, the person or studio list selects its first row and takes the keyboard focus, so the keys
// move through it and the Studios view's title actions wait; its scroller is drawn light.
void TestPeopleViews::personListTakesFocusWhenShown()
{
    QFETCH(QString, list);
    QWidget window;
    const auto [view, sidebar] = listView(list);
    // Null for the cast list, which skips the last part of the test; only the Studios view is
    // checked for title actions that wait.
    auto *studios = dynamic_cast<QRVStudiosViewController *>(view.get());
    view->setFilterPredicate(Predicate());
    QVERIFY(listed(sidebar));
    QVERIFY(sidebar->arrayController()->rowCount() > 1);
    auto *focusElsewhere = new QLineEdit;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(focusElsewhere);
    layout->addWidget(view->view());
    // A child hidden explicitly stays hidden when its window is shown. Showing it later is then an
    // event of its own, at a moment when the line edit holds the focus that the list must take
    // over.
    view->view()->hide();
    window.show();
    // Keyboard focus is given only within an active window, so the focus checks would fail on a
    // window that is merely visible.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    focusElsewhere->setFocus();
    QTRY_VERIFY(focusElsewhere->hasFocus());
    view->view()->show();
    QTRY_VERIFY(sidebar->tableView()->hasFocus());
    QCOMPARE(sidebar->selectedCount(), 1);
    auto *alpha =
        qobject_cast<QGraphicsOpacityEffect *>(sidebar->tableView()->verticalScrollBar()->graphicsEffect());
    QVERIFY(alpha);
    QCOMPARE(alpha->opacity(), 0.4);

    // The keys act on the list: the down arrow selects the second row.
    const store::ManagedObject *first = sidebar->selectedObject();
    // The key goes to whichever widget has the focus and not to the table by name, so a focus that
    // ended up elsewhere would show as an unchanged selection.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(sidebar->selectedCount(), 1);
    QVERIFY(sidebar->selectedObject() != first);
    QCOMPARE(sidebar->selectedObject(), sidebar->arrayController()->objectAt(1));
    if (studios) {
        // While the list holds the focus the title collection's actions wait.
        QListView *titles = studios->studiosCollectionController()->collectionView();
        QTRY_VERIFY(titles->model()->rowCount() > 0);
        // Selecting through the selection model leaves the keyboard focus where it is, which a
        // mouse click would not. The next line makes sure of that.
        titles->selectionModel()->select(titles->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
        QVERIFY(sidebar->tableView()->hasFocus());
        // The collection can offer a menu for its selected title, and the unique_ptr here deletes
        // it. The view as a whole still offers none while the list has the focus, so the null
        // below comes from the focus and not from a missing selection.
        std::unique_ptr<QMenu> titleMenu(studios->studiosCollectionController()->actionMenu());
        QVERIFY(titleMenu);
        QCOMPARE(view->actionMenu(), nullptr);
    }
}

// The preferences window: every control reads and writes its user default, the days pop-up, the
// pane buttons, and the observers a change reaches (sidebar, thumbnails, subtitle languages, the
// search binding, the caches).
#include "core/QRVCommonImages.h"
#include "core/QRVSubtitleCommon.h"
#include "core/ThumbnailChanges.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVPreferences.h"
#include "mainwindow/QRVSidebarCells.h"
#include "mainwindow/QRVSidebarHideList.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {

// A view that records the settings updates and searches by the search setting.
class SettingsView : public RecordingView {
public:
    using RecordingView::RecordingView;
    // Counts the call, so a test can compare the number before and after a change.
    void updateSettings() override { ++settingsUpdates; }
    // Reads the default at each call, so a changed setting shows as soon as the search is bound
    // again. The word "overview" occurs in one of the two formats only, and
    // searchSettingRebindsTheSearch() looks for it.
    QString searchFormat() const override
    {
        return UserDefaults::standard()->boolForKey(QStringLiteral("searchTitleAndPlot"))
                   ? QStringLiteral("(title CONTAINS[CD] $value OR overview CONTAINS[CD] $value)")
                   : QStringLiteral("(title CONTAINS[CD] $value)");
    }
    int settingsUpdates = 0;
};

} // namespace

// Drives one preferences window beside one main window, both made in initTestCase() and shared by
// all tests. Qt Test runs the slots in the order of their declaration, and the defaults, the store
// and the window state carry over from one to the next, so a test that changes a setting either
// puts it back or leaves a value the later ones can work with. Effects that arrive through the
// event loop are polled with QTRY macros; checks that something does not happen wait a fixed time
// first.
class TestPreferences : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    std::unique_ptr<testsupport::MainWindowFixture> m_window;
    QRVAppDelegate *m_app = nullptr; // the window's

    QRVPreferencesWindowController *prefs() const { return m_app->preferencesController(); }
    QRVMainFormController *c() const { return m_app->moviesController(); }
    // The controls carry their default's key as object name. The result is null when no child has
    // both that name and the type W, which controlsReadAndWriteTheirDefaults() uses to find out
    // the kind of control.
    template <class W> W *control(const QString &key) const { return prefs()->window()->findChild<W *>(key); }
    // Chooses the item of the combo box for `key` whose data is `value`, as the user does.
    void choose(const QString &key, const QVariant &value) const
    {
        auto *box = control<QComboBox>(key);
        QVERIFY(box);
        const int index = box->findData(value);
        QVERIFY2(index >= 0, qPrintable(value.toString()));
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so
        // the signal is emitted by hand afterwards. The index must be set first, so that a handler
        // reading the current item sees the new one.
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    // Reads the rows anew at each call, so it can stand inside a QTRY macro while the sidebar is
    // being rebuilt.
    QStringList sidebarTitles() const
    {
        QStringList titles;
        for (int r = 0; r < c()->sidebar()->rowCount(); ++r)
            titles << c()->sidebar()->itemAtRow(r)->title;
        return titles;
    }
    // The stored hide flag of the Genre or Country named `name`, read from the store anew.
    QVariant hideFlag(const QString &entity, const QString &name) const
    {
        // A context of its own on the same coordinator: it does not see unsaved changes of the
        // main context, so a flag found here has been saved.
        store::Context fresh(store::Context::PrivateQueue, c()->managedObjectContext()->coordinator());
        QVariant flag;
        // Blocks until the closure has run, which makes the capture of the local flag by reference
        // valid.
        fresh.performAndWait([&] {
            store::FetchRequest request(entity);
            request.predicate = store::Predicate::format(QStringLiteral("name == %@"), {name});
            const auto rows = fresh.executeFetchRequest(request);
            // With no match, or with several, the flag stays an invalid variant instead of taking
            // the value of an arbitrary row.
            if (rows.size() == 1)
                flag = rows.first()->value(QStringLiteral("hide"));
        });
        return flag;
    }

private slots:
    void initTestCase()
    {
        // Comes before the fixture and before the first use of the user defaults in this test.
        m_home = std::make_unique<testsupport::TempHome>();
        // The factory makes a SettingsView for whatever tag it is asked for. The static casts of
        // contentView() in the later tests rely on this.
        m_window =
            std::make_unique<testsupport::MainWindowFixture>([](int tag) { return new SettingsView(tag); });
        testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0"));
        // Must be set before the preferences open: recentlyAddedPopup() expects the window's
        // pop-up to have an extra item for these 10 days.
        UserDefaults::standard()->setInteger(QStringLiteral("recentlyAddedDays"), 10);
        // One file, so no add-location dialog opens, of a title with genres and countries; one genre
        // and one country without titles.
        m_app = m_window->launch([](store::Context *ctx) {
            testsupport::CatalogBuilder rows(ctx);
            Movie *movie = rows.movie(QStringLiteral("Heat"));
            rows.file(QStringLiteral("a.mkv"), movie);
            // "drama" is inserted before "Comedy", while the list is expected as Comedy, drama, so
            // an order by insertion would fail. Western gets no movie and must not be listed at
            // all.
            for (const char *name : {"drama", "Comedy", "Western"}) {
                Genre *g = rows.genre(QString::fromLatin1(name));
                if (qstrcmp(name, "Western") != 0)
                    movie->addMovie_genresObject(g);
            }
            // Chile plays the part of Western here: it exists in the store but has no title, so
            // the countries list must leave it out.
            for (const char *name : {"France", "United States", "Chile"}) {
                auto *country = rows.insert<Country>();
                country->setName(QString::fromLatin1(name));
                if (qstrcmp(name, "Chile") != 0)
                    movie->addMovie_countriesObject(country);
            }
            return true;
        });
        // A failure in initTestCase() makes Qt Test skip the test functions, so they can use m_app
        // and prefs() without checking for null.
        QVERIFY(m_app);
        m_app->openPreferences();
        QVERIFY(prefs());
        QVERIFY(QTest::qWaitForWindowExposed(prefs()->window()));
        // Called directly, so the window counts as key without waiting for the window system to
        // give it the focus. After windowDidResignKey() a changed setting does not reach the Files
        // view, as changesReachTheirObservers() checks.
        prefs()->windowDidBecomeKey();
    }

    // The fixture owns the application object, so the raw pointer is cleared before the fixture
    // goes. The temporary home is a member and lasts until the test object itself is destroyed.
    void cleanupTestCase()
    {
        m_app = nullptr;
        m_window.reset();
    }

    // A stored value no item offers gets an item of its own at the top; a fixed value does not.
    void recentlyAddedPopup()
    {
        QComboBox *popup = prefs()->generalPane()->recentlyAddedPopup();
        // The 10 days stored in initTestCase() are not among the fixed choices, so they stand at
        // index 0 and are the current item.
        QCOMPARE(popup->itemText(0), QStringLiteral("10 days back"));
        QCOMPARE(popup->itemData(0).toInt(), 10);
        QCOMPARE(popup->currentIndex(), 0);
        for (int i = 0; i < popup->count(); ++i)
            QVERIFY(!popup->itemText(i).isEmpty());
        // 31 is one of the fixed choices. The pane made next reads it while being built and must
        // show eight items, without a ninth for the stored value. The default stays at 31 for the
        // tests that follow.
        UserDefaults::standard()->setInteger(QStringLiteral("recentlyAddedDays"), 31);
        QRVPreferencesViewController fresh;
        QCOMPARE(fresh.recentlyAddedPopup()->count(), 8);
        QCOMPARE(fresh.recentlyAddedPopup()->currentText(), QStringLiteral("31 days back"));
    }

    void paneButtons()
    {
        const QList<QToolButton *> buttons = prefs()->toolbarButtons();
        QCOMPARE(buttons.size(), 3);
        // The panes may differ in height; the window must then grow or shrink at its bottom edge
        // while the top stays in place. The position is polled below because a resize can take a
        // few turns of the event loop to settle.
        const int top = prefs()->window()->geometry().top();
        prefs()->toolbarButtonClicked(buttons.at(2));
        QCOMPARE(prefs()->selectedTab(), 2);
        QCOMPARE(prefs()->window()->windowTitle(), QStringLiteral("Localization Preferences"));
        QCOMPARE(buttons.at(2)->isChecked(), true);
        QCOMPARE(buttons.at(0)->isChecked(), false);
        QCOMPARE(buttons.at(1)->isChecked(), false);
        QTRY_COMPARE(prefs()->window()->geometry().top(), top);
        for (QToolButton *b : buttons) {
            // A real click this time, where toolbarButtonClicked() was called directly above. The
            // button's "tag" property must be the index of the tab it selects.
            b->click();
            QVERIFY(prefs()->window()->isVisible());
            QCOMPARE(prefs()->selectedTab(), b->property("tag").toInt());
        }
    }

    void controlsReadAndWriteTheirDefaults_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value"); // a value different from the registered default
        // The value is the opposite of what is stored when the table is built, not a fixed one.
        // Each row uses its own key and restores it, so the values computed here still hold when
        // their row runs.
        for (const char *key : {"recentlyAddedVisible",
                                "watchlistVisible",
                                "notSyncedVisible",
                                "stereoScopicVisible",
                                "hdVideoVisible",
                                "hdAudioVisible",
                                "duplicateFilesVisible",
                                "genresVisible",
                                "countriesVisible",
                                "ratingVisible",
                                "genresLimited",
                                "countriesLimited",
                                "countriesShowWithColors",
                                "playSoundAfterScan",
                                "omitAVFoundation",
                                "subtitlesUseSecondaryLanguage",
                                "subtitlesShowOnlyPreferredLanguages",
                                "subtitlesScanExternalFiles",
                                "metadataUseSecondaryLanguage",
                                "autoUpdateWatchlist",
                                "hideSidebarCounters",
                                "countUnwatchedMovies",
                                "hideUnwatchedDockCount",
                                "omitAVFoundationMovieReleaseDate",
                                "useAVFoundationShowReleaseDate",
                                "searchTitleAndPlot"})
            QTest::newRow(key) << QString::fromLatin1(key)
                               << QVariant(!UserDefaults::standard()->boolForKey(QLatin1String(key)));
        QTest::newRow("genresLimitedNumber") << "genresLimitedNumber" << QVariant(4);
        QTest::newRow("ratingLimitedNumber") << "ratingLimitedNumber" << QVariant(3);
        QTest::newRow("countriesLimitedNumber") << "countriesLimitedNumber" << QVariant(9);
        QTest::newRow("recentlyAddedDays") << "recentlyAddedDays" << QVariant(62);
        QTest::newRow("moviesThumbnailQuality") << "moviesThumbnailQuality" << QVariant(0);
        // Subtitle languages are stored as three-letter codes ("ger", "fre", "spa"), metadata
        // languages as two-letter ones ("fr", "de", "en"). A code of the wrong kind would not be
        // found among the items of the combo box.
        QTest::newRow("subtitlesSecondaryLanguage")
            << "subtitlesSecondaryLanguage" << QVariant(QStringLiteral("ger"));
        QTest::newRow("metadataSecondaryLanguage")
            << "metadataSecondaryLanguage" << QVariant(QStringLiteral("fr"));
        QTest::newRow("hdVideoThreshold") << "hdVideoThreshold" << QVariant(2);
        QTest::newRow("showsThumbnailQuality") << "showsThumbnailQuality" << QVariant(4);
        QTest::newRow("subtitlesPrimaryLanguage")
            << "subtitlesPrimaryLanguage" << QVariant(QStringLiteral("fre"));
        QTest::newRow("metadataPrimaryLanguage")
            << "metadataPrimaryLanguage" << QVariant(QStringLiteral("de"));
        QTest::newRow("iTunesCountry") << "iTunesCountry" << QVariant(QStringLiteral("JP"));
    }

    // Checks both directions for one key: using the control must write the default, and writing
    // the default must move the control. The table does not name the kind of control; the branches
    // try check box, spin box and combo box in turn.
    void controlsReadAndWriteTheirDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        auto *d = UserDefaults::standard();
        // Taken before the control is touched. For recentlyAddedDays this is the 31 left by
        // recentlyAddedPopup(), so the open window's pop-up must have followed that change too.
        const QVariant before = d->objectForKey(key);
        if (auto *box = control<QCheckBox>(key)) {
            QCOMPARE(box->isChecked(), before.toBool());
            // With a stored false the table's value is true: the click stores true, then setBool()
            // writes false and the box must clear again. The default ends as it began.
            box->click();
            QCOMPARE(d->boolForKey(key), value.toBool());
            d->setBool(key, !value.toBool());
            QCOMPARE(box->isChecked(), !value.toBool());
        } else if (auto *spin = control<QSpinBox>(key)) {
            QCOMPARE(spin->value(), before.toInt());
            spin->setValue(value.toInt());
            QCOMPARE(d->integerForKey(key), value.toInt());
            // 7 differs from the 4, 3 and 9 of the number rows, so the spin box has to move to
            // pass. The default is not put back and stays at 7.
            d->setInteger(key, 7);
            QCOMPARE(spin->value(), 7);
        } else if (auto *combo = control<QComboBox>(key)) {
            // Compared as strings, because the stored value and the item's data may hold the same
            // number in different types.
            QCOMPARE(combo->currentData().toString(), before.toString());
            const int index = combo->findData(value);
            QVERIFY2(index >= 0, qPrintable(value.toString()));
            combo->setCurrentIndex(index);
            emit combo->activated(index);
            QCOMPARE(d->objectForKey(key).toString(), value.toString());
            // Restores the default and is at the same time the outside change that the combo box
            // has to follow.
            d->setObject(key, before);
            QCOMPARE(combo->currentData().toString(), before.toString());
        } else {
            QFAIL(qPrintable(QStringLiteral("no control for %1").arg(key)));
        }
    }

    // The sidebar follows its settings at once; the Files view re-reads the subtitle languages.
    void changesReachTheirObservers()
    {
        // Runs the event loop, so refreshes still under way from the thumbnail quality rows are
        // delivered before the counter is connected and do not add to it.
        QTest::qWait(20); // what earlier changes posted
        int refreshes = 0;
        // The context object of the connection: when it is destroyed at the end of the test, Qt
        // disconnects the lambda, which refers to a local variable. It is declared after the
        // counter and therefore destroyed before it.
        QObject thumbnailsCounter;
        connect(ThumbnailChanges::shared(), &ThumbnailChanges::allThumbnailsChanged, &thumbnailsCounter,
                [&refreshes] { ++refreshes; });
        choose(QStringLiteral("moviesThumbnailQuality"), 3);
        QCOMPARE(QRVCommon::Images::getQualitySmallMovieImages(), 3);
        QCOMPARE(QRVCommon::Images::getQualityStringSmallMovieImages(), QStringLiteral("w780"));
        // The refresh may arrive after choose() has returned, so the count is polled; one change
        // must give one refresh.
        QTRY_COMPARE(refreshes, 1);

        auto rowTitles = [this] {
            QStringList titles;
            for (int r = 0; r < c()->sidebar()->rowCount(); ++r)
                titles << c()->sidebar()->itemAtRow(r)->title;
            return titles;
        };
        // Writing the default also checks the box, so the click below unchecks it and takes the
        // row away again.
        UserDefaults::standard()->setBool(QStringLiteral("watchlistVisible"), true);
        QTRY_VERIFY(rowTitles().contains(QStringLiteral("Watchlist")));
        control<QCheckBox>(QStringLiteral("watchlistVisible"))->click();
        QTRY_VERIFY(!rowTitles().contains(QStringLiteral("Watchlist")));

        c()->showFiles();
        auto *files = static_cast<SettingsView *>(c()->contentView(5));
        // Earlier changes may already have raised the count, so the test looks for an increase and
        // not for a fixed number.
        const int before = files->settingsUpdates;
        auto *language = control<QComboBox>(QStringLiteral("subtitlesSecondaryLanguage"));
        const int spanish = language->findData(QStringLiteral("spa"));
        language->setCurrentIndex(spanish);
        emit language->activated(spanish);
        QTRY_VERIFY(files->settingsUpdates > before);

        // Not key any more: changes wait for the next showing.
        prefs()->windowDidResignKey();
        const int after = files->settingsUpdates;
        UserDefaults::standard()->setBool(QStringLiteral("subtitlesShowOnlyPreferredLanguages"), true);
        // An update that must not come cannot be polled for. The event loop runs for a while
        // instead, so a wrongly posted one would have time to raise the count.
        QTest::qWait(20);
        QCOMPARE(files->settingsUpdates, after);
        // Makes the window key again, since the later tests need their changes to be passed on.
        prefs()->windowDidBecomeKey();
        NotificationCenter::defaultCenter()->removeObserver(this);
        c()->showMovies();
    }

    // The genres and countries that have titles, by name; unchecking one hides its sidebar row at
    // once and stores the flag, checking it shows the row again.
    void genreAndCountryRowsShowAndHide_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("visibleKey");
        // The complete expected list in its order. Western and Chile are in the store but have no
        // titles, so they are missing here.
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("genres") << "Genre"
                                << "genresVisible" << QStringList{"Comedy", "drama"};
        QTest::newRow("countries") << "Country"
                                   << "countriesVisible" << QStringList{"France", "United States"};
    }

    // Follows one flag through its whole path: the check state in the pane, the sidebar row, the
    // saved value, and back to the check state when the list is filled again. The first listed
    // name is hidden, and the last serves as the control that has to stay.
    void genreAndCountryRowsShowAndHide()
    {
        QFETCH(QString, entity);
        QFETCH(QString, visibleKey);
        QFETCH(QStringList, listed);
        // The section must be visible, or its names would be missing from the sidebar whatever
        // their flags say.
        UserDefaults::standard()->setBool(visibleKey, true);
        QRVSidebarHideList *list = entity == QLatin1String("Genre") ? prefs()->generalPane()->genresList()
                                                                    : prefs()->generalPane()->countriesList();
        // The pane and the main form must share one context, so that a flag changed in the pane is
        // changed on the objects the main form works with.
        QCOMPARE(prefs()->generalPane()->managedObjectContext(), c()->managedObjectContext());
        prefs()->windowDidBecomeKey();
        QStringList names;
        for (int i = 0; i < list->count(); ++i) {
            names << list->item(i)->text();
            QCOMPARE(list->item(i)->checkState(), Qt::Checked);
        }
        QCOMPARE(names, listed);
        QTRY_VERIFY(sidebarTitles().contains(listed.first()));

        // Unchecked: hidden in the sidebar, which the stored flag rebuilds once, and stored.
        QTest::qWait(50); // what earlier steps left for the next turns
        // The sidebar must be at rest before the spy is made; a rebuild still running would be
        // counted as one caused by the check box.
        QTRY_VERIFY(!c()->sidebar()->isUpdating());
        QSignalSpy rebuilds(c()->sidebar()->outlineView()->model(), &QAbstractItemModel::modelReset);
        list->item(0)->setCheckState(Qt::Unchecked);
        QTRY_VERIFY(!sidebarTitles().contains(listed.first()));
        QTest::qWait(100); // time for a second rebuild
        // The count goes from 0 to 1 when the row disappears and must still be 1 after the wait.
        // Reacting once to the click and again to the save would give 2.
        QCOMPARE(rebuilds.count(), 1);
        QVERIFY(sidebarTitles().contains(listed.last()));
        QCOMPARE(hideFlag(entity, listed.first()), QVariant(true));
        // Nothing may be left unsaved in the shared context; together with the fresh read above,
        // this shows that unchecking saves at once.
        QVERIFY(!c()->managedObjectContext()->hasChanges());

        // Shown again in a list made anew: the stored flag is what it reads.
        prefs()->windowDidBecomeKey();
        // The item is fetched from the list again, because the one used before the refill may no
        // longer exist.
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
        list->item(0)->setCheckState(Qt::Checked);
        QTRY_VERIFY(sidebarTitles().contains(listed.first()));
        // Also leaves the row visible in the store for the tests that follow.
        QCOMPARE(hideFlag(entity, listed.first()), QVariant(false));
    }

    // The standard key (Ctrl+Comma where the desktop names none) opens the window.
    void shortcutOpensThePreferences()
    {
        auto *action = c()->window()->findChild<QAction *>(QStringLiteral("preferencesAction"));
        QVERIFY(action);
        QVERIFY(!action->shortcut().isEmpty());
        prefs()->window()->hide();
        // A shortcut of this kind fires while its window is active. The preferences window was
        // hidden and the main window has to be activated, or the key sequence would go nowhere.
        QApplication::setActiveWindow(c()->window());
        QTRY_VERIFY(c()->window()->isActiveWindow());
        QTest::keySequence(c()->window(), action->shortcut());
        QTRY_VERIFY(prefs()->window()->isVisible());
    }

    // Each sidebar setting shows or hides its rows at once.
    void sidebarSettingsReachTheSidebar_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("row");
        QTest::newRow("recently added") << "recentlyAddedVisible"
                                        << "Recently Added";
        QTest::newRow("watchlist") << "watchlistVisible"
                                   << "Watchlist";
        QTest::newRow("not synced") << "notSyncedVisible"
                                    << "Not Synced";
        QTest::newRow("stereoscopic") << "stereoScopicVisible"
                                      << "Stereoscopic";
        QTest::newRow("hd video") << "hdVideoVisible"
                                  << "HD Video";
        QTest::newRow("hd audio") << "hdAudioVisible"
                                  << "HD Audio";
        QTest::newRow("duplicates") << "duplicateFilesVisible"
                                    << "Duplicate Files";
        QTest::newRow("genres") << "genresVisible"
                                << "Genres";
        QTest::newRow("countries") << "countriesVisible"
                                   << "Countries";
        QTest::newRow("rating") << "ratingVisible"
                                << "Rating";
    }

    // Brings the box to "checked" first, whatever earlier tests left, then switches it off and on.
    // The row may have been there from the start, so only the two later clicks prove both
    // directions. Each setting ends switched on.
    void sidebarSettingsReachTheSidebar()
    {
        QFETCH(QString, key);
        QFETCH(QString, row);
        auto *box = control<QCheckBox>(key);
        QVERIFY(box);
        if (!box->isChecked())
            box->click();
        QTRY_VERIFY(sidebarTitles().contains(row));
        box->click();
        QTRY_VERIFY(!sidebarTitles().contains(row));
        box->click();
        QTRY_VERIFY(sidebarTitles().contains(row));
    }

    // Counters, the launcher badge, the show posters' quality and the metadata language follow
    // their controls.
    void otherSettingsReachTheirReaders()
    {
        // Made before any badge setting is clicked, so the labels set by those clicks can be read
        // from its list.
        FakeDockBadge badge;
        auto *hideCounters = control<QCheckBox>(QStringLiteral("hideSidebarCounters"));
        // Starts from visible counters; a click on a box in an unknown state could switch them the
        // wrong way.
        if (hideCounters->isChecked())
            hideCounters->click();
        // The catalog holds one file, hence "1". The row index is looked up again at each poll, as
        // a rebuild may move the row.
        QTRY_COMPARE(c()->sidebar()->counterAtRow(sidebarTitles().indexOf(QStringLiteral("All Files"))),
                     QStringLiteral("1"));
        hideCounters->click();
        QTRY_COMPARE(c()->sidebar()->counterAtRow(sidebarTitles().indexOf(QStringLiteral("All Files"))),
                     QString());
        hideCounters->click();

        auto *noBadge = control<QCheckBox>(QStringLiteral("hideUnwatchedDockCount"));
        if (noBadge->isChecked())
            noBadge->click();
        // last() must not be called on an empty list, so the emptiness check comes first. After
        // this line the list has an entry and the next check can do without it.
        QTRY_VERIFY(!badge.labels.isEmpty() && badge.labels.last() == QStringLiteral("1"));
        noBadge->click();
        QTRY_COMPARE(badge.labels.last(), QString());
        noBadge->click();

        int refreshes = 0;
        // Ties the connection to this test, so the counter is not touched after the function
        // returns.
        QObject thumbnailsCounter;
        connect(ThumbnailChanges::shared(), &ThumbnailChanges::allThumbnailsChanged, &thumbnailsCounter,
                [&refreshes] { ++refreshes; });
        choose(QStringLiteral("showsThumbnailQuality"), 0);
        QCOMPARE(QRVCommon::Images::getQualitySmallShowImages(), 0);
        QCOMPARE(QRVCommon::Images::getQualityStringSmallShowImages(), QStringLiteral("w92"));
        QTRY_COMPARE(refreshes, 1);
        NotificationCenter::defaultCenter()->removeObserver(this);

        choose(QStringLiteral("metadataPrimaryLanguage"), QStringLiteral("de"));
        QCOMPARE(QRVCommon::TMDb::getPrimaryLanguage(), QStringLiteral("de"));
        // Back to "en", so the tests that follow do not run with German metadata.
        choose(QStringLiteral("metadataPrimaryLanguage"), QStringLiteral("en"));
        QCOMPARE(QRVCommon::TMDb::getPrimaryLanguage(), QStringLiteral("en"));

        // A subtitle language can be set back to none.
        for (const char *key : {"subtitlesPrimaryLanguage", "subtitlesSecondaryLanguage"}) {
            // Sets a real language first, so that going back to none is a change and not a value
            // that was already there.
            choose(QLatin1String(key), QStringLiteral("fre"));
            QCOMPARE(UserDefaults::standard()->stringForKey(QLatin1String(key)), QStringLiteral("fre"));
            QCOMPARE(control<QComboBox>(QLatin1String(key))->itemText(0), QStringLiteral("None"));
            choose(QLatin1String(key), QString());
            QCOMPARE(UserDefaults::standard()->stringForKey(QLatin1String(key)), QString());
        }
    }

    void searchSettingRebindsTheSearch()
    {
        // The view is a SettingsView by the factory in initTestCase(); its recorded search shows
        // which format was last bound.
        auto *view = static_cast<SettingsView *>(c()->contentView(1));
        auto *search = c()->window()->findChild<QLineEdit *>(QStringLiteral("searchField"));
        search->setText(QStringLiteral("heat"));
        // The handler is called directly, so the test does not depend on which signal of the field
        // starts a search.
        c()->searchTextChanged(QStringLiteral("heat"));
        // Needs the setting to be off at this point, as controlsReadAndWriteTheirDefaults() left
        // it. Without this check the next one could pass with no rebinding at all.
        QVERIFY(!view->search.toString().contains(QStringLiteral("overview")));
        control<QCheckBox>(QStringLiteral("searchTitleAndPlot"))->click();
        QTRY_VERIFY(view->search.toString().contains(QStringLiteral("overview")));
        // Switches the setting off again for the tests that follow.
        control<QCheckBox>(QStringLiteral("searchTitleAndPlot"))->click();
    }

    // Clearing the image cache empties its six folders, leaves the icons, posts one refresh and
    // shows the new size.
    void clearImageCache()
    {
        const QString root = QRVLocalizationPreferencesViewController::cacheFolder();
        QVERIFY(!root.isEmpty());
        for (const QString &f :
             QRVLocalizationPreferencesViewController::imageFolders() + QStringList{"icons"}) {
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + f));
            QFile file(root + QLatin1Char('/') + f + QStringLiteral("/x.jpg"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 1500 bytes per folder. The file is closed at the end of each pass of the loop, so
            // the data is on disk before the sizes are measured.
            file.write(QByteArray(1500, 'x'));
        }
        auto *pane = prefs()->localizationPane();
        pane->updateCacheSizes();
        // The six image folders hold 6 x 1500 = 9000 bytes. Counting the icons as well would give
        // 10500 and fail. The expected text comes from QLocale, so the check holds in whatever
        // locale the test runs.
        QTRY_COMPARE(pane->imageCacheField()->text(),
                     QLocale().formattedDataSize(9000, 2, QLocale::DataSizeSIFormat));
        int refreshes = 0;
        QObject thumbnailsCounter;
        connect(ThumbnailChanges::shared(), &ThumbnailChanges::allThumbnailsChanged, &thumbnailsCounter,
                [&refreshes] { ++refreshes; });
        pane->deleteImageCacheButton()->click();
        QTRY_COMPARE(refreshes, 1);
        // The button is enabled again once the work is done, so the folders are examined after
        // this point and not while they are being emptied.
        QTRY_VERIFY(pane->deleteImageCacheButton()->isEnabled());
        for (const QString &f : QRVLocalizationPreferencesViewController::imageFolders()) {
            // The folders themselves must stay; only their contents go.
            QVERIFY(QFileInfo(root + QLatin1Char('/') + f).isDir());
            QVERIFY(QDir(root + QLatin1Char('/') + f).isEmpty());
        }
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/icons/x.jpg")));
        QTRY_COMPARE(pane->imageCacheField()->text(),
                     QLocale().formattedDataSize(0, 2, QLocale::DataSizeSIFormat));
        // Gives a second refresh time to arrive before the count is compared again.
        QTest::qWait(20);
        QCOMPARE(refreshes, 1);
        NotificationCenter::defaultCenter()->removeObserver(this);
    }

    // The internet cache field measures the folder where the program's web session keeps TMDb
    // answers; Clear empties it.
    void internetCacheMeasuredAndCleared()
    {
        // The pane measures one folder and the session writes to one; unless they are the same,
        // the field would show a size that has nothing to do with the session.
        QCOMPARE(UrlSession::shared()->cacheDirectory(), QRVCommon::Images::getCacheDirectoryInternet());
        testsupport::FakeHttpServer server;
        UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), server.baseUrl().toString());
        // Removes the override even when a failed check returns early. Being declared after the
        // server, the guard runs before the server is destroyed, so the default does not outlive
        // the address it names.
        const auto restore =
            qScopeGuard([] { UserDefaults::standard()->removeObject(QStringLiteral("tmdbApiHost")); });
        // The max-age of an hour allows the session to keep the answer, and the 5000 bytes give
        // the field something to measure.
        server.addRoute("GET", QStringLiteral("/3/movie/603"),
                        testsupport::HttpAnswer::bytes(QByteArray(5000, 'x'), "application/json", 200,
                                                       {{"Cache-Control", "max-age=3600"}}));
        UrlRequest request;
        request.url = server.url(QStringLiteral("/3/movie/603"));
        QCOMPARE(UrlSession::shared()->sendAndWait(request).status, 200);
        auto *pane = prefs()->localizationPane();
        const QString empty = QLocale().formattedDataSize(0, 2, QLocale::DataSizeSIFormat);
        pane->updateCacheSizes();
        // Waits for a size that is not zero and leaves the amount open, since a cache may store
        // headers and its own data beside the body.
        QTRY_VERIFY(!pane->internetCacheField()->text().isEmpty() &&
                    pane->internetCacheField()->text() != empty);
        pane->deleteInternetCacheButton()->click();
        QTRY_COMPARE(pane->internetCacheField()->text(), empty);
        // Measures the folder itself, so a field that was merely reset to zero does not pass.
        QCOMPARE(QRVLocalizationPreferencesViewController::folderSize(
                     QRVCommon::Images::getCacheDirectoryInternet()),
                 quint64(0));
    }

    void defaultStoreCountryFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // de_DE names Germany, which has a store, so DE is kept. The C locale names no country,
        // and the MC of fr_MC is not among the stores; both fall back to US.
        QTest::newRow("a store's country") << "de_DE"
                                           << "DE";
        QTest::newRow("no country") << "C"
                                    << "US";
        QTest::newRow("a country without a store") << "fr_MC"
                                                   << "US";
    }

    // A missing store country comes from the locale when it names one of the stores.
    void defaultStoreCountryFollowsTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // A default-constructed QLocale is the current default locale, so this keeps the one to
        // restore.
        const QLocale before;
        const QString stored = UserDefaults::standard()->stringForKey(QStringLiteral("iTunesCountry"));
        // Puts back the locale and the stored country on each way out of the test, early returns
        // included.
        const auto restore = qScopeGuard([before, stored] {
            QLocale::setDefault(before);
            UserDefaults::standard()->setString(QStringLiteral("iTunesCountry"), stored);
        });
        QLocale::setDefault(QLocale(locale));
        // A stored country would hide the fallback, so it is removed after the new locale is set
        // and before the pane is built.
        UserDefaults::standard()->removeObject(QStringLiteral("iTunesCountry"));
        // Building the pane is what stores the missing country; it does not have to be shown.
        QRVLocalizationPreferencesViewController pane;
        QCOMPARE(UserDefaults::standard()->stringForKey(QStringLiteral("iTunesCountry")), expected);
    }

    void storeCountriesAndLanguages()
    {
        const QVariantList countries = QRVLocalizationPreferencesViewController::storeCountries();
        QCOMPARE(countries.size(), 130);
        QStringList descriptions;
        for (const QVariant &v : countries)
            descriptions << v.toMap().value(QStringLiteral("description")).toString();
        // Sorted with QString's plain comparison, which goes by character code and not by the
        // rules of a language, so the list must be in that same order.
        QStringList sorted = descriptions;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(descriptions, sorted);
        QVERIFY(descriptions.contains(QStringLiteral("Germany")));
        // A stored country was set on first showing, and it is one of the stores.
        const QString stored = UserDefaults::standard()->stringForKey(QStringLiteral("iTunesCountry"));
        QVERIFY(!stored.isEmpty());
        // The codes are what gets stored when a language is chosen, so no entry may come without
        // one.
        for (const auto &l : QRVLocalizationPreferencesViewController::metadataLanguages())
            QVERIFY(!l.iso3166Language.isEmpty());
        for (const auto &l : QRVSubtitlePreferencesViewController::subtitleLanguages())
            QVERIFY(!l.subLanguageID.isEmpty());
    }

    void escapeHidesTheWindow()
    {
        QApplication::setActiveWindow(prefs()->window());
        QTest::keyClick(prefs()->window(), Qt::Key_Escape);
        QTRY_VERIFY(!prefs()->window()->isVisible());
        m_app->openPreferences();
        // Checked without polling: opening the window again must make it visible before the call
        // returns.
        QVERIFY(prefs()->window()->isVisible());
    }
};

// Supplies main() with a QApplication, which the widgets need. The included moc output holds the
// meta-object code of the class above, through which Qt Test finds the slots.
QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"

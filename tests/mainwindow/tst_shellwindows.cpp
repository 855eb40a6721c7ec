// What's New at launch and on demand, the About window, the help button of alerts and the
// offline TV-show watchlist update.
#include "core/QRVCommonState.h"
#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVInfoWindows.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainWindowHooks.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "mainwindow/QRVTraktCommands.h"
#include "platform/NetworkMonitor.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"
#include "tests/support/window/MainWindowFakes.h"
#include "tests/support/window/MainWindowFixture.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Stands in for the desktop: initTestCase registers it for two URL schemes, so links opened
// through QDesktopServices are listed here in order and no browser starts. Tests clear the list
// before they act, or count on from what they recorded.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt calls this by the name given to setUrlHandler, so it has to stay a slot called "open"
    // that takes one QUrl.
    void open(const QUrl &url) { opened << url; }
};

// Trakt manager without a network: a test sets syncing to put it in the busy state and reads
// updates to see how many watchlist requests got through.
class FakeTrakt : public QRVTraktHook {
public:
    bool syncing = false;
    int updates = 0;
    bool isSyncing() const override { return syncing; }
    void syncWithTrakt(QWidget *) override {}
    void showTraktInfo(QWidget *) override {}
    void signOutFromTrakt(QWidget *) override {}
    void updateShowWatchlist() override { ++updates; }
};

// Searches all descendants for the dynamic property "tag" and returns the first match, or null. A
// widget without the property reads as 0, so 0 can't be used to look up a row part; the tests ask
// for 1, 3 and 5.
QWidget *tagged(QWidget *row, int tag)
{
    for (QWidget *w : row->findChildren<QWidget *>())
        if (w->property("tag").toInt() == tag)
            return w;
    return nullptr;
}

} // namespace

// All tests share one launched window, and Qt Test runs the slots in the order they are declared.
// State carries over: whatsNewAtLaunch waits for the controller that whatsNewRows then takes as
// present, so moving a test can change its result.
class TestShellWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Declared after m_home, so it is also destroyed first if cleanupTestCase did not get to reset
    // it.
    std::unique_ptr<testsupport::MainWindowFixture> m_window;
    ScriptedAlertPresenter *m_alerts = nullptr; // the window's
    QRVAppDelegate *m_app = nullptr;
    UrlRecorder m_urls;
    // Usage events in the order the window's hook reported them.
    QStringList m_events;
    // Borrowed: the unique_ptr handed out by the factory owns the fake. Null until the factory
    // runs with m_fakeTrakt set.
    FakeTrakt *m_trakt = nullptr;
    bool m_fakeTrakt = false;

    QRVMainFormController *c() const { return m_app->moviesController(); }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        m_window = std::make_unique<testsupport::MainWindowFixture>();
        m_alerts = &m_window->alerts;
        // Handlers are registered per scheme: https covers the web links, file the documents that
        // the About window opens from disk.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
        m_window->hooks.usageEvent = [this](const QString &e) { m_events << e; };
        // The program's Trakt manager until a test asks for the fake.
        m_window->hooks.makeTraktManager =
            [this, program = m_window->hooks.makeTraktManager](QRVTraktSyncDelegate *delegate,
                                                               QWidget *window, store::Context *context) {
                // The flag is read on each call, so a test can switch to the fake after launch.
                // The program's factory was copied into the capture before the hook was
                // overwritten; calling the hook from here instead would recurse.
                if (!m_fakeTrakt)
                    return program(delegate, window, context);
                auto t = std::make_unique<FakeTrakt>();
                // The pointer has to be taken before the move below empties t.
                m_trakt = t.get();
                return std::unique_ptr<QRVTraktHook>(std::move(t));
            };
        // No "2.4.0" default stored: this build's What's New has not been hidden.
        testsupport::MainWindowFixture::setVersion(QStringLiteral("2.4.0"), false);
        // Launched last, so that the hooks, URL handlers and version set above are in place when
        // the program starts.
        m_app = m_window->launch();
        QVERIFY(m_app);
    }

    void cleanupTestCase()
    {
        // Dropped before the fixture that launched the program goes away, so no stale pointer is
        // left behind.
        m_app = nullptr;
        m_window.reset();
        // Unset after the window is gone, so a link opened during teardown is still caught, and
        // before m_urls dies with this object, since Qt would keep calling it.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // The first reachable report opens What's New, modal; the check box hides it for this build.
    void whatsNewAtLaunch()
    {
        // The window opens from the event loop some time after launch, so this polls. The
        // controller can exist before its window is shown, hence the second wait.
        QTRY_VERIFY(c()->whatsNewController());
        QRVWhatsNewController *w = c()->whatsNewController();
        QTRY_VERIFY(w->window()->isVisible());
        QCOMPARE(w->window()->windowModality(), Qt::ApplicationModal);
        QCOMPARE(w->versionLabel->text(), QStringLiteral("Version 2.4"));
        QVERIFY(!w->hideThisWindowCheckBox->isChecked());
        QVERIFY(w->numberOfRows() > 0);
        w->hideThisWindowCheckBox->click();
        QCOMPARE(UserDefaults::standard()->boolForKey(QStringLiteral("2.4.0")), true);
        // Unchecking must store false and not remove the key: hasStoredValue tells a stored false
        // from a missing value, which boolForKey alone can't.
        w->hideThisWindowCheckBox->click();
        QCOMPARE(UserDefaults::standard()->hasStoredValue(QStringLiteral("2.4.0")), true);
        QCOMPARE(UserDefaults::standard()->boolForKey(QStringLiteral("2.4.0")), false);
        // A third click leaves the box checked, the state that the reopened window has to show
        // below.
        w->hideThisWindowCheckBox->click();
        w->closeWindow();
        QVERIFY(!w->window()->isVisible());
        // From the menu it opens again, with the box as stored.
        c()->showWhatsNew();
        QVERIFY(w->window()->isVisible());
        QVERIFY(w->hideThisWindowCheckBox->isChecked());
        w->closeWindow();
    }

    // The launch skips its touch-bar step: QRVCommon's flag stays off, no menu (nor submenu) offers
    // to customise a touch bar, and the View menu, where that step would add its item, holds what
    // this program puts there and nothing else.
    void launchSkipsTheTouchBarStep()
    {
        QVERIFY(!QRVCommon::State::touchBarAvailable());
        int items = 0;
        // Work list for a breadth-first walk: it starts with the menu bar's menus, and each
        // submenu found is appended until none are left.
        QList<QMenu *> menus;
        for (QAction *menu : c()->window()->menuBar()->actions())
            if (menu->menu())
                menus << menu->menu();
        while (!menus.isEmpty()) {
            for (QAction *a : menus.takeFirst()->actions()) {
                ++items;
                // Mnemonic marks, hyphens and spaces are dropped first, so "Customize Touch-&Bar"
                // becomes "CustomizeTouchBar" and is caught as well.
                const QString text = a->text().remove(u'&').remove(u'-').remove(u' ');
                QVERIFY2(!text.contains(QStringLiteral("TouchBar"), Qt::CaseInsensitive),
                         qPrintable(a->text()));
                if (a->menu())
                    menus << a->menu();
            }
        }
        // Without this the loop would pass on an empty menu bar.
        QVERIFY(items > 0);
        QStringList view;
        for (QAction *a : m_app->viewMenu()->actions()) {
            // Separators become "-" so that the grouping is compared too. Both prefixes cut below
            // are five characters long: "Hide Sidebar" and "Show Sidebar" each give "Sidebar".
            QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
            // The pane items say "Show" or "Hide" as the pane stands.
            if (text.startsWith(QLatin1String("Show ")) || text.startsWith(QLatin1String("Hide ")))
                text = text.mid(5);
            view << text;
        }
        // Compared item by item, so order and repeats count: "Files" stands in both groups. The
        // texts are raw, which is why the ampersand in "Cast && Crew" is doubled.
        const QStringList expected{QStringLiteral("Movies"),
                                   QStringLiteral("TV Shows"),
                                   QStringLiteral("Cast"),
                                   QStringLiteral("Crew"),
                                   QStringLiteral("Studios"),
                                   QStringLiteral("Files"),
                                   QStringLiteral("-"),
                                   QStringLiteral("Sidebar"),
                                   QStringLiteral("TV Shows Sidebar"),
                                   QStringLiteral("Inspector"),
                                   QStringLiteral("Inspector Bar"),
                                   QStringLiteral("Details"),
                                   QStringLiteral("Cast && Crew"),
                                   QStringLiteral("Files"),
                                   QStringLiteral("-"),
                                   QStringLiteral("Toggle Toolbar"),
                                   QStringLiteral("View Options\u2026")};
        QCOMPARE(view, expected);
    }

    void whatsNewRows()
    {
        QRVWhatsNewController *w = c()->whatsNewController();
        QVERIFY(w);
        // Builds one entry as the content list holds it. A null action or url leaves the key out
        // altogether, which is the case the fallbacks below depend on. The description holds a
        // backslash and an n, not a line break; the row is expected to turn them into one.
        const auto entry = [](const char *version, const char *action, const char *url) {
            QVariantMap m{{QStringLiteral("title"), QStringLiteral("T")},
                          {QStringLiteral("version"), QString::fromLatin1(version)},
                          {QStringLiteral("icon"), QStringLiteral("filterTemplate")},
                          {QStringLiteral("description"), QStringLiteral("First.\\nSecond.")},
                          {QStringLiteral("link"), QStringLiteral("More")}};
            if (action)
                m.insert(QStringLiteral("action"), QString::fromLatin1(action));
            if (url)
                m.insert(QStringLiteral("url"), QString::fromLatin1(url));
            return m;
        };
        w->setContent({entry("2.4", "newspage", "https://example.org/news/24"),
                       entry("2.3", "newspage", nullptr), entry("2.3", "nothing", nullptr),
                       entry("2.3", "supportpage", nullptr), entry("2.3", "help", nullptr)});
        // The 2.4 entry matches the running version and gets an empty version label; the 2.3 entry
        // is labelled with its own.
        QCOMPARE(qobject_cast<QLabel *>(tagged(w->rowView(0), 5))->text(), QString());
        QCOMPARE(qobject_cast<QLabel *>(tagged(w->rowView(1), 5))->text(), QStringLiteral("Version 2.3"));
        QCOMPARE(qobject_cast<QLabel *>(tagged(w->rowView(0), 1))->text(), QStringLiteral("First.\nSecond."));
        // Returns a copy of what this one click opened. The list is cleared first, so the rows
        // don't affect each other.
        auto click = [&](int row) {
            m_urls.opened.clear();
            qobject_cast<QPushButton *>(tagged(w->rowView(row), 3))->click();
            return m_urls.opened;
        };
        // Row 0 has its own url, which wins over the action. Row 1 has the same action without a
        // url and falls back to the blog page.
        QCOMPARE(click(0), QList<QUrl>{QUrl(QStringLiteral("https://example.org/news/24"))});
        QCOMPARE(click(1), QList<QUrl>{QRVAppDelegate::makerUrl(QStringLiteral("blog.html"))});
        // An unknown action opens nothing, yet its button is still styled as a link.
        QCOMPARE(click(2), QList<QUrl>());
        QVERIFY(qobject_cast<QPushButton *>(tagged(w->rowView(2), 3))->font().underline());
        QCOMPARE(click(3),
                 QList<QUrl>{QRVAppDelegate::makerUrl(QStringLiteral("support/cinetrove/contact.html"))});
        QCOMPARE(click(4),
                 QList<QUrl>{QRVAppDelegate::makerUrl(QStringLiteral("support/cinetrove/help.html"))});
        // Unstyled rows for measuring have no wired link.
        QWidget *plain = w->getRowView(0, false);
        QVERIFY(!qobject_cast<QPushButton *>(tagged(plain, 3))->font().underline());
        // The row from getRowView is the caller's to delete here, unlike those from rowView, which
        // stay with the list.
        delete plain;
        // Puts the program's own entries back, so the width checks below run on the real texts.
        w->setContent(QRVWhatsNewController::readEntries());
        QVERIFY(QRVWhatsNewController::readEntries(QStringLiteral(":/missing.json")).isEmpty());

        // Shown at any width, every row fits the list: the text wraps, nothing is cut off.
        for (const int width : {560, 420, 800}) {
            w->window()->resize(width, 520);
            w->window()->show();
            QVERIFY(QTest::qWaitForWindowExposed(w->window()));
            auto *list = w->window()->findChild<QListWidget *>();
            QVERIFY(list);
            // The rows follow the resize once layout events have run, so this waits for row 0
            // before the others are checked without waiting.
            QTRY_COMPARE(w->rowView(0)->width(), list->viewport()->width());
            for (int row = 0; row < list->count(); ++row)
                QVERIFY(w->rowView(row)->width() <= list->viewport()->width());
            QVERIFY(!list->horizontalScrollBar()->isVisible());
        }
        // The window is application modal and would otherwise stay up over the main window in the
        // tests that follow.
        w->window()->hide();
    }

    void aboutWindow()
    {
        // With no display name set, Qt falls back to the application name, which the field is
        // compared with.
        QGuiApplication::setApplicationDisplayName(QString());
        m_app->showAboutWindow();
        VizozaAboutController *about = m_app->aboutWindowController();
        QVERIFY(about && about->window()->isVisible());
        QCOMPARE(about->applicationField->text(), QCoreApplication::applicationName());
        QCOMPARE(about->versionField->text(), QStringLiteral("Version 2.4 (Build 2.4.0)"));
        QVERIFY(about->copyrightField->text().startsWith(QStringLiteral("Copyright ©")));
        // The program's icon stands in the window, above its name.
        QLabel *icon = about->applicationIcon;
        QVERIFY(icon);
        QCOMPARE(icon->window(), about->window());
        QVERIFY(icon->isVisible());
        QVERIFY(!icon->pixmap().isNull());
        // Measured in device-independent pixels: on a screen with ratio 2 the pixmap has 128 x 128
        // real pixels and still counts as 64 x 64.
        QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), QSize(64, 64));
        QVERIFY(icon->geometry().bottom() < about->applicationField->geometry().top());
        m_urls.opened.clear();
        about->websiteButton->click();
        QCOMPARE(m_urls.opened, QList<QUrl>{QRVAppDelegate::makerUrl(QString())});
        about->openAcknowledgements();
        about->openEula();
        // The list is not cleared after the website click, so index 0 is the website, 1 the
        // acknowledgements and 2 the licence.
        QCOMPARE(m_urls.opened.size(), 3);
        QVERIFY(m_urls.opened.at(1).isLocalFile());
        QFile ack(m_urls.opened.at(1).toLocalFile());
        QVERIFY(ack.open(QIODevice::ReadOnly));
        QVERIFY(ack.readAll().contains("Acknowledgements"));
        about->closeWindow();
    }

    // Each row pairs an alert's message with the help page its button must open. Two different
    // restore messages share one anchor, and an unknown message gets the page without an anchor.
    void alertHelp_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("path");
        QTest::newRow("subtitles") << "Subtitles not found"
                                   << "support/cinetrove/help.html#subtitles";
        QTest::newRow("restore question") << "Restoring database from backup"
                                          << "support/cinetrove/help.html#backup";
        QTest::newRow("restore") << "Restore failed"
                                 << "support/cinetrove/help.html#backup";
        QTest::newRow("other") << "Something else"
                               << "support/cinetrove/help.html";
    }

    void alertHelp()
    {
        QFETCH(QString, message);
        QFETCH(QString, path);
        m_urls.opened.clear();
        QVERIFY(c()->alertShowHelp(message));
        QCOMPARE(m_urls.opened, QList<QUrl>{QRVAppDelegate::makerUrl(path)});
    }

    // A later launch's request brings the main window back, also when it was minimized.
    void laterLaunchBringsTheWindowForward()
    {
        // Declared before the instance, so the folder outlives the lock file kept in it.
        QTemporaryDir data;
        SingleInstance instance(QStringLiteral("com.quillfen.shellwindows"),
                                data.filePath(QStringLiteral("Cinetrove.lock")));
        m_app->setSingleInstance(&instance);
        QWidget *w = c()->window();
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());
        // Called directly in place of a request from a second process. The window must be back
        // when it returns, as the checks don't wait.
        instance.Activate({});
        QVERIFY(!w->isMinimized());
        QVERIFY(w->isVisible());
        // The instance is a local, so the delegate has to let go of it before this function ends.
        m_app->setSingleInstance(nullptr);
    }

    // A second process on the same catalog says that it is in use and does not go on.
    void catalogInUseIsSaid()
    {
        QTemporaryDir data;
        const QString folder = data.filePath(QStringLiteral("quillfen.Cinetrove"));
        const QString lock = folder + QStringLiteral("/Cinetrove.lock");
        // The names differ and the lock path is the same, so the refusal of the second instance
        // comes from the lock file. The first stays alive and keeps its lock throughout.
        SingleInstance first(QStringLiteral("com.quillfen.first"), lock);
        SingleInstance second(QStringLiteral("com.quillfen.second"), lock);
        m_alerts->clear();
        QVERIFY(QRVAppDelegate::launchGoesOn(first));
        QVERIFY(m_alerts->shown().isEmpty());
        // Queued before the call, because the alert is answered while launchGoesOn is still
        // running.
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        QVERIFY(!QRVAppDelegate::launchGoesOn(second));
        QCOMPARE(m_alerts->shown().size(), 1);
        QCOMPARE(m_alerts->shown().first().alert.messageText,
                 QStringLiteral("The catalog is in use by another running Cinetrove"));
        QVERIFY(m_alerts->shown().first().alert.informativeText.contains(folder));
        m_alerts->clear();
    }

    // The hooks give the window a Trakt manager, so the command is on; refused during a scan or a sync.
    void showWatchlistUpdate()
    {
        // Looks through the top-level menus afresh on each call. A missing or renamed command
        // counts as off, so the checks fail then too.
        const auto commandOn = [this] {
            for (QAction *menu : c()->window()->menuBar()->actions())
                if (menu->menu())
                    for (QAction *a : menu->menu()->actions())
                        if (a->text() == QStringLiteral("Update TV Show Watchlist"))
                            return a->isEnabled();
            return false;
        };
        QVERIFY(commandOn());
        m_fakeTrakt = true;
        QVERIFY(commandOn());
        m_alerts->clear();
        m_events.clear();

        // The busy flag is global. It is cleared right after the call and before the comparisons,
        // since a failed QCOMPARE leaves the function and would keep it set for what follows.
        QRVCommon::State::setScanningIsBusy(true);
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->updateShowWatchlist();
        QRVCommon::State::setScanningIsBusy(false);
        QCOMPARE(m_alerts->shown().last().alert.messageText,
                 QStringLiteral("Watchlist update is not possible during a file scan"));
        // A refused update must not be reported as a usage event.
        QVERIFY(m_events.isEmpty());

        c()->trakt()->updateShowWatchlist();
        // Set by now only if the factory ran again after m_fakeTrakt was switched on, so this also
        // shows that the fake is in use.
        QVERIFY(m_trakt);
        QCOMPARE(m_trakt->updates, 1);
        QCOMPARE(m_events, QStringList{QStringLiteral("updateShowWatchlist")});

        m_trakt->syncing = true;
        m_alerts->enqueueAnswer(Alert::FirstButtonReturn);
        c()->trakt()->updateShowWatchlist();
        QCOMPARE(m_alerts->shown().last().alert.messageText,
                 QStringLiteral("Cinetrove is currently syncing with Trakt."));
        // Still 1 from the call before: the refusal stops the request ahead of the manager.
        QCOMPARE(m_trakt->updates, 1);
        m_trakt->syncing = false;
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestShellWindows)
#include "tst_shellwindows.moc"

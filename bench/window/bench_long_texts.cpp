// The launch, the first show of every view of the main window of the program's own views and the
// first opening of the Preferences window, over a small catalog whose every text that shows (names,
// titles, overviews, biographies, characters, jobs, file names and folders, the files' and their
// tracks' technical texts, the genres', countries' and location's names, the country codes) is
// 65,536 characters long (what a catalog stores at most), against the same catalog with texts of
// 40 characters (the baseline, in the same run); and the paint of the Sidekick's title line with a
// title of 65,536 characters. Each side runs seven rounds (a step of ordinary texts takes 15-35 ms,
// so a median of three moved with one slow round) on a fresh catalog, made by a first launch; the
// window is then launched anew over it and timed:
//   launch    from the launch call until the window is on screen and painted;
//   Movies    from then until the Movies view's rows and the sidebar's have landed and show, with
//             the first row selected, laid out and painted (the first open of the view the window
//             opens on);
//   the rest  each view's first switch, from the view's request until its rows have landed and
//             show with the first row of each list selected, laid out and painted;
//   Preferences  the Preferences window's first opening, with its genre and country lists, from
//             the menu item's call until the window shows, laid out and painted.
//
// Prints per side and step the median time in ms, then per step <step>_ms=<the long texts' median>
// with its ratio to the ordinary texts' (goal for each: under 150 ms and within 2x of the ordinary
// texts), title_paint_ms=<median paint of the long title> (goal: under 100),
// long_text_ratio=<the largest ratio> and, last, long_text_switch_ms=<the slowest long step>.
// Ends with status 1 when a figure misses its goal.

#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
#include "mainwindow/QRVMainSidebar.h"
#include "mainwindow/QRVPreferences.h"
#include "mainwindow/QRVToolbarWindow.h"
#include "sidekick/QRVSidekickTitleField.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/TextCatalog.h"
#include "tests/support/window/MainWindowFixture.h"
#include "views/controls/QRVContentView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int kRounds = 7;
constexpr double kGoalMs = 150;
constexpr double kGoalRatio = 2.0;
constexpr double kTitlePaintGoalMs = 100;
constexpr int kLaunch = 0;       // the step of the launch, beside the views' tags
constexpr int kPreferences = -1; // the step of the Preferences window

const std::pair<int, const char *> kSteps[] = {{kLaunch, "launch"},
                                               {QRVContentViewMovies, "Movies"},
                                               {QRVContentViewFiles, "Files"},
                                               {QRVContentViewCast, "Cast"},
                                               {QRVContentViewCrew, "Crew"},
                                               {QRVContentViewStudios, "Studios"},
                                               {QRVContentViewTVShows, "TV Shows"},
                                               {kPreferences, "Preferences"}};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the events until `done`, without the sleeps of a test's wait; false after 20 s.
bool runUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done())
            QThread::usleep(100);
    }
    return true;
}

// The view's rows have landed; then the first row of each of its lists is selected and the
// window laid out and painted.
void showFirstRow(QRVMainFormController *controller, int tag)
{
    QRVContentView *view = controller->contentView(tag);
    if (!view || !runUntil([view] { return view->arrangedObjectCount() > 0; }))
        qFatal("the rows of view %d did not land", tag);
    for (QAbstractItemView *list : view->view()->findChildren<QAbstractItemView *>())
        if (list->isVisible() && list->model() && list->model()->rowCount() > 0 &&
            !list->currentIndex().isValid())
            list->setCurrentIndex(list->model()->index(0, 0));
    QCoreApplication::processEvents();
    controller->window()->grab();
}

// The time of each step, in ms, over a fresh catalog of texts `length` long.
std::map<int, double> stepTimes(qsizetype length)
{
    std::map<int, double> out;
    testsupport::TempHome home;
    {
        testsupport::MainWindowFixture maker(nullptr);
        if (!maker.launch(
                [length](store::Context *context) { return testsupport::fillWithTexts(context, length); },
                true))
            qFatal("the catalog was not made");
        maker.close();
    }
    testsupport::MainWindowFixture window(nullptr);
    QElapsedTimer timer;
    timer.start();
    QRVAppDelegate *app = window.launch(nullptr, true);
    if (!app)
        qFatal("the main window did not launch");
    QRVMainFormController *controller = app->moviesController();
    controller->window()->grab();
    out[kLaunch] = msSince(timer);
    timer.start();
    if (!runUntil([controller] { return !controller->sidebar()->isUpdating(); }))
        qFatal("the sidebar did not land");
    showFirstRow(controller, QRVContentViewMovies);
    out[QRVContentViewMovies] = msSince(timer);
    for (const auto &[tag, name] : kSteps) {
        if (tag == kLaunch || tag == QRVContentViewMovies || tag == kPreferences)
            continue;
        timer.start();
        controller->switchToView(tag);
        showFirstRow(controller, tag);
        out[tag] = msSince(timer);
    }
    timer.start();
    app->openPreferences();
    QWidget *preferences = app->preferencesController()->window();
    if (!runUntil([preferences] { return preferences->isVisible(); }))
        qFatal("the Preferences window did not open");
    QCoreApplication::processEvents();
    preferences->grab();
    out[kPreferences] = msSince(timer);
    window.close();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    testsupport::MainWindowFixture::setVersion(QStringLiteral("1.0.0"));

    std::map<int, std::vector<double>> ordinary, stored;
    for (int round = 0; round < kRounds; ++round) {
        for (const auto &[tag, ms] : stepTimes(40))
            ordinary[tag].push_back(ms);
        for (const auto &[tag, ms] : stepTimes(65536))
            stored[tag].push_back(ms);
    }
    bool met = true;
    double slowestStored = 0, largestRatio = 0;
    for (const auto &[tag, name] : kSteps) {
        const double a = median(ordinary[tag]), b = median(stored[tag]);
        const double ratio = a > 0 ? b / a : 0.0;
        slowestStored = std::max(slowestStored, b);
        largestRatio = std::max(largestRatio, ratio);
        const bool ok = b < kGoalMs && ratio <= kGoalRatio;
        met = met && ok;
        std::printf("%s: %.1f ms with texts of 40 characters, %.1f ms with texts of 65,536\n", name, a, b);
        QString key = QString::fromLatin1(name).toLower();
        key.replace(QLatin1Char(' '), QString());
        std::printf("%s_ms=%.1f ratio=%.2f (goal: under %.0f ms, within %.0fx)%s\n", qPrintable(key), b,
                    ratio, kGoalMs, kGoalRatio, ok ? "" : " MISSED");
    }

    QRVSidekickTitleField title;
    title.setAttributedTitle(testsupport::wordsText(QStringLiteral("Show"), 65536), 0, 40, 40, 65496);
    title.resize(600, title.sizeHint().height());
    std::vector<double> paints;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        title.grab();
        paints.push_back(msSince(timer));
    }
    const double paint = median(paints);
    met = met && paint < kTitlePaintGoalMs;
    std::printf("title_paint_ms=%.2f (goal: under %.0f)\n", paint, kTitlePaintGoalMs);
    std::printf("long_text_ratio=%.2f\n", largestRatio);
    std::printf("long_text_switch_ms=%.1f\n", slowestStored);
    return met ? 0 : 1;
}

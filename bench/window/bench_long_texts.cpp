// The first show of the Files, Cast, Crew, Studios and TV Shows views, with the main window of the
// program's own views, over a small catalog whose every name, title, overview, biography,
// character, job and file name is 65,536 characters long (what a catalog stores at most), against
// the same catalog with texts of 40 characters (the baseline, in the same run); and the paint of
// the Sidekick's title line with a title of 65,536 characters. Each side runs three rounds on a
// fresh catalog; a switch counts from the view's request until the window has been laid out and
// painted with the first row of each list selected.
//
// Prints per side and view the median switch time in ms, then title_paint_ms=<median paint of the
// long title> (goal: under 100), long_text_ratio=<the slowest long switch / the slowest ordinary
// one> and, last, long_text_switch_ms=<the slowest long switch> (goal: under 290, no slower than a
// switch over a large catalog of ordinary texts). What a long text still costs is the layout of
// the inspectors' wrapping fields, each cut to QRVTextField::MaxShownCharacters.

#include "mainwindow/QRVAppDelegate.h"
#include "mainwindow/QRVMainFormController.h"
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

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int kRounds = 3;

const std::pair<int, const char *> kViews[] = {{QRVContentViewFiles, "Files"},
                                               {QRVContentViewCast, "Cast"},
                                               {QRVContentViewCrew, "Crew"},
                                               {QRVContentViewStudios, "Studios"},
                                               {QRVContentViewTVShows, "TV Shows"}};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The first switch to each view, in ms, over a fresh catalog of texts `length` long.
std::map<int, double> switchTimes(qsizetype length)
{
    std::map<int, double> out;
    testsupport::TempHome home;
    testsupport::MainWindowFixture window(nullptr);
    QRVAppDelegate *app = window.launch(
        [length](store::Context *context) { return testsupport::fillWithTexts(context, length); }, true);
    if (!app)
        qFatal("the main window did not launch");
    QRVMainFormController *controller = app->moviesController();
    QWidget *frame = controller->window();
    frame->grab();
    for (const auto &[tag, name] : kViews) {
        QElapsedTimer timer;
        timer.start();
        controller->switchToView(tag);
        QCoreApplication::processEvents();
        for (QAbstractItemView *list :
             controller->contentView(tag)->view()->findChildren<QAbstractItemView *>())
            if (list->isVisible() && list->model() && list->model()->rowCount() > 0 &&
                !list->currentIndex().isValid())
                list->setCurrentIndex(list->model()->index(0, 0));
        QCoreApplication::processEvents();
        frame->grab();
        out[tag] = double(timer.nsecsElapsed()) / 1e6;
    }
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
        for (const auto &[tag, ms] : switchTimes(40))
            ordinary[tag].push_back(ms);
        for (const auto &[tag, ms] : switchTimes(65536))
            stored[tag].push_back(ms);
    }
    double slowestOrdinary = 0, slowestStored = 0;
    for (const auto &[tag, name] : kViews) {
        const double a = median(ordinary[tag]), b = median(stored[tag]);
        slowestOrdinary = std::max(slowestOrdinary, a);
        slowestStored = std::max(slowestStored, b);
        std::printf("%s: first switch %.1f ms with texts of 40 characters, %.1f ms with texts of 65,536\n",
                    name, a, b);
    }

    QRVSidekickTitleField title;
    title.setAttributedTitle(testsupport::wordsText(QStringLiteral("Show"), 65536), 0, 40, 40, 65496);
    title.resize(600, title.sizeHint().height());
    std::vector<double> paints;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        title.grab();
        paints.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("title_paint_ms=%.2f\n", median(paints));
    std::printf("long_text_ratio=%.2f\n", slowestOrdinary > 0 ? slowestStored / slowestOrdinary : 0.0);
    std::printf("long_text_switch_ms=%.1f\n", slowestStored);
    return 0;
}

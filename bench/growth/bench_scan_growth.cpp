// A location scan of one large folder of small files against a fake TMDb, in two kinds: every file
// its own title, and every file the same title. Each kind runs in a process of its own, so that its
// peak memory is its own. The cost of adding a file must not grow with the catalog: prints, per
// kind, the time per file of the last 10,000 files over that of the first 10,000 with the peak
// resident memory beside it and, last, scan_growth_ratio=<the larger of the two ratios> with
// peak_rss_per_file=<the larger of the two kinds' peak resident memory over what the process held
// when the scan began, in bytes per file>. The two kinds run at the same time.
//
//   bench_scan_growth [files]   (100000 unless given; fewer for trying)

#include "bench/support/PeakMemory.h"
#include "bench/support/ScanToEnd.h"
#include "core/CatalogModel.h"
#include "core/File.h"
#include "platform/UserDefaults.h"
#include "resources/Resources.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::RecordedRequest;

namespace {

constexpr int kDefaultFiles = 100000;
constexpr int kWindow = 10000; // files at each end of the scan
const testsupport::HttpHeaders kHeaders{{"X-RateLimit-Remaining", "1000"}};

int numberIn(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const auto m = digits.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void addTmdb(FakeHttpServer &tmdb, bool oneTitle)
{
    tmdb.addHandler("GET", QStringLiteral("/3/search/movie"), [oneTitle](const RecordedRequest &r) {
        const int id = oneTitle ? 4242 : 10000 + numberIn(r.queryValue("query"));
        return HttpAnswer::json(
            QJsonObject{{"page", 1},
                        {"results", QJsonArray{QJsonObject{{"id", id},
                                                           {"title", r.queryValue("query")},
                                                           {"release_date", "2001-05-04"},
                                                           {"vote_average", 7.1},
                                                           {"vote_count", 1000}}}}},
            200, kHeaders);
    });
    tmdb.addHandler("GET", QStringLiteral("/3/movie/*"), [](const RecordedRequest &r) {
        const int id = numberIn(r.path.mid(9));
        QJsonArray cast, crew;
        for (int i = 0; i < 3; ++i) {
            cast.append(QJsonObject{{"id", 1 + (id * 3 + i) % 5000},
                                    {"name", QStringLiteral("Person %1").arg((id * 3 + i) % 5000)},
                                    {"character", "Role"},
                                    {"credit_id", QStringLiteral("c%1-%2").arg(id).arg(i)},
                                    {"order", i}});
        }
        crew.append(QJsonObject{{"id", 9000 + id % 500},
                                {"name", QStringLiteral("Director %1").arg(id % 500)},
                                {"job", "Director"},
                                {"credit_id", QStringLiteral("d%1").arg(id)}});
        return HttpAnswer::json(
            QJsonObject{
                {"id", id},
                {"title", QStringLiteral("Film %1").arg(id)},
                {"runtime", 120},
                {"genres", QJsonArray{QJsonObject{{"id", 18 + id % 5}, {"name", "Genre"}}}},
                {"production_companies", QJsonArray{QJsonObject{{"id", 1 + id % 20}, {"name", "Studio"}}}},
                {"production_countries", QJsonArray{QJsonObject{{"iso_3166_1", "US"}, {"name", "USA"}}}},
                {"spoken_languages", QJsonArray{QJsonObject{{"iso_639_1", "en"}, {"name", "English"}}}},
                {"credits", QJsonObject{{"cast", cast}, {"crew", crew}}}},
            200, kHeaders);
    });
}

// Every file is one that no media reader recognises, each with its log line: not printed.
void dropMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// One kind in this process: prints "<kind>_growth_ratio=… <kind>_peak_rss_kb=… <kind>_ms=…".
int runKind(const QString &kind, int files)
{
    qInstallMessageHandler(dropMessage);
    testsupport::TempHome home;
    resources::init();
    const bool oneTitle = kind == QLatin1String("one_title");
    FakeHttpServer tmdb;
    addTmdb(tmdb, oneTitle);
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), tmdb.baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbImageHost"), tmdb.baseUrl().toString());
    UserDefaults::standard()->setBool(QStringLiteral("omitAVFoundation"), true);
    UserDefaults::standard()->setBool(QStringLiteral("subtitlesScanExternalFiles"), false);

    // One folder of small files that no media reader recognises: the scan's own cost per file.
    const QString root = home.filePath(QStringLiteral("Large Folder"));
    QDir().mkpath(root);
    for (int i = 0; i < files; ++i) {
        const QString name =
            oneTitle ? QStringLiteral("The Film (2001) part %1.mkv").arg(i, 6, 10, QLatin1Char('0'))
                     : QStringLiteral("Film %1 (2001).mkv").arg(i, 6, 10, QLatin1Char('0'));
        QFile f(root + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly) || f.write("x", 1) != 1)
            return 1;
    }

    store::Coordinator coordinator(catalogModel());
    if (!coordinator.addStore(home.filePath(QStringLiteral("growth.db3"))))
        return 1;
    store::Context main(store::Context::MainQueue, &coordinator);

    // Every file's operation ends with one save of the scan's context: its time stamps the file.
    QElapsedTimer clock;
    clock.start();
    QMutex mutex;
    std::vector<qint64> saved;
    saved.reserve(size_t(files) + 16);
    QObject::connect(
        &coordinator, &store::Coordinator::contextDidSave, &coordinator,
        [&](store::Context *context, const store::SaveNotification &) {
            if (context == &main)
                return;
            QMutexLocker lock(&mutex);
            saved.push_back(clock.nsecsElapsed());
        },
        Qt::DirectConnection);
    // The fake server's request log would grow with the scan: emptied as it goes.
    QTimer clearLog;
    QObject::connect(&clearLog, &QTimer::timeout, &clearLog, [&tmdb] { tmdb.clear(); });
    clearLog.start(1000);

    // A hundred thousand files take longer than the usual ten minutes on a busy machine.
    const qint64 startKb = bench::residentKb();
    const double ms = bench::scanToEnd(&main, root, 3 * 3600 * 1000);
    store::FetchRequest matched(File::entityName());
    matched.predicate = store::Predicate::format(QStringLiteral("file_movie != nil"));
    const int matchedFiles = main.countForFetchRequest(matched);

    const int window = std::min(kWindow, files / 2);
    double ratio = 0.0;
    if (int(saved.size()) >= 2 * window && window > 1) {
        const double first = double(saved[size_t(window)] - saved[0]) / window;
        const double last = double(saved.back() - saved[saved.size() - 1 - size_t(window)]) / window;
        ratio = first > 0 ? last / first : 0.0;
        std::printf("%s_first_us_per_file=%.1f %s_last_us_per_file=%.1f\n", qPrintable(kind), first / 1e3,
                    qPrintable(kind), last / 1e3);
    }
    std::printf("%s_files=%d %s_matched=%d %s_saves=%d %s_ms=%.0f\n", qPrintable(kind), files,
                qPrintable(kind), matchedFiles, qPrintable(kind), int(saved.size()), qPrintable(kind), ms);
    const qint64 peakKb = bench::peakResidentKb();
    std::printf("%s_growth_ratio=%.2f %s_peak_rss_kb=%lld %s_peak_rss_per_file=%.0f\n", qPrintable(kind),
                ratio, qPrintable(kind), static_cast<long long>(peakKb), qPrintable(kind),
                files > 0 ? double(peakKb - startKb) * 1024.0 / files : 0.0);
    std::fflush(stdout);
    return ms >= 0 && matchedFiles == files ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("--kind"))
        return runKind(args.at(2), args.at(3).toInt());

    const int files = args.size() >= 2 && args.at(1).toInt() > 0 ? args.at(1).toInt() : kDefaultFiles;
    double worst = 0.0;
    qint64 peak = 0;
    double perFile = 0.0;
    bool ok = true;
    // Both kinds at once, each in its own process: the run takes half as long, and each kind's
    // first and last files meet the same load.
    const QStringList kinds{QStringLiteral("many_titles"), QStringLiteral("one_title")};
    std::vector<std::unique_ptr<QProcess>> children;
    for (const QString &kind : kinds) {
        auto child = std::make_unique<QProcess>();
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(app.applicationFilePath(), {QStringLiteral("--kind"), kind, QString::number(files)});
        children.push_back(std::move(child));
    }
    static const QRegularExpression ratio(
        QStringLiteral("_growth_ratio=([0-9.]+) \\S+_peak_rss_kb=(\\d+) \\S+_peak_rss_per_file=(-?\\d+)"));
    for (const auto &child : children) {
        if (!child->waitForFinished(-1))
            return 1;
        const QString out = QString::fromUtf8(child->readAllStandardOutput());
        std::printf("%s", qPrintable(out));
        ok = ok && child->exitCode() == 0;
        const auto m = ratio.match(out);
        if (m.hasMatch()) {
            worst = std::max(worst, m.captured(1).toDouble());
            peak = std::max(peak, m.captured(2).toLongLong());
            perFile = std::max(perFile, m.captured(3).toDouble());
        } else {
            ok = false;
        }
    }
    std::printf("scan_growth_ratio=%.2f peak_rss_per_file=%.0f peak_rss_kb=%lld files=%d\n", worst, perFile,
                static_cast<long long>(peak), files);
    if (!ok)
        std::printf("error: a kind did not catalogue and match every file\n");
    return ok ? 0 : 1;
}

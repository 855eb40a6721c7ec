/*
 * Ties file names to TMDb answers through numbers alone, with no shared table between the two
 * halves. The folder maker writes a number into each name, the search handlers turn the number in
 * the query into an id, and the film and season handlers compute their answers from the numbers in
 * the request path. Equal requests therefore get equal answers, whatever order the scan's threads
 * send them in. The handlers and host settings have to be in place before a scan starts; the files
 * can be made before or after them.
 */
#pragma once

// A folder of small media files (300 unless asked: half films and half episodes of 10 shows), and a
// fake TMDb without delays that matches every one of them with full credits: the scan the
// benchmarks run with TMDb matching.

#include "platform/UserDefaults.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/MediaFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace bench {

namespace tmdbscan {

constexpr int kMovies = 150;
constexpr int kShows = 10;
constexpr int kSeasons = 3;
constexpr int kEpisodes = 5; // 10 x 3 x 5 = 150 episode files

// Sent with each answer, so a client that paces itself by the remaining allowance finds 1000
// requests left and has no cause to wait. The static is built once, on first use.
inline const testsupport::HttpHeaders &headers()
{
    static const testsupport::HttpHeaders h{{"X-RateLimit-Remaining", "1000"}};
    return h;
}

// Makes count people with consecutive ids from base, so calls with the same base describe the same
// people and overlapping ranges share some. The values are dealt out in turn: four people with the
// four jobs get one job each. values must not be empty, as the remainder would divide by zero.
// Entries keyed by "character" also get their position as "order".
inline QJsonArray people(int base, int count, const QString &key, const QStringList &values)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        QJsonObject o{{"id", base + i},
                      {"name", QStringLiteral("Person %1").arg(base + i)},
                      {"profile_path", QStringLiteral("/p%1.jpg").arg(base + i)},
                      {"credit_id", QStringLiteral("c%1").arg(base + i)},
                      {key, values.at(i % values.size())}};
        if (key == QLatin1String("character"))
            o.insert("order", i);
        out.append(o);
    }
    return out;
}

// Takes the first run of digits and ignores later ones: "Movie 007 (2001)" gives 7, not 2001. Text
// without digits gives 0.
inline int numberIn(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const auto m = digits.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace tmdbscan

// Answers the searches, films, shows and seasons of the folder's files, and points the program's
// TMDb API and image hosts at `tmdb`.
inline void addTmdb(testsupport::FakeHttpServer &tmdb)
{
    // Both hosts lead to the same fake server, so API and image requests that use these settings
    // stay on this machine.
    UserDefaults::standard()->setObject(QStringLiteral("tmdbApiHost"), tmdb.baseUrl().toString());
    UserDefaults::standard()->setObject(QStringLiteral("tmdbImageHost"), tmdb.baseUrl().toString());
    using testsupport::HttpAnswer;
    using testsupport::RecordedRequest;
    using namespace tmdbscan;
    const QStringList jobs{QStringLiteral("Director"), QStringLiteral("Writer"), QStringLiteral("Producer"),
                           QStringLiteral("Editor")};
    tmdb.addHandler("GET", QStringLiteral("/3/search/movie"), [](const RecordedRequest &r) {
        // The number from the file name becomes the film's id: a query for "Movie 007" answers
        // with 10007, which the details handler below finds again in the path. The title repeats
        // the query, so it agrees with what was searched for.
        const int n = numberIn(r.queryValue("query"));
        return HttpAnswer::json(
            QJsonObject{{"page", 1},
                        {"results", QJsonArray{QJsonObject{{"id", 10000 + n},
                                                           {"title", r.queryValue("query")},
                                                           {"poster_path", QStringLiteral("/m%1.jpg").arg(n)},
                                                           {"release_date", "2001-05-04"},
                                                           {"vote_average", 7.1},
                                                           {"vote_count", 1000}}}}},
            200, headers());
    });
    tmdb.addHandler("GET", QStringLiteral("/3/movie/*"), [jobs](const RecordedRequest &r) {
        // Skips the nine characters of "/3/movie/"; otherwise the 3 of the API version would be
        // the first number found.
        const int id = numberIn(r.path.mid(9));
        // Ids leave 100 people per film, with the cast from +0 and the crew from +50. Film 10007
        // has cast 1000700 to 1000714 and crew 1000750 to 1000757, so two films share nobody.
        // Genres and companies do repeat, through the remainders by 5 and 20.
        return HttpAnswer::json(
            QJsonObject{
                {"id", id},
                {"title", QStringLiteral("Film %1").arg(id)},
                {"runtime", 120},
                {"budget", 1000000},
                {"imdb_id", QStringLiteral("tt%1").arg(id)},
                {"genres", QJsonArray{QJsonObject{{"id", 18 + id % 5}, {"name", "Genre"}}}},
                {"production_companies", QJsonArray{QJsonObject{{"id", id % 20}, {"name", "Studio"}}}},
                {"production_countries", QJsonArray{QJsonObject{{"iso_3166_1", "US"}, {"name", "USA"}}}},
                {"spoken_languages", QJsonArray{QJsonObject{{"iso_639_1", "en"}, {"name", "English"}}}},
                {"credits", QJsonObject{{"cast", people(id * 100, 15, "character", {"Role"})},
                                        {"crew", people(id * 100 + 50, 8, "job", jobs)}}}},
            200, headers());
    });
    tmdb.addHandler("GET", QStringLiteral("/3/search/tv"), [](const RecordedRequest &r) {
        // Show ids start at 500, so "Series 3" answers with 503, well apart from the film ids.
        const int n = numberIn(r.queryValue("query"));
        return HttpAnswer::json(
            QJsonObject{{"page", 1},
                        {"results", QJsonArray{QJsonObject{{"id", 500 + n},
                                                           {"name", r.queryValue("query")},
                                                           {"poster_path", "/show.jpg"}}}}},
            200, headers());
    });
    tmdb.addHandler("GET", QStringLiteral("/3/tv/*"), [](const RecordedRequest &r) {
        const int id = numberIn(r.path.mid(7));
        return HttpAnswer::json(
            QJsonObject{{"id", id},
                        {"name", QStringLiteral("Show %1").arg(id)},
                        {"external_ids", QJsonObject{{"imdb_id", "tt1"}, {"tvdb_id", id}}},
                        {"genres", QJsonArray{QJsonObject{{"id", 18}, {"name", "Drama"}}}},
                        {"production_companies", QJsonArray{QJsonObject{{"id", 7}, {"name", "TV"}}}},
                        {"episode_run_time", QJsonArray{45}},
                        {"origin_country", QJsonArray{"US"}}},
            200, headers());
    });
    tmdb.addHandler("GET", QStringLiteral("/3/tv/*/season/*"), [jobs](const RecordedRequest &r) {
        // The path starts with a slash, so part 0 is empty: "/3/tv/501/season/2" has the show in
        // part 3 and the season in part 5. That makes season id 50102, and its fourth episode
        // 5010204.
        const QStringList parts = r.path.split(u'/');
        const int show = parts.value(3).toInt();
        const int season = parts.value(5).toInt();
        const int seasonId = show * 100 + season;
        // Guests depend on the season alone, so its five episodes list the same three. Crew ranges
        // move by one per episode and overlap: in season 50102, episode 1 has 1301021 to 1301023
        // and episode 2 has 1301022 to 1301024. One person thus returns in several episodes, with
        // a different job.
        QJsonArray episodes;
        for (int e = 1; e <= kEpisodes; ++e)
            episodes.append(
                QJsonObject{{"id", seasonId * 100 + e},
                            {"episode_number", e},
                            {"name", QStringLiteral("Episode %1").arg(e)},
                            {"still_path", QStringLiteral("/e%1.jpg").arg(seasonId * 100 + e)},
                            {"guest_stars", people(900000 + seasonId * 10, 3, "character", {"Guest"})},
                            {"crew", people(800000 + seasonId * 10 + e, 3, "job", jobs)}});
        // The season's cast and crew are numbered from the show, so the seasons of one show share
        // them. Show 501 has leads 710020 to 710029, and the next show starts at 710040.
        return HttpAnswer::json(
            QJsonObject{
                {"id", seasonId},
                {"name", QStringLiteral("Season %1").arg(season)},
                {"credits", QJsonObject{{"cast", people(700000 + show * 20, 10, "character", {"Lead"})},
                                        {"crew", people(600000 + show * 20, 4, "job", jobs)}}},
                {"episodes", episodes}},
            200, headers());
    });
}

// Fills `root` with the films and episodes (mkv, mp4 and mov in turn) and answers their URLs: `movies`
// films (at most 1,000) and the episodes of `shows` shows.
inline QStringList makeTmdbScanFolder(const QString &root, int movies = tmdbscan::kMovies,
                                      int shows = tmdbscan::kShows)
{
    using testsupport::MediaFixtures;
    using namespace tmdbscan;
    QDir().mkpath(root);
    const MediaFixtures::Kind kinds[] = {MediaFixtures::Mkv, MediaFixtures::Mp4, MediaFixtures::Mov};
    const char *extensions[] = {"mkv", "mp4", "mov"};
    QStringList urls;
    for (int i = 0; i < movies; ++i) {
        // The same index picks the media kind and the extension, so the two arrays have to stay in
        // the same order.
        const int k = i % 3;
        // Film 7 becomes "Movie 007 (2001).mp4". The year agrees with the release date in the
        // search answer, and three digits are enough for the numbers 0 to 999.
        const QString name =
            QStringLiteral("Movie %1 (2001).%2").arg(i, 3, 10, QLatin1Char('0')).arg(extensions[k]);
        urls << QUrl::fromLocalFile(MediaFixtures::copy(kinds[k], root, name)).toString(QUrl::FullyEncoded);
    }
    // Counts on across seasons and shows, so the three formats keep alternating. The first episode
    // of show 1, season 2 has n = 5 and becomes "Series 1.S02E01.mov".
    int n = 0;
    for (int s = 1; s <= shows; ++s)
        for (int season = 1; season <= kSeasons; ++season)
            for (int e = 1; e <= kEpisodes; ++e, ++n) {
                const int k = n % 3;
                const QString name = QStringLiteral("Series %1.S%2E%3.%4")
                                         .arg(s)
                                         .arg(season, 2, 10, QLatin1Char('0'))
                                         .arg(e, 2, 10, QLatin1Char('0'))
                                         .arg(extensions[k]);
                urls << QUrl::fromLocalFile(MediaFixtures::copy(kinds[k], root, name))
                            .toString(QUrl::FullyEncoded);
            }
    return urls;
}

} // namespace bench

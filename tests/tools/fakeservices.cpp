// Fake web services on 127.0.0.1 for trying the program by hand: a small TMDb (searches, movie,
// shows (one with specials), season and episode details with credits, people, companies, image lists and
// posters drawn on the fly), fan-art banners and a small Trakt account (FakeTraktAccount). Given a home
// folder, it writes the settings that point the program at itself and a folder of media files that
// match its titles, then serves until it is stopped.
//
//   cinetrove_fakeservices <home>
// then start build/src/cinetrove with HOME and the XDG folders under <home> (scripts/try-with-fakes
// does both).
#include "tests/support/FakeHttpServer.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/ServiceHosts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>

using testsupport::FakeHttpServer;
using testsupport::HttpAnswer;
using testsupport::RecordedRequest;

namespace {

// One film, from which the search results, the details, the Trakt titles and the media file names
// are all made, so they agree. The list in movies() fills the fields by position, so their order
// matters. The date is in ISO form and its first four characters become the year in the file name;
// the runtime is in minutes.
struct Title {
    int id;
    QString title;
    QString date;
    QColor colour;
    QStringList genres;
    double vote;
    int runtime;
    QString overview;
};

const QList<Title> &movies()
{
    // Built on the first call and constant from then on, so callers may keep references to its
    // entries. An entry added here gets a search result, a details answer and a media file without
    // further work.
    static const QList<Title> list{
        {194,
         QStringLiteral("Amélie"),
         QStringLiteral("2001-04-25"),
         QColor(40, 150, 60),
         {"Comedy", "Romance"},
         7.9,
         122,
         QStringLiteral("A shy waitress in Paris decides to change the lives of those around her.")},
        {949,
         QStringLiteral("Heat"),
         QStringLiteral("1995-12-15"),
         QColor(40, 80, 200),
         {"Crime", "Drama"},
         7.9,
         170,
         QStringLiteral("A group of professional bank robbers meets a determined detective.")},
        {603,
         QStringLiteral("The Matrix"),
         QStringLiteral("1999-03-31"),
         QColor(20, 120, 40),
         {"Action", "Science Fiction"},
         8.2,
         136,
         QStringLiteral("A computer hacker learns the true nature of his reality.")},
        {1949,
         QStringLiteral("Zodiac"),
         QStringLiteral("2007-03-02"),
         QColor(160, 120, 40),
         {"Crime", "Mystery"},
         7.5,
         157,
         QStringLiteral("A cartoonist becomes obsessed with tracking down a killer.")},
        {78,
         QStringLiteral("Blade Runner"),
         QStringLiteral("1982-06-25"),
         QColor(190, 70, 40),
         {"Science Fiction", "Drama"},
         7.9,
         117,
         QStringLiteral("A blade runner must pursue and terminate four replicants.")},
    };
    return list;
}

int genreId(const QString &name)
{
    // The one source of genre ids for details and genre lists, so that both give a name the same
    // id. A name not in the map gets 99, so a genre added to a title needs an entry here to have
    // an id of its own.
    static const QMap<QString, int> ids{{"Action", 28},          {"Comedy", 35},    {"Crime", 80},
                                        {"Drama", 18},           {"Mystery", 9648}, {"Romance", 10749},
                                        {"Science Fiction", 878}};
    return ids.value(name, 99);
}

// Makes searches ignore case and accents. Form D splits "é" into "e" and a combining accent, the
// accent is dropped as a non-spacing mark, and "Amélie" becomes "amelie". Both sides of a
// comparison must pass through here, or an accent on one side prevents the match.
QString folded(const QString &s)
{
    QString out;
    for (const QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c.toLower());
    return out;
}

// The picture path holds the id, and the /3/person/ handler builds the same path, so a person has
// the same picture in credits and on their own page.
QJsonObject person(int id, const QString &name)
{
    return {{"id", id},
            {"name", name},
            {"profile_path", QStringLiteral("/person%1.jpg").arg(id)},
            {"known_for_department", "Acting"},
            {"gender", 0},
            {"popularity", 10.0}};
}

// Gives `count` people with the ids base, base + 1 and so on; a count of 0 gives an empty list.
// Callers choose bases apart from each other where they want different people.
QJsonArray castOf(int base, int count)
{
    static const QStringList names{"Ana Lima",   "Ben Carter", "Chloé Martin", "Dev Patel",   "Eva Novak",
                                   "Femi Okoro", "Gus Larsen", "Hana Sato",    "Ivan Petrov", "Jo Brennan"};
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        // Names repeat after ten: in a cast of twelve the eleventh is "Ana Lima" again, but with
        // the id base + 10, so she is another person.
        QJsonObject o = person(base + i, names.at(i % names.size()));
        o.insert("character", QStringLiteral("Role %1").arg(i + 1));
        // The order counts from 0 while the role names count from 1.
        o.insert("order", i);
        o.insert("credit_id", QStringLiteral("c%1").arg(base + i));
        out.append(o);
    }
    return out;
}

// Four crew members, one for each job, with made-up names that are the same for every title.
QJsonArray crewOf(int base)
{
    QJsonArray out;
    const QList<QPair<QString, QString>> jobs{{"Director", "Directing"},
                                              {"Screenplay", "Writing"},
                                              {"Producer", "Production"},
                                              {"Original Music Composer", "Sound"}};
    for (int i = 0; i < jobs.size(); ++i) {
        // Crew ids start 100 above the base, so they stay clear of a cast made from the same base
        // as long as it has at most 100 people. For Heat the cast has 10490 to 10501 and the crew
        // 10590 to 10593.
        QJsonObject o = person(base + 100 + i, QStringLiteral("Crew Member %1").arg(i + 1));
        o.insert("job", jobs.at(i).first);
        o.insert("department", jobs.at(i).second);
        // The prefix "k" keeps these apart from the "c" credit ids of the cast.
        o.insert("credit_id", QStringLiteral("k%1").arg(base + i));
        out.append(o);
    }
    return out;
}

QJsonArray genresOf(const QStringList &names)
{
    QJsonArray out;
    for (const QString &n : names)
        out.append(QJsonObject{{"id", genreId(n)}, {"name", n}});
    return out;
}

// The full details of a film with its credits in the same answer, whatever the request asked to
// have appended. The IMDb id is the TMDb id padded to seven digits, 949 giving "tt0000949";
// FakeTraktAccount::movieObject() uses the same rule, so both services mean the same film. Studio
// names come from id % 3: The Matrix and Blade Runner both get "Studio 1", under the company ids
// 1103 and 578.
QJsonObject movieDetails(const Title &m)
{
    return {
        {"id", m.id},
        {"title", m.title},
        {"original_title", m.title},
        {"overview", m.overview},
        {"tagline", QStringLiteral("The tagline of %1.").arg(m.title)},
        {"poster_path", QStringLiteral("/poster%1.jpg").arg(m.id)},
        {"backdrop_path", QStringLiteral("/backdrop%1.jpg").arg(m.id)},
        {"adult", false},
        {"runtime", m.runtime},
        {"budget", 10000000},
        {"revenue", 50000000},
        {"homepage", QStringLiteral("https://example.org/%1").arg(m.id)},
        {"imdb_id", QStringLiteral("tt%1").arg(m.id, 7, 10, QLatin1Char('0'))},
        {"release_date", m.date},
        {"vote_average", m.vote},
        {"vote_count", 9000},
        {"genres", genresOf(m.genres)},
        {"production_companies",
         QJsonArray{QJsonObject{{"id", 500 + m.id},
                                {"name", QStringLiteral("Studio %1").arg(m.id % 3 + 1)},
                                {"logo_path", QStringLiteral("/logo%1.png").arg(m.id % 3 + 1)},
                                {"origin_country", "US"}}}},
        {"production_countries",
         QJsonArray{QJsonObject{{"iso_3166_1", "US"}, {"name", "United States of America"}}}},
        {"spoken_languages", QJsonArray{QJsonObject{{"iso_639_1", "en"}, {"name", "English"}}}},
        {"credits", QJsonObject{{"cast", castOf(1000 + m.id * 10, 12)}, {"crew", crewOf(1000 + m.id * 10)}}}};
}

// An answer as TMDb gives it in another language: German texts for "de", else unchanged.
QJsonObject inLanguage(QJsonObject answer, const QString &language)
{
    // The comparison is exact, so "de-DE", an empty language or any other one gets the English
    // answer.
    if (language != QLatin1String("de"))
        return answer;
    // Films have a "title", shows, seasons and episodes a "name"; whichever is there is changed.
    // Original titles and the names inside nested lists, such as genres and cast, stay as they
    // are.
    for (const char *key : {"title", "name"})
        if (answer.contains(QLatin1String(key)))
            answer.insert(QLatin1String(key),
                          answer.value(QLatin1String(key)).toString() + QStringLiteral(" (Deutsch)"));
    if (answer.contains(QLatin1String("overview")))
        answer.insert(QStringLiteral("overview"),
                      QStringLiteral("Auf Deutsch: ") + answer.value(QLatin1String("overview")).toString());
    if (answer.contains(QLatin1String("tagline")))
        answer.insert(QStringLiteral("tagline"), QStringLiteral("Der Slogan."));
    // A season carries its episodes, so these are translated by the same function. They have no
    // "episodes" of their own, which ends the recursion after one level. The array is rebuilt and
    // put back because toArray() and toObject() give copies.
    if (answer.contains(QLatin1String("episodes"))) {
        QJsonArray episodes;
        for (const QJsonValue &e : answer.value(QLatin1String("episodes")).toArray())
            episodes.append(inLanguage(e.toObject(), language));
        answer.insert(QStringLiteral("episodes"), episodes);
    }
    return answer;
}

// Genre lists use this instead of inLanguage(), as they need real words and not a suffix. A name
// without an entry is returned unchanged.
QString germanGenre(const QString &name)
{
    static const QHash<QString, QString> names{{"Comedy", "Komödie"},
                                               {"Romance", "Liebesfilm"},
                                               {"Crime", "Krimi"},
                                               {"Drama", "Drama"},
                                               {"Science Fiction", "Science-Fiction"}};
    return names.value(name, name);
}

// An episode of the first show. The day of the air date is 19 + number without padding, so
// episodes 1 to 3 fall on 2008-01-20 to 2008-01-22, and numbers above 12 would run past the end of
// the month. The ids follow the number too: episode 2 is 62002.
QJsonObject episode(int number)
{
    return {{"id", 62000 + number},
            {"episode_number", number},
            {"season_number", 1},
            {"name", QStringLiteral("Episode %1").arg(number)},
            {"still_path", QStringLiteral("/still%1.jpg").arg(number)},
            {"overview", QStringLiteral("What happens in episode %1.").arg(number)},
            {"air_date", QStringLiteral("2008-01-%1").arg(19 + number)},
            {"runtime", 47},
            {"vote_average", 8.1},
            {"vote_count", 300},
            {"guest_stars", castOf(7000 + number * 10, 2)},
            {"crew", crewOf(8000)}};
}

// A second show, with specials (season 0) beside its first season, so the TV Shows view has two
// shows to group; its files are "Harbour.Lights.S00E01.mkv" and so on.
constexpr int kHarbourId = 4242;
// Pairs of season and episode. The season answers, the episode answers and the media files are all
// made from this list, so a new pair reaches all three. Its season has to be 0 or 1, since
// serveHarbour() registers season answers for those two.
const QList<QPair<int, int>> &harbourEpisodes()
{
    static const QList<QPair<int, int>> episodes{{0, 1}, {0, 2}, {1, 1}, {1, 2}, {1, 3}};
    return episodes;
}

// The search result is cut from this object, so change the show's texts here. The totals speak of
// 20 episodes and 2 seasons, more than the five episodes served, so the program sees a show that
// is partly in the library.
QJsonObject harbourShow()
{
    return {{"id", kHarbourId},
            {"name", "Harbour Lights"},
            {"original_name", "Harbour Lights"},
            {"overview", "A lighthouse keeper's family runs the harbour of a small island."},
            {"poster_path", "/show4242.jpg"},
            {"backdrop_path", "/showbackdrop4242.jpg"},
            {"first_air_date", "2019-03-04"},
            {"last_air_date", "2021-05-10"},
            {"number_of_episodes", 20},
            {"number_of_seasons", 2},
            {"vote_average", 7.4},
            {"homepage", "https://example.org/harbour"},
            {"external_ids", QJsonObject{{"imdb_id", "tt4242000"}, {"tvdb_id", 424242}}},
            {"genres", genresOf({"Drama"})},
            {"episode_run_time", QJsonArray{52}},
            {"origin_country", QJsonArray{"GB"}}};
}

QJsonObject harbourEpisode(int season, int number)
{
    // Season and number are packed into the id: S01E02 gets 424200 + 100 + 2 = 424302. Ids stay
    // distinct while a season has fewer than 100 episodes. The still picture and the guest star's
    // id follow from it.
    const int id = 424200 + season * 100 + number;
    // The air date is put together from single digits: S01E02 gives month 3 + 1 and day "1" + "2",
    // so 2019-04-12. Episode numbers therefore have to stay below 10 for the date to be valid.
    return {{"id", id},
            {"episode_number", number},
            {"season_number", season},
            {"name", season == 0 ? QStringLiteral("Behind the Light %1").arg(number)
                                 : QStringLiteral("Tide %1").arg(number)},
            {"still_path", QStringLiteral("/still%1.jpg").arg(id)},
            {"overview", QStringLiteral("Season %1, episode %2 of Harbour Lights.").arg(season).arg(number)},
            {"air_date", QStringLiteral("2019-0%1-1%2").arg(3 + season).arg(number)},
            {"runtime", 52},
            {"vote_average", 7.2},
            {"vote_count", 80},
            {"guest_stars", castOf(7500 + id % 1000, 1)},
            {"crew", crewOf(8500)}};
}

void appendHarbourSearchResult(const QString &foldedQuery, QJsonArray &results)
{
    // The query must already be folded. The test asks whether the query contains the word, the
    // other way round from the film search: "harbour lights" finds the show, "harb" does not.
    if (!foldedQuery.contains(QLatin1String("harbour")))
        return;
    const QJsonObject show = harbourShow();
    results.append(QJsonObject{{"id", kHarbourId},
                               {"name", show.value("name")},
                               {"original_name", show.value("original_name")},
                               {"overview", show.value("overview")},
                               {"poster_path", show.value("poster_path")},
                               {"first_air_date", show.value("first_air_date")},
                               {"vote_average", show.value("vote_average")},
                               {"vote_count", 900}});
}

// Registers everything under the show's id: the show, its two seasons, and each episode with its
// external ids.
void serveHarbour(FakeHttpServer &server)
{
    server.addHandler("GET", QStringLiteral("/3/tv/%1").arg(kHarbourId), [](const RecordedRequest &r) {
        return HttpAnswer::json(inLanguage(harbourShow(), r.queryValue(QStringLiteral("language"))));
    });
    // Each season's answer is built once, here, and translated later for each request.
    for (int season : {0, 1}) {
        QJsonArray episodes;
        // Picks this season's pairs from the common list: two for the specials, three for season
        // 1.
        for (const auto &e : harbourEpisodes())
            if (e.first == season)
                episodes.append(harbourEpisode(e.first, e.second));
        // The specials have no poster and an empty cast, so the program also meets a null path and
        // an empty list.
        const QJsonObject answer{
            {"id", 42420 + season},
            {"season_number", season},
            {"name", season == 0 ? "Specials" : "Season 1"},
            {"overview",
             season == 0 ? "Extras from the making of the show." : "The first winter on the island."},
            {"poster_path", season == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue("/season42421.jpg")},
            {"air_date", season == 0 ? "2019-02-01" : "2019-03-04"},
            {"credits", QJsonObject{{"cast", castOf(9500, season == 0 ? 0 : 3)}, {"crew", crewOf(9500)}}},
            {"episodes", episodes}};
        // The handler runs long after this loop has ended, so it holds its own copy of the answer.
        server.addHandler("GET", QStringLiteral("/3/tv/%1/season/%2").arg(kHarbourId).arg(season),
                          [answer](const RecordedRequest &r) {
                              return HttpAnswer::json(
                                  inLanguage(answer, r.queryValue(QStringLiteral("language"))));
                          });
    }
    for (const auto &e : harbourEpisodes()) {
        const QString path =
            QStringLiteral("/3/tv/%1/season/%2/episode/%3").arg(kHarbourId).arg(e.first).arg(e.second);
        // S01E02 gives "tt42102": the season as one digit, the episode as two.
        const QString imdb = QStringLiteral("tt42%1%2").arg(e.first).arg(e.second, 2, 10, QLatin1Char('0'));
        QJsonObject ep = harbourEpisode(e.first, e.second);
        // The IMDb id stands both in the episode and under its own path, so either way of asking
        // gives the same id.
        ep.insert("external_ids", QJsonObject{{"imdb_id", imdb}});
        // A fixed object, not a handler: these episode details stay English even when German is
        // asked for, unlike the episodes inside a season.
        server.addJson(path, ep);
        server.addJson(path + QStringLiteral("/external_ids"), QJsonObject{{"imdb_id", imdb}});
    }
}

// Both numbers are padded to two digits, so the pair {0, 1} gives "Harbour.Lights.S00E01.mkv".
QStringList harbourFileNames()
{
    QStringList names;
    for (const auto &e : harbourEpisodes())
        names << QStringLiteral("Harbour.Lights.S%1E%2.mkv")
                     .arg(e.first, 2, 10, QLatin1Char('0'))
                     .arg(e.second, 2, 10, QLatin1Char('0'));
    return names;
}

// Draws a JPEG of the given size: a dark ground, a pale band with the label over the top quarter,
// and a block of the colour below it. All measures are fractions of the size, so posters and flat
// banners share the code. Text needs the QGuiApplication that main() creates first.
QByteArray picture(const QSize &size, const QColor &colour, const QString &label)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour.darker(250));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width(), size.height() / 4), QColor(240, 235, 210));
    p.fillRect(QRect(size.width() / 10, size.height() / 3, size.width() * 8 / 10, size.height() / 2), colour);
    QFont f = p.font();
    // A twelfth of the height, 37 pixels on a poster of 450, but at least 10 so that the label
    // stays readable on low pictures.
    f.setPixelSize(std::max(10, size.height() / 12));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, size.width(), size.height() / 4), Qt::AlignCenter | Qt::TextWordWrap, label);
    // Painting has to end before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The fan-art service: for any TVDB id two show banners (German first, then English) and an English
// banner for seasons 1 and 2; the banner images are drawn on request, 1000 × 185, named after the file.
void serveFanart(FakeHttpServer &server)
{
    // Fan-art answers hold full addresses, where TMDb's hold paths, so the server must be
    // listening by now for its address to be right.
    const QString base = server.baseUrl().toString();
    server.addHandler("GET", QStringLiteral("/v3/tv/*"), [base](const RecordedRequest &r) {
        // The id is the last part of the path, as in "/v3/tv/81189", and is put into each file
        // name, so different shows get different banners.
        const QString id = r.path.section(u'/', -1);
        const auto banner = [&](const QString &name) {
            return QStringLiteral("%1/fanart/%2-%3.jpg").arg(base, id, name);
        };
        QJsonArray seasons;
        // Ids and season numbers are sent as text, not as JSON numbers. Season 0 is left out, so
        // specials have no banner of their own.
        for (int n = 1; n <= 2; ++n)
            seasons.append(QJsonObject{{"id", QString::number(100 + n)},
                                       {"url", banner(QStringLiteral("season%1").arg(n))},
                                       {"lang", "en"},
                                       {"season", QString::number(n)}});
        return HttpAnswer::json(QJsonObject{
            {"thetvdb_id", id},
            {"tvbanner", QJsonArray{QJsonObject{{"id", "1"}, {"url", banner("show-de")}, {"lang", "de"}},
                                    QJsonObject{{"id", "2"}, {"url", banner("show")}, {"lang", "en"}}}},
            {"seasonbanner", seasons}});
    });
    server.addHandler("GET", QStringLiteral("/fanart/*"), [](const RecordedRequest &r) {
        const QString name = r.path.section(u'/', -1);
        // The hue comes from the file name, so a banner keeps its colour when it is asked for
        // again during a run. The remainder is taken before the conversion to int, which keeps it
        // within 0 to 359.
        return HttpAnswer::bytes(
            picture(QSize(1000, 185), QColor::fromHsv(int(qHash(name) % 360), 160, 190), name), "image/jpeg");
    });
}

// Whether the file "fake-tmdb-mode" in the home says "stall": TMDb's movie and show details
// requests then hang (until the program gives them up) while the file is there.
bool tmdbStalls(const QString &home)
{
    // Opened anew on each call, so the mode can be switched while the services run. Trimming
    // allows for the line end an editor or echo adds; a file that is missing or cannot be read
    // means normal service.
    QFile modeFile(QDir(home).filePath(QStringLiteral("fake-tmdb-mode")));
    return modeFile.open(QIODevice::ReadOnly) && modeFile.readAll().trimmed() == "stall";
}

void serve(FakeHttpServer &server, const QString &home)
{
    // Shaped like TMDb's own error answer. It serves unknown paths and, further down, those paths
    // under /3/ that have no data.
    const HttpAnswer notFound =
        HttpAnswer::json(QJsonObject{{"status_code", 34},
                                     {"status_message", "The resource you requested could not be found."},
                                     {"success", false}},
                         404);
    server.setDefaultAnswer(notFound);
    server.addHandler("GET", QStringLiteral("/3/search/movie"), [](const RecordedRequest &r) {
        QJsonArray results;
        // The query is the one parameter looked at; a year or a page in the request changes
        // nothing.
        const QString query = folded(r.queryValue(QStringLiteral("query")));
        // A part of the title is enough: "amel" finds Amélie. The empty query is ruled out because
        // every string contains the empty one, and it would return the whole list.
        for (const Title &m : movies())
            if (!query.isEmpty() && folded(m.title).contains(query))
                results.append(QJsonObject{{"id", m.id},
                                           {"title", m.title},
                                           {"original_title", m.title},
                                           {"overview", m.overview},
                                           {"poster_path", QStringLiteral("/poster%1.jpg").arg(m.id)},
                                           {"release_date", m.date},
                                           {"vote_average", m.vote},
                                           {"vote_count", 9000}});
        return HttpAnswer::json(QJsonObject{
            {"page", 1}, {"results", results}, {"total_pages", 1}, {"total_results", results.size()}});
    });
    // Details in German when asked for them, so a catalog refresh in a second language shows.
    for (const Title &m : movies())
        server.addHandler("GET", QStringLiteral("/3/movie/%1").arg(m.id),
                          [m, home](const RecordedRequest &r) {
                              // The delay is 600000 ms, ten minutes, after which a client still
                              // waiting gets a 503. Searches, seasons and pictures do not look at
                              // the mode and go on working.
                              if (tmdbStalls(home))
                                  return HttpAnswer::plain(503).withDelay(600000);
                              return HttpAnswer::json(
                                  inLanguage(movieDetails(m), r.queryValue(QStringLiteral("language"))));
                          });
    // Films and shows get the same list of five genres; just the names change with the language,
    // the ids do not.
    for (const char *kind : {"movie", "tv"})
        server.addHandler(
            "GET", QStringLiteral("/3/genre/%1/list").arg(QLatin1String(kind)), [](const RecordedRequest &r) {
                const bool german = r.queryValue(QStringLiteral("language")) == QLatin1String("de");
                QJsonArray genres;
                for (const QString &name :
                     QStringList{"Comedy", "Romance", "Crime", "Drama", "Science Fiction"})
                    genres.append(
                        QJsonObject{{"id", genreId(name)}, {"name", german ? germanGenre(name) : name}});
                return HttpAnswer::json(QJsonObject{{"genres", genres}});
            });
    server.addHandler("GET", QStringLiteral("/3/search/tv"), [](const RecordedRequest &r) {
        QJsonArray results;
        // Both shows add to the same list, each by its own word in the query, so a query with
        // neither word gives an empty result and not an error.
        appendHarbourSearchResult(folded(r.queryValue(QStringLiteral("query"))), results);
        if (folded(r.queryValue(QStringLiteral("query"))).contains(QLatin1String("breaking")))
            results.append(QJsonObject{{"id", 1396},
                                       {"name", "Breaking Bad"},
                                       {"original_name", "Breaking Bad"},
                                       {"overview", "A chemistry teacher turns to crime."},
                                       {"poster_path", "/show1396.jpg"},
                                       {"first_air_date", "2008-01-20"},
                                       {"vote_average", 8.9},
                                       {"vote_count", 12000}});
        return HttpAnswer::json(QJsonObject{
            {"page", 1}, {"results", results}, {"total_pages", 1}, {"total_results", results.size()}});
    });
    // The id, name, overview, poster and first air date repeat those of the search result above;
    // change them together. The TVDB id in external_ids is what leads on to the fan-art banners.
    const QJsonObject show =
        QJsonObject{{"id", 1396},
                    {"name", "Breaking Bad"},
                    {"original_name", "Breaking Bad"},
                    {"overview", "A chemistry teacher turns to crime."},
                    {"poster_path", "/show1396.jpg"},
                    {"backdrop_path", "/showbackdrop1396.jpg"},
                    {"first_air_date", "2008-01-20"},
                    {"last_air_date", "2013-09-29"},
                    {"number_of_episodes", 62},
                    {"number_of_seasons", 5},
                    {"vote_average", 8.9},
                    {"homepage", "https://example.org/show"},
                    {"external_ids", QJsonObject{{"imdb_id", "tt0903747"}, {"tvdb_id", 81189}}},
                    {"genres", genresOf({"Drama", "Crime"})},
                    {"production_companies", QJsonArray{QJsonObject{{"id", 11073}, {"name", "Show Studio"}}}},
                    {"episode_run_time", QJsonArray{47}},
                    {"origin_country", QJsonArray{"US"}}};
    // The answer is built once and copied into the handler; each request just translates it. The
    // mode file is asked first, as for films.
    server.addHandler("GET", QStringLiteral("/3/tv/1396"), [show, home](const RecordedRequest &r) {
        if (tmdbStalls(home))
            return HttpAnswer::plain(503).withDelay(600000);
        return HttpAnswer::json(inLanguage(show, r.queryValue(QStringLiteral("language"))));
    });
    QJsonArray episodes;
    // These same three numbers are used for the episode answers below and for the media files in
    // writeHome(), so a further episode has to be added in all three places.
    for (int e = 1; e <= 3; ++e)
        episodes.append(episode(e));
    const QJsonObject season =
        QJsonObject{{"id", 3572},
                    {"season_number", 1},
                    {"name", "Season 1"},
                    {"overview", "The first season."},
                    {"poster_path", "/season3572.jpg"},
                    {"air_date", "2008-01-20"},
                    {"credits", QJsonObject{{"cast", castOf(9000, 5)}, {"crew", crewOf(9000)}}},
                    {"external_ids", QJsonObject{{"tvdb_id", 30272}}},
                    {"episodes", episodes}};
    // Season 1 is the one season served for this show, though its details speak of five.
    server.addHandler("GET", QStringLiteral("/3/tv/1396/season/1"), [season](const RecordedRequest &r) {
        return HttpAnswer::json(inLanguage(season, r.queryValue(QStringLiteral("language"))));
    });
    for (int e = 1; e <= 3; ++e) {
        QJsonObject ep = episode(e);
        // The episode is given its IMDb id here and again under /external_ids, "tt0952" for
        // episode 2, so the two ways of asking agree.
        ep.insert("external_ids", QJsonObject{{"imdb_id", QStringLiteral("tt095%1").arg(e)}});
        server.addJson(QStringLiteral("/3/tv/1396/season/1/episode/%1").arg(e), ep);
        server.addJson(QStringLiteral("/3/tv/1396/season/1/episode/%1/external_ids").arg(e),
                       QJsonObject{{"imdb_id", QStringLiteral("tt095%1").arg(e)}});
    }
    serveHarbour(server);
    server.addHandler("GET", QStringLiteral("/3/person/*"), [](const RecordedRequest &r) {
        // Splitting "/3/person/2940/images" at the slashes gives an empty part 0, then "3",
        // "person" and "2940", so part 3 is the id.
        const QString id = r.path.section(u'/', 3, 3);
        // The pattern covers both the person and the person's image list, so the ending has to be
        // tested before the details are given.
        if (r.path.endsWith(QLatin1String("/images")))
            return HttpAnswer::json(QJsonObject{
                {"id", id.toInt()},
                {"profiles", QJsonArray{QJsonObject{{"file_path", QStringLiteral("/person%1.jpg").arg(id)},
                                                    {"width", 400},
                                                    {"height", 600}}}}});
        // Any id gets an answer, so each cast and crew member made above can be opened.
        return HttpAnswer::json(QJsonObject{{"id", id.toInt()},
                                            {"name", QStringLiteral("Person %1").arg(id)},
                                            {"biography", "Born and raised somewhere, then became an actor."},
                                            {"birthday", "1970-01-01"},
                                            {"place_of_birth", "Springfield"},
                                            {"also_known_as", QJsonArray{"P."}},
                                            {"imdb_id", QStringLiteral("nm%1").arg(id)},
                                            {"profile_path", QStringLiteral("/person%1.jpg").arg(id)}});
    });
    server.addHandler("GET", QStringLiteral("/3/company/*"), [](const RecordedRequest &r) {
        // Part 3 of the path is the id, as for people; any company id is answered, with texts made
        // from it.
        const QString id = r.path.section(u'/', 3, 3);
        return HttpAnswer::json(QJsonObject{{"id", id.toInt()},
                                            {"name", QStringLiteral("Studio %1").arg(id)},
                                            {"description", "A film studio."},
                                            {"headquarters", "Los Angeles, California"},
                                            {"homepage", "https://example.org/studio"},
                                            {"logo_path", QStringLiteral("/logo%1.png").arg(id)}});
    });
    // Image lists of titles, shows, seasons and episodes: a few pictures each.
    server.addHandler("GET", QStringLiteral("/3/*"), [notFound](const RecordedRequest &r) {
        // The pattern takes in the whole of /3/, so anything but an image list is turned away with
        // the 404 answer.
        if (!r.path.endsWith(QLatin1String("/images")))
            return notFound;
        // Part 3 is the id of the title or show even in "/3/tv/1396/season/1/episode/2/images", so
        // seasons and episodes offer the pictures of their show.
        const QString id = r.path.section(u'/', 3, 3);
        QJsonArray posters, backdrops, stills;
        // All three lists are sent whatever was asked about. The letter after the id, p, b or s,
        // tells the image server which shape to draw. The widths and heights are what the list
        // claims; the pictures themselves are drawn smaller.
        for (int i = 1; i <= 4; ++i) {
            posters.append(QJsonObject{{"file_path", QStringLiteral("/gallery%1p%2.jpg").arg(id).arg(i)},
                                       {"width", 500},
                                       {"height", 750},
                                       {"iso_639_1", "en"}});
            // A null language marks a picture without text, while the posters are marked as
            // English.
            backdrops.append(QJsonObject{{"file_path", QStringLiteral("/gallery%1b%2.jpg").arg(id).arg(i)},
                                         {"width", 1280},
                                         {"height", 720},
                                         {"iso_639_1", QJsonValue::Null}});
            stills.append(QJsonObject{{"file_path", QStringLiteral("/gallery%1s%2.jpg").arg(id).arg(i)},
                                      {"width", 1280},
                                      {"height", 720}});
        }
        return HttpAnswer::json(QJsonObject{
            {"id", id.toInt()}, {"posters", posters}, {"backdrops", backdrops}, {"stills", stills}});
    });
    // The image server: a picture named after the file, landscape for backdrops and stills.
    server.addHandler("GET", QStringLiteral("/t/p/*"), [](const RecordedRequest &r) {
        // The size folder in the path, such as "w185", is passed over: a file has the same
        // dimensions at every size asked for.
        const QString name = r.path.section(u'/', -1);
        // "showbackdrop1396.jpg" and "still1.jpg" are wide by their words, "gallery1396b2.jpg" by
        // the letter after the digits. "gallery1396p2.jpg" matches none of these and is drawn
        // upright, as are people and logos.
        const bool wide = name.contains(QLatin1String("backdrop")) || name.contains(QLatin1String("still")) ||
                          QRegularExpression(QStringLiteral("gallery\\d+[bs]")).match(name).hasMatch();
        const QColor colour = QColor::fromHsv(int(qHash(name) % 360), 150, 200);
        return HttpAnswer::bytes(picture(wide ? QSize(480, 270) : QSize(300, 450), colour, name),
                                 "image/jpeg");
    });
    serveFanart(server);
}

// A small Trakt account that keeps what the program sends until the services stop: the authorize
// page asks for one click and redirects with a code, the token exchanges answer one token, and the
// sync lists start with Heat and Breaking Bad 1x01 watched, The Matrix on the watchlist and Amélie
// paused at 42.5 %. A file "fake-trakt-mode" in the home, read at every sync request, makes those
// requests misbehave while it holds "stall" (no answer for ten minutes) or "429" (rate-limited, retry
// after two minutes); without it they are answered again.
class FakeTraktAccount {
public:
    // Fills the lists with their starting state. Nothing is stored on disk, so each start of the
    // services begins from here again. The server is held by reference and must outlive the
    // account.
    FakeTraktAccount(FakeHttpServer &server, const QString &home)
        : m_server(server), m_modeFile(QDir(home).filePath(QStringLiteral("fake-trakt-mode")))
    {
        m_watchedMovies.insert(949, {2, QStringLiteral("2024-03-01T21:00:00.000Z")});
        // The key is show, season and episode, so this is one play of Breaking Bad 1x01.
        m_watchedEpisodes.insert({1396, 1, 1}, {1, QStringLiteral("2024-02-01T20:00:00.000Z")});
        m_listedMovies.insert(603, QStringLiteral("2024-01-05T10:00:00.000Z"));
        // Here 4242 is the id of the playback entry, by which the program deletes it; the film is
        // 194, Amélie. It has nothing to do with kHarbourId.
        m_paused.insert(4242, {194, 42.5, QStringLiteral("2024-03-02T22:00:00.000Z")});
    }

    // Registers the handlers of the account. Those for settings and lists hold `this`, so the
    // account has to stay alive while the server answers; in main() both live until the event loop
    // has ended.
    void serve()
    {
        m_server.addHandler("GET", QStringLiteral("/oauth/authorize"), [](const RecordedRequest &r) {
            // The state is handed back unchanged, as OAuth asks, so that the program can tell the
            // answer to its own request. It is percent-encoded because it may hold characters that
            // mean something in a query.
            const QString target =
                r.queryValue(QStringLiteral("redirect_uri")) + QStringLiteral("?code=fake-code&state=") +
                QString::fromLatin1(QUrl::toPercentEncoding(r.queryValue(QStringLiteral("state"))));
            // The address contains "&" and comes from the request, so it is escaped before it goes
            // into the link.
            return HttpAnswer::bytes(
                "<html><head><title>Trakt</title></head><body style='font-family:sans-serif;margin:40px'>"
                "<h2>Trakt (fake)</h2><p>Cinetrove would like to use your Trakt account "
                "<b>cinephile</b>.</p><p><a id='approve' href='" +
                    target.toHtmlEscaped().toUtf8() +
                    "' style='padding:8px 16px;background:#c0392b;color:white;text-decoration:none'>"
                    "Yes, allow</a></p></body></html>",
                "text/html");
        });
        m_server.addHandler("POST", QStringLiteral("/oauth/token"), [](const RecordedRequest &r) {
            const QJsonObject body = r.json().toObject();
            const QString grant = body.value(QLatin1String("grant_type")).toString();
            // Two ways to a token: the code from the page above, or the refresh token given out
            // with an earlier one. A right token with the wrong grant type is refused.
            const bool ok =
                (grant == QLatin1String("authorization_code") &&
                 body.value(QLatin1String("code")).toString() == QLatin1String("fake-code")) ||
                (grant == QLatin1String("refresh_token") &&
                 body.value(QLatin1String("refresh_token")).toString() == QLatin1String("fake-refresh"));
            if (!ok)
                return HttpAnswer::json(QJsonObject{{"error", "invalid_grant"}}, 401);
            // Each exchange gives the same pair, so a refresh token stays usable after its first
            // use. The lifetime is 7776000 seconds, 90 days.
            return HttpAnswer::json(QJsonObject{{"access_token", "fake-access"},
                                                {"refresh_token", "fake-refresh"},
                                                {"expires_in", 7776000},
                                                {"token_type", "bearer"},
                                                {"scope", "public"}});
        });
        m_server.addHandler("GET", QStringLiteral("/users/settings"), [this](const RecordedRequest &r) {
            if (!authorized(r))
                return HttpAnswer::plain(401);
            // The avatar lies under /t/p/, so the image server above draws it like any other
            // picture.
            return HttpAnswer::json(QJsonObject{
                {"user",
                 QJsonObject{
                     {"username", "cinephile"},
                     {"name", "Alex Doe"},
                     {"location", "Lisbon, Portugal"},
                     {"joined_at", "2016-05-02T10:00:00.000Z"},
                     {"images",
                      QJsonObject{
                          {"avatar", QJsonObject{{"full", m_server.url(QStringLiteral("/t/p/w185/avatar.jpg"))
                                                              .toString()}}}}}}},
                {"account", QJsonObject{{"timezone", "Europe/Lisbon"}}}});
        });
        // Takes every method, since sync() tells reading, adding and removing apart itself. The
        // token is checked first, so a request without it gets 401 in each mode.
        m_server.addHandler("*", QStringLiteral("/sync/*"), [this](const RecordedRequest &r) {
            if (!authorized(r))
                return HttpAnswer::plain(401);
            // Read before the lock is taken, so file access does not hold up other requests.
            QFile modeFile(m_modeFile);
            const QByteArray mode =
                modeFile.open(QIODevice::ReadOnly) ? modeFile.readAll().trimmed() : QByteArray();
            if (mode == "stall")
                return HttpAnswer::plain(503).withDelay(600000);
            // Retry-After is in seconds: two minutes.
            if (mode == "429")
                return HttpAnswer::plain(429, {}, {{"Retry-After", "120"}});
            // Held through the whole of sync(), which reads and changes the lists without locking;
            // any new caller of sync() has to take it too.
            QMutexLocker lock(&m_mutex);
            return sync(r);
        });
    }

private:
    // How often a film or episode was seen, and the time of the last play as ISO text.
    struct Watched {
        int plays;
        QString when;
    };
    // A film stopped part way: its TMDb id, how far it got in percent, and when.
    struct Paused {
        int tmdb;
        double progress;
        QString when;
    };
    using EpisodeKey = std::tuple<int, int, int>; // show, season, episode

    static bool authorized(const RecordedRequest &r)
    {
        return r.header("authorization") == "Bearer fake-access";
    }

    // UTC with milliseconds, ending in "Z", the same form as the starting entries, so times set
    // here and times given there look alike to the program.
    static QString now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

    static QString movieTitle(int tmdb)
    {
        // A film the program pushed may be none of ours; it is kept all the same and listed as,
        // say, "Title 12".
        for (const Title &m : movies())
            if (m.id == tmdb)
                return m.title;
        return QStringLiteral("Title %1").arg(tmdb);
    }
    static QJsonObject movieObject(int tmdb)
    {
        // The IMDb id follows the padding rule of movieDetails(), so a film can be matched by
        // either id.
        return {{"title", movieTitle(tmdb)},
                {"ids", QJsonObject{{"tmdb", tmdb},
                                    {"imdb", QStringLiteral("tt%1").arg(tmdb, 7, 10, QLatin1Char('0'))}}}};
    }
    static QJsonObject showObject(int tmdb)
    {
        // Breaking Bad is the one show known by name; others are listed as, say, "Show 4242" with
        // a null IMDb id.
        return {
            {"title", tmdb == 1396 ? QStringLiteral("Breaking Bad") : QStringLiteral("Show %1").arg(tmdb)},
            {"ids",
             QJsonObject{{"tmdb", tmdb}, {"imdb", tmdb == 1396 ? QJsonValue("tt0903747") : QJsonValue()}}}};
    }

    // Calls `each` for every movie id and every show/season/episode of a pushed body.
    static void forEachItem(const QJsonObject &body, const std::function<void(int, const QString &)> &movie,
                            const std::function<void(const EpisodeKey &, const QString &)> &episode)
    {
        // Missing keys do no harm on the way down: an absent "tmdb" reads as 0 and an absent
        // "watched_at" as an empty text, for which the callers put in the current time.
        for (const QJsonValue &m : body.value(QLatin1String("movies")).toArray())
            movie(m[QLatin1String("ids")][QLatin1String("tmdb")].toInt(),
                  m[QLatin1String("watched_at")].toString());
        for (const QJsonValue &s : body.value(QLatin1String("shows")).toArray()) {
            const QJsonValue id = s[QLatin1String("ids")][QLatin1String("tmdb")];
            // The show's id is taken as a number or as text, so 1396 and "1396" lead to the same
            // key.
            const int show = id.isString() ? id.toString().toInt() : id.toInt();
            // Calls are made for episodes, so a show sent without seasons, or a season without
            // episodes, changes nothing.
            for (const QJsonValue &season : s[QLatin1String("seasons")].toArray())
                for (const QJsonValue &e : season[QLatin1String("episodes")].toArray())
                    episode(
                        {show, season[QLatin1String("number")].toInt(), e[QLatin1String("number")].toInt()},
                        e[QLatin1String("watched_at")].toString());
        }
    }

    // Answers one request on the lists, with the mutex held by the caller. Changes come first and
    // return at once; what is left after the method check is reading, where each branch fills
    // `items` for the common answer at the end.
    HttpAnswer sync(const RecordedRequest &r)
    {
        // "/sync/history/remove" becomes "history/remove", the form all comparisons below use.
        const QString path = r.path.mid(int(qstrlen("/sync/")));
        const QJsonObject body = r.json().toObject();
        // The paths are compared whole, so "history/remove" does not count as an addition and goes
        // on to the next branch.
        if (r.method == "POST" && (path == QLatin1String("history") || path == QLatin1String("watchlist"))) {
            const bool history = path == QLatin1String("history");
            forEachItem(
                body,
                [&](int tmdb, const QString &when) {
                    // value() gives zero plays for a film not yet there, so a first push makes 1
                    // and Heat goes from 2 to 3. The pushed time replaces the stored one; without
                    // one the current time is used. The watchlist takes no time from the body and
                    // notes when the film was added.
                    if (history)
                        m_watchedMovies[tmdb] = {m_watchedMovies.value(tmdb).plays + 1,
                                                 when.isEmpty() ? now() : when};
                    else
                        m_listedMovies.insert(tmdb, now());
                },
                [&](const EpisodeKey &key, const QString &when) {
                    if (history)
                        m_watchedEpisodes[key] = {m_watchedEpisodes.value(key).plays + 1,
                                                  when.isEmpty() ? now() : when};
                    else
                        m_listedEpisodes.insert(key, now());
                });
            // The counts are fixed at 1 and do not tell how much was added.
            return HttpAnswer::json(QJsonObject{{"added", QJsonObject{{"movies", 1}, {"episodes", 1}}}}, 201);
        }
        if (r.method == "POST" && path.endsWith(QLatin1String("/remove"))) {
            // Anything that ends in "/remove" and does not start with "history" is taken for the
            // watchlist.
            const bool history = path.startsWith(QLatin1String("history"));
            forEachItem(
                body,
                [&](int tmdb, const QString &) {
                    // Removing from the history drops the entry with all its plays, not just the
                    // last one. An id that is not there is passed over and the answer is still a
                    // success.
                    history ? m_watchedMovies.remove(tmdb) : m_listedMovies.remove(tmdb);
                },
                [&](const EpisodeKey &key, const QString &) {
                    history ? m_watchedEpisodes.remove(key) : m_listedEpisodes.remove(key);
                });
            return HttpAnswer::json(QJsonObject{{"deleted", QJsonObject{{"movies", 1}, {"episodes", 1}}}});
        }
        // "playback/4242" gives the entry id 4242. remove() returns how many entries went, so the
        // first request gets 204 and a repeated one 404.
        if (r.method == "DELETE" && path.startsWith(QLatin1String("playback/")))
            return HttpAnswer::plain(m_paused.remove(path.section(u'/', 1).toInt()) ? 204 : 404);
        if (r.method != "GET")
            return HttpAnswer::plain(405);
        // Stays empty when a list has no entries, and the program then gets "[]", not an error.
        QJsonArray items;
        if (path == QLatin1String("watched/movies")) {
            for (auto it = m_watchedMovies.cbegin(); it != m_watchedMovies.cend(); ++it)
                items.append(QJsonObject{
                    {"plays", it->plays}, {"last_watched_at", it->when}, {"movie", movieObject(it.key())}});
        } else if (path == QLatin1String("watched/shows")) {
            // The stored plays are flat, but the answer nests show, season and episode, so they
            // are grouped first. {1396, 1, 1} goes to shows[1396][1] as episode 1. The maps are
            // sorted by key, so all three levels come out in ascending order.
            QMap<int, QMap<int, QJsonArray>> shows;
            for (auto it = m_watchedEpisodes.cbegin(); it != m_watchedEpisodes.cend(); ++it)
                shows[std::get<0>(it.key())][std::get<1>(it.key())].append(QJsonObject{
                    {"number", std::get<2>(it.key())}, {"plays", it->plays}, {"last_watched_at", it->when}});
            for (auto show = shows.cbegin(); show != shows.cend(); ++show) {
                QJsonArray seasons;
                for (auto season = show->cbegin(); season != show->cend(); ++season)
                    seasons.append(QJsonObject{{"number", season.key()}, {"episodes", season.value()}});
                items.append(QJsonObject{{"show", showObject(show.key())}, {"seasons", seasons}});
            }
        } else if (path == QLatin1String("watchlist/movies")) {
            for (auto it = m_listedMovies.cbegin(); it != m_listedMovies.cend(); ++it)
                items.append(QJsonObject{
                    {"listed_at", it.value()}, {"type", "movie"}, {"movie", movieObject(it.key())}});
        } else if (path == QLatin1String("watchlist/episodes")) {
            for (auto it = m_listedEpisodes.cbegin(); it != m_listedEpisodes.cend(); ++it)
                items.append(QJsonObject{{"listed_at", it.value()},
                                         {"type", "episode"},
                                         {"episode", QJsonObject{{"season", std::get<1>(it.key())},
                                                                 {"number", std::get<2>(it.key())}}},
                                         {"show", showObject(std::get<0>(it.key()))}});
        } else if (path == QLatin1String("playback/movies")) {
            // The entry id from the map's key is sent along, since the program needs it to delete
            // the entry.
            for (auto it = m_paused.cbegin(); it != m_paused.cend(); ++it)
                items.append(QJsonObject{{"id", it.key()},
                                         {"progress", it->progress},
                                         {"paused_at", it->when},
                                         {"type", "movie"},
                                         {"movie", movieObject(it->tmdb)}});
        } else if (path != QLatin1String("playback/episodes")) {
            // A list not known here; "playback/episodes" is known and goes past this with nothing
            // in it.
            return HttpAnswer::plain(404);
        }
        return HttpAnswer::json(items);
    }

    FakeHttpServer &m_server;
    // Just the path is kept, so the file may appear, change or go while the services run.
    const QString m_modeFile;
    // Guards the five maps below.
    QMutex m_mutex;
    // Keyed by TMDb id, like the watchlist of films below.
    QMap<int, Watched> m_watchedMovies;
    QMap<EpisodeKey, Watched> m_watchedEpisodes;
    // In both watchlists the value is the time the entry was added.
    QMap<int, QString> m_listedMovies;
    QMap<EpisodeKey, QString> m_listedEpisodes;
    // Keyed by the playback entry's id, not by the film's.
    QMap<int, Paused> m_paused;
};

// Prepares the home folder: first the settings, then the media files. It may run again on the same
// folder: the settings are written anew with the current address and files already there are kept.
// False means a folder or file could not be made.
bool writeHome(const QString &home, const QString &base)
{
    const QString config = home + QStringLiteral("/.config/quillfen");
    if (!QDir().mkpath(config))
        return false;
    QSettings settings(config + QStringLiteral("/Cinetrove.conf"), QSettings::IniFormat);
    // Every service host is pointed at this one server; the paths differ enough to tell the
    // services apart.
    for (const QString &key : testsupport::serviceHostKeys())
        settings.setValue(key, base);
    // The handlers above compare none of these four values, so changing them does not change an
    // answer.
    settings.setValue(QStringLiteral("tmdbApiKey"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    settings.setValue(QStringLiteral("fanartApiKey"), QStringLiteral("fedcba9876543210fedcba9876543210"));
    settings.setValue(QStringLiteral("traktClientId"),
                      QStringLiteral("c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00"));
    settings.setValue(QStringLiteral("traktClientSecret"),
                      QStringLiteral("5ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7e75ec7"));
    // Writes the settings to disk now, so that a program started next reads them in full.
    settings.sync();

    const QString library = home + QStringLiteral("/Videos/Library");
    if (!QDir().mkpath(library))
        return false;
    QStringList names;
    // "Heat" and "1995-12-15" give "Heat (1995).mkv". Both values go into one arg() call, so a
    // "%2" inside a title would not be replaced.
    for (const Title &m : movies())
        names << QStringLiteral("%1 (%2).mkv").arg(m.title, m.date.left(4));
    for (int e = 1; e <= 3; ++e)
        names << QStringLiteral("Breaking.Bad.S01E0%1.mkv").arg(e);
    names << harbourFileNames();
    // Just the missing files are copied from the fixture. An empty result from copy() means
    // failure, and the first one ends the work with a message, leaving the files made so far.
    for (const QString &name : names)
        if (!QFileInfo::exists(library + u'/' + name) &&
            testsupport::MediaFixtures::copy(testsupport::MediaFixtures::Mkv, library, name).isEmpty()) {
            QTextStream(stderr) << "Could not make " << name << ": "
                                << testsupport::MediaFixtures::errorString() << "\n";
            return false;
        }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv); // fonts for the drawn pictures
    // QGuiApplication has already taken its own options, such as -platform, out of argc, so the
    // home folder is the one argument left to count.
    if (argc != 2) {
        QTextStream(stderr) << "usage: cinetrove_fakeservices <home folder>\n";
        return 2;
    }
    FakeHttpServer server;
    if (!server.isListening())
        return 1;
    // Made absolute once, since the handlers keep this path and open the mode files by it at each
    // request.
    const QString home = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // Handlers come before the home is written, so the program finds everything answered as soon
    // as its settings point here.
    serve(server, home);
    FakeTraktAccount trakt(server, home);
    trakt.serve();
    if (!writeHome(home, server.baseUrl().toString()))
        return 1;
    // Printed once handlers, settings and media are ready, and flushed so that a script reading
    // through a pipe gets the line at once.
    QTextStream(stdout) << "Serving " << server.baseUrl().toString() << " for " << home << "; media in "
                        << home << "/Videos/Library\n"
                        << Qt::flush;
    return app.exec();
}

// Every predicate form the program uses, run through the SQL and the in-memory back-ends on one
// fixture: both must give the same rows, and the number a reader works out by hand.

#include "TestModel.h"

#include "store/Context.h"
#include "store/Coordinator.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace store;

Q_DECLARE_METATYPE(QVariantList)

class TestPredicate : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, which all depend on the store and the ids it
    // leaves behind. It calls each slot's _data function first to get the rows.
    void initTestCase();
    void differential_data();
    void differential();
    void parseErrors_data();
    void parseErrors();
    void substitutionAndFormatting();
    void pendingChangesTakePart();
    void plainValues_data();
    void plainValues();
    void listsPastTheParameterLimit_data();
    void listsPastTheParameterLimit();

private:
    // Members are destroyed in reverse order, and these need that: the context points at the
    // coordinator, and the coordinator has its store file in the directory. The directory must
    // therefore stay declared first and the context after the coordinator.
    QTemporaryDir m_dir;
    std::unique_ptr<Coordinator> m_coord;
    std::unique_ptr<Context> m_ctx;
    QHash<QString, ObjectID> m_ids; // fixture handles by name
    // Looks the object up in m_ctx by its saved id. A name that isn't in the fixture yields a
    // default ObjectID here, not an error, so check the spelling when a row behaves oddly.
    ManagedObject *obj(const QString &name) { return m_ctx->objectWithID(m_ids.value(name)); }
    QVariant ref(const QString &name) { return QVariant::fromValue(obj(name)); }
};

// Midnight in the local time zone, or the day's first valid moment where midnight is skipped.
// Fixture dates and predicate arguments both come from here, so their order doesn't depend on the
// machine's zone.
static QDateTime day(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay();
}

// Fills the store through a context of its own, saves, and then keeps only the ids. The tests read
// through a second context created after the save, so what they see has gone through the store.
void TestPredicate::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_coord = std::make_unique<Coordinator>(makeTestModel());
    StoreError err;
    QVERIFY2(m_coord->addStore(m_dir.filePath("p.db3"), &err), qPrintable(err.description));
    Context c(Context::MainQueue, m_coord.get());
    QHash<QString, ManagedObject *> o;
    // Inserts one object, sets the given values and remembers it by name. Attributes left out stay
    // nil, and many expected counts rest on that: M3, for instance, has no rating, sync status or
    // creation date.
    auto make = [&](const QString &name, const QString &entity, const QVariantHash &values) {
        auto *x = c.insertNewObject(entity);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            x->setValue(it.key(), it.value());
        o.insert(name, x);
        return x;
    };
    make("g1", "Genre", {{"id", "18"}, {"name", "Drama"}, {"hide", false}});
    make("g2", "Genre", {{"id", "35"}, {"name", "Comedy"}});
    make("g3", "Genre", {{"id", "27"}, {"name", "Horror"}, {"hide", true}});
    // g4 never gets a movie. It is the one genre that the zero-count row finds, and the one that
    // "visible genres" drops for lack of titles even though its hide is nil.
    make("g4", "Genre", {{"id", "99"}, {"name", "Empty"}});
    make("c1", "Country", {{"iso_3166_1", "US"}, {"name", "United States"}});
    make("c2", "Country", {{"iso_3166_1", "FR"}, {"name", "France"}, {"hide", false}});
    make("c3", "Country", {{"iso_3166_1", "DE"}});
    make("L1", "Location", {{"name", "Disk A"}});
    make("L2", "Location", {{"name", "Disk B"}});
    make("S1", "Show", {{"id", "100"}, {"imdb_id", "tt1"}, {"title", "Café Show"}});
    make("S2", "Show", {{"id", "200"}, {"title", "Empty Show"}});
    // The lookup o["S1"] needs S1 to have been made already: QHash's operator[] adds a null entry
    // for an unknown name instead of failing. Keep parents above the rows that refer to them.
    make("SE1", "Season", {{"id", "1001"}, {"number", 1}, {"title", "Season 1"}})
        ->setToOne("season_show", o["S1"]);
    make("SE2", "Season", {{"id", "1002"}, {"number", 2}})->setToOne("season_show", o["S1"]);
    make("P1", "Person", {{"id", 7}, {"name", "Ann"}});
    make("P2", "Person", {{"id", 8}, {"name", "Bob"}});
    make("M1", "Movie",
         {{"title", QString::fromUtf8("Amélie")},
          {"moviedb_id", 10},
          {"rating", 7.5},
          {"trakt_sync_status", 0},
          {"overview", "A story"},
          {"adult", false},
          {"created", day(2020, 1, 1)}});
    make("M2", "Movie",
         {{"title", "Brazil"},
          {"moviedb_id", 11},
          {"rating", 8.0},
          {"trakt_progress", 100},
          {"trakt_sync_status", 10},
          {"trakt_listed_at", day(2021, 5, 1)},
          {"created", day(2021, 1, 1)}});
    make("M3", "Movie",
         {{"title", "cafe society"}, {"moviedb_id", 12}, {"trakt_progress", 50.5}, {"overview", "Other"}});
    // E1 shares moviedb_id 10 with the film M1, so a lookup by that id alone finds two rows. Its
    // rating and progress are 0, not nil, which lets rows tell the two apart.
    make("E1", "Movie",
         {{"title", "Pilot"},
          {"moviedb_id", 10},
          {"episode_number", 1},
          {"rating", 0},
          {"trakt_progress", 0},
          {"trakt_sync_status", 21},
          {"created", day(2022, 6, 1)}});
    // A progress of 99.9 lies just under the watched mark of 100, so E2 counts as in progress and
    // would change sides if the value were rounded.
    make("E2", "Movie",
         {{"title", "Episode 2"},
          {"moviedb_id", 13},
          {"episode_number", 2},
          {"rating", 9},
          {"trakt_progress", 99.9},
          {"trakt_sync_status", -1},
          {"trakt_listed_at", day(2022, 1, 1)},
          {"overview", "Second"},
          {"created", day(2022, 7, 1)}});
    o["E1"]->setToOne("movie_season", o["SE1"]);
    o["SE1"]->addToMany("season_movies", o["E2"]); // the inverse side works as well
    o["M1"]->addToMany("movie_genres", o["g1"]);
    o["M1"]->addToMany("movie_genres", o["g2"]);
    // Linked from the genre's side, while M1 is linked to the same genre from the movie's side.
    // Rows asking for Drama expect both movies.
    o["g1"]->addToMany("genre_movies", o["M2"]);
    o["M3"]->addToMany("movie_genres", o["g3"]);
    o["E2"]->addToMany("movie_genres", o["g2"]);
    o["M1"]->addToMany("movie_countries", o["c1"]);
    o["M1"]->addToMany("movie_locations", o["L1"]);
    o["M2"]->addToMany("movie_locations", o["L2"]);
    o["E1"]->addToMany("movie_locations", o["L1"]);
    // Makes a File and links it to its movie and location. An empty movie name leaves file_movie
    // nil.
    auto file = [&](const QString &name, const QString &movie, const QString &loc, const QVariantHash &v) {
        auto *f = make(name, "File", v);
        // Without this test, o[movie] would add a null entry under the empty name, and the loop
        // after the save dereferences every value in o.
        if (!movie.isEmpty())
            f->setToOne("file_movie", o[movie]);
        f->setToOne("file_location", o[loc]);
        return f;
    };
    // The size of 5,000,000,000 is above 4,294,967,295, the largest unsigned 32-bit number, so the
    // size row passes only if the value keeps its 64 bits.
    file("F1", "M1", "L1",
         {{"name", "amelie.mkv"},
          {"path", "file:///a/amelie.mkv"},
          {"size", Q_INT64_C(5000000000)},
          {"videoWidth", 1920}});
    // M2's two files divide the properties between them: F2 is wide and has a multiview count, F3
    // is narrow and has none. This is what separates a test on one file from a test spread over
    // several.
    file("F2", "M2", "L2", {{"name", "brazil.mp4"}, {"videoWidth", 3840}, {"videoMultiView_Count", 2}});
    file("F3", "M2", "L2", {{"name", "brazil-extra.mp4"}, {"videoWidth", 720}});
    file("F4", "E1", "L1", {{"name", "pilot.mkv"}, {"videoWidth", 1280}, {"videoMultiView_Count", -2}});
    // F5 has a location but no movie, so every path through file_movie ends in nil for it.
    file("F5", QString(), "L1", {{"name", "orphan.avi"}});
    make("A1", "Audio", {{"audioCodec", "DTS"}})->setToOne("audio_file", o["F1"]);
    make("A2", "Audio", {{"audioCodec", "AAC"}})->setToOne("audio_file", o["F1"]);
    make("A3", "Audio", {{"audioCodec", "DTS"}})->setToOne("audio_file", o["F4"]);
    auto *cast = make("C1", "Cast", {{"character", "Amélie"}, {"order", 55}});
    cast->setToOne("cast_movie", o["M1"]);
    cast->setToOne("cast_person", o["P1"]);
    QVERIFY2(c.save(&err), qPrintable(err.description));
    // Ids are collected only after the save, because a new object's id is temporary until then.
    // The names carry over to ids, not to pointers, since the objects in o come from the local
    // context.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        QVERIFY(!it.value()->objectID().isTemporaryID());
        m_ids.insert(it.key(), it.value()->objectID());
    }
    m_ctx = std::make_unique<Context>(Context::MainQueue, m_coord.get());
}

// Each row gives an entity, a predicate format, its arguments, its variables and the number of
// fixture objects that must match. Changing the fixture in initTestCase can shift many of these
// numbers at once.
void TestPredicate::differential_data()
{
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args"); // "@name" strings are fixture objects
    QTest::addColumn<QVariantHash>("vars");
    QTest::addColumn<int>("expected");
    // The format is read as UTF-8 and the entity as Latin-1. Variables come last because few rows
    // need them.
    auto row = [](const char *tag, const char *entity, const char *fmt, QVariantList args, int expected,
                  QVariantHash vars = {}) {
        QTest::newRow(tag) << QString::fromLatin1(entity) << QString::fromUtf8(fmt) << args << vars
                           << expected;
    };
    // Nil has to be asked for by name: M1 matches as nil, while M3 (50.5), E1 (0) and E2 (99.9)
    // match as less than 100, which makes 4.
    row("unwatched", "Movie", "trakt_progress == nil OR trakt_progress < 100", {}, 4);
    row("in progress", "Movie", "trakt_progress > 0 AND trakt_progress < 100", {}, 2);
    row("watched", "Movie", "trakt_progress == 100", {}, 1);
    // Comparing nil with < is false, so NOT makes it true: M1 (nil) and M2 (100) match. Plain SQL
    // would give NULL for M1 on both steps and drop the row, so the SQL back-end has to allow for
    // this.
    row("not less than, nil", "Movie", "NOT (trakt_progress < 100)", {}, 2);
    row("ordering with nil argument", "Movie", "trakt_progress < %@", {QVariant()}, 0);
    row("movies", "Movie", "episode_number == nil", {}, 3);
    row("episodes", "Movie", "episode_number != nil", {}, 2);
    // ANY with == nil on a relationship means that it is empty. M3 and E2 have no files, hence 2.
    row("no files", "Movie", "ANY movie_files == nil", {}, 2);
    row("some file", "Movie", "ANY movie_files != nil", {}, 3);
    row("genre name", "Movie", "ANY movie_genres.name == %@", {"Drama"}, 2);
    row("file count", "Movie", "movie_files.@count > 1", {}, 1);
    row("no casts", "Movie", "movie_casts.@count == 0", {}, 4);
    row("some cast", "Movie", "movie_casts.@count > 0", {}, 1);
    row("casts not zero", "Movie", "movie_casts.@count != 0", {}, 1);
    row("at most zero casts", "Movie", "movie_casts.@count <= 0", {}, 4);
    row("no genres", "Movie", "movie_genres.@count == 0", {}, 1);
    row("people without credits", "Person", "person_casts.@count == 0", {}, 1);
    row("genre contains", "Movie", "movie_genres CONTAINS %@", {"@g2"}, 2);
    // CONTAINS after a relationship tests membership of an object; after a text attribute, as in
    // the title rows further down, it looks for a substring.
    row("location contains", "Movie", "ANY movie_locations CONTAINS %@", {"@L1"}, 2);
    row("rating range", "Movie", "rating =< %@ AND rating > %@", {8, 7}, 2);
    row("rating range 2", "Movie", "rating <= %@ AND rating => %@", {8, 7.5}, 2);
    row("unrated", "Movie", "rating == 0 OR rating == nil", {}, 2);
    row("contains cd", "Movie", "title CONTAINS[cd] %@", {"cafe"}, 1);
    row("contains cd accent", "Movie", "title CONTAINS[cd] %@", {"AME"}, 1);
    // The modifiers act separately: [c] ignores case but still tells é from e, and [d] ignores
    // accents but still tells A from a. Only [cd] finds Amélie by "AME".
    row("contains c keeps accents", "Movie", "title CONTAINS[c] %@", {"amelie"}, 0);
    row("contains d keeps case", "Movie", "title CONTAINS[d] %@", {"ame"}, 0);
    row("contains plain", "Movie", "title CONTAINS %@", {"ili"}, 0);
    row("beginswith", "Movie", "title BEGINSWITH %@", {"B"}, 1);
    row("endswith c", "Movie", "title ENDSWITH[c] %@", {"SOCIETY"}, 1);
    // In LIKE, * stands for any run of characters and ? for exactly one. "*a?i*" fits Brazil
    // through "azi"; "cafe society" has "afe" there and Amélie has "Amé".
    row("like", "Movie", "title LIKE[c] %@", {"*a?i*"}, 1);
    row("matches", "Movie", "title MATCHES 'B.*'", {}, 1);
    row("equals cd", "Movie", "title ==[cd] 'AMELIE'", {}, 1);
    // Order goes by character code, with no case folding: Amélie and Brazil come before 'C', while
    // "cafe society" starts with a lowercase c and comes after it.
    row("string order", "Movie", "title < 'C'", {}, 2);
    row("show of season", "Movie", "movie_season.season_show == %@", {"@S1"}, 2);
    row("show title variable", "Movie", "movie_season.season_show.title CONTAINS[CD] $value", {}, 2,
        {{"value", "cafe"}});
    row("episode lookup", "Movie",
        "(movie_season.season_show.id == %@ OR movie_season.season_show.imdb_id == %@) AND "
        "movie_season.number == %@ AND episode_number == %@",
        {"100", "tt1", 1, 2}, 1);
    // The season and episode numbers arrive as text and still have to match integer attributes.
    // The id "nope" fails, so E1 is found through the show's imdb_id alone.
    row("episode lookup by imdb", "Movie",
        "(movie_season.season_show.id == %@ OR movie_season.season_show.imdb_id == %@) AND "
        "movie_season.number == %@ AND episode_number == %@",
        {"nope", "tt1", "1", "1"}, 1);
    row("nil argument is explicit", "Movie", "moviedb_id == %@", {QVariant()}, 0);
    row("nil argument not equal", "Movie", "moviedb_id != %@", {QVariant()}, 5);
    // Both M1 and E1 have id 10; the episode_number test leaves only the film.
    row("movie by tmdb", "Movie", "moviedb_id=%@ AND episode_number == nil", {10}, 1);
    row("tmdb id as text", "Movie", "moviedb_id == %@", {"11"}, 1);
    row("id with %ld", "Movie", "moviedb_id==%ld", {12}, 1);
    row("sync in list", "Movie", "trakt_sync_status IN {1, 11, 21} AND episode_number != nil", {}, 1);
    row("sync pending", "Movie", "trakt_sync_status > 0", {}, 2);
    // A nil status is not in the list, so its negation is true: M3 (nil) matches along with M1
    // (0), M2 (10) and E2 (-1). Only E1 (21) is left out.
    row("not in list keeps nil", "Movie", "NOT (trakt_sync_status IN {1, 11, 21})", {}, 4);
    row("not in id list keeps nil", "Movie", "NOT (moviedb_id IN {10, 11})", {}, 2);
    // The same rule holds across a path: the three films have no season, so their show is nil and
    // they match.
    row("show not in list keeps nil", "Movie", "NOT (movie_season.season_show IN %@)", {QVariantList{"@S1"}},
        3);
    row("pull marker", "Movie", "trakt_listed_at != nil AND trakt_sync_status == -1", {}, 1);
    row("date", "Movie", "created > %@", {day(2021, 6, 1)}, 2);
    row("date nil", "Movie", "created == nil", {}, 1);
    row("multiview in", "Movie", "ANY movie_files.videoMultiView_Count IN %@", {QVariantList{2, -2}}, 2);
    row("files in", "Movie", "ANY movie_files IN %@", {QVariantList{"@F1", "@F4"}}, 2);
    // ALL doesn't hold for an empty relationship here. M1 and E1 match, M2 fails on its 720-wide
    // file, and M3 and E2 have no files and don't count.
    row("all widths", "Movie", "ALL movie_files.videoWidth > 1000", {}, 2);
    // NONE does hold for an empty relationship: E1 has no genres and matches with M3 and E2.
    row("none drama", "Movie", "NONE movie_genres.name == 'Drama'", {}, 3);
    row("any hidden genre or no overview", "Movie", "overview == nil OR ANY movie_genres.hide == YES", {}, 3);
    row("bool no", "Movie", "adult == NO", {}, 1);
    // Anything that isn't YES matches, including nil: M1 is NO and the other four have no value,
    // which gives 5.
    row("bool not yes", "Movie", "adult != YES", {}, 5);
    row("self in", "Movie", "self IN %@", {QVariantList{"@M1", "@M3"}}, 2);
    row("%K", "Movie", "%K == %@", {"title", "Brazil"}, 1);
    row("cast person", "Movie", "ANY movie_casts.cast_person.name == 'Ann'", {}, 1);
    row("true", "Movie", "TRUEPREDICATE", {}, 5);
    row("false", "Movie", "FALSEPREDICATE", {}, 0);
    row("title in", "Movie", "title IN %@", {QStringList{"Pilot", "Nope"}}, 1);
    row("empty in", "Movie", "title IN %@", {QVariantList{}}, 0);
    row("not and or", "Movie", "!(episode_number == nil) || (rating > 7 && trakt_progress == nil)", {}, 3);
    row("visible genres", "Genre", "ANY genre_movies != nil AND (hide == NO OR hide==nil)", {}, 2);
    row("genre count", "Genre", "genre_movies.@count > 1", {}, 2);
    row("genre without titles", "Genre", "genre_movies.@count == 0", {}, 1);
    row("visible countries", "Country",
        "ANY country_movies != nil AND name != nil AND (hide == NO OR hide==nil)", {}, 1);
    row("show without seasons", "Show", "ANY show_seasons == nil", {}, 1);
    row("season without episodes", "Season", "ANY season_movies == nil", {}, 1);
    // An attribute behind an empty relationship reads as nil: SE1 matches through E1, which has no
    // overview, and SE2 matches because it has no episodes at all.
    row("season episode without overview", "Season", "ANY season_movies.overview == nil", {}, 2);
    // F1's movie has nil progress, F4's has 0, and F5 has no movie, which also makes the path nil.
    // Compare the SATISFIES row on rating, where a missing movie doesn't match.
    row("file unwatched", "File", "file_movie.trakt_progress == nil OR file_movie.trakt_progress < 100", {},
        3);
    row("file genre", "File", "file_movie.movie_genres CONTAINS %@", {"@g1"}, 3);
    row("file audio", "File", "ANY file_audios.audioCodec IN %@", {QStringList{"DTS"}}, 2);
    row("file width", "File", "videoWidth > %d OR videoWidth > %d", {1900, 5000}, 2);
    row("file lookup", "File", "name=%@ AND path=%@ AND file_location=%@",
        {"amelie.mkv", "file:///a/amelie.mkv", "@L1"}, 1);
    row("file size 64-bit", "File", "size > %@", {Q_INT64_C(4000000000)}, 1);
    row("file episode count", "File", "file_movie.movie_files.@count > 1", {}, 2);
    // The path goes up to the movie and down again to its files, so F3 matches as well as F2: they
    // belong to the same movie.
    row("file movie in", "File", "ANY file_movie.movie_files IN %@", {QVariantList{"@F2"}}, 2);
    row("cast lookup", "Cast", "cast_movie==%@ AND cast_person.id==%d", {"@M1", 7}, 1);
    row("cast movie genre", "Cast", "cast_movie.movie_genres CONTAINS %@ OR cast_movie IN %@",
        {"@g1", QVariantList{}}, 1);
    row("people with casts", "Person", "ANY person_casts != nil", {}, 1);
    row("location nested", "Location", "ANY location_movies.movie_genres CONTAINS %@", {"@g2"}, 1);
    row("order keyword", "Cast", "order < 567", {}, 1);
    // ANY <relationships> SATISFIES (<predicate>): one object on the path matches the whole predicate.
    row("satisfies to-many", "Movie", "ANY movie_files SATISFIES (videoWidth > 1000)", {}, 3);
    // Both conditions must hold for the same file. Only M1's F1 is wide without a multiview count;
    // M2 meets one condition with each of its files and so doesn't match.
    row("satisfies both on one file", "Movie",
        "ANY movie_files SATISFIES (videoWidth > 1000 AND videoMultiView_Count == nil)", {}, 1);
    row("satisfies to-one", "File", "ANY file_movie SATISFIES (rating > 7)", {}, 3);
    // SATISFIES needs an object to test. F5 has no movie, and M3, the only movie with a nil
    // rating, has no files, so nothing matches.
    row("satisfies nil test, no title", "File", "ANY file_movie SATISFIES (rating == nil)", {}, 0);
    row("satisfies to-one then to-many", "File",
        "ANY file_movie.movie_season.season_movies SATISFIES (rating > 8)", {}, 1);
    row("satisfies many-to-many", "Movie", "ANY movie_genres SATISFIES (name == 'Comedy' OR hide == YES)", {},
        3);
    row("satisfies many-to-many inverse", "Genre", "ANY genre_movies SATISFIES (rating >= 8)", {}, 2);
    row("satisfies many-to-many after to-one", "File", "ANY file_movie.movie_genres SATISFIES (name == %@)",
        {"Drama"}, 3);
    row("satisfies nested", "Season",
        "ANY season_movies SATISFIES (ANY movie_files SATISFIES (videoMultiView_Count IN %@))",
        {QVariantList{2, -2}}, 1);
    row("satisfies with count", "File", "ANY file_movie SATISFIES (movie_files.@count > 1)", {}, 2);
    // The first half matches C1, whose movie M1 is at L1. In the second half M1 has no season, so
    // the path reaches nothing and that half is false.
    row("satisfies with contains", "Cast",
        "ANY cast_movie SATISFIES (ANY movie_locations CONTAINS %@) OR "
        "ANY cast_movie.movie_season.season_movies SATISFIES (rating > 100)",
        {"@L1"}, 1);
    row("not satisfies", "Movie", "NOT (ANY movie_files SATISFIES (videoWidth > 1000))", {}, 2);
    row("satisfies self", "Movie", "ANY self SATISFIES (rating > 7)", {}, 3);
    // Even a predicate that is true for everything needs one object to be true for: SE1 has
    // episodes, SE2 has none, so the count is 1.
    row("satisfies empty collection", "Season", "ANY season_movies SATISFIES (TRUEPREDICATE)", {}, 1);
    row("satisfies two to-many steps", "Show", "ANY show_seasons.season_movies SATISFIES (TRUEPREDICATE)", {},
        1);
    // L2 matches through its files' movie M2. E2 has a listing date as well, but no file leads to
    // it, and L1's files reach only M1, E1 and nothing.
    row("satisfies from location", "Location",
        "ANY location_files.file_movie SATISFIES (trakt_listed_at != nil)", {}, 1);
    row("satisfies variable", "Movie", "SOME movie_files SATISFIES (name BEGINSWITH $prefix)", {}, 1,
        {{"prefix", "brazil"}});
}

// Runs one predicate twice, once as SQL and once object by object in memory, and compares the
// matches by fixture name so that a failure says which rows differ.
void TestPredicate::differential()
{
    QFETCH(QString, entity);
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QVariantHash, vars);
    QFETCH(int, expected);
    // Turns "@name" into the fixture object and goes into nested lists by calling itself, which is
    // why it is a std::function and not auto. A QStringList is another type and passes through
    // unchanged.
    std::function<QVariant(const QVariant &)> resolve = [&](const QVariant &a) -> QVariant {
        if (a.typeId() == QMetaType::QString && a.toString().startsWith('@'))
            return ref(a.toString().mid(1));
        if (a.typeId() == QMetaType::QVariantList) {
            QVariantList out;
            for (const auto &x : a.toList())
                out << resolve(x);
            return out;
        }
        return a;
    };
    for (auto &a : args)
        a = resolve(a);
    Predicate p = Predicate::format(format, args);
    QVERIFY2(p.isValid(), qPrintable(p.errorString()));
    if (!vars.isEmpty())
        p = p.withSubstitutionVariables(vars);

    FetchRequest sqlReq(entity);
    sqlReq.predicate = p;
    // Leaves unsaved changes out of the request, so that the answer comes from the store.
    sqlReq.includesPendingChanges = false;
    StoreError err;
    const auto sqlRows = m_ctx->executeFetchRequest(sqlReq, &err);
    QVERIFY2(err.isNull(), qPrintable(err.description));
    QSet<ObjectID> sqlIds;
    for (auto *o : sqlRows)
        sqlIds.insert(o->objectID());

    // Fetches every object of the entity without a filter and lets evaluate() choose, so the
    // predicate's SQL form plays no part in this result.
    QSet<ObjectID> memIds;
    for (auto *o : m_ctx->executeFetchRequest(FetchRequest(entity)))
        if (p.evaluate(o))
            memIds.insert(o->objectID());

    // Sorted because a QHash has no fixed order. Ids that aren't in the fixture are skipped here,
    // so the size check below is still needed beside the comparison of names.
    auto names = [&](const QSet<ObjectID> &ids) {
        QStringList out;
        for (auto it = m_ids.constBegin(); it != m_ids.constEnd(); ++it)
            if (ids.contains(it.value()))
                out << it.key();
        out.sort();
        return out.join(',');
    };
    QCOMPARE(names(sqlIds), names(memIds));
    QCOMPARE(int(sqlIds.size()), expected);
    // The count is a request of its own and must agree with the rows fetched.
    QCOMPARE(m_ctx->countForFetchRequest(sqlReq), expected);
}

void TestPredicate::parseErrors_data()
{
    // Qt Test stores these literals as QString, which is what the column is declared to hold.
    QTest::addColumn<QString>("format");
    QTest::newRow("dangling and") << "title == 'a' AND";
    QTest::newRow("missing paren") << "(title == 'a'";
    QTest::newRow("no operator") << "title 'a'";
    QTest::newRow("bad modifier") << "title CONTAINS[x] 'a'";
    // No arguments are passed when this is parsed, so %@ has nothing to stand for.
    QTest::newRow("missing argument") << "title == %@";
    QTest::newRow("unterminated") << "title == 'abc";
    QTest::newRow("satisfies without any") << "movie_files SATISFIES (videoWidth > 1)";
    QTest::newRow("satisfies without parentheses") << "ANY movie_files SATISFIES videoWidth > 1";
}

void TestPredicate::parseErrors()
{
    QFETCH(QString, format);
    const Predicate p = Predicate::format(format);
    QVERIFY(!p.isValid());
    QVERIFY(!p.errorString().isEmpty());
    // A filter that did not parse matches nothing, never everything.
    FetchRequest r("Movie");
    r.predicate = p;
    QCOMPARE(m_ctx->countForFetchRequest(r), 0);
}

void TestPredicate::substitutionAndFormatting()
{
    const Predicate p = Predicate::format("name CONTAINS[CD] $value");
    // Printing gives the normal form: modifiers in lower case, and text values in double quotes
    // once the variable is filled.
    QCOMPARE(p.toString(), QStringLiteral("name CONTAINS[cd] $value"));
    const Predicate filled = p.withSubstitutionVariables({{"value", "dram"}});
    QCOMPARE(filled.toString(), QStringLiteral("name CONTAINS[cd] \"dram\""));
    FetchRequest r("Genre");
    r.predicate = filled;
    QCOMPARE(m_ctx->countForFetchRequest(r), 1);
    // An unfilled variable is an error in SQL, not a match-all.
    r.predicate = p;
    StoreError err;
    // A failed count returns -1 and fills err, so a caller can tell it from a valid count of 0.
    QCOMPARE(m_ctx->countForFetchRequest(r, &err), -1);
    QVERIFY(!err.isNull());
    // Compound builders
    const auto both =
        Predicate::andPredicate({Predicate::format("hide == YES"), Predicate::format("name == 'Horror'")});
    r.predicate = both;
    QCOMPARE(m_ctx->countForFetchRequest(r), 1);
    r.predicate = Predicate::notPredicate(both);
    // The negation takes the other three genres, including g2 and g4, whose hide is nil.
    QCOMPARE(m_ctx->countForFetchRequest(r), 3);
    // The SATISFIES builder writes what the format reads, and it reads back the same.
    const auto titles =
        Predicate::satisfies("genre_movies.movie_files", Predicate::format("videoWidth > %d", {1000}));
    QCOMPARE(titles.toString(), QStringLiteral("ANY genre_movies.movie_files SATISFIES (videoWidth > 1000)"));
    QCOMPARE(Predicate::format(titles.toString()).toString(), titles.toString());
    r.predicate = titles;
    // g1 and g2 both reach the 1920-wide F1 through M1. g3's only movie has no files, and g4 has
    // no movies.
    QCOMPARE(m_ctx->countForFetchRequest(r), 2);
    // An empty Predicate sets no condition, so a genre with at least one movie is enough: g1, g2
    // and g3.
    r.predicate = Predicate::satisfies("genre_movies", Predicate());
    QCOMPARE(m_ctx->countForFetchRequest(r), 3);
}

// Makes an insert, a change and a delete without saving, then checks that a fetch sees all three.
// It uses a context of its own, so m_ctx and the stored fixture stay as they were for the other
// tests.
void TestPredicate::pendingChangesTakePart()
{
    Context c(Context::MainQueue, m_coord.get());
    auto *fresh = c.insertNewObject("Movie");
    fresh->setValue("title", "Zardoz");
    auto *m2 = c.objectWithID(m_ids.value("M2"));
    m2->setValue("trakt_progress", 10); // now unwatched, but not saved
    auto *m1 = c.objectWithID(m_ids.value("M1"));
    c.deleteObject(m1);

    FetchRequest r("Movie");
    r.predicate = Predicate::format("trakt_progress == nil OR trakt_progress < 100");
    r.sortDescriptors = {{"title", true, true}};
    QStringList titles;
    for (auto *o : c.executeFetchRequest(r))
        titles << o->value("title").toString();
    // Zardoz comes in with nil progress, Brazil drops from 100 to 10, and the deleted Amélie is
    // gone. The sort ignores case; by character code "cafe society" would come last.
    QCOMPARE(titles, (QStringList{"Brazil", "cafe society", "Episode 2", "Pilot", "Zardoz"}));
    QCOMPARE(c.countForFetchRequest(r), 5);
    // Offset and limit apply to the merged, sorted list: skipping Brazil and taking two gives the
    // second and third titles.
    r.fetchLimit = 2;
    r.fetchOffset = 1;
    titles.clear();
    for (auto *o : c.executeFetchRequest(r))
        titles << o->value("title").toString();
    QCOMPARE(titles, (QStringList{"cafe society", "Episode 2"}));

    // A limit of 0 means no limit. With pending changes left out the stored rows count again:
    // Amélie, "cafe society" and the two episodes, but not Brazil, which is still at 100 in the
    // store.
    r.fetchLimit = r.fetchOffset = 0;
    r.includesPendingChanges = false;
    QCOMPARE(c.countForFetchRequest(r), 4);
    c.rollback();
}

// Here the predicate runs on plain values, with no store behind it. For a string, self is the
// string; for a map, a name in the format is a key.
void TestPredicate::plainValues_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("expected");
    const QString subtitleFmt =
        "self BEGINSWITH[cd] %@ AND (self ENDSWITH[cd] '.SRT' OR self ENDSWITH[cd] '.SUB')";
    QTest::newRow("sidecar match") << subtitleFmt << QVariantList{"movie"} << QVariant("Movie.en.srt")
                                   << true;
    QTest::newRow("sidecar other film")
        << subtitleFmt << QVariantList{"movie"} << QVariant("Other.en.srt") << false;
    QTest::newRow("sidecar not subtitles")
        << subtitleFmt << QVariantList{"movie"} << QVariant("movie.nfo") << false;
    const QVariantMap lang{{"iso639Language", "fre"}, {"name", QString::fromUtf8("Français")}};
    QTest::newRow("map ==[c]") << "iso639Language ==[c] %@" << QVariantList{"FRE"} << QVariant(lang) << true;
    QTest::newRow("map cd") << "name ==[cd] 'francais'" << QVariantList{} << QVariant(lang) << true;
    // A key that the map lacks reads as nil and is not an error.
    QTest::newRow("map nil key") << "missing == nil" << QVariantList{} << QVariant(lang) << true;
}

void TestPredicate::plainValues()
{
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QVariant, value);
    QFETCH(bool, expected);
    const Predicate p = Predicate::format(format, args);
    QVERIFY2(p.isValid(), qPrintable(p.errorString()));
    QCOMPARE(p.evaluateValue(value), expected);
}

// The moc output is included here because the Q_OBJECT class is declared in this source file. The
// methods defined below it are ordinary member definitions, so coming after main makes no
// difference to them.
QTEST_MAIN(TestPredicate)
#include "tst_predicate.moc"

void TestPredicate::listsPastTheParameterLimit_data()
{
    // One more value than SQLite binds as parameters on Debian (250,000).
    constexpr int count = 250001;
    QTest::addColumn<QString>("entity");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<QStringList>("expected");
    QVariantList texts;
    QVariantList numbers;
    QVariantList withNil;
    texts.reserve(count);
    numbers.reserve(count);
    withNil.reserve(count);
    // The filler can't match the fixture: texts start with x, numbers from 100,000 up are far
    // above the ids 7 and 8, and the decimals start at 1000.5, above any stored progress.
    for (int i = 0; i < count; ++i) {
        texts << QStringLiteral("x%1").arg(i);
        numbers << 100000 + i;
        withNil << 1000.5 + i;
    }
    // The two genre ids sit in the middle and at the very end, so a list cut short at the limit
    // would lose "18" and with it g1.
    texts[count / 2] = QStringLiteral("35");
    texts[count - 1] = QStringLiteral("18");
    numbers[0] = 8;
    // The nil in the list must not match M1, whose progress is nil; only the 100 finds a row, M2.
    withNil[7] = QVariant();
    withNil[9] = 100;
    QTest::newRow("text ids") << "Genre"
                              << "id IN %@" << texts << QStringList{"g1", "g2"};
    QTest::newRow("integer ids") << "Person"
                                 << "id IN %@" << numbers << QStringList{"P2"};
    QTest::newRow("numbers and nil") << "Movie"
                                     << "trakt_progress IN %@" << withNil << QStringList{"M2"};
    QTest::newRow("negated") << "Person"
                             << "NOT (id IN %@)" << numbers << QStringList{"P1"};
}

// A list of values longer than the parameter limit is one bound value, in SQL as in memory.
void TestPredicate::listsPastTheParameterLimit()
{
    QFETCH(QString, entity);
    QFETCH(QString, format);
    QFETCH(QVariantList, list);
    QFETCH(QStringList, expected);
    // The list is wrapped in a QVariant so that it becomes the single argument for the one %@, not
    // 250,001 separate arguments.
    const Predicate p = Predicate::format(format, {QVariant(list)});
    QVERIFY2(p.isValid(), qPrintable(p.errorString()));
    FetchRequest request(entity);
    request.predicate = p;
    request.includesPendingChanges = false;
    StoreError err;
    const auto rows = m_ctx->executeFetchRequest(request, &err);
    QVERIFY2(err.isNull(), qPrintable(err.description));
    QStringList names;
    // key() searches the hash by value, which is slow in general but fine for the one or two rows
    // expected here. An object outside the fixture would give an empty name and fail the
    // comparison.
    for (const ManagedObject *o : rows)
        names << m_ids.key(o->objectID());
    names.sort();
    QCOMPARE(names, expected);
    QCOMPARE(m_ctx->countForFetchRequest(request), int(expected.size()));
}

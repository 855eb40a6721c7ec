// Every predicate the program builds over catalog rows, run through the SQL back-end (a fetch) and
// the in-memory back-end (evaluate over every row of the entity) on one fixture catalog: both must
// answer the same rows, and the rows expected.
#include "core/Entities.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/Predicate.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace store;

// Fills a small catalog with named rows once, saves it, and then runs a table of predicate cases
// against it. Each case gives an entity, a format, arguments written as short tokens, an optional
// search text and the names of the rows expected. The tokens are turned into real values through
// the map from names to rows, and the same map turns the rows found back into names for
// comparison. Qt Test drives the order: the fixture is built first, the case table is read next,
// the check runs once per case, and the clean-up comes last. Changing a fixture value can
// therefore change the expected lists of many cases.
class TestCatalogPredicates : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Its database file lives inside m_home, so the home has to be created before the catalog
    // opens and must outlast it. Declaring it after m_home also makes it the first of the two to
    // be destroyed.
    testsupport::TestCatalog m_catalog;
    Context *m_context = nullptr;           // the catalog's main context
    // A name must be used once: inserting it again would replace the entry, and nameOf() would
    // then report the earlier row as "?".
    QHash<QString, ManagedObject *> m_rows; // fixture name -> row
    // Gathers the formats that fail to parse over the whole run, so that cleanupTestCase() can
    // print them as one list.
    QStringList m_unparsed;

    // Inserts a row of entity type T in the main context and files it under the name that the case
    // table uses for it.
    template <class T> T *add(const QString &name)
    {
        auto *o = m_context->insert<T>();
        m_rows.insert(name, o);
        return o;
    }
    // The cast is unchecked, so T must be the type the row was added with. An unknown name gives a
    // null pointer.
    template <class T> T *row(const QString &name) const { return static_cast<T *>(m_rows.value(name)); }

    // Finds the name by comparing pointers, so it relies on a fetch handing back the same objects
    // that were inserted.
    QString nameOf(const ManagedObject *o) const
    {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
            if (it.value() == o)
                return it.key();
        // A row from outside the fixture becomes "?", which no expected list contains, so the case
        // fails instead of passing unnoticed.
        return QStringLiteral("?");
    }

    // Arguments: @X the row X, X.key a value of row X, 'text', 123, 1.5, -7d (now minus 7 days),
    // nil, and [a b ...] a list of those.
    QVariant resolve(const QString &token) const
    {
        // The order of the tests below matters: special forms are recognised first, and what is
        // left over is read as a number.
        if (token == QLatin1String("nil"))
            return QVariant();
        if (token.startsWith(QLatin1Char('[')) && token.endsWith(QLatin1Char(']'))) {
            QVariantList list;
            // Splitting on spaces means that an element cannot hold a space itself. "[]" gives an
            // empty list, and each element goes through resolve() again.
            for (const auto &t : token.mid(1, token.size() - 2).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                list << resolve(t);
            return list;
        }
        // The variant holds the row pointer itself, for comparisons against relationships.
        if (token.startsWith(QLatin1Char('@')))
            return QVariant::fromValue(m_rows.value(token.mid(1)));
        // Each underscore becomes a space, because spaces separate list elements: 'Dolby_Atmos'
        // gives "Dolby Atmos". A quoted text can therefore not carry a real underscore.
        if (token.startsWith(QLatin1Char('\'')))
            return token.mid(1, token.size() - 2).replace(QLatin1Char('_'), QLatin1Char(' '));
        // Cutting the final d leaves the sign in place: "-7d" becomes -7, and addDays(-7) goes
        // back a week.
        if (token.endsWith(QLatin1Char('d')) && token.startsWith(QLatin1Char('-')))
            return QDateTime::currentDateTime().addDays(token.mid(0, token.size() - 1).toInt());
        // The name must start with a capital letter, so "M2.id" is taken as a row value while
        // "9.0" falls through to the decimal case. The row has to exist, because the lookup result
        // is dereferenced.
        static const QRegularExpression rowKey(QStringLiteral("^([A-Z][A-Z0-9]*)\\.(\\w+)$"));
        if (const auto m = rowKey.match(token); m.hasMatch())
            return m_rows.value(m.captured(1))->value(m.captured(2));
        // The kind of number follows from the spelling: "9.0" is a double and "603" a 64-bit
        // integer, while '603' in quotes was already returned as text.
        if (token.contains(QLatin1Char('.')))
            return token.toDouble();
        return QVariant::fromValue<qint64>(token.toLongLong());
    }

private slots:
    // Runs once before the cases. If a check in here fails, Qt Test does not go on to run them
    // against a half-built catalog.
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY2(m_catalog.open(m_home->dataDir() + "/predicates.db3"), qPrintable(m_catalog.error()));
        m_context = m_catalog.context();
        // Taken once so that the fixture dates share one starting point. Cases resolve "-7d"
        // against a later clock, but the dates lie days away from that limit, so the delay does
        // not change the answer.
        const QDateTime now = QDateTime::currentDateTime();

        auto *L1 = add<Location>("L1");
        L1->setId(QStringLiteral("loc-1"));
        L1->setPath(QStringLiteral("/media/a"));
        L1->setAbsolute(QStringLiteral("file:///media/a/"));
        auto *L2 = add<Location>("L2");
        L2->setId(QStringLiteral("loc-2"));
        L2->setPath(QStringLiteral("/media/b"));

        // G1 and G2 are shown and have a movie, G3 has one but is hidden, and G4 is shown without
        // any. The two genre filters thus differ by G4 alone.
        auto *G1 = add<Genre>("G1");
        G1->setId("18");
        G1->setName("Drama");
        G1->setHide(false);
        auto *G2 = add<Genre>("G2");
        G2->setId("35");
        G2->setName("Comedy"); // hide nil counts as shown
        auto *G3 = add<Genre>("G3");
        G3->setId("27");
        G3->setName("Horror");
        G3->setHide(true);
        auto *G4 = add<Genre>("G4");
        G4->setId("37");
        G4->setName("Western");
        G4->setHide(false);

        // Each country after K1 fails one part of the country filter although it has a movie: K2
        // is hidden and K3 has no name.
        auto *K1 = add<Country>("K1");
        K1->setIso_3166_1("US");
        K1->setName("United States");
        auto *K2 = add<Country>("K2");
        K2->setIso_3166_1("FR");
        K2->setName("France");
        K2->setHide(true);
        auto *K3 = add<Country>("K3");
        K3->setIso_3166_1("DE"); // no name
        add<Language>("N1")->setIso_639_1("en");
        add<Language>("N2")->setIso_639_1("fr");

        // Y1 makes both M1 and M2, Y3 makes M3, and Y2 has no movie, so Y2 must stay out of the
        // ANY queries on company_movies.
        auto *Y1 = add<Company>("Y1");
        Y1->setId("1");
        Y1->setName("Lumière Pictures");
        auto *Y2 = add<Company>("Y2");
        Y2->setId("2");
        auto *Y3 = add<Company>("Y3");
        Y3->setId("3");

        auto *S1 = add<Show>("S1");
        S1->setId("1399");
        S1->setImdb_id("tt0944947");
        S1->setTitle("Game of Thrones");
        S1->setOverview("Seven noble families");
        // S2 has neither an overview nor a season, which makes it the answer to both nil checks on
        // shows.
        auto *S2 = add<Show>("S2");
        S2->setId("1400");
        S2->setTitle("Été");
        auto *SE1 = add<Season>("SE1");
        SE1->setId("3624");
        SE1->setNumber(1);
        SE1->setTitle("Season 1");
        SE1->setOverview("Trouble in the north");
        SE1->setSeason_show(S1);
        // SE2 has no episodes, title or overview. SE1 has all three, so the two seasons fall on
        // opposite sides of the orphan query.
        auto *SE2 = add<Season>("SE2");
        SE2->setId("3625");
        SE2->setNumber(2);
        SE2->setSeason_show(S1);

        // M1 is the fully filled row: it is at progress 100, has a listed date and gets two files
        // below, which is what the file count query looks for.
        auto *M1 = add<Movie>("M1");
        M1->setId("m-1");
        M1->setMoviedb_id(603);
        M1->setTitle("The Matrix");
        M1->setOverview("A hacker learns the truth");
        M1->setTrakt_progress(100);
        M1->setTrakt_listed_at(now.addDays(-3));
        M1->setTrakt_sync_status(0);
        M1->setRating(8.7);
        M1->addMovie_genresObject(G1);
        M1->addMovie_countriesObject(K1);
        M1->addMovie_languagesObject(row<Language>("N1"));
        M1->addMovie_locationsObject(L1);
        M1->addMovie_companiesObject(Y1);
        // M2 has no overview and sits at progress 50, strictly between the limits of the progress
        // filter. Its accented title lets the search for "ame" show that accents are ignored.
        auto *M2 = add<Movie>("M2");
        M2->setId("m-2");
        M2->setMoviedb_id(194);
        M2->setTitle("Amélie");
        M2->setTrakt_progress(50);
        M2->setTrakt_sync_status(1);
        M2->setRating(7.3);
        M2->addMovie_genresObject(G2);
        M2->addMovie_countriesObject(K2);
        M2->addMovie_locationsObject(L2);
        M2->addMovie_companiesObject(Y1);
        auto *M3 = add<Movie>("M3"); // no file, no rating, no progress
        M3->setId("m-3");
        M3->setMoviedb_id(999);
        M3->setTitle("Zero");
        M3->setOverview("Nothing");
        M3->setTrakt_sync_status(20);
        M3->addMovie_genresObject(G3);
        M3->addMovie_companiesObject(Y3);
        auto *E1 = add<Movie>("E1"); // an episode sharing M1's TMDb number
        E1->setId("e-1");
        E1->setMoviedb_id(603);
        E1->setEpisode_number(1);
        E1->setTitle("Winter Is Coming");
        E1->setOverview("Lord Stark is troubled");
        // Zero here, where M3 has nil, so that the cases tell "stored as 0" from "not set". The
        // rating below follows the same idea.
        E1->setTrakt_progress(0);
        E1->setTrakt_sync_status(11);
        E1->setRating(0);
        E1->setMovie_season(SE1);
        E1->addMovie_locationsObject(L1);
        E1->addMovie_countriesObject(K3);
        auto *E2 = add<Movie>("E2"); // no title
        E2->setId("e-2");
        E2->setMoviedb_id(62);
        E2->setEpisode_number(2);
        E2->setOverview("Bran is hurt");
        E2->setTrakt_progress(100);
        E2->setTrakt_progress_id("p-1");
        E2->setTrakt_sync_status(-1);
        E2->setTrakt_listed_at(now.addDays(-1));
        E2->setRating(9.0);
        E2->setMovie_season(SE1);
        E2->addMovie_locationsObject(L1);

        auto file = [&](const QString &name, const QString &fileName, Location *l, Movie *m,
                        std::optional<qint64> w, std::optional<qint64> h, std::optional<qint64> views,
                        const QDateTime &created) {
            auto *f = add<File>(name);
            f->setId("f-" + name);
            f->setName(fileName);
            f->setPath(l->absolute() + fileName);
            f->setFile_location(l);
            f->setFile_movie(m);
            f->setVideoWidth(w);
            f->setVideoHeight(h);
            f->setVideoMultiView_Count(views);
            f->setCreated(created);
            return f;
        };
        // Set here at the latest, because the file helper reads absolute() when it makes F3 and F6
        // in this location.
        L2->setAbsolute(QStringLiteral("file:///media/b/"));
        auto *F1 = file("F1", "matrix.mkv", L1, M1, 1920, 1080, {}, now.addDays(-2));
        auto *F2 = file("F2", "matrix-3d.mkv", L1, M1, 3840, 2160, 2, now.addDays(-100));
        auto *F3 = file("F3", "amelie.mp4", L2, M2, 1280, 720, -2, {});
        file("F4", "got-s01e01.mkv", L1, E1, 720, 576, 1, {});
        file("F5", "got-s01e02.mkv", L1, E2, {}, {}, {}, {});
        // F6 has no movie. Key paths through file_movie then end in nil, so it is expected
        // wherever a case asks for "== nil" along that path.
        file("F6", "notes.mkv", L2, nullptr, 640, 480, {}, now.addDays(-1));
        auto audio = [&](const QString &name, File *f, const QString &codec) {
            auto *a = add<Audio>(name);
            a->setAudioCodec(codec);
            a->setAudio_file(f);
        };
        audio("A1", F1, "DTS-HD");
        audio("A2", F1, "AC3");
        audio("A3", F2, "AC3");
        // "AC3+" next to plain "AC3" checks that IN compares whole strings: F3 has to match the
        // codec list and F2 must not.
        audio("A4", F3, "AC3+");

        // Person ids are integers, unlike the text ids of movies, shows and genres, so the lookups
        // by person id pass numbers.
        auto person = [&](const QString &name, qint64 id, const QString &n) {
            auto *p = add<Person>(name);
            p->setId(id);
            p->setName(n);
            return p;
        };
        auto *P1 = person("P1", 10, "Émile Durand");
        auto *P2 = person("P2", 20, "Jane Roe");
        // P3 gets no cast or crew row, so the queries for people with credits must leave this
        // person out.
        person("P3", 30, "Nobody");
        // Each cast row hangs on either a movie or a season, with null for the other. C4 is the
        // one on a season, so it can only be reached through cast_season.
        auto cast = [&](const QString &name, Person *p, Movie *m, Season *s, std::optional<qint64> order,
                        std::optional<qint64> guest) {
            auto *c = add<Cast>(name);
            c->setCast_person(p);
            c->setCast_movie(m);
            c->setCast_season(s);
            c->setOrder(order);
            c->setGuest(guest);
        };
        cast("C1", P1, M1, nullptr, 55, 0);
        // The order is exactly 567, so the case "order < 567" must leave C2 out. C5 uses 0 and an
        // unset guest value for the other end.
        cast("C2", P2, M1, nullptr, 567, 0);
        cast("C3", P2, E1, nullptr, 311, 1);
        cast("C4", P1, nullptr, SE1, 55, 0);
        cast("C5", P2, M2, nullptr, 0, {});
        auto *J1 = add<Job>("J1");
        J1->setName("Director");
        auto *J2 = add<Job>("J2");
        J2->setName("Writer");
        auto crew = [&](const QString &name, Person *p, Movie *m, Season *s, Job *j) {
            auto *c = add<Crew>(name);
            c->setCrew_person(p);
            c->setCrew_movie(m);
            c->setCrew_season(s);
            c->setCrew_job(j);
        };
        crew("R1", P1, M1, nullptr, J1);
        crew("R2", P2, nullptr, SE1, J2);
        // One image per kind of owner, so that each image lookup has exactly one right answer.
        add<Image>("I1")->setImage_movie(M1);
        add<Image>("I2")->setImage_show(S1);
        add<Image>("I3")->setImage_season(SE1);
        add<Image>("I4")->setImage_person(P1);

        StoreError error;
        // The rows must be written before the first case, since the SQL side reads them from the
        // database.
        QVERIFY2(m_context->save(&error), qPrintable(error.description));
    }

    void cleanupTestCase()
    {
        if (!m_unparsed.isEmpty())
            qWarning().noquote() << "formats the engine could not parse:\n  " + m_unparsed.join("\n  ");
        // The row pointers are dropped before the catalog closes, and the home goes last because
        // the database file is inside it.
        m_rows.clear();
        m_context = nullptr;
        m_catalog.close();
        m_home.reset();
    }

    // The column names and types must match the QFETCH lines in bothBackEndsAgree(), which looks
    // them up by name at run time.
    void bothBackEndsAgree_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("args");  // tokens separated by " | "
        QTest::addColumn<QString>("value"); // $value, when the format has it
        QTest::addColumn<QStringList>("expected");
        int n = 0;
        // This local lambda hides the member template add() inside this function; here it adds a
        // case and not a row.
        auto add = [&](const char *entity, const char *format, const char *args, const char *value,
                       const QStringList &expected) {
            // The running number keeps the case names distinct. The format is passed as an
            // argument, so its own %@ and %d are not read as placeholders by addRow.
            QTest::addRow("%02d %s: %s %s", ++n, entity, format, args)
                << QString::fromLatin1(entity) << QString::fromUtf8(format) << QString::fromUtf8(args)
                << QString::fromUtf8(value) << expected;
        };

        // Movie: global watch filter, shared predicates, lookups, sidebar rows, Trakt sync, searches.
        add("Movie", "trakt_progress == 100", "", "", {"M1", "E2"});
        add("Movie", "trakt_progress > 0 AND trakt_progress < 100", "", "", {"M2"});
        // M3 comes in through nil, E1 through 0 and M2 through 50, so both halves of the OR are
        // needed.
        add("Movie", "trakt_progress == nil OR trakt_progress < 100", "", "", {"M2", "M3", "E1"});
        add("Movie", "trakt_listed_at != nil", "", "", {"M1", "E2"});
        add("Movie", "trakt_sync_status > 0", "", "", {"M2", "M3", "E1"});
        add("Movie", "episode_number == nil", "", "", {"M1", "M2", "M3"});
        add("Movie", "episode_number != nil", "", "", {"E1", "E2"});
        add("Movie", "episode_number == nil AND overview == nil", "", "", {"M2"});
        // M1 and E1 share the number 603, so the episode_number clause alone decides which of the
        // two is found.
        add("Movie", "moviedb_id=%@ AND episode_number == nil", "603", "", {"M1"});
        add("Movie", "moviedb_id=%@ AND episode_number != nil", "603", "", {"E1"});
        add("Movie", "moviedb_id == %@", "603", "", {"M1", "E1"});
        // A number given as text must find the same rows as the integer in the case before it.
        add("Movie", "moviedb_id == %@", "'603'", "", {"M1", "E1"});
        add("Movie", "id==%@", "M2.id", "", {"M2"});
        // A nil argument is compared as nil. Each movie row has an id, so nothing matches.
        add("Movie", "id == %@", "nil", "", {});
        add("Movie", "id IN %@", "[M1.id E2.id]", "", {"M1", "E2"});
        // An empty list has to parse and match nothing, in SQL as well as in memory.
        add("Movie", "id IN %@", "[]", "", {});
        // On a to-many relationship this form means "has no related rows": M3 is the one movie
        // without a file.
        add("Movie", "ANY movie_files == nil", "", "", {"M3"});
        add("Movie", "movie_files.@count > 1", "", "", {"M1"});
        add("Movie", "ANY movie_files.videoMultiView_Count IN %@", "[2 -2]", "", {"M1", "M2"});
        add("Movie", "ANY movie_files IN %@", "[@F1 @F4]", "", {"M1", "E1"});
        add("Movie", "movie_locations CONTAINS %@", "@L1", "", {"M1", "E1", "E2"});
        // ANY in front of CONTAINS must not change the meaning: the test is still whether the row
        // is in the relationship.
        add("Movie", "ANY movie_locations CONTAINS %@", "@L2", "", {"M2"});
        add("Movie", "movie_genres CONTAINS %@", "@G1", "", {"M1"});
        add("Movie", "ANY movie_genres CONTAINS %@", "@G3", "", {"M3"});
        add("Movie", "movie_countries CONTAINS %@", "@K2", "", {"M2"});
        add("Movie", "ANY movie_countries CONTAINS %@", "@K1", "", {"M1"});
        // The range includes its upper end and excludes its lower one: E2 at exactly 9.0 is in. In
        // the next case E1, rated 0, is outside the range above 0.0 up to 1.0.
        add("Movie", "rating =< %@ AND rating > %@", "9.0 | 8.0", "", {"M1", "E2"});
        add("Movie", "rating =< %@ AND rating > %@", "1.0 | 0.0", "", {});
        add("Movie", "rating == 0 OR rating == nil", "", "", {"M3", "E1"});
        add("Movie", "movie_season.season_show == %@", "@S1", "", {"E1", "E2"});
        add("Movie", "movie_season == %@", "@SE1", "", {"E1", "E2"});
        add("Movie", "movie_season == %@", "@SE2", "", {});
        // The brackets keep the OR tied to the show. M2 at progress 50 satisfies the OR but has no
        // season, so it must stay out.
        add("Movie", "movie_season.season_show == %@ AND (trakt_progress == nil OR trakt_progress < 100)",
            "@S1", "", {"E1"});
        add("Movie", "movie_season.season_show == %@ AND trakt_listed_at != nil", "@S1", "", {"E2"});
        // 'tt0' matches no show, so the id half has to find it. The next case turns this around
        // with a wrong id and the right imdb_id.
        add("Movie",
            "(movie_season.season_show.id == %@ OR movie_season.season_show.imdb_id == %@) AND "
            "movie_season.number == %@ AND episode_number == %@",
            "'1399' | 'tt0' | 1 | 2", "", {"E2"});
        add("Movie",
            "(movie_season.season_show.id == %@ OR movie_season.season_show.imdb_id == %@) AND "
            "movie_season.number == %@ AND episode_number == %@",
            "'0' | 'tt0944947' | 1 | 1", "", {"E1"});
        add("Movie", "trakt_progress_id != nil AND trakt_progress == 100", "", "", {"E2"});
        add("Movie", "trakt_listed_at != nil AND trakt_sync_status == -1 AND episode_number != nil", "", "",
            {"E2"});
        // Empty expected lists matter as much as filled ones: the case above finds E2, and
        // reversing the episode test must find nothing.
        add("Movie", "trakt_listed_at != nil AND trakt_sync_status == -1 AND episode_number == nil", "", "",
            {});
        add("Movie", "trakt_listed_at != nil AND trakt_sync_status == 0 AND episode_number == nil", "", "",
            {"M1"});
        add("Movie", "trakt_listed_at != nil AND trakt_sync_status == 0 AND episode_number != nil", "", "",
            {});
        add("Movie", "trakt_sync_status == 10 AND trakt_listed_at != nil AND episode_number == nil", "", "",
            {});
        add("Movie", "trakt_sync_status == 20 AND trakt_listed_at == nil AND episode_number == nil", "", "",
            {"M3"});
        add("Movie", "trakt_sync_status == 20 AND trakt_listed_at == nil AND episode_number != nil", "", "",
            {});
        // The list is written in the format itself this time, not passed as an argument. M2 has
        // status 1 and E1 has 11, and the episode test separates them.
        add("Movie", "trakt_sync_status IN {1, 11, 21} AND episode_number == nil", "", "", {"M2"});
        add("Movie", "trakt_sync_status IN {1, 11, 21} AND episode_number != nil", "", "", {"E1"});
        add("Movie", "trakt_sync_status IN {2, 12, 22} AND episode_number == nil", "", "", {});
        // The browser searches and sidebar predicates address the row as "movie."; on Movie rows directly:
        add("Movie", "(title CONTAINS[CD] $value)", "", "ame", {"M2"});
        add("Movie", "title CONTAINS[CD] $value", "", "MATRIX", {"M1"});
        add("Movie", "(title CONTAINS[CD] $value OR overview CONTAINS[CD] $value)", "", "hacker", {"M1"});
        add("Movie", "(movie_season.season_show.title CONTAINS[CD] $value)", "", "thrones", {"E1", "E2"});
        // "stark" is absent from the show's title and present in E1's overview, so the second half
        // of the OR has to find it.
        add("Movie", "(movie_season.season_show.title CONTAINS[CD] $value OR overview CONTAINS[CD] $value)",
            "", "stark", {"E1"});

        // File: shared predicates, sidebar rows, scan lookups.
        add("File", "file_movie.trakt_progress == nil OR file_movie.trakt_progress < 100", "", "",
            {"F3", "F4", "F6"});
        add("File", "file_location=%@", "@L1", "", {"F1", "F2", "F4", "F5"});
        add("File", "file_location=%@ AND file_movie=%@", "@L1 | @M1", "", {"F1", "F2"});
        add("File", "file_location=%@ AND file_movie=%@", "@L2 | @M1", "", {});
        add("File", "name=%@ AND path=%@ AND file_location=%@", "'matrix.mkv' | F1.path | @L1", "", {"F1"});
        // Name and path are those of F1 but the location is wrong, so the three parts must hold
        // together.
        add("File", "name=%@ AND path=%@ AND file_location=%@", "'matrix.mkv' | F1.path | @L2", "", {});
        add("File", "file_movie.movie_genres CONTAINS %@", "@G1", "", {"F1", "F2"});
        add("File", "file_movie.movie_countries CONTAINS %@", "@K2", "", {"F3"});
        add("File", "file_movie.trakt_progress == 100", "", "", {"F1", "F2", "F5"});
        add("File", "file_movie.trakt_progress > 0 AND file_movie.trakt_progress < 100", "", "", {"F3"});
        add("File", "file_movie.trakt_listed_at != nil", "", "", {"F1", "F2", "F5"});
        add("File", "file_movie.trakt_sync_status > 0", "", "", {"F3", "F4"});
        add("File", "file_movie.rating =< %@ AND file_movie.rating > %@", "8.0 | 7.0", "", {"F3"});
        add("File", "file_movie.rating == 0 OR file_movie.rating == nil", "", "", {"F4", "F6"});
        // The limits rise over four cases. F3 at 1280 by 720 passes the first, F1 at 1920 by 1080
        // also the second, F2 at 3840 by 2160 the third as well, and none the fourth. F5 has no
        // size and never matches.
        add("File", "videoWidth > %d OR videoHeight > %d", "1200 | 700", "", {"F1", "F2", "F3"});
        add("File", "videoWidth > %d OR videoHeight > %d", "1900 | 1000", "", {"F1", "F2"});
        add("File", "videoWidth > %d OR videoHeight > %d", "3800 | 1400", "", {"F2"});
        add("File", "videoWidth > %d OR videoHeight > %d", "7600 | 2800", "", {});
        add("File", "ANY file_audios.audioCodec IN %@", "['DTS-HD' 'TrueHD' 'Dolby_Atmos' 'DTS:X' 'AC3+']",
            "", {"F1", "F3"});
        add("File", "videoMultiView_Count IN %@", "[2 -2]", "", {"F2", "F3"});
        // F1 is two days old and F6 one, while F2 is a hundred days old. Files without a date must
        // not count as recent.
        add("File", "created > %@", "-7d", "", {"F1", "F6"});
        add("File", "id IN %@", "[F1.id F3.id]", "", {"F1", "F3"});
        add("File", "id == %@", "F4.id", "", {"F4"});
        add("File", "(name CONTAINS[CD] $value)", "", "MATRIX", {"F1", "F2"});
        add("File", "name CONTAINS[CD] $value", "", "s01e0", {"F4", "F5"});

        // Season, Show: orphan clean-up, catalog refresh, lookups.
        add("Season", "ANY season_movies == nil", "", "", {"SE2"});
        add("Season", "ANY season_movies.id IN %@", "[E1.id M1.id]", "", {"SE1"});
        add("Season", "ANY season_movies.id IN %@", "[M1.id]", "", {});
        add("Season", "id IN %@", "[SE2.id]", "", {"SE2"});
        add("Season", "id=%@", "'3624'", "", {"SE1"});
        add("Season", "overview == nil OR ANY season_movies.overview == nil", "", "", {"SE2"});
        // SE1 enters here although its own fields are filled, because its episode E2 has no title.
        // The case above does not ask about titles, so it finds SE2 alone.
        add("Season",
            "overview == nil OR title == nil OR ANY season_movies.overview == nil OR ANY "
            "season_movies.title == nil",
            "", "", {"SE1", "SE2"});
        add("Show", "ANY show_seasons == nil", "", "", {"S2"});
        add("Show", "overview == nil", "", "", {"S2"});
        add("Show", "id=%@", "'1399'", "", {"S1"});

        // Person, Cast, Crew: the Cast and Crew views, their filters and the sidebar's forms.
        add("Person", "ANY person_casts != nil", "", "", {"P1", "P2"});
        add("Person", "ANY person_crews != nil", "", "", {"P1", "P2"});
        add("Person", "id==%ld", "10", "", {"P1"});
        add("Person", "id == %@", "20", "", {"P2"});
        add("Person", "name CONTAINS[CD] $value", "", "emile", {"P1"});
        add("Person", "(name CONTAINS[CD] $value)", "", "ROE", {"P2"});
        add("Cast", "order < 567", "", "", {"C1", "C3", "C4", "C5"});
        add("Cast", "guest == 1", "", "", {"C3"});
        add("Cast", "cast_movie==%@ AND cast_person.id==%d", "@M1 | 20", "", {"C2"});
        // The movie half brings C1 and C2, and the season half adds C4, which has no movie at all.
        add("Cast", "cast_movie.id IN %@ OR cast_season IN %@", "[M1.id] | [@SE1]", "", {"C1", "C2", "C4"});
        add("Cast", "cast_movie.id IN %@", "[E1.id]", "", {"C3"});
        add("Cast", "cast_movie.movie_locations CONTAINS %@ OR cast_season IN %@", "@L2 | [@SE1]", "",
            {"C4", "C5"});
        // With an empty season list the right half is false, so only the movie half can bring rows
        // in.
        add("Cast", "cast_movie.movie_genres CONTAINS %@ OR cast_season IN %@", "@G1 | []", "", {"C1", "C2"});
        add("Cast", "cast_movie.movie_countries CONTAINS %@ OR cast_season IN %@", "@K2 | [@SE1]", "",
            {"C4", "C5"});
        add("Cast", "cast_movie.trakt_listed_at != nil OR cast_season IN %@", "[]", "", {"C1", "C2"});
        add("Cast", "cast_movie.trakt_sync_status > 0 OR cast_season IN %@", "[]", "", {"C3", "C5"});
        add("Crew", "crew_job.name == %@", "'Director'", "", {"R1"});
        add("Crew", "crew_movie.id IN %@ OR crew_season IN %@", "[M1.id] | [@SE1]", "", {"R1", "R2"});
        add("Crew", "crew_movie.id IN %@", "[M1.id]", "", {"R1"});
        add("Crew", "crew_movie.movie_locations CONTAINS %@ OR crew_season IN %@", "@L1 | []", "", {"R1"});
        // G2 belongs to M2, which has no crew, so R2 can only come in through its season.
        add("Crew", "crew_movie.movie_genres CONTAINS %@ OR crew_season IN %@", "@G2 | [@SE1]", "", {"R2"});
        add("Crew", "crew_movie.movie_countries CONTAINS %@ OR crew_season IN %@", "@K1 | []", "", {"R1"});
        add("Crew", "crew_movie.trakt_listed_at != nil OR crew_season IN %@", "[]", "", {"R1"});
        add("Crew", "crew_movie.trakt_sync_status > 0 OR crew_season IN %@", "[@SE1]", "", {"R2"});

        // Company, Genre, Country, Language, Image, Location.
        add("Company", "ANY company_movies.id IN %@", "[M2.id]", "", {"Y1"});
        add("Company", "ANY company_movies.movie_countries CONTAINS %@", "@K1", "", {"Y1"});
        add("Company", "ANY company_movies.movie_genres CONTAINS %@", "@G1", "", {"Y1"});
        add("Company", "ANY company_movies.movie_locations CONTAINS %@", "@L2", "", {"Y1"});
        add("Company", "ANY company_movies.trakt_listed_at != nil", "", "", {"Y1"});
        // Y1 matches through M2 with status 1 and Y3 through M3 with status 20. M1's status 0 does
        // not prevent Y1 from matching, as one movie is enough.
        add("Company", "ANY company_movies.trakt_sync_status > 0", "", "", {"Y1", "Y3"});
        add("Company", "id==%@", "'1'", "", {"Y1"});
        add("Company", "(name CONTAINS[CD] $value)", "", "lumiere", {"Y1"});
        add("Genre", "ANY genre_movies != nil AND (hide == NO OR hide==nil)", "", "", {"G1", "G2"});
        add("Genre", "(hide == NO OR hide==nil)", "", "", {"G1", "G2", "G4"});
        add("Genre", "id==%@", "'18'", "", {"G1"});
        add("Country", "ANY country_movies != nil AND name != nil AND (hide == NO OR hide==nil)", "", "",
            {"K1"});
        // K2 is hidden but must still be found, since a lookup by code does not look at the hide
        // flag.
        add("Country", "iso_3166_1==%@", "'FR'", "", {"K2"});
        add("Language", "iso_639_1==%@", "'en'", "", {"N1"});
        add("Image", "image_movie==%@", "@M1", "", {"I1"});
        add("Image", "image_show==%@", "@S1", "", {"I2"});
        add("Image", "image_season==%@", "@SE1", "", {"I3"});
        add("Image", "image_person==%@", "@P1", "", {"I4"});
        add("Location", "path==%@", "'/media/a'", "", {"L1"});
        add("Location", "id==%@", "L2.id", "", {"L2"});
    }

    // Runs one case: resolves its arguments, parses the format, collects the matching names from
    // both back-ends and compares the sorted lists.
    void bothBackEndsAgree()
    {
        QFETCH(QString, entity);
        QFETCH(QString, format);
        QFETCH(QString, args);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);

        QVariantList arguments;
        // The separator is a bar with a space on each side, so lists keep their inner spaces. An
        // empty column gives no arguments at all.
        for (const auto &t : args.split(QStringLiteral(" | "), Qt::SkipEmptyParts))
            arguments << resolve(t.trimmed());
        Predicate predicate = Predicate::format(format, arguments);
        // Noted before the check below, because QVERIFY2 leaves the function when it fails.
        if (!predicate.isValid())
            m_unparsed << format + "  (" + predicate.errorString() + ")";
        QVERIFY2(predicate.isValid(), qPrintable(predicate.errorString()));
        // An empty value column means that the format has no $value. The substitution returns a
        // predicate with the text filled in, which then serves both back-ends.
        if (!value.isEmpty())
            predicate = predicate.withSubstitutionVariables({{QStringLiteral("value"), value}});

        FetchRequest request(entity);
        request.predicate = predicate;
        StoreError error;
        const QList<ManagedObject *> bySql = m_context->executeFetchRequest(request, &error);
        QVERIFY2(error.isNull(), qPrintable(error.description));

        // Without a predicate the request returns each row of the entity, which gives the
        // in-memory side its full set to filter.
        const QList<ManagedObject *> all = m_context->executeFetchRequest(FetchRequest(entity), &error);
        QVERIFY2(error.isNull(), qPrintable(error.description));
        QStringList inMemory;
        for (const auto *o : all)
            if (predicate.evaluate(o))
                inMemory << nameOf(o);
        QStringList sql;
        for (const auto *o : bySql)
            sql << nameOf(o);
        // Neither side asks for an order, and the expected names are listed as they read best, so
        // all three lists are sorted: M1, E2 becomes E2, M1.
        sql.sort();
        inMemory.sort();
        expected.sort();
        // Comparing the back-ends with each other first shows whether they disagree, or whether
        // they agree on an answer other than the expected one.
        QCOMPARE(sql, inMemory);
        QCOMPARE(sql, expected);
    }
};

// Supplies main() for this test program. The moc include after it is needed because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(TestCatalogPredicates)
#include "tst_catalogpredicates.moc"

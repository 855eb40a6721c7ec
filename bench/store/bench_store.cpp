// The store against hand-written sqlite3 statements doing the same work on the same schema.
// Prints one line per case and, last, store_ratio=<worst ratio>.

#include "TestModel.h"

#include "store/Context.h"
#include "store/Coordinator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace store;

static const int kMovies = 100000;
static const int kGenres = 20;
static const int kSeasons = 500;

static double timeMs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

// Spreads the movies evenly over four states by i % 4: unset, 100, 42.5 and 0. The fetch case asks
// for unset or below 100, so it matches three of the four, 75,000 of the 100,000 movies.
static QVariant progressOf(int i)
{
    switch (i % 4) {
    case 0:
        return QVariant();
    case 1:
        return 100.0;
    case 2:
        return 42.5;
    default:
        return 0.0;
    }
}

// Runs outside the timed part on both sides. The save gives genres and seasons their rows before
// any movie refers to them, and the raw side reads its foreign keys from these objects. The
// pointers are used while the context that made them is still in scope.
static void seed(Context &c, QList<ManagedObject *> *genres, QList<ManagedObject *> *seasons)
{
    for (int g = 0; g < kGenres; ++g) {
        auto *o = c.insertNewObject("Genre");
        o->setValue(QStringLiteral("name"), QStringLiteral("Genre %1").arg(g));
        genres->append(o);
    }
    for (int s = 0; s < kSeasons; ++s) {
        auto *o = c.insertNewObject("Season");
        o->setValue(QStringLiteral("number"), s);
        seasons->append(o);
    }
    c.save();
}

// A failing statement is printed and the run goes on. SQLite allocates the message itself, so it
// has to be released with sqlite3_free.
static void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        fprintf(stderr, "sqlite: %s\n", err);
        sqlite3_free(err);
    }
}

// The baseline connection gets the same settings as the store's own connections.
static sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // SQLite keeps this setting per connection, so it has to be repeated on each newly opened one.
    // With it on, the raw inserts pay for checking their references too.
    exec(db, "PRAGMA foreign_keys=ON");
    exec(db, "PRAGMA synchronous=NORMAL");
    // A negative cache size counts KiB rather than pages: -32000 allows about 32 MB whatever the
    // page size.
    exec(db, "PRAGMA cache_size=-32000");
    return db;
}

// The -1 lets SQLite read the text up to its terminating null. On an error the message is printed
// and the result is null; otherwise the caller owns the statement and must finalize it before
// closing the connection.
static sqlite3_stmt *prep(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    return st;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto model = makeTestModel();
    double worst = 0;
    // Keeps the highest ratio seen so far, which becomes the last line of output. Store 300 ms
    // against 200 ms gives 1.50, and a later case at 1.20 leaves worst at 1.50. The floor of 0.001
    // ms prevents a division by zero, and the flush shows a finished case at once even when the
    // output goes to a pipe.
    auto report = [&](const char *name, double storeMs, double rawMs) {
        const double ratio = storeMs / qMax(rawMs, 0.001);
        worst = qMax(worst, ratio);
        printf("%s: store %.1f ms, sqlite3 %.1f ms, ratio %.2f\n", name, storeMs, rawMs, ratio);
        fflush(stdout);
    };

    // 1. Insert movies, each with a new file, a genre and a season, and save. Best of three rounds on
    // fresh files for both sides, like the other cases; the last round's files serve the later cases.
    std::unique_ptr<Coordinator> storeCoordPtr, rawCoordPtr;
    // Start values far above any real time, so the first round's result replaces them in qMin.
    double storeInsert = 1e300, rawInsert = 1e300;
    for (int round = 0; round < 3; ++round) {
        // The previous round's coordinators go first, before the files they were opened on are
        // deleted. The -wal and -shm files belong to the database beside them and have to go with
        // it, or SQLite could find a stale log next to a new file.
        storeCoordPtr.reset();
        rawCoordPtr.reset();
        for (const char *name : {"store.db3", "raw.db3"})
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(dir.filePath(QString::fromLatin1(name) + QLatin1String(suffix)));
        // Both stores get the same schema from the engine.
        storeCoordPtr = std::make_unique<Coordinator>(model);
        rawCoordPtr = std::make_unique<Coordinator>(model);
        Coordinator &storeCoord = *storeCoordPtr, &rawCoord = *rawCoordPtr;
        storeCoord.addStore(dir.filePath("store.db3"));
        rawCoord.addStore(dir.filePath("raw.db3"));
        {
            Context c(Context::MainQueue, &storeCoord);
            QList<ManagedObject *> genres, seasons;
            seed(c, &genres, &seasons);
            // The timing covers creating the objects, setting their values and relationships, and
            // the save that writes them; opening the store and seeding stay outside.
            storeInsert =
                qMin(storeInsert, timeMs([&] {
                         for (int i = 0; i < kMovies; ++i) {
                             auto *m = c.insertNewObject(QStringLiteral("Movie"));
                             // 7919 shares no factor with 100,000, so the titles are a
                             // permutation: i = 1 gives 7919, i = 13 gives 102947 % 100000 = 2947,
                             // and no number repeats. Rows therefore do not arrive in title order,
                             // which leaves the sorted fetch real work. The largest product, 99999
                             // * 7919 = 791,892,081, still fits an int.
                             m->setValue(QStringLiteral("title"),
                                         QStringLiteral("Movie %1").arg((i * 7919) % kMovies));
                             m->setValue(QStringLiteral("moviedb_id"), i);
                             m->setValue(QStringLiteral("trakt_progress"), progressOf(i));
                             auto *f = c.insertNewObject(QStringLiteral("File"));
                             f->setValue(QStringLiteral("name"), QStringLiteral("movie%1.mkv").arg(i));
                             f->setToOne(QStringLiteral("file_movie"), m);
                             // The remainders share the movies out evenly: 5,000 for each of the
                             // 20 genres and 200 for each of the 500 seasons.
                             m->addToMany(QStringLiteral("movie_genres"), genres[i % kGenres]);
                             m->setToOne(QStringLiteral("movie_season"), seasons[i % kSeasons]);
                         }
                         if (!c.save())
                             fprintf(stderr, "save failed\n");
                     }));
        }
        {
            // The engine seeds the raw file as well, so the statements below refer to genre and
            // season rows that exist, by the keys the engine gave them.
            Context c(Context::MainQueue, &rawCoord);
            QList<ManagedObject *> genres, seasons;
            seed(c, &genres, &seasons);
            QList<qint64> genrePks, seasonPks;
            for (auto *g : genres)
                genrePks << g->objectID().primaryKey();
            for (auto *s : seasons)
                seasonPks << s->objectID().primaryKey();
            sqlite3 *db = openRaw(dir.filePath("raw.db3"));
            rawInsert = qMin(
                rawInsert, timeMs([&] {
                    // One transaction around the inserts, matching the store's single save.
                    // Without it SQLite would commit after each statement, and the commits would
                    // dominate the time. IMMEDIATE takes the write lock here instead of at the
                    // first insert.
                    exec(db, "BEGIN IMMEDIATE");
                    sqlite3_stmt *movie = prep(
                        db, "INSERT INTO \"Movie\" (_pk, title, moviedb_id, trakt_progress, movie_season) "
                            "VALUES (?, ?, ?, ?, ?)");
                    sqlite3_stmt *file =
                        prep(db, "INSERT INTO \"File\" (_pk, name, file_movie) VALUES (?, ?, ?)");
                    sqlite3_stmt *join =
                        prep(db, "INSERT INTO \"_J_Genre_genre_movies\" (a, b) VALUES (?, ?)");
                    for (int i = 0; i < kMovies; ++i) {
                        const QByteArray title =
                            QStringLiteral("Movie %1").arg((i * 7919) % kMovies).toUtf8();
                        // The key is chosen here, not by SQLite, so the file and join rows below
                        // can name the movie without asking for it: i = 0 becomes key 1. This
                        // relies on the movie table being empty, as it is in a fresh file.
                        sqlite3_bind_int64(movie, 1, i + 1);
                        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the
                        // binding does not depend on the buffer, which lasts for one pass of the
                        // loop.
                        sqlite3_bind_text(movie, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
                        sqlite3_bind_int64(movie, 3, i);
                        const QVariant p = progressOf(i);
                        if (p.isValid())
                            sqlite3_bind_double(movie, 4, p.toDouble());
                        else
                            sqlite3_bind_null(movie, 4);
                        sqlite3_bind_int64(movie, 5, seasonPks[i % kSeasons]);
                        sqlite3_step(movie);
                        // A statement that has been stepped must be reset before new values can be
                        // bound to it. The reset keeps the old bindings, but the next pass
                        // overwrites each of them.
                        sqlite3_reset(movie);
                        const QByteArray name = QStringLiteral("movie%1.mkv").arg(i).toUtf8();
                        sqlite3_bind_int64(file, 1, i + 1);
                        sqlite3_bind_text(file, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                        sqlite3_bind_int64(file, 3, i + 1);
                        sqlite3_step(file);
                        sqlite3_reset(file);
                        sqlite3_bind_int64(join, 1, genrePks[i % kGenres]);
                        sqlite3_bind_int64(join, 2, i + 1);
                        sqlite3_step(join);
                        sqlite3_reset(join);
                    }
                    // Statements are finalized before the connection is closed, since
                    // sqlite3_close refuses to close one that still has open statements.
                    sqlite3_finalize(movie);
                    sqlite3_finalize(file);
                    sqlite3_finalize(join);
                    exec(db, "COMMIT");
                }));
            sqlite3_close(db);
        }
    }
    Coordinator &storeCoord = *storeCoordPtr;
    report("insert 100000 movies with 3 relationships", storeInsert, rawInsert);

    // 2. Fetch the unwatched ones sorted by title, building objects with their attributes.
    auto storeFetch = [&] {
        // A new context for each call, so no objects registered in the previous call's context are
        // at hand. The raw side opens a new connection each time in the same way.
        Context c(Context::MainQueue, &storeCoord);
        FetchRequest r("Movie");
        r.predicate = Predicate::format("trakt_progress == nil OR trakt_progress < %d", {100});
        r.sortDescriptors = {{"title", true, false}};
        // The summed title lengths make the call read a value from each object and give a figure
        // to compare with the raw side's.
        qint64 n = 0;
        for (auto *o : c.executeFetchRequest(r))
            n += o->value("title").toString().size();
        return n;
    };
    auto rawFetch = [&] {
        sqlite3 *db = openRaw(dir.filePath("raw.db3"));
        // The column list comes from the model, so the raw query reads the same attributes as the
        // store's objects hold. Column 0 is the key, attribute i sits in column i + 1, and the
        // season's key follows the last attribute.
        const auto *info = model->entity("Movie");
        QStringList cols{"_pk"};
        QList<AttributeType> types;
        for (const auto &a : info->attributes) {
            cols << '"' + a.name + '"';
            types << a.type;
        }
        cols << "movie_season";
        const QByteArray sql =
            QStringLiteral("SELECT %1 FROM \"Movie\" WHERE trakt_progress IS NULL OR trakt_progress < ? "
                           "ORDER BY title")
                .arg(cols.join(", "))
                .toUtf8();
        sqlite3_stmt *st = prep(db, sql.constData());
        // The comparison alone would drop unset rows, because NULL < 100 is not true in SQL; the
        // IS NULL branch of the query brings them in.
        sqlite3_bind_int(st, 1, 100);
        struct Row {
            qint64 pk;
            QVariantList values;
            qint64 season;
        };
        QList<Row> rows;
        while (sqlite3_step(st) == SQLITE_ROW) {
            Row r;
            r.pk = sqlite3_column_int64(st, 0);
            r.values.reserve(types.size());
            for (int i = 0; i < types.size(); ++i) {
                const int col = i + 1;
                // The type is asked for each value rather than taken from the model, as SQLite
                // stores a type with every value and an unset attribute has to end up as an
                // invalid variant.
                switch (sqlite3_column_type(st, col)) {
                case SQLITE_INTEGER:
                    r.values << QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, col));
                    break;
                case SQLITE_FLOAT:
                    r.values << sqlite3_column_double(st, col);
                    break;
                case SQLITE_TEXT:
                    r.values << QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                        sqlite3_column_bytes(st, col));
                    break;
                default:
                    r.values << QVariant();
                    break;
                }
            }
            // A NULL season would read as 0 here.
            r.season = sqlite3_column_int64(st, int(types.size()) + 1);
            rows << r;
        }
        sqlite3_finalize(st);
        // Index 1 is the second attribute of the model's Movie, so this sum matches the store's as
        // long as title stands there.
        qint64 n = 0;
        for (const auto &r : rows)
            n += r.values[1].toString().size();
        sqlite3_close(db);
        return n;
    };
    qint64 check1 = 0, check2 = 0;
    double sf = 1e18, rf = 1e18;
    for (int i = 0; i < 3; ++i) {
        // The two sides take turns and the best of three counts for each, which dampens
        // disturbances from the rest of the machine.
        sf = qMin(sf, timeMs([&] { check1 = storeFetch(); }));
        rf = qMin(rf, timeMs([&] { check2 = rawFetch(); }));
    }
    // Different sums mean the two sides did not read the same titles and the ratio compares
    // unequal work. It is reported on stderr; the run goes on and the exit code stays 0.
    if (check1 != check2)
        fprintf(stderr, "fetch results differ: %lld vs %lld\n", check1, check2);
    report("fetch unwatched sorted by title", sf, rf);

    // 3. Count with ANY over a to-many relationship.
    auto storeCount = [&] {
        Context c(Context::MainQueue, &storeCoord);
        FetchRequest r("Movie");
        // Matches movies with at least one genre of that name. Seeding gave "Genre 3" to i = 3,
        // 23, 43 and so on, so 5,000 movies are expected.
        r.predicate = Predicate::format("ANY movie_genres.name == %@", {QStringLiteral("Genre 3")});
        return qint64(c.countForFetchRequest(r));
    };
    auto rawCount = [&] {
        sqlite3 *db = openRaw(dir.filePath("raw.db3"));
        // EXISTS counts a movie once however many of its genres match, where a plain join would
        // count it once per match. In the join table, a holds the genre's key and b the movie's.
        sqlite3_stmt *st = prep(db, "SELECT count(*) FROM \"Movie\" m WHERE EXISTS (SELECT 1 FROM "
                                    "\"_J_Genre_genre_movies\" j JOIN \"Genre\" g ON g._pk = j.a "
                                    "WHERE j.b = m._pk AND g.name = ?)");
        // SQLITE_STATIC skips the copy, which is allowed because a string literal outlives the
        // statement.
        sqlite3_bind_text(st, 1, "Genre 3", -1, SQLITE_STATIC);
        qint64 n = 0;
        if (sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return n;
    };
    double sc = 1e18, rc = 1e18;
    for (int i = 0; i < 3; ++i) {
        sc = qMin(sc, timeMs([&] { check1 = storeCount(); }));
        rc = qMin(rc, timeMs([&] { check2 = rawCount(); }));
    }
    if (check1 != check2)
        fprintf(stderr, "counts differ: %lld vs %lld\n", check1, check2);
    report("count ANY movie_genres.name", sc, rc);

    printf("store_ratio=%.2f\n", worst);
    return 0;
}

/*
 * Checks the catalog's data model, first as a description and then against real store files. The
 * first tests compare entities, relationships, indexes and integer widths with tables written out
 * here. The others write objects through one context, close it and read them back through a new
 * context on the same coordinator, so the values have to come through the store. Each of these
 * tests starts with a fresh store file from newCoordinator(), inside a temporary home shared by
 * the whole run. Objects are found again by their ObjectID, since pointers belong to a single
 * context.
 */
#include "core/CatalogModel.h"
#include "core/Entities.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/Model.h"
#include "tests/support/TempHome.h"

#include <QTest>

#include <memory>

using namespace store;

namespace {

// The relationship table of the catalog: name, destination, inverse, to-many, delete rule.
struct Rel {
    // Names are spelled as in the model, since relationshipsAndInverses() looks them up and
    // compares them as text.
    const char *entity, *name, *destination, *inverse;
    bool toMany;
    // Applies to deleting an object of `entity`: Cascade deletes the destination objects too,
    // Nullify just clears their link back.
    DeleteRule rule;
};
// Most relationships are listed from one side. Seasons of a show and files of a location appear
// from both, since their two directions differ in to-many and, for locations, in the delete rule
// as well.
const Rel kRelationships[] = {
    {"Movie", "movie_files", "File", "file_movie", true, DeleteRule::Nullify},
    {"Movie", "movie_locations", "Location", "location_movies", true, DeleteRule::Nullify},
    {"Movie", "movie_season", "Season", "season_movies", false, DeleteRule::Nullify},
    {"Movie", "movie_casts", "Cast", "cast_movie", true, DeleteRule::Cascade},
    {"Movie", "movie_crews", "Crew", "crew_movie", true, DeleteRule::Cascade},
    {"Movie", "movie_genres", "Genre", "genre_movies", true, DeleteRule::Nullify},
    {"Movie", "movie_countries", "Country", "country_movies", true, DeleteRule::Nullify},
    {"Movie", "movie_languages", "Language", "language_movies", true, DeleteRule::Nullify},
    {"Movie", "movie_companies", "Company", "company_movies", true, DeleteRule::Nullify},
    {"Movie", "movie_images", "Image", "image_movie", true, DeleteRule::Cascade},
    {"Movie", "movie_lists", "List", "list_movies", true, DeleteRule::Nullify},
    {"Show", "show_seasons", "Season", "season_show", true, DeleteRule::Nullify},
    {"Show", "show_images", "Image", "image_show", true, DeleteRule::Cascade},
    {"Season", "season_casts", "Cast", "cast_season", true, DeleteRule::Cascade},
    {"Season", "season_crews", "Crew", "crew_season", true, DeleteRule::Cascade},
    {"Season", "season_images", "Image", "image_season", true, DeleteRule::Cascade},
    {"File", "file_audios", "Audio", "audio_file", true, DeleteRule::Cascade},
    {"File", "file_location", "Location", "location_files", false, DeleteRule::Nullify},
    {"Location", "location_files", "File", "file_location", true, DeleteRule::Cascade},
    {"Person", "person_casts", "Cast", "cast_person", true, DeleteRule::Cascade},
    {"Person", "person_crews", "Crew", "crew_person", true, DeleteRule::Cascade},
    {"Person", "person_images", "Image", "image_person", true, DeleteRule::Cascade},
    {"Crew", "crew_job", "Job", "job_crews", false, DeleteRule::Nullify},
    {"Season", "season_show", "Show", "show_seasons", false, DeleteRule::Nullify},
};

// Gives every attribute type a value that is easily damaged on the way through the store. The same
// call supplies the value to write and, later, the value to expect, so the result must depend on
// nothing but its arguments.
QVariant sampleValue(AttributeType type, const QString &name)
{
    switch (type) {
    case AttributeType::String:
        // Containing the attribute's name, the text reveals two swapped columns; the characters
        // outside ASCII test the encoding.
        return QStringLiteral("%1 — é ✓").arg(name);
    case AttributeType::Integer16:
        // Negative, so a lost sign shows. The integer samples all travel as qint64, whatever the
        // attribute's width.
        return QVariant::fromValue<qint64>(-1234);
    case AttributeType::Integer32:
        // Fits in 32 signed bits, whose maximum is 2147483647, but not in 16.
        return QVariant::fromValue<qint64>(2000000000);
    case AttributeType::Integer64:
        // Too large for 32 bits, so a narrower column or conversion would change it.
        return QVariant::fromValue<qint64>(Q_INT64_C(5000000000));
    case AttributeType::Decimal:
    case AttributeType::Double:
        // Exactly representable in binary, so no rounding is expected.
        return 7.25;
    case AttributeType::Boolean:
        return true;
    case AttributeType::Date:
        // Whole seconds, so the test does not demand that milliseconds are kept.
        return QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
    case AttributeType::Binary:
        // The explicit length is needed because the data begins with a zero byte, at which a C
        // string would end. The 12 bytes are the 11 written ones plus the literal's own
        // terminating zero.
        return QByteArray("\0\1bookmark\xff", 12);
    }
    // A type without a case gets an invalid QVariant, while roundTripEveryAttribute() insists on
    // valid ones.
    return {};
}

// Converts both sides to the attribute's type before comparing, because a QVariant from the store
// may hold another type than the one written: an integer 1 and true are equal as Boolean.
bool sameValue(AttributeType type, const QVariant &a, const QVariant &b)
{
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return a.toLongLong() == b.toLongLong();
    case AttributeType::Decimal:
    case AttributeType::Double:
        // qFuzzyCompare works with a relative tolerance and is unsuitable for comparing with 0;
        // the sample 7.25 is well away from it.
        return qFuzzyCompare(a.toDouble(), b.toDouble());
    case AttributeType::Boolean:
        return a.toBool() == b.toBool();
    case AttributeType::Date:
        return a.toDateTime() == b.toDateTime();
    case AttributeType::Binary:
        return a.toByteArray() == b.toByteArray();
    default:
        return a.toString() == b.toString();
    }
}

} // namespace

// Qt Test runs the private slots in order of declaration, with initTestCase() first and
// cleanupTestCase() last. A slot ending in _data supplies the rows for the slot of the same name,
// which then runs once per row.
class TestCatalogModel : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Increased before use, so the stores are called catalog-1.db3, catalog-2.db3 and so on, and
    // no test sees another's rows.
    int m_storeCounter = 0;

    // A failure to add the store is logged but not returned: the caller still gets a coordinator,
    // and the problem shows up in its later checks.
    std::unique_ptr<Coordinator> newCoordinator()
    {
        auto coordinator = std::make_unique<Coordinator>(catalogModel());
        StoreError error;
        const QString path = m_home->dataDir() + QStringLiteral("/catalog-%1.db3").arg(++m_storeCounter);
        if (!coordinator->addStore(path, &error))
            qWarning() << "addStore failed" << error.description;
        return coordinator;
    }

private slots:
    // If this check fails, Qt Test skips the test functions, which all rely on the temporary home.
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY(m_home->isValid());
    }

    void modelValidates()
    {
        const auto model = catalogModel();
        QVERIFY(model);
        // validate() reports problems as text, so an empty string means that it found none.
        QCOMPARE(model->validate(), QString());
        QCOMPARE(catalogModel().get(), model.get()); // one shared model
        const QStringList expected{"Movie",  "Show",    "Season",   "File",          "Audio", "Location",
                                   "Person", "Cast",    "Crew",     "Job",           "Image", "Company",
                                   "Genre",  "Country", "Language", "Certification", "List",  "Tombstone"};
        for (const auto &name : expected)
            QVERIFY2(model->entity(name), qPrintable(name));
        // Together with the lookups above, equal counts prove that the model has exactly these 18
        // entities; a new one fails here until it is added to the list.
        QCOMPARE(model->entityNames().size(), expected.size());
    }

    // Works in two passes: the table is checked against the model, then the model against itself,
    // which also covers relationships missing from the table.
    void relationshipsAndInverses()
    {
        const auto model = catalogModel();
        int count = 0;
        for (const auto &r : kRelationships) {
            const auto *entity = model->entity(QLatin1String(r.entity));
            QVERIFY(entity);
            const auto *rel = entity->relationshipNamed(QLatin1String(r.name));
            QVERIFY2(rel, r.name);
            QCOMPARE(rel->destination, QLatin1String(r.destination));
            QCOMPARE(rel->inverse, QLatin1String(r.inverse));
            QCOMPARE(rel->toMany, r.toMany);
            // QVERIFY2 instead of QCOMPARE, so that a wrong rule is reported with the
            // relationship's name.
            QVERIFY2(rel->deleteRule == r.rule, r.name);
            ++count;
        }
        // Every relationship of the model has a matching inverse pointing back at it.
        for (const auto &name : model->entityNames()) {
            const auto *entity = model->entity(name);
            for (const auto &rel : entity->relationships) {
                const auto *destination = model->entity(rel.destination);
                QVERIFY2(destination, qPrintable(rel.name));
                const auto *inverse = destination->relationshipNamed(rel.inverse);
                QVERIFY2(inverse, qPrintable(rel.name));
                // For example, Movie.movie_files leads to File with the inverse file_movie; that
                // one must name movie_files as its inverse and Movie as its destination.
                QCOMPARE(inverse->inverse, rel.name);
                QCOMPARE(inverse->destination, name);
            }
        }
        // The table has 24 rows, so this fails if it is ever cut down to 20 or fewer.
        QVERIFY(count > 20);
    }

    void lookupKeysAreIndexed_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("attribute");
        // Entity and attribute pairs that must carry an index; an attribute that loses its index
        // fails under its own row name.
        const char *keys[][2] = {{"Movie", "id"},
                                 {"Movie", "moviedb_id"},
                                 {"Movie", "episode_number"},
                                 {"Show", "id"},
                                 {"Show", "imdb_id"},
                                 {"Season", "id"},
                                 {"Season", "number"},
                                 {"File", "id"},
                                 {"File", "name"},
                                 {"File", "path"},
                                 {"Location", "id"},
                                 {"Location", "path"},
                                 {"Person", "id"},
                                 {"Job", "name"},
                                 {"Company", "id"},
                                 {"Genre", "id"},
                                 {"Country", "iso_3166_1"},
                                 {"Language", "iso_639_1"}};
        // Rows are named after the pair, such as "Movie.id", so a failure tells which attribute is
        // affected.
        for (const auto &k : keys)
            QTest::addRow("%s.%s", k[0], k[1]) << QString::fromLatin1(k[0]) << QString::fromLatin1(k[1]);
    }
    // Looks at the flag in the model and opens no store.
    void lookupKeysAreIndexed()
    {
        QFETCH(QString, entity);
        QFETCH(QString, attribute);
        const auto *e = catalogModel()->entity(entity);
        QVERIFY(e);
        const auto *a = e->attributeNamed(attribute);
        QVERIFY(a);
        QVERIFY(a->indexed);
    }

    // Sizes in bytes pass the signed 32-bit limit of 2147483647 at about 2 GB, hence the demand
    // for the wide type.
    void sizesAre64Bit_data()
    {
        QTest::addColumn<QString>("entity");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("File.size") << "File"
                                   << "size";
        QTest::newRow("File.generalStreamSize") << "File"
                                                << "generalStreamSize";
        QTest::newRow("File.videoStreamSize") << "File"
                                              << "videoStreamSize";
        QTest::newRow("File.generalDuration") << "File"
                                              << "generalDuration";
        QTest::newRow("Movie.budget") << "Movie"
                                      << "budget";
    }
    // Checks the declared type alone; largeFileSizeKept() sends such a value through a store. The
    // rows must name attributes that exist, because the lookups are chained directly.
    void sizesAre64Bit()
    {
        QFETCH(QString, entity);
        QFETCH(QString, attribute);
        QVERIFY(catalogModel()->entity(entity)->attributeNamed(attribute)->type == AttributeType::Integer64);
    }

    // Every attribute of every entity survives a save and a fetch in another context.
    void roundTripEveryAttribute()
    {
        auto coordinator = newCoordinator();
        const auto model = catalogModel();
        // IDs are carried from the writing to the reading context, where the object pointers would
        // be of no use.
        QHash<QString, ObjectID> ids;
        {
            // The block ends this context before the second one opens, so the values below can't
            // come from objects still held here.
            Context ctx(Context::MainQueue, coordinator.get());
            for (const auto &name : model->entityNames()) {
                ManagedObject *o = ctx.insertNewObject(name);
                QVERIFY(o);
                // Walks the model's own attribute list, so a newly added attribute is covered
                // without changing the test.
                for (const auto &a : model->entity(name)->attributes)
                    o->setValue(a.name, sampleValue(a.type, a.name));
                // Asked for before the save, so the ID stored in the next line is already the one
                // under which the object can be found later.
                QVERIFY(ctx.obtainPermanentIDsForObjects({o}));
                ids.insert(name, o->objectID());
            }
            StoreError error;
            QVERIFY2(ctx.save(&error), qPrintable(error.description));
        }
        Context ctx(Context::MainQueue, coordinator.get());
        for (const auto &name : model->entityNames()) {
            ManagedObject *o = ctx.existingObjectWithID(ids.value(name));
            QVERIFY2(o, qPrintable(name));
            for (const auto &a : model->entity(name)->attributes) {
                const QVariant got = o->value(a.name);
                // Tested apart from the comparison, so that a value that is missing altogether is
                // told from one that came back wrong.
                QVERIFY2(got.isValid(), qPrintable(name + "." + a.name));
                QVERIFY2(sameValue(a.type, got, sampleValue(a.type, a.name)),
                         qPrintable(name + "." + a.name + " = " + got.toString()));
            }
        }
    }

    // Typed classes come back from fetches, and their accessors read and write the store's names.
    void typedAccessorsRoundTrip()
    {
        auto coordinator = newCoordinator();
        // Declared outside the block because the IDs are needed after the writing context is gone.
        ObjectID fileId, movieId;
        {
            Context ctx(Context::MainQueue, coordinator.get());
            auto *location = ctx.insert<Location>();
            location->setId(QStringLiteral("loc"));
            location->setPath(QStringLiteral("/media/films"));
            // The length keeps the two bytes after the leading zero; without it the array would be
            // empty.
            location->setBookmark(QByteArray("\0bm", 3));
            auto *file = ctx.insert<File>();
            file->setName(QStringLiteral("big.mkv"));
            file->setSize(Q_INT64_C(5000000000));
            // One less than the size above, so mixing up the two attributes would be noticed.
            file->setGeneralStreamSize(Q_INT64_C(4999999999));
            // Negative, to show that this count is stored with its sign.
            file->setVideoMultiView_Count(-2);
            file->setFile_location(location);
            auto *audio = ctx.insert<Audio>();
            audio->setAudioCodec(QStringLiteral("DTS-HD"));
            // Linked from the file's side; the reading half checks audio_file(), the opposite
            // direction, which was not set by hand.
            file->addFile_audiosObject(audio);
            auto *movie = ctx.insert<Movie>();
            movie->setTitle(QStringLiteral("Amélie"));
            movie->setTrakt_progress(99.6);
            // An explicit false has to come back as false and not as nil, which is what rating
            // gives further down.
            movie->setAdult(false);
            movie->setEpisode_number(std::nullopt);
            movie->addMovie_filesObject(file);
            movie->addMovie_locationsObject(location);
            auto *season = ctx.insert<Season>();
            auto *show = ctx.insert<Show>();
            season->setSeason_show(show);
            movie->setMovie_season(season);
            QVERIFY(ctx.save());
            // Read after the save, when the objects have the IDs they keep in the store.
            fileId = file->objectID();
            movieId = movie->objectID();
        }
        Context ctx(Context::MainQueue, coordinator.get());
        // The cast fails with nullptr if the store returns a plain ManagedObject instead of the
        // typed class.
        auto *file = dynamic_cast<File *>(ctx.existingObjectWithID(fileId));
        QVERIFY(file);
        QCOMPARE(file->size(), std::optional<qint64>(Q_INT64_C(5000000000)));
        QCOMPARE(file->generalStreamSize(), std::optional<qint64>(Q_INT64_C(4999999999)));
        QCOMPARE(file->videoMultiView_Count(), std::optional<qint64>(-2));
        QCOMPARE(file->generalAudioCount(), std::nullopt); // never set: nil, not 0
        QVERIFY(file->file_location());
        QCOMPARE(file->file_location()->path(), QStringLiteral("/media/films"));
        QCOMPARE(file->file_location()->bookmark(), QByteArray("\0bm", 3));
        QCOMPARE(file->file_audios().size(), 1);
        QCOMPARE(file->file_audios().first()->audio_file(), file);
        // Reached through the inverse of movie_files instead of by ID; the comparison below shows
        // that it is the movie saved above.
        auto *movie = file->file_movie();
        QVERIFY(movie);
        QCOMPARE(movie->objectID(), movieId);
        QCOMPARE(movie->title(), QStringLiteral("Amélie"));
        QCOMPARE(movie->trakt_progress(), std::optional<double>(99.6));
        QCOMPARE(movie->adult(), std::optional<bool>(false));
        QCOMPARE(movie->episode_number(), std::nullopt);
        QCOMPARE(movie->rating(), std::nullopt);
        // isNull() and not isEmpty(): a text that was never set must differ from one set to an
        // empty string.
        QVERIFY(movie->overview().isNull());
        QCOMPARE(movie->movie_locations().size(), 1);
        QCOMPARE(movie->movie_locations().first()->location_movies().size(), 1);
        QVERIFY(movie->movie_season());
        QVERIFY(movie->movie_season()->season_show());
        // The season was set on the movie, so this list shows that the to-many side was filled in
        // from it.
        QCOMPARE(movie->movie_season()->season_movies(), QList<Movie *>{movie});

        // Clearing a value writes nil.
        movie->setTrakt_progress(std::nullopt);
        // A null QString stands for nil here, and the new context below must again see null.
        movie->setTitle(QString());
        file->removeFile_audiosObject(file->file_audios().first());
        QVERIFY(ctx.save());
        // A third context, so the checks read the saved state and not the objects just changed in
        // ctx.
        Context again(Context::MainQueue, coordinator.get());
        auto *m2 = dynamic_cast<Movie *>(again.existingObjectWithID(movieId));
        QVERIFY(m2);
        QCOMPARE(m2->trakt_progress(), std::nullopt);
        QVERIFY(m2->title().isNull());
        // Shows that the link is gone; whether the audio row itself still exists is not tested.
        QVERIFY(m2->movie_files().first()->file_audios().isEmpty());
    }

    // Each row names the object to delete, the full set of objects that must vanish with it, and
    // links of survivors that must end up empty. The short names are the keys given to the objects
    // in deleteRules().
    void deleteRules_data()
    {
        QTest::addColumn<QString>("victim");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("emptied"); // "row.relationship" left empty or nil

        // F1 is the single file of M1, so the movie is left without files, while the other file F2
        // stays.
        QTest::newRow("file takes its audio streams")
            << "F1" << QStringList{"F1", "A1", "A2"} << QStringList{"M1.movie_files"};
        QTest::newRow("title takes its credits and images")
            << "M1" << QStringList{"M1", "C1", "R1", "I1"}
            << QStringList{"F1.file_movie", "G1.genre_movies", "K1.country_movies", "N1.language_movies",
                           "Y1.company_movies"};
        // E1 stays because season_movies is Nullify: the episode loses its season but is not
        // deleted.
        QTest::newRow("season takes its credits and images, keeps its episodes")
            << "SE" << QStringList{"SE", "C2", "R2", "I2"}
            << QStringList{"E1.movie_season", "S.show_seasons"};
        // Images cascade and seasons do not, so IS goes while SE stays with an empty season_show.
        QTest::newRow("show keeps its seasons")
            << "S" << QStringList{"S", "IS"} << QStringList{"SE.season_show"};
        // A cascade over two levels: L takes F1 and F2, and F1 in turn takes A1 and A2. Both
        // movies stay, without files or locations.
        QTest::newRow("location takes its files")
            << "L" << QStringList{"L", "F1", "F2", "A1", "A2"}
            << QStringList{"M1.movie_locations", "M1.movie_files", "E1.movie_files", "E1.movie_locations"};
        // Nothing is expected to be emptied, because F1 still has A2.
        QTest::newRow("audio stream alone") << "A1" << QStringList{"A1"} << QStringList{};
        QTest::newRow("credit alone") << "C1" << QStringList{"C1"} << QStringList{};
    }
    // Builds the same graph of 22 objects for every row, deletes the victim in a second context
    // and inspects the result in a third.
    void deleteRules()
    {
        QFETCH(QString, victim);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, emptied);

        auto coordinator = newCoordinator();
        QHash<QString, ObjectID> ids;
        {
            Context ctx(Context::MainQueue, coordinator.get());
            auto *L = ctx.insert<Location>();
            auto *F1 = ctx.insert<File>();
            auto *F2 = ctx.insert<File>();
            auto *A1 = ctx.insert<Audio>();
            auto *A2 = ctx.insert<Audio>();
            auto *M1 = ctx.insert<Movie>();
            // An episode is a Movie too; its number and season, set below, make the difference.
            auto *E1 = ctx.insert<Movie>();
            auto *S = ctx.insert<Show>();
            auto *SE = ctx.insert<Season>();
            auto *P1 = ctx.insert<Person>();
            auto *J1 = ctx.insert<Job>();
            auto *C1 = ctx.insert<Cast>();
            auto *C2 = ctx.insert<Cast>();
            auto *R1 = ctx.insert<Crew>();
            auto *R2 = ctx.insert<Crew>();
            auto *I1 = ctx.insert<Image>();
            auto *I2 = ctx.insert<Image>();
            auto *IS = ctx.insert<Image>();
            auto *G1 = ctx.insert<Genre>();
            auto *K1 = ctx.insert<Country>();
            auto *N1 = ctx.insert<Language>();
            auto *Y1 = ctx.insert<Company>();
            // Some links are set from the to-one side and some from the to-many side, as with A1
            // and A2 or F1 and F2, so the rules are tested on links made either way.
            F1->setFile_location(L);
            F2->setFile_location(L);
            F1->addFile_audiosObject(A1);
            A2->setAudio_file(F1);
            M1->addMovie_filesObject(F1);
            F2->setFile_movie(E1);
            M1->addMovie_locationsObject(L);
            E1->addMovie_locationsObject(L);
            E1->setEpisode_number(1);
            E1->setMovie_season(SE);
            SE->setSeason_show(S);
            S->addShow_imagesObject(IS);
            C1->setCast_movie(M1);
            C1->setCast_person(P1);
            C2->setCast_season(SE);
            C2->setCast_person(P1);
            R1->setCrew_movie(M1);
            R1->setCrew_person(P1);
            R1->setCrew_job(J1);
            R2->setCrew_season(SE);
            R2->setCrew_person(P1);
            R2->setCrew_job(J1);
            I1->setImage_movie(M1);
            I2->setImage_season(SE);
            M1->addMovie_genresObject(G1);
            M1->addMovie_countriesObject(K1);
            M1->addMovie_languagesObject(N1);
            M1->addMovie_companiesObject(Y1);
            // These names must match those used in deleteRules_data(), since victims and expected
            // objects are looked up by them.
            const QList<QPair<QString, ManagedObject *>> all{
                {"L", L},   {"F1", F1}, {"F2", F2}, {"A1", A1}, {"A2", A2}, {"M1", M1},
                {"E1", E1}, {"S", S},   {"SE", SE}, {"P1", P1}, {"J1", J1}, {"C1", C1},
                {"C2", C2}, {"R1", R1}, {"R2", R2}, {"I1", I1}, {"I2", I2}, {"IS", IS},
                {"G1", G1}, {"K1", K1}, {"N1", N1}, {"Y1", Y1}};
            // Has to precede the loop below, which keeps the IDs for use in other contexts.
            QVERIFY(ctx.save());
            for (const auto &[name, o] : all)
                ids.insert(name, o->objectID());
        }
        {
            Context ctx(Context::MainQueue, coordinator.get());
            ManagedObject *o = ctx.existingObjectWithID(ids.value(victim));
            QVERIFY(o);
            // The consequences are checked after a save, in a new context, and not on the objects
            // held here.
            ctx.deleteObject(o);
            StoreError error;
            QVERIFY2(ctx.save(&error), qPrintable(error.description));
        }
        Context ctx(Context::MainQueue, coordinator.get());
        // Goes through all 22 objects, so a cascade that reaches too far is caught as well as one
        // that stops too early.
        for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
            ManagedObject *o = ctx.existingObjectWithID(it.value());
            if (gone.contains(it.key()))
                QVERIFY2(!o, qPrintable(it.key() + " should be deleted"));
            else
                QVERIFY2(o, qPrintable(it.key() + " should remain"));
        }
        for (const auto &e : emptied) {
            // "M1.movie_files" becomes the object name "M1" and the relationship "movie_files".
            const auto parts = e.split(QLatin1Char('.'));
            ManagedObject *o = ctx.existingObjectWithID(ids.value(parts[0]));
            QVERIFY2(o, qPrintable(e));
            const auto *rel = o->entity().relationshipNamed(parts[1]);
            QVERIFY2(rel, qPrintable(e));
            // Empty means an empty list for a to-many relationship and nullptr for a to-one
            // relationship.
            if (rel->toMany)
                QVERIFY2(o->toMany(parts[1]).isEmpty(), qPrintable(e));
            else
                QVERIFY2(!o->toOne(parts[1]), qPrintable(e));
        }
        // Survivors' links to the deleted rows are gone too; the person keeps only live credits.
        if (auto *p = static_cast<Person *>(ctx.existingObjectWithID(ids.value("P1")))) {
            // ids.key() turns an ID back into its short name. P1 starts with C1 and C2, so after
            // M1 is deleted, C2 may still be listed but C1 may not.
            for (auto *c : p->person_casts())
                QVERIFY(!gone.contains(ids.key(c->objectID())));
            for (auto *c : p->person_crews())
                QVERIFY(!gone.contains(ids.key(c->objectID())));
        }
    }

    // 5000000000 does not fit in 32 bits; cut to them it would become 705032704. The test covers
    // reading the value back and comparing it inside a query.
    void largeFileSizeKept()
    {
        auto coordinator = newCoordinator();
        {
            Context ctx(Context::MainQueue, coordinator.get());
            auto *file = ctx.insert<File>();
            file->setName(QStringLiteral("huge.mkv"));
            file->setSize(Q_INT64_C(5000000000));
            file->setVideoStreamSize(Q_INT64_C(5000000000));
            QVERIFY(ctx.save());
        }
        Context ctx(Context::MainQueue, coordinator.get());
        // The store is new, so fetching without a predicate must yield just the file saved above.
        auto files = ctx.fetch<File>(File::fetchRequest());
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first()->size(), std::optional<qint64>(Q_INT64_C(5000000000)));
        QCOMPARE(files.first()->videoStreamSize(), std::optional<qint64>(Q_INT64_C(5000000000)));
        // The limit 4294967296 is 2 to the power of 32. A size cut to 32 bits would lie below it
        // and the count would be 0.
        FetchRequest bigOnes(File::entityName());
        bigOnes.predicate =
            Predicate::format(QStringLiteral("size > %@"), {QVariant::fromValue<qint64>(4294967296)});
        QCOMPARE(ctx.countForFetchRequest(bigOnes), 1);
    }

    // Releases the temporary home once the last test is done, instead of leaving it to the
    // destruction of the test object.
    void cleanupTestCase() { m_home.reset(); }
};

// Supplies main() with an application object. The .moc file is included below because the Q_OBJECT
// class is declared in a source file and not in a header.
QTEST_MAIN(TestCatalogModel)
#include "tst_catalogmodel.moc"

// Saving, loading, relationships, delete rules, threads, bad files, migration and crash safety.

#include "TestModel.h"

#include "store/Checkpointer.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "store/StoreFile.h"
#include "tests/support/measured/ConvertedText.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace store;

namespace {

// Counts what the store holds, not what the context holds, so a test can tell a written row from
// an unsaved one. With an empty fmt the predicate stays unset and every row of the entity is
// counted; otherwise args fill the placeholders of fmt, such as %@.
int count(Context &c, const QString &entity, const QString &fmt = {}, const QVariantList &args = {})
{
    FetchRequest r(entity);
    if (!fmt.isEmpty())
        r.predicate = Predicate::format(fmt, args);
    // Without this, pending work would be mixed into the answer. In the deny case of deleteRules
    // the person is still marked deleted in the context after the refused save, and the count must
    // say 1 because the row is still in the file.
    r.includesPendingChanges = false;
    return c.countForFetchRequest(r);
}

// A file that cannot be opened answers an empty array, while a file of no bytes answers a 32-byte
// digest, so the two never compare equal. The whole file is read into memory, which is fine for
// stores of the size the tests make.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// "probe(x)" answers x and counts its calls, on every connection the process opens.
std::atomic<int> probeCalls{0};

// Hands its argument back unchanged, so an index, check or view using it behaves as if it were not
// there; the counter is the one trace it leaves. The counter is atomic because connections may be
// used on more than one thread.
void probe(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    ++probeCalls;
    sqlite3_result_value(ctx, argv[0]);
}

// Has the shape of an extension's entry point, since sqlite3_auto_extension() calls it for every
// connection opened after it is registered. SQLITE_DETERMINISTIC is required: SQLite refuses other
// functions in index expressions and in the WHERE of a partial index, and
// codeInTheFileNeverRuns_data() makes both.
int registerProbe(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    return sqlite3_create_function(db, "probe", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, probe,
                                   nullptr, nullptr);
}

// The characters the heads of texts are asked for.
constexpr qsizetype Characters = 100;

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// fills the table for the test of the same name, and init() and cleanup() run around each row of
// it, so every row starts with a new folder, a new empty store and a new coordinator, and no test
// sees what another wrote.
class TestStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modelValidation();
    void roundTripOfEveryType();
    void relationshipsKeepInverses();
    void deleteRules_data();
    void deleteRules();
    void rollbackAndRefresh();
    void onlyChangedColumnsAreWritten();
    void privateSaveMergesIntoMain();
    void mergeKeepsUnsavedChanges();
    void childContextSavesIntoParent();
    void fetchValuesReadsColumnsInStoreOrder();
    void fetchValuesCountsRelationships();
    void fetchTextHeadsReadsOnlyTheHead_data();
    void fetchTextHeadsReadsOnlyTheHead();
    void releaseMemoryGivesBackWhatAResetKeeps();
    void fetchOfSomePropertiesLoadsTheRestOnUse();
    void updateValuesWritesAndAnnouncesOnCommit_data();
    void updateValuesWritesAndAnnouncesOnCommit();
    void updateValuesWritesNothingOnFailure_data();
    void updateValuesWritesNothingOnFailure();
    void permanentIDsBeforeSave();
    void sortingAndDistinct();
    void caseInsensitiveOrderFoldsAsciiInPlace();
    void failedStepIsReported();
    void badFiles_data();
    void badFiles();
    void unwritableStores_data();
    void unwritableStores();
    void readOnlyStoreIsLeftAsFound();
    void migrationAddsWhatIsMissing();
    void codeInTheFileNeverRuns_data();
    void codeInTheFileNeverRuns();
    void verifyStoreOnlyReads_data();
    void verifyStoreOnlyReads();
    void killedDuringSave();
    void logIsCopiedBackWhileSaving();
    void blockReadsShareOneSnapshot();

private:
    // Declared before the coordinator so that it is destroyed after it: the folder must outlast
    // the store that has files open in it. cleanup() keeps the same order by hand.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Coordinator> m_coord;
    // Valid between init() and cleanup(), as it reads m_dir without a check. It still answers once
    // a test has reset m_coord, which is how tests get at the closed file.
    QString path() const { return m_dir->filePath("t.db3"); }
};

// A failed check here makes Qt Test pass over the test body for that row, so the tests may take
// m_coord to be there with its store open.
void TestStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_coord = std::make_unique<Coordinator>(makeTestModel());
    StoreError err;
    QVERIFY2(m_coord->addStore(path(), &err), qPrintable(err.description));
}

// The coordinator goes first, so the store is closed before its folder is removed. A test that has
// already reset m_coord is fine too, as resetting an empty pointer does nothing.
void TestStore::cleanup()
{
    m_coord.reset();
    m_dir.reset();
}

// validate() answers an empty string for a sound model and otherwise a text that names what is
// wrong, so the checks look for the offending name in it.
void TestStore::modelValidation()
{
    QCOMPARE(makeTestModel()->validate(), QString());
    Model m;
    // Both ends must name each other. Here A.bs gives "a" as its inverse, which B has, but B.a
    // points back at "wrong", which A does not have.
    m.addEntity("A").toMany("bs", "B", "a");
    m.addEntity("B").toOne("a", "A", "wrong");
    QVERIFY(m.validate().contains("wrong"));
    Model m2;
    // The target entity itself is missing, so there is nothing to look up the inverse in, and the
    // message must name the entity instead.
    m2.addEntity("A").toOne("x", "Nowhere", "y");
    QVERIFY(m2.validate().contains("Nowhere"));
}

// Values are written by one context and read by another made after the first is gone, so what is
// compared has been through the file and is not an object still in memory.
void TestStore::roundTripOfEveryType()
{
    // The 890 milliseconds matter: a date stored in whole seconds would come back as 5:06:07.000
    // and fail the comparison.
    const QDateTime when = QDateTime(QDate(2023, 3, 4), QTime(5, 6, 7, 890));
    ObjectID id;
    {
        Context c(Context::MainQueue, m_coord.get());
        auto *m = c.insertNewObject("Movie");
        QVERIFY(m->objectID().isTemporaryID());
        QVERIFY(m->isInserted());
        m->setValue("title", QString::fromUtf8("Ünïcode ✓"));
        // This is 2^53 + 1. A trip through a double would bring it back as 9007199254740992, one
        // less.
        m->setValue("moviedb_id", Q_INT64_C(9007199254740993)); // beyond double precision
        m->setValue("rating", 7.25);
        m->setValue("adult", true);
        m->setValue("created", when);
        m->setValue("order", 311);
        // The length is given because the bytes start with a zero: without it the literal would be
        // taken as a C string and end before its first byte. The 0xff is not valid UTF-8, so the
        // value would not survive being handled as text either.
        m->setValue("poster_data", QByteArray("\x00\x01\xff", 3));
        // A null string counts as no value, and reading it back gives an invalid QVariant. An
        // empty string that is not null is a value of its own, as the "empty" row of
        // fetchTextHeadsReadsOnlyTheHead_data() expects.
        m->setValue("overview", QString()); // nil
        QVERIFY(c.hasChanges());
        StoreError err;
        QVERIFY2(c.save(&err), qPrintable(err.description));
        QVERIFY(!c.hasChanges());
        QVERIFY(!m->objectID().isTemporaryID());
        id = m->objectID();
        // The text form holds all that makes up an ID, so one written down as text can be turned
        // back into an equal one.
        QCOMPARE(ObjectID::fromString(id.toString()), id);
    }
    Context c(Context::MainQueue, m_coord.get());
    auto *m = c.existingObjectWithID(id);
    QVERIFY(m);
    QCOMPARE(m->value("title").toString(), QString::fromUtf8("Ünïcode ✓"));
    QCOMPARE(m->value("moviedb_id").toLongLong(), Q_INT64_C(9007199254740993));
    QCOMPARE(m->value("rating").toDouble(), 7.25);
    QCOMPARE(m->value("adult").toBool(), true);
    QCOMPARE(m->value("created").toDateTime(), when);
    QCOMPARE(m->value("order").toInt(), 311);
    QCOMPARE(m->value("poster_data").toByteArray(), QByteArray("\x00\x01\xff", 3));
    // Two ways to have no value, one set to nil and one never set, read the same.
    QVERIFY(!m->value("overview").isValid());
    QVERIFY(!m->value("episode_number").isValid());
    // Same object for the same id, and a clean error for a row that does not exist.
    QCOMPARE(c.objectWithID(id), m);
    StoreError err;
    // The false makes a permanent ID, as if the row had been saved. existingObjectWithID() looks
    // for the row and answers null with an error, while objectWithID() hands out an object without
    // asking whether there is a row, which updateValuesWritesNothingOnFailure() makes use of.
    QVERIFY(!c.existingObjectWithID(ObjectID("Movie", 9999, false), &err));
    QVERIFY(!err.isNull());
}

// Each link is set from one end and read from the other, in three states: among unsaved objects,
// on faults in a second context, and from the file in a third.
void TestStore::relationshipsKeepInverses()
{
    ObjectID movieId, seasonId, genreId;
    {
        Context c(Context::MainQueue, m_coord.get());
        auto *m = c.insertNewObject("Movie");
        auto *f1 = c.insertNewObject("File");
        auto *f2 = c.insertNewObject("File");
        auto *g = c.insertNewObject("Genre");
        auto *s = c.insertNewObject("Season");
        // The two files are tied to the movie from opposite ends, f1 by its to-one and f2 by the
        // movie's to-many. Both must land in the same collection, hence the count of 2.
        f1->setToOne("file_movie", m);
        m->addToMany("movie_files", f2);
        g->addToMany("genre_movies", m);
        m->setToOne("movie_season", s);
        QCOMPARE(m->toManyCount("movie_files"), 2);
        QCOMPARE(m->toMany("movie_genres"), QList<ManagedObject *>{g});
        QCOMPARE(s->toMany("season_movies"), QList<ManagedObject *>{m});
        // Moving a file to another movie takes it out of the first one.
        auto *m2 = c.insertNewObject("Movie");
        // file_movie holds one movie at most, so giving f2 a new one must also remove it from the
        // old movie's collection, which goes from 2 to 1 without being touched here.
        f2->setToOne("file_movie", m2);
        QCOMPARE(m->toManyCount("movie_files"), 1);
        QCOMPARE(m2->toMany("movie_files"), QList<ManagedObject *>{f2});
        QVERIFY(c.save());
        movieId = m->objectID();
        seasonId = s->objectID();
        genreId = g->objectID();
    }
    Context c(Context::MainQueue, m_coord.get());
    auto *m = c.objectWithID(movieId);
    // Nothing of the row has been read yet, so the relationship answers that follow have to come
    // from the store.
    QVERIFY(m->isFault());
    QCOMPARE(m->toManyCount("movie_files"), 1);
    QCOMPARE(m->toOne("movie_season")->objectID(), seasonId);
    auto *g = c.objectWithID(genreId);
    QCOMPARE(g->toMany("genre_movies"), QList<ManagedObject *>{m});
    // Changes on faults whose collections are not loaded yet still show once loaded.
    auto *g2 = c.insertNewObject("Genre");
    // The season is fetched as an object here but its season_movies is not asked for until its one
    // movie has left it, so the count of 0 further down needs the stored rows and the pending
    // change put together.
    auto *s = c.objectWithID(seasonId);
    m->addToMany("movie_genres", g2);
    m->removeToMany("movie_genres", g);
    m->setToOne("movie_season", nullptr);
    QCOMPARE(g->toManyCount("genre_movies"), 0);
    QCOMPARE(s->toManyCount("season_movies"), 0);
    QVERIFY(c.save());
    // A third context has none of the pending edits in memory, so it shows whether the links were
    // written as well as held.
    Context c2(Context::MainQueue, m_coord.get());
    QCOMPARE(c2.objectWithID(movieId)->toMany("movie_genres").size(), 1);
    QCOMPARE(c2.objectWithID(movieId)->toMany("movie_genres").first()->objectID(), g2->objectID());
    QVERIFY(!c2.objectWithID(movieId)->toOne("movie_season"));
    // An object ID wrapped in a QVariant stands for the object in a predicate, so no ManagedObject
    // is needed to ask for a link to it.
    QCOMPARE(count(c2, "Movie", "movie_genres CONTAINS %@", {QVariant::fromValue(genreId)}), 0);
}

// Each row picks one branch of deleteRules() over the same set of objects; "m2m" is the one that
// falls through to the last else.
void TestStore::deleteRules_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("cascade location files audios") << "cascade";
    QTest::newRow("nullify season of movie") << "nullify";
    QTest::newRow("deny person with casts") << "deny";
    QTest::newRow("many-to-many rows go") << "m2m";
}

// One set of objects serves every rule: a file belongs to a location and a movie, an audio to the
// file, the movie to a season, a cast joins person and movie, and a genre is tied many-to-many.
// Each branch then deletes one object and counts what is left in the store.
void TestStore::deleteRules()
{
    QFETCH(QString, what);
    Context c(Context::MainQueue, m_coord.get());
    auto *loc = c.insertNewObject("Location");
    auto *m = c.insertNewObject("Movie");
    auto *f = c.insertNewObject("File");
    auto *a = c.insertNewObject("Audio");
    auto *s = c.insertNewObject("Season");
    auto *p = c.insertNewObject("Person");
    auto *cast = c.insertNewObject("Cast");
    auto *g = c.insertNewObject("Genre");
    f->setToOne("file_location", loc);
    f->setToOne("file_movie", m);
    a->setToOne("audio_file", f);
    m->setToOne("movie_season", s);
    cast->setToOne("cast_person", p);
    cast->setToOne("cast_movie", m);
    m->addToMany("movie_genres", g);
    QVERIFY(c.save());
    const ObjectID mid = m->objectID();
    // Delete in a fresh context so the rules must load what they need.
    Context d(Context::MainQueue, m_coord.get());
    if (what == "cascade") {
        // Two levels deep: the location takes its file along, and the file its audio. The movie is
        // at the other end of file_movie and has to stay, now without files.
        d.deleteObject(d.objectWithID(loc->objectID()));
        QVERIFY(d.save());
        QCOMPARE(count(d, "Location"), 0);
        QCOMPARE(count(d, "File"), 0);
        QCOMPARE(count(d, "Audio"), 0);
        QCOMPARE(count(d, "Movie"), 1);
        // ANY with == nil matches a movie whose collection is empty, so this counts the movies
        // with no file left.
        QCOMPARE(count(d, "Movie", "ANY movie_files == nil"), 1);
    } else if (what == "nullify") {
        d.deleteObject(d.objectWithID(s->objectID()));
        // The link is cleared as soon as the season is deleted in the context, before anything is
        // saved.
        QCOMPARE(d.objectWithID(mid)->toOne("movie_season"), nullptr);
        QVERIFY(d.save());
        QCOMPARE(count(d, "Season"), 0);
        QCOMPARE(count(d, "Movie", "movie_season == nil"), 1);
    } else if (what == "deny") {
        // The pointer is kept because the same object is used again after the rollback, when it
        // has to be back as an undeleted one.
        auto *person = d.objectWithID(p->objectID());
        d.deleteObject(person);
        StoreError err;
        // deleteObject() itself does not refuse; the deny rule is applied at the save. The refused
        // delete stays pending until rollback(), which is why hasChanges() is still true
        // afterwards.
        QVERIFY(!d.save(&err));
        QVERIFY(!err.isNull());
        QCOMPARE(count(d, "Person"), 1); // nothing written
        QVERIFY(d.hasChanges());
        d.rollback();
        QVERIFY(!person->isDeleted());
        // With the cast deleted in the same save, nothing refers to the person any more and the
        // deny rule has nothing to object to.
        d.deleteObject(d.objectWithID(cast->objectID()));
        d.deleteObject(person);
        QVERIFY2(d.save(&err), qPrintable(err.description));
        QCOMPARE(count(d, "Person"), 0);
        QCOMPARE(count(d, "Cast"), 0);
    } else {
        // Deleting a movie cascades to its casts and removes its genre rows, keeping the genre.
        d.deleteObject(d.objectWithID(mid));
        QVERIFY(d.save());
        QCOMPARE(count(d, "Cast"), 0);
        QCOMPARE(count(d, "Genre"), 1);
        QCOMPARE(count(d, "Genre", "ANY genre_movies != nil"), 0);
        // The file outlives its movie with its link emptied, while the cast went with it: two
        // relationships of the same movie under different rules.
        QCOMPARE(count(d, "File", "file_movie == nil"), 1);
    }
}

// Covers the ways to give up local changes: rollback() for the whole context, and refreshObject()
// for a single object, with or without keeping what was changed.
void TestStore::rollbackAndRefresh()
{
    Context c(Context::MainQueue, m_coord.get());
    auto *m = c.insertNewObject("Movie");
    m->setValue("title", "Before");
    QVERIFY(c.save());
    m->setValue("title", "After");
    auto *extra = c.insertNewObject("Movie");
    Q_UNUSED(extra);
    // The title change and the new movie are counted apart, one each, so rollback() has both kinds
    // of change to undo.
    QCOMPARE(c.insertedObjects().size(), 1);
    QCOMPARE(c.updatedObjects().size(), 1);
    c.rollback();
    QVERIFY(!c.hasChanges());
    QCOMPARE(m->value("title").toString(), QStringLiteral("Before"));
    QCOMPARE(count(c, "Movie"), 1);

    // refreshObject without merging drops the change; with merging keeps it.
    m->setValue("title", "Local");
    // This second context saves without c being told: no merge is set up here, so c learns of the
    // new overview through refreshObject() alone.
    Context other(Context::MainQueue, m_coord.get());
    auto *o = other.objectWithID(m->objectID());
    o->setValue("overview", "From elsewhere");
    QVERIFY(other.save());
    // Merging reads the row again and lays the unsaved change on top: the overview is the store's
    // new one, the title still the local "Local".
    c.refreshObject(m, true);
    QCOMPARE(m->value("title").toString(), QStringLiteral("Local"));
    QCOMPARE(m->value("overview").toString(), QStringLiteral("From elsewhere"));
    // Without merging the local title is dropped too. It was the last change in the context, so
    // hasChanges() turns false.
    c.refreshObject(m, false);
    QCOMPARE(m->value("title").toString(), QStringLiteral("Before"));
    QVERIFY(!c.hasChanges());
}

// Two contexts change different columns of one row, and neither save may undo the other's.
void TestStore::onlyChangedColumnsAreWritten()
{
    Context a(Context::MainQueue, m_coord.get());
    auto *m = a.insertNewObject("Movie");
    m->setValue("title", "T");
    m->setValue("rating", 1.0);
    QVERIFY(a.save());
    Context b(Context::MainQueue, m_coord.get());
    auto *mb = b.objectWithID(m->objectID());
    // Reading the title loads the row into b before a changes it. Only then does b hold an
    // outdated "T" that a save of the whole row would write back over "From A".
    QCOMPARE(mb->value("title").toString(), QStringLiteral("T")); // both have it loaded
    m->setValue("title", "From A");
    // b changes the rating alone. Its save must leave the title column out, though b still has the
    // old value in memory.
    mb->setValue("rating", 9.5);
    QVERIFY(a.save());
    QVERIFY(b.save());
    Context check(Context::MainQueue, m_coord.get());
    auto *mc = check.objectWithID(m->objectID());
    QCOMPARE(mc->value("title").toString(), QStringLiteral("From A"));
    QCOMPARE(mc->value("rating").toDouble(), 9.5);
}

// A worker saves again and again while the GUI thread reads, and each save reaches the main
// context by way of the coordinator's signal and a merge.
void TestStore::privateSaveMergesIntoMain()
{
    Context main(Context::MainQueue, m_coord.get());
    auto *m = main.insertNewObject("Movie");
    m->setValue("title", "Old");
    QVERIFY(main.save());
    const ObjectID id = m->objectID();

    // The coordinator reports every context's save, so main's own has to be passed over. The merge
    // goes through main.perform() to run where main's objects are used, and the note is captured
    // by value because it must outlive the signal that brought it.
    connect(m_coord.get(), &Coordinator::contextDidSave, &main,
            [&main](Context *saver, const SaveNotification &note) {
                if (saver != &main)
                    main.perform([&main, note] { main.mergeChangesFromContextDidSave(note); });
            });
    int changes = 0;
    connect(&main, &Context::objectsDidChange, this, [&changes] { ++changes; });

    Context worker(Context::PrivateQueue, m_coord.get());
    // Written on the worker's thread and read on the GUI thread, so both have to be atomic.
    // Failures inside the rounds are counted and checked at the end on the GUI thread.
    std::atomic<bool> saved{false};
    std::atomic<int> failures{0};
    worker.perform([&] {
        QVERIFY(QThread::currentThread() != qApp->thread());
        // Each round renames the shared movie and adds one more, so after 20 rounds the title is
        // "New 19" and the store holds 1 + 20 = 21 movies.
        for (int round = 0; round < 20; ++round) {
            auto *w = worker.existingObjectWithID(id);
            w->setValue("title", QStringLiteral("New %1").arg(round));
            auto *extra = worker.insertNewObject("Movie");
            extra->setValue("title", QStringLiteral("Extra %1").arg(round));
            if (!worker.save())
                ++failures;
            // performAndWait on its own thread runs at once.
            bool inline_ = false;
            // If this call were queued behind the running block, it would wait for the very block
            // it is called from and never return.
            worker.performAndWait([&] { inline_ = true; });
            if (!inline_)
                ++failures;
        }
        saved = true;
    });
    // The GUI thread keeps reading while the worker writes.
    while (!saved) {
        FetchRequest r("Movie");
        r.predicate = Predicate::format("title BEGINSWITH 'Extra'");
        QVERIFY(main.countForFetchRequest(r) >= 0);
        // The merges reach main through the event loop, so without this they would pile up until
        // the loop is over and the reads would not mix with them.
        QCoreApplication::processEvents();
    }
    // The last merge may still be queued when saved turns true, so the title is given time to
    // arrive.
    QTRY_VERIFY(m->value("title").toString() == QStringLiteral("New 19"));
    QCOMPARE(failures.load(), 0);
    QVERIFY(changes > 0);
    QCOMPARE(count(main, "Movie"), 21);
    // Values taken in by a merge are already stored, so they must not count as changes of main's
    // own.
    QVERIFY(!main.hasChanges());

    // A deleted object is dropped from the main context by the merge.
    ObjectID extraId;
    worker.performAndWait([&] {
        FetchRequest r("Movie");
        r.predicate = Predicate::format("title == 'Extra 0'");
        auto rows = worker.executeFetchRequest(r);
        QCOMPARE(rows.size(), 1);
        // The ID is taken before the delete, while the object is still an ordinary one, to find
        // the same row's object in main.
        extraId = rows.first()->objectID();
        worker.deleteObject(rows.first());
        QVERIFY(worker.save());
    });
    // Makes sure that main has an object for the row, so that there is one for the merge to drop.
    // The pointer is only compared after this, not followed.
    auto *extraMain = main.objectWithID(extraId);
    QVERIFY(extraMain);
    QTRY_VERIFY(!main.registeredObjects().contains(extraMain));
}

// Main has one unsaved column while a worker saves another column and a new file of the same
// movie. The merge has to take in the worker's part and leave main's alone. It is called by hand,
// so the state just before it can be checked.
void TestStore::mergeKeepsUnsavedChanges()
{
    Context main(Context::MainQueue, m_coord.get());
    auto *m = main.insertNewObject("Movie");
    m->setValue("title", "Title");
    QVERIFY(main.save());
    m->setValue("trakt_sync_status", 10); // unsaved in main
    Context worker(Context::PrivateQueue, m_coord.get());
    SaveNotification note;
    worker.performAndWait([&] {
        auto *w = worker.objectWithID(m->objectID());
        w->setValue("title", "Renamed");
        auto *f = worker.insertNewObject("File");
        f->setToOne("file_movie", w);
        // The direct connection runs the handler inside save(), on the worker's thread, so the
        // note is filled by the time performAndWait() returns.
        connect(
            &worker, &Context::didSave, &worker, [&note](const SaveNotification &n) { note = n; },
            Qt::DirectConnection);
        QVERIFY(worker.save());
    });
    // The new file is listed as inserted, and the movie as updated with the names of its changed
    // keys, which tell the merge what to take over.
    QCOMPARE(note.inserted.size(), 1);
    QVERIFY(note.updated.contains(m->objectID()));
    QVERIFY(note.updatedKeys.value(m->objectID()).contains("title"));
    // Main answers 0 before the merge, so the 1 after it shows that the merge corrects a count
    // that was already given out.
    QCOMPARE(m->toManyCount("movie_files"), 0); // not merged yet
    main.mergeChangesFromContextDidSave(note);
    QCOMPARE(m->value("title").toString(), QStringLiteral("Renamed"));
    QCOMPARE(m->value("trakt_sync_status").toInt(), 10);
    // The sync status is still main's own unsaved change, so the object stays changed after the
    // merge and the save below has something to write.
    QVERIFY(m->hasChanges());
    QCOMPARE(m->toManyCount("movie_files"), 1);
    QVERIFY(main.save());
    Context check(Context::MainQueue, m_coord.get());
    QCOMPARE(count(check, "Movie", "title == 'Renamed' AND trakt_sync_status == 10"), 1);
}

// A context may sit on another context instead of the coordinator. Its saves then go into the
// parent's memory, and the file changes when the parent saves.
void TestStore::childContextSavesIntoParent()
{
    Context main(Context::MainQueue, m_coord.get());
    auto *g = main.insertNewObject("Genre");
    g->setValue("name", "Drama");
    QVERIFY(main.save());
    // Handing over a context instead of the coordinator is what makes this a child.
    Context child(Context::PrivateQueue, &main);
    QCOMPARE(child.parentContext(), &main);
    child.performAndWait([&] {
        auto *m = child.insertNewObject("Movie");
        m->setValue("title", "From child");
        m->addToMany("movie_genres", child.objectWithID(g->objectID()));
        // The child has its own object for the genre; g belongs to main and is used here for its
        // ID alone. The change reaches g when the child saves.
        child.objectWithID(g->objectID())->setValue("hide", true);
        QVERIFY(child.save());
        QVERIFY(!child.hasChanges());
    });
    // The child sees what the parent has not saved yet.
    auto *unsaved = main.insertNewObject("Genre");
    unsaved->setValue("name", "Unsaved");
    auto *existing = main.objectWithID(g->objectID());
    existing->setValue("name", "Drama (edited)");
    // The genre has not been saved, so this ID is a temporary one. The child has to find the
    // object through the parent, as the store has no row for it.
    const ObjectID unsavedId = unsaved->objectID();
    Context child2(Context::PrivateQueue, &main);
    child2.performAndWait([&] {
        auto *u = child2.objectWithID(unsavedId);
        QCOMPARE(u->value("name").toString(), QStringLiteral("Unsaved"));
        QCOMPARE(child2.objectWithID(g->objectID())->value("name").toString(),
                 QStringLiteral("Drama (edited)"));
        auto *m = child2.insertNewObject("Movie");
        m->setValue("title", "Second");
        m->addToMany("movie_genres", u);
        QVERIFY(child2.save());
    });
    QCOMPARE(unsaved->toManyCount("genre_movies"), 1);
    // Set back to "Drama" because the queries after the save look for genres by that name in the
    // store.
    existing->setValue("name", "Drama");
    // count() leaves pending changes out, so it answers 0 although main now holds the two movies
    // the children saved into it.
    QCOMPARE(count(main, "Movie"), 0); // not in the store yet
    QVERIFY(main.hasChanges());
    QCOMPARE(g->value("hide").toBool(), true);
    QCOMPARE(g->toManyCount("genre_movies"), 1);
    QVERIFY(main.save());
    // One save of the parent writes both children's movies along with their links, including the
    // link to a genre that had only a temporary ID when the child used it.
    QCOMPARE(count(main, "Movie", "ANY movie_genres.name == 'Drama'"), 1);
    QCOMPARE(count(main, "Movie", "ANY movie_genres.name == 'Unsaved'"), 1);
}

// fetchValues() answers rows of plain values without making objects: the primary key first, then
// the values in the order the keys were given.
void TestStore::fetchValuesReadsColumnsInStoreOrder()
{
    Context c(Context::MainQueue, m_coord.get());
    auto *season = c.insertNewObject("Season");
    season->setValue("number", 2);
    QList<ManagedObject *> rows;
    for (int i = 0; i < 3; ++i) {
        auto *m = c.insertNewObject("Movie");
        m->setValue("title", QStringLiteral("T%1").arg(i));
        // Movie 1 is left without episode number, date and season, so every kind of column has a
        // nil to read.
        if (i != 1) {
            m->setValue("episode_number", i + 1);
            m->setValue("trakt_listed_at", QDateTime(QDate(2024, 5, i + 1), QTime(8, 0), Qt::UTC));
            m->setToOne("movie_season", season);
        }
        rows << m;
    }
    QVERIFY(c.save());
    // Pending changes take no part: the unsaved title is not read.
    rows[0]->setValue("title", "Unsaved");

    FetchRequest request("Movie");
    // Descending titles give T2, T1, T0, the reverse of the order of insertion, so the row for
    // rows[i] is values[2 - i].
    request.sortDescriptors = {{"title", false}}; // the request's order is kept
    StoreError error;
    const QList<QVariantList> values =
        c.fetchValues(request, {"title", "episode_number", "trakt_listed_at", "movie_season"}, &error);
    QVERIFY2(error.isNull(), qPrintable(error.description));
    QCOMPARE(values.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QVariantList &row = values[2 - i];
        // Four keys were asked for and the primary key comes before them, which makes five; the
        // value of key n is therefore at n + 1.
        QCOMPARE(row.size(), 5);
        QCOMPARE(row[0].toLongLong(), rows[i]->objectID().primaryKey());
        QCOMPARE(row[1].toString(), QStringLiteral("T%1").arg(i));
        QCOMPARE(row[2].isValid(), i != 1);
        // For movie 1 both sides are nil, which converts to an invalid date on either side, so the
        // comparison holds for it as well.
        QCOMPARE(row[3].toDateTime(), rows[i]->value("trakt_listed_at").toDateTime());
        // A to-one key answers the primary key of the related row, not an object. For movie 1 the
        // value is nil, and 0 stands for that on both sides.
        QCOMPARE(row[4].isValid() ? row[4].toLongLong() : 0, i != 1 ? season->objectID().primaryKey() : 0);
    }
    request.predicate = Predicate::format("episode_number == nil");
    QCOMPARE(c.fetchValues(request, {"title"}).size(), 1);

    // An attribute along to-one relationships, nil where a step has no row, beside the columns
    // and in the same order; the rows are the request's, none repeated by the joins.
    c.rollback();
    auto *show = c.insertNewObject("Show");
    show->setValue("title", QStringLiteral("The Show"));
    season->setToOne("season_show", show);
    // The rollback above dropped the unsaved title, so this save writes the show and the season's
    // link to it and leaves T0 in the store for the comparisons below.
    QVERIFY(c.save());
    request.predicate = Predicate();
    const QList<QVariantList> joined =
        c.fetchValues(request, {"movie_season.season_show.title", "title", "movie_season.number"}, &error);
    QVERIFY2(error.isNull(), qPrintable(error.description));
    // Movie 1 has no season, so a join that keeps matching rows alone would answer 2 here. Its key
    // paths must come back as nil in a row of its own.
    QCOMPARE(joined.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QVariantList &row = joined[2 - i];
        QCOMPARE(row.size(), 4);
        QCOMPARE(row[0].toLongLong(), rows[i]->objectID().primaryKey());
        QCOMPARE(row[1], i != 1 ? QVariant(QStringLiteral("The Show")) : QVariant());
        QCOMPARE(row[2].toString(), QStringLiteral("T%1").arg(i));
        QCOMPARE(row[3].isValid() ? row[3].toLongLong() : -1, i != 1 ? 2 : -1);
    }

    // Each is refused for another reason: an unknown key, a to-many on its own, a path through a
    // to-many, an unknown last step after a valid to-one, and a path that goes on past an
    // attribute. The error has to quote the key as it was given.
    for (const QString &bad :
         {QStringLiteral("nonsense"), QStringLiteral("movie_files"), QStringLiteral("movie_files.name"),
          QStringLiteral("movie_season.nonsense"), QStringLiteral("title.length")}) {
        StoreError e;
        QVERIFY(c.fetchValues(request, {bad}, &e).isEmpty());
        QVERIFY2(e.description.contains(bad), qPrintable(e.description));
    }
}

// A context that lets its memory go holds none of it: neither its objects nor their states, nor the
// memory a reset keeps for the next ones, nor its connection's page cache.
void TestStore::releaseMemoryGivesBackWhatAResetKeeps()
{
    {
        // A context of its own writes the rows and is gone before the measuring starts, so the
        // reading context begins with nothing loaded.
        Context writer(Context::MainQueue, m_coord.get());
        // 6000 texts of 200 characters are 2.4 million bytes as UTF-16. The 4 MiB asked for
        // further down is more than that, so heldMemory() has to count more than the texts.
        for (int i = 0; i < 6000; ++i)
            writer.insertNewObject("Movie")->setValue("overview", QString(200, QLatin1Char('x')));
        QVERIFY(writer.save());
    }
    Context c(Context::PrivateQueue, m_coord.get());
    qint64 loaded = 0, afterReset = 0, afterRelease = 0;
    int registered = -1;
    c.performAndWait([&] {
        QCOMPARE(c.executeFetchRequest(FetchRequest("Movie")).size(), 6000);
        loaded = c.heldMemory();
        c.reset();
        afterReset = c.heldMemory();
        // Filled once more, so that releaseMemory() starts from a context full of objects and not
        // from one that a reset has already emptied.
        QCOMPARE(c.executeFetchRequest(FetchRequest("Movie")).size(), 6000);
        c.releaseMemory();
        // Taken right after the release and inside the block, on the context's own queue, before
        // anything can load objects again.
        registered = int(c.registeredObjects().size());
        afterRelease = c.heldMemory();
    });
    QVERIFY2(loaded > 4 * 1024 * 1024, qPrintable(QString::number(loaded)));
    // A reset is expected to hold on to much of its memory for the next objects. Were this floor
    // not met, the low figure after the release would say nothing about releaseMemory().
    QVERIFY2(afterReset > 2 * 1024 * 1024, qPrintable(QString::number(afterReset)));
    QCOMPARE(registered, 0);
    QVERIFY2(afterRelease < 256 * 1024, qPrintable(QString::number(afterRelease)));
    // Read again, the context works as before.
    c.performAndWait([&] { QCOMPARE(c.executeFetchRequest(FetchRequest("Movie")).size(), 6000); });
}

// A relationship's count is read beside the columns, many-to-many and one-to-many alike, with the
// same answer as counting the related objects.
void TestStore::fetchValuesCountsRelationships()
{
    Context c(Context::MainQueue, m_coord.get());
    QList<ManagedObject *> genres, movies;
    for (int i = 0; i < 3; ++i) {
        auto *g = c.insertNewObject("Genre");
        g->setValue("name", QStringLiteral("G%1").arg(i));
        genres << g;
        auto *m = c.insertNewObject("Movie");
        m->setValue("title", QStringLiteral("M%1").arg(i));
        movies << m;
    }
    // G0 has three titles, G1 one, G2 none; M0 two files, M1 one, M2 none.
    for (auto *m : movies)
        genres[0]->addToMany("genre_movies", m);
    // Movie 2 now has two genres, so the many-to-many rows cannot be counted right by looking at
    // one side of them only.
    genres[1]->addToMany("genre_movies", movies[2]);
    // Files 0 and 1 go to movie 0, and file 2 to movie 1.
    for (int f = 0; f < 3; ++f)
        c.insertNewObject("File")->setToOne("file_movie", movies[f == 2 ? 1 : 0]);
    QVERIFY(c.save());

    StoreError error;
    // No sort is asked for, and the loop below expects the genres in the order they were inserted.
    // The count is put before the name to show that it keeps its place among the columns.
    const QList<QVariantList> g =
        c.fetchValues(FetchRequest("Genre"), {"genre_movies.@count", "name"}, &error);
    QVERIFY2(error.isNull(), qPrintable(error.description));
    QCOMPARE(g.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(g[i][0].toLongLong(), genres[i]->objectID().primaryKey());
        QCOMPARE(g[i][1].toInt(), genres[i]->toManyCount("genre_movies"));
        QCOMPARE(g[i][2].toString(), QStringLiteral("G%1").arg(i));
    }
    // A fixed number beside the comparison with toManyCount(), which would also pass if both ways
    // of counting were wrong alike.
    QCOMPARE(g[0][1].toInt(), 3);
    FetchRequest request("Movie");
    // The count works in a predicate as well. M2 has no files and drops out, which leaves M0 with
    // 2 and M1 with 1.
    request.predicate = Predicate::format("movie_files.@count > 0");
    const QList<QVariantList> m = c.fetchValues(request, {"title", "movie_files.@count"}, &error);
    QVERIFY2(error.isNull(), qPrintable(error.description));
    QCOMPARE(m.size(), 2);
    QCOMPARE(m[0][2].toInt(), 2);
    QCOMPARE(m[1][2].toInt(), 1);

    StoreError e;
    // The part before @count is looked up like any other key, and an unknown one is named in the
    // error.
    QVERIFY(c.fetchValues(request, {"nonsense.@count"}, &e).isEmpty());
    QVERIFY2(e.description.contains("nonsense"), qPrintable(e.description));
}

// A fetch of some properties reads those alone: the objects answer them without reading their rows
// (they stay faults), read the whole row at the first use of anything else, never answer a value
// older than the store's after a merge or a refresh, and loaded or changed objects keep theirs.
void TestStore::fetchOfSomePropertiesLoadsTheRestOnUse()
{
    // This context writes the movies and is reset after the save. All the reading is done by a
    // second context, whose objects start with nothing loaded.
    Context main(Context::MainQueue, m_coord.get());
    for (int i = 0; i < 3; ++i) {
        auto *m = main.insertNewObject("Movie");
        m->setValue("title", QStringLiteral("T%1").arg(i));
        m->setValue("overview", QStringLiteral("A long overview %1").arg(i));
        m->setValue("rating", 5 + i);
    }
    QVERIFY(main.save());
    main.reset();

    Context reader(Context::MainQueue, m_coord.get());
    // Loaded in full before the partial fetch, to show later that a fetch of some properties does
    // not replace what an object already has.
    auto *kept =
        reader.existingObjectWithID(main.fetch<ManagedObject>(FetchRequest("Movie")).first()->objectID());
    QVERIFY(kept && !kept->isFault());
    kept->setValue("title", QStringLiteral("Unsaved")); // a change of the reader stays
    FetchRequest request("Movie");
    // The ratings are 5, 6 and 7, so this leaves T1 and T2, and the descending title puts T2
    // first.
    request.predicate = Predicate::format("rating >= %@", {6});
    request.sortDescriptors << SortDescriptor{"title", false, false};
    request.propertiesToFetch = {"title"};
    request.includesPendingChanges = false;
    StoreError error;
    const QList<ManagedObject *> rows = reader.executeFetchRequest(request, &error);
    QVERIFY2(error.isNull(), qPrintable(error.description));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->value("title").toString(), QStringLiteral("T2"));
    QCOMPARE(rows[1]->value("title").toString(), QStringLiteral("T1"));
    for (ManagedObject *o : rows)
        QVERIFY2(o->isFault(), "a fetched property was answered by reading the row");
    // Anything else reads the whole row.
    QCOMPARE(rows[0]->value("overview").toString(), QStringLiteral("A long overview 2"));
    QVERIFY(!rows[0]->isFault());
    QCOMPARE(rows[0]->value("rating").toInt(), 7);
    // A key path reads the row at first use just as value() does, so the second object stops being
    // a fault too.
    QCOMPARE(rows[1]->valueForKeyPath("rating").toInt(), 6);
    QVERIFY(!rows[1]->isFault());
    // A loaded object is not read again, and keeps its unsaved change.
    request.predicate = Predicate();
    const QList<ManagedObject *> all = reader.executeFetchRequest(request, &error);
    QCOMPARE(all.size(), 3);
    QVERIFY(all.contains(kept));
    QCOMPARE(kept->value("title").toString(), QStringLiteral("Unsaved"));
    QVERIFY(kept->hasChanges());
    // Drops the unsaved title of the loaded object, so that the part after this works with stored
    // values alone.
    reader.rollback();

    // A change saved elsewhere and merged, and a refresh, are read again, never the fetched value.
    reader.reset();
    // The predicate was cleared above, so all three movies come back, with T2 first by its title.
    const QList<ManagedObject *> again = reader.executeFetchRequest(request, &error);
    ManagedObject *first = again.first();
    QCOMPARE(first->value("title").toString(), QStringLiteral("T2"));
    Context worker(Context::PrivateQueue, m_coord.get());
    SaveNotification note;
    connect(
        &worker, &Context::didSave, &worker, [&note](const SaveNotification &n) { note = n; },
        Qt::DirectConnection);
    worker.performAndWait([&] {
        worker.existingObjectWithID(first->objectID())->setValue("title", QStringLiteral("Renamed"));
        QVERIFY(worker.save());
    });
    // At this point the object holds just the fetched title "T2", now outdated. The merge has to
    // discard it, or the next read would be answered from it.
    reader.mergeChangesFromContextDidSave(note);
    QCOMPARE(first->value("title").toString(), QStringLiteral("Renamed"));
    // Fetched again so that the object may once more hold a fetched title, this time "Renamed",
    // for the refresh below to get rid of.
    const QList<ManagedObject *> refetched = reader.executeFetchRequest(request, &error);
    QVERIFY(refetched.contains(first));
    // The note of this save is not merged, so refreshObject() alone has to bring in the new title.
    worker.performAndWait([&] {
        worker.existingObjectWithID(first->objectID())->setValue("title", QStringLiteral("Renamed again"));
        QVERIFY(worker.save());
    });
    reader.refreshObject(first, false);
    QCOMPARE(first->value("title").toString(), QStringLiteral("Renamed again"));
    // Setting a value of such an object reads its row first: the other values are the store's.
    reader.reset();
    ManagedObject *edited = reader.executeFetchRequest(request, &error).first();
    // Were the value set without reading the row first, the object would count as loaded while
    // knowing nothing but its title, and the overview would read as nil.
    edited->setValue("title", QStringLiteral("Edited"));
    QVERIFY(!edited->isFault());
    QVERIFY(!edited->value("overview").toString().isEmpty());
    QVERIFY(reader.save());
    // A key that is no attribute reads the whole rows.
    reader.reset();
    // movie_season is a relationship, and one such key in the list makes the fetch load whole rows
    // instead of failing.
    request.propertiesToFetch = {"title", "movie_season"};
    for (ManagedObject *o : reader.executeFetchRequest(request, &error))
        QVERIFY(!o->isFault());
}

// There is no row for an object change outside saveAfter(), since the changed object is one that
// the callback of saveAfter() sets up.
void TestStore::updateValuesWritesAndAnnouncesOnCommit_data()
{
    QTest::addColumn<bool>("insideSaveAfter");
    QTest::addColumn<bool>("withObjectChange"); // the saveAfter also saves a changed object
    QTest::newRow("own transaction") << false << false;
    QTest::newRow("inside saveAfter") << true << false;
    QTest::newRow("inside saveAfter, with a saved object") << true << true;
}

void TestStore::updateValuesWritesAndAnnouncesOnCommit()
{
    QFETCH(bool, insideSaveAfter);
    QFETCH(bool, withObjectChange);
    Context main(Context::MainQueue, m_coord.get());
    QList<ManagedObject *> movies;
    for (int i = 0; i < 3; ++i) {
        auto *m = main.insertNewObject("Movie");
        m->setValue("title", QStringLiteral("T%1").arg(i));
        movies << m;
    }
    QVERIFY(main.save());
    // Not saved in main, so the merge at the end has to keep it although the worker writes the
    // same column.
    movies[1]->setValue("title", "Unsaved in main"); // kept through the merge

    Context worker(Context::PrivateQueue, m_coord.get());
    QList<SaveNotification> notes;
    // A direct connection adds the note during the save itself, so the callback further down can
    // check that none has come before the commit.
    connect(
        &worker, &Context::didSave, &worker, [&notes](const SaveNotification &n) { notes << n; },
        Qt::DirectConnection);
    const QDateTime listed(QDate(2025, 1, 2), QTime(3, 4, 5, 6), Qt::UTC);
    // A row is its primary key and then one value for each of the keys below, in their order. An
    // invalid QVariant writes nil. The last row matches nothing in the store: it must neither fail
    // the call nor turn up in the announcement.
    const QList<Context::RowValues> rows{
        {movies[0]->objectID().primaryKey(), {10, listed, "A"}},
        {movies[1]->objectID().primaryKey(), {20, QVariant(), "B"}},
        {999999, {1, QVariant(), "gone"}}, // a row that does not exist
    };
    const QStringList keys{"trakt_sync_status", "trakt_listed_at", "title"};
    worker.performAndWait([&] {
        // An object the worker has loaded takes the new values; its own unsaved change stays.
        auto *loaded = worker.existingObjectWithID(movies[0]->objectID());
        QCOMPARE(loaded->value("title").toString(), QStringLiteral("T0"));
        loaded->setValue("overview", "Worker's own change");
        StoreError error;
        // Called on its own, updateValues() makes its own transaction and leaves the unsaved
        // overview of the loaded object alone.
        if (!insideSaveAfter) {
            QVERIFY2(worker.updateValues("Movie", keys, rows, &error), qPrintable(error.description));
        } else {
            // saveAfter() runs the callback, then saves the context's changes, and commits both as
            // one. A callback that answers false abandons the whole.
            QVERIFY2(worker.saveAfter(
                         [&] {
                             if (!worker.updateValues("Movie", keys, rows, &error))
                                 return false;
                             if (!notes.isEmpty()) // nothing is announced before the commit
                                 return false;
                             if (withObjectChange)
                                 worker.existingObjectWithID(movies[2]->objectID())->setValue("title", "C");
                             return true;
                         },
                         &error),
                     qPrintable(error.description));
        }
        // The loaded object shows the written values without a refresh, since its own context did
        // the writing, and its changed overview is not lost over it.
        QCOMPARE(loaded->value("trakt_sync_status").toInt(), 10);
        QCOMPARE(loaded->value("title").toString(), QStringLiteral("A"));
        QCOMPARE(loaded->value("overview").toString(), QStringLiteral("Worker's own change"));
    });
    // One announcement per commit naming each written row once, with its keys.
    QCOMPARE(notes.size(), 1);
    const SaveNotification &note = notes.first();
    // The first two movies are announced in every case, the third only when its object was changed
    // in the callback. The key 999999 has no row and is not counted.
    QCOMPARE(note.updated.size(), withObjectChange ? 3 : 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(note.updated.count(movies[i]->objectID()), 1);
        QStringList expected = keys;
        // The loaded object's overview was saved in the same commit, so its keys are those of the
        // update and of the save together: four names in one entry, not two entries.
        if (i == 0 && insideSaveAfter) // saveAfter also saved the worker's own change
            expected.prepend("overview");
        QStringList written = note.updatedKeys.value(movies[i]->objectID());
        // Both lists are sorted, so the names are compared and not the order they come in.
        std::sort(expected.begin(), expected.end());
        std::sort(written.begin(), written.end());
        QCOMPARE(written, expected);
    }
    if (withObjectChange) {
        QVERIFY(note.updated.contains(movies[2]->objectID()));
        QCOMPARE(note.updatedKeys.value(movies[2]->objectID()), QStringList{"title"});
    }

    main.mergeChangesFromContextDidSave(note);
    QCOMPARE(movies[0]->value("trakt_sync_status").toInt(), 10);
    QCOMPARE(movies[0]->value("trakt_listed_at").toDateTime(), listed);
    QCOMPARE(movies[1]->value("trakt_sync_status").toInt(), 20);
    QVERIFY(!movies[1]->value("trakt_listed_at").isValid());
    // The sync status comes from the worker, the title stays main's own: the merge decides by
    // column and not by object.
    QCOMPARE(movies[1]->value("title").toString(), QStringLiteral("Unsaved in main"));
    Context check(Context::MainQueue, m_coord.get());
    QCOMPARE(count(check, "Movie", "trakt_sync_status == 10 AND title == 'A'"), 1);
    // The store has the worker's title "B", since main has not saved its own.
    QCOMPARE(count(check, "Movie", "trakt_sync_status == 20 AND title == 'B' AND trakt_listed_at == nil"), 1);
    // Still three: the value row for the missing key must not have inserted a movie.
    QCOMPARE(count(check, "Movie"), 3);
}

void TestStore::updateValuesWritesNothingOnFailure_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("update abandons the transaction") << "abandon";
    QTest::newRow("a row with too few values") << "short row";
    QTest::newRow("an unknown attribute") << "unknown key";
    QTest::newRow("the save after it fails") << "failed save";
}

// Each case first makes an update that works and then fails in its own way, so the test is about
// undoing what was already written and not just about refusing.
void TestStore::updateValuesWritesNothingOnFailure()
{
    QFETCH(QString, failure);
    Context c(Context::MainQueue, m_coord.get());
    auto *m = c.insertNewObject("Movie");
    m->setValue("title", "Kept");
    QVERIFY(c.save());
    // The key is kept as a plain number because the reset below lets the object go.
    const qint64 key = m->objectID().primaryKey();
    c.reset();
    int notes = 0;
    connect(&c, &Context::didSave, this, [&notes] { ++notes; });

    StoreError error;
    const bool saved = c.saveAfter(
        [&] {
            // Succeeds in every case. "Written" is then in the open transaction, and must be gone
            // from the store after the failure.
            if (!c.updateValues("Movie", {"title"}, {{key, {"Written"}}}, &error))
                return false;
            if (failure == "abandon")
                return false;
            // Two keys with a single value: the row is refused instead of the second column being
            // taken as nil.
            if (failure == "short row")
                return c.updateValues("Movie", {"title", "trakt_sync_status"}, {{key, {"x"}}}, &error);
            if (failure == "unknown key")
                return c.updateValues("Movie", {"nonsense"}, {{key, {1}}}, &error);
            // A file whose movie is a missing row breaks the foreign key at commit.
            auto *f = c.insertNewObject("File");
            f->setValue("name", "broken");
            // objectWithID() gives an object for 424242 without looking for its row, which is what
            // allows a link to a movie that does not exist.
            auto *ghost = c.objectWithID(ObjectID("Movie", 424242, false));
            f->setToOne("file_movie", ghost);
            return true;
        },
        &error);
    QVERIFY(!saved);
    // Holds for the "abandon" case too, where the callback answers false after an update that
    // worked, so saveAfter() has to supply an error itself.
    QVERIFY(!error.description.isEmpty());
    QCOMPARE(notes, 0);
    Context check(Context::MainQueue, m_coord.get());
    QCOMPARE(count(check, "Movie", "title == 'Kept'"), 1);
    QCOMPARE(count(check, "Movie", "title == 'Written'"), 0);
    // The store takes writes again afterwards.
    c.rollback();
    // The rollback above clears what a failed save may have left pending, such as the file linked
    // to a missing movie. This update working shows that no transaction was left open.
    QVERIFY(c.updateValues("Movie", {"title"}, {{key, {"Later"}}}, &error));
    QCOMPARE(count(check, "Movie", "title == 'Later'"), 1);
}

// An object can have its final ID before it is saved. b goes through the same context without
// asking and keeps its temporary one.
void TestStore::permanentIDsBeforeSave()
{
    Context c(Context::MainQueue, m_coord.get());
    auto *a = c.insertNewObject("Movie");
    auto *b = c.insertNewObject("Movie");
    QVERIFY(c.obtainPermanentIDsForObjects({a}));
    QVERIFY(!a->objectID().isTemporaryID());
    QVERIFY(b->objectID().isTemporaryID());
    const ObjectID reserved = a->objectID();
    // The context finds the unsaved object under its new ID, so the change from the temporary ID
    // has reached the lookup as well.
    QCOMPARE(c.objectWithID(reserved), a);
    // Another context saving in between does not take the reserved key.
    Context other(Context::MainQueue, m_coord.get());
    // Saved before a is, so this movie would get the reserved key if the reservation were known to
    // the first context alone.
    other.insertNewObject("Movie")->setValue("title", "Other");
    QVERIFY(other.save());
    a->setValue("title", "Reserved");
    QVERIFY(c.save());
    QCOMPARE(a->objectID(), reserved);
    Context check(Context::MainQueue, m_coord.get());
    QCOMPARE(check.existingObjectWithID(reserved)->value("title").toString(), QStringLiteral("Reserved"));
    // The two movies of c and the one of the other context: none has overwritten another.
    QCOMPARE(count(check, "Movie"), 3);
}

void TestStore::sortingAndDistinct()
{
    Context c(Context::MainQueue, m_coord.get());
    auto *s1 = c.insertNewObject("Season");
    s1->setValue("number", 2);
    auto *s2 = c.insertNewObject("Season");
    s2->setValue("number", 1);
    const QStringList titles{"beta", "Alpha", "gamma", "Beta"};
    // The odd ones, Alpha and Beta, get season number 2 and rating 5; the even ones, beta and
    // gamma, get season number 1 and rating 7.
    for (int i = 0; i < titles.size(); ++i) {
        auto *m = c.insertNewObject("Movie");
        m->setValue("title", titles[i]);
        m->setToOne("movie_season", i % 2 ? s1 : s2);
        m->setValue("rating", i % 2 ? 5.0 : 7.0);
    }
    c.insertNewObject("Movie"); // nil title sorts first
    QVERIFY(c.save());
    auto fetchTitles = [&](const QList<SortDescriptor> &sorts, bool pending) {
        FetchRequest r("Movie");
        r.sortDescriptors = sorts;
        r.includesPendingChanges = pending;
        QStringList out;
        for (auto *o : c.executeFetchRequest(r))
            out << (o->value("title").isValid() ? o->value("title").toString() : QStringLiteral("nil"));
        return out;
    };
    // The third field turns on case-insensitive order. Without it capitals sort before small
    // letters, so "Beta" stands before "beta".
    QCOMPARE(fetchTitles({{"title", true, false}}, false),
             (QStringList{"nil", "Alpha", "Beta", "beta", "gamma"}));
    // Ignoring case, "beta" and "Beta" are equal, and "beta" comes first because it was inserted
    // first.
    QCOMPARE(fetchTitles({{"title", true, true}}, false),
             (QStringList{"nil", "Alpha", "beta", "Beta", "gamma"}));
    // Descending season numbers put season 2 with Alpha and Beta first, then season 1 with beta
    // and gamma. The movie without a season comes last, as nil counts as lowest.
    QCOMPARE(fetchTitles({{"movie_season.number", false, false}, {"title", true, false}}, false),
             (QStringList{"Alpha", "Beta", "beta", "gamma", "nil"}));
    // The same order from the in-memory path once a pending change exists.
    c.insertNewObject("Genre");
    QCOMPARE(fetchTitles({{"movie_season.number", false, false}, {"title", true, false}}, true),
             (QStringList{"Alpha", "Beta", "beta", "gamma", "nil"}));
    FetchRequest r("Movie");
    // Leaves out the movie without a title, which has no rating or season either, so nil is not
    // among the distinct values.
    r.predicate = Predicate::format("title != nil");
    const QVariantList ratings = c.fetchDistinctValues(r, "rating");
    QCOMPARE(ratings.size(), 2);
    QVERIFY(ratings.contains(5.0) && ratings.contains(7.0));
    // Distinct values can be asked for along a to-one key path too, here the season numbers 1 and
    // 2.
    QCOMPARE(c.fetchDistinctValues(r, "movie_season.number").size(), 2);
    r.sortDescriptors = {{"title", false, false}};
    r.fetchLimit = 2;
    // The limit applies after the sort: descending titles start with gamma and beta, and these two
    // are answered.
    const QList<ObjectID> ids = c.fetchObjectIDs(r);
    QCOMPARE(ids.size(), 2);
    QCOMPARE(c.objectWithID(ids.first())->value("title").toString(), QStringLiteral("gamma"));
}

// A fetch whose kept statement fails at its step (the table changed under it) says so instead of
// answering no rows.
// A case-insensitive order in the store folds each row's text: one of ASCII characters only is
// folded where it lies, not made a string and back (however long), in the same order as the
// others, which are folded as strings.
void TestStore::caseInsensitiveOrderFoldsAsciiInPlace()
{
    const QString tail(40000, QLatin1Char('x'));
    // "A" and "a" with the same tail fold to the same text, so their keys decide. The bracket and
    // the underscore lie between the capitals and the small letters in ASCII: folded to small
    // letters they sort before "a", while folding to capitals would put them after "Z".
    const QStringList titles{
        QStringLiteral("b") + tail,         QStringLiteral("A") + tail,    QStringLiteral("a") + tail,
        QStringLiteral("[bracket]") + tail, QStringLiteral("Zed") + tail,  QStringLiteral("\u00c9clair"),
        QStringLiteral("\u00e9clair"),      QStringLiteral("ecl\u00e1ir"), QStringLiteral("_under")};
    Context main(Context::MainQueue, m_coord.get());
    QList<QPair<QByteArray, qint64>> expected; // the folded bytes, then the key, as the store orders
    qsizetype nonAscii = 0;
    QList<ManagedObject *> movies;
    for (const QString &title : titles) {
        auto *m = main.insertNewObject("Movie");
        m->setValue("title", title);
        movies << m;
        // ASCII text has the same bytes in Latin-1 and UTF-8, other text does not. The three
        // accented titles take 7 bytes each in UTF-8, so 21 bytes are counted as needing a string.
        if (title.toLatin1() != title.toUtf8())
            nonAscii += title.toUtf8().size();
    }
    QVERIFY(main.save());
    // Worked out here by folding with Qt and comparing UTF-8 bytes, independently of the store's
    // own comparison. The pair puts the key second, so equal texts fall back to it.
    for (const ManagedObject *m : std::as_const(movies))
        expected.append({m->value("title").toString().toCaseFolded().toUtf8(), m->objectID().primaryKey()});
    std::sort(expected.begin(), expected.end());
    FetchRequest request("Movie");
    request.sortDescriptors << SortDescriptor{"title", true, true};
    request.includesPendingChanges = false;
    // The measuring encloses the fetch alone, so the strings made for the titles and for the
    // expected order do not count.
    ConvertedText::start();
    const QList<ObjectID> ids = main.fetchObjectIDs(request);
    const qsizetype converted = ConvertedText::stop();
    QCOMPARE(ids.size(), expected.size());
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(ids[i].primaryKey(), expected[i].second);
    // The limit is 21 + 1024 bytes, while a single one of the long titles turned into a string
    // would add more than 40000, so even one slip shows.
    QVERIFY2(
        converted <= nonAscii + 1024,
        qPrintable(
            QStringLiteral("%1 bytes were made strings to order %2 of others").arg(converted).arg(nonAscii)));
}

void TestStore::failedStepIsReported()
{
    Context c(Context::MainQueue, m_coord.get());
    c.insertNewObject("Movie")->setValue("title", QStringLiteral("Alpha"));
    QVERIFY(c.save());
    FetchRequest r("Movie");
    r.predicate = Predicate::format("title != nil");
    StoreError err;
    // Run once with success first, so that the same request has already been through the context
    // when the table changes under it.
    QCOMPARE(c.fetchObjectIDs(r, &err).size(), 1);
    QVERIFY(err.isNull());

    // A connection of its own, outside the coordinator, which therefore is not told of the change.
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
    const int rc = sqlite3_exec(raw, "ALTER TABLE \"Movie\" RENAME COLUMN \"title\" TO \"hiddenTitle\"",
                                nullptr, nullptr, nullptr);
    // Closed before the result of the statement is checked, since a failed check returns from the
    // test at once and would leave the connection open.
    QCOMPARE(sqlite3_close(raw), SQLITE_OK);
    QCOMPARE(rc, SQLITE_OK);
    QVERIFY(c.fetchObjectIDs(r, &err).isEmpty());
    QVERIFY(!err.isNull());
    QVERIFY2(err.description.contains(QStringLiteral("title")), qPrintable(err.description));
}

void TestStore::fetchTextHeadsReadsOnlyTheHead_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("text");     // stored at `key`; nil for none
    QTest::addColumn<QByteArray>("change"); // SQL run on the stored row before the read
    QTest::addColumn<bool>("gone");         // the row is deleted before the read
    // A few bytes of head shift the characters behind it, so that a cut at a round number of bytes
    // falls inside one of them.
    const auto text = [](const QString &head, const QString &unit, qsizetype count) {
        return QVariant(head + unit.repeated(count));
    };
    const QString overview = QStringLiteral("overview");
    const QString showTitle = QStringLiteral("movie_season.season_show.title");
    const QString euro = QStringLiteral("\u20ac");
    const QString face = QStringLiteral("\U0001F600");
    QTest::newRow("short") << overview << QVariant(QStringLiteral("A film")) << QByteArray() << false;
    QTest::newRow("as long as asked")
        << overview << text({}, QStringLiteral("a"), Characters) << QByteArray() << false;
    QTest::newRow("one more") << overview << text({}, QStringLiteral("a"), Characters + 1) << QByteArray()
                              << false;
    QTest::newRow("long ASCII") << overview << text({}, QStringLiteral("a"), 70000) << QByteArray() << false;
    // After the one-byte "a" each character starts at an odd offset: 1, 3, 5 and so on. Cutting at
    // any even number of bytes would split one.
    QTest::newRow("2-byte characters across the cut")
        << overview << text(QStringLiteral("a"), QStringLiteral("\u00e9"), 40000) << QByteArray() << false;
    QTest::newRow("3-byte characters across the cut")
        << overview << text(QStringLiteral("a"), euro, 30000) << QByteArray() << false;
    QTest::newRow("4-byte characters across the cut")
        << overview << text(QStringLiteral("ab"), face, 20000) << QByteArray() << false;
    // The 100 three-byte characters fill bytes 0 to 299, and the next character takes 300 to 303.
    // The one extra character that must be read is thus longer than those before it.
    QTest::newRow("3-byte characters, then a 4-byte one at the cut")
        << overview << QVariant(euro.repeated(Characters) + face.repeated(20000)) << QByteArray() << false;
    QTest::newRow("key path, long") << showTitle << text({}, euro, 30000) << QByteArray() << false;
    QTest::newRow("nil") << overview << QVariant() << QByteArray() << false;
    QTest::newRow("empty") << overview << QVariant(QStringLiteral("")) << QByteArray() << false;
    // The link is cut in the file alone, so the path ends at a movie without a season. The answer
    // is a nil text, not an error.
    QTest::newRow("key path with a missing step")
        << showTitle << QVariant() << QByteArray("UPDATE \"Movie\" SET \"movie_season\" = NULL") << false;
    QTest::newRow("row gone") << overview << QVariant(QStringLiteral("A film")) << QByteArray() << true;
    // This is the one case in which the read itself must fail and report it.
    QTest::newRow("dropped column") << overview << QVariant()
                                    << QByteArray("ALTER TABLE \"Movie\" DROP COLUMN \"overview\"") << false;
}

// The head of a long text, read without its whole value: at least one character more than asked
// (so that a cut shows as one), never a character cut short; a short text whole; nil as nil; a
// failure reported.
void TestStore::fetchTextHeadsReadsOnlyTheHead()
{
    QFETCH(QString, key);
    QFETCH(QVariant, text);
    QFETCH(QByteArray, change);
    QFETCH(bool, gone);
    Context c(Context::MainQueue, m_coord.get());
    auto *movie = c.insertNewObject("Movie");
    movie->setValue("title", QStringLiteral("Film"));
    auto *season = c.insertNewObject("Season");
    auto *show = c.insertNewObject("Show");
    season->setToOne("season_show", show);
    movie->setToOne("movie_season", season);
    (key == QLatin1String("overview") ? movie : show)->setValue(key.section(QLatin1Char('.'), -1), text);
    QVERIFY(c.save());
    const ObjectID id = movie->objectID();
    if (gone) {
        c.deleteObject(movie);
        QVERIFY(c.save());
    }
    if (!change.isEmpty()) {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
        const int rc = sqlite3_exec(raw, change.constData(), nullptr, nullptr, nullptr);
        QCOMPARE(sqlite3_close(raw), SQLITE_OK);
        QCOMPARE(rc, SQLITE_OK);
    }
    // After the delete the pointer must not be used any more, so it is cleared and the block below
    // is passed over.
    movie = gone ? nullptr : movie;
    if (movie) // unsaved changes take no part
        (key == QLatin1String("overview") ? movie : show)
            ->setValue(key.section(QLatin1Char('.'), -1), QStringLiteral("Unsaved"));

    StoreError error;
    const QList<Context::TextHead> heads = c.fetchTextHeads(id, {key}, Characters, &error);
    // Of the statements in the table only the one that drops the column names "overview"; the one
    // that cuts the link runs without making the read fail.
    const bool fails = change.contains("overview");
    QCOMPARE(error.isNull(), !fails);
    // A missing row and a failure both answer an empty list. The error tells them apart: it is set
    // for the failure and stays null for the missing row.
    if (fails || gone) {
        QVERIFY(heads.isEmpty());
        QVERIFY2(!fails || error.description.contains(QStringLiteral("overview")),
                 qPrintable(error.description));
        return;
    }
    QCOMPARE(heads.size(), 1);
    const Context::TextHead &head = heads.first();
    QCOMPARE(head.text.isValid(), text.isValid() && change.isEmpty());
    const QString whole = text.toString();
    const QString answer = head.text.toString();
    // Up to 101 characters, one more than asked for, the text has to come back whole and not
    // marked as cut. The "one more" row sits exactly on this limit.
    if (whole.size() <= Characters + 1 || !head.text.isValid()) {
        QCOMPARE(answer, head.text.isValid() ? whole : QString());
        QVERIFY(!head.cut);
        return;
    }
    QVERIFY(head.cut);
    // An answer ending in a split character would end in something the original does not have at
    // that place, so comparing the start catches it.
    QVERIFY2(whole.startsWith(answer), qPrintable(answer.right(4)));
    QVERIFY2(answer.size() >= Characters + 1, qPrintable(QString::number(answer.size())));
    // Sizes are in UTF-16 units, in which a four-byte character counts as 2. At least 101 units
    // must come back, and at most 3 * 102 = 306, however many thousands the text has.
    QVERIFY2(answer.size() <= 3 * (Characters + 2), qPrintable(QString::number(answer.size())));
}

void TestStore::badFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("code");
    QTest::newRow("text file") << QByteArray("just some text, not a database\n").repeated(10) << 259;
    QTest::newRow("short") << QByteArray("SQLite format 3") << 259;
    // The length of 16 takes in the zero byte that ends the signature of an SQLite file. The
    // "short" row above stops one byte before it.
    QByteArray damaged("SQLite format 3\0", 16);
    // Three pages of filler follow a valid signature and page size, so the file passes for a
    // database at first and turns out broken when its contents are read.
    damaged += QByteArray(4096 * 3, '\x5a');
    damaged[16] = 0x10; // page size 4096
    damaged[17] = 0x00;
    QTest::newRow("damaged after the header") << damaged << 11;
}

void TestStore::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, code);
    const QString p = m_dir->filePath("bad.db3");
    {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Taken once the block above has closed the file, so that everything written to it is on disk
    // and counted.
    const QByteArray before = fileHash(p);
    // A coordinator apart from m_coord, which has the good store of init() open during all this.
    Coordinator coord(makeTestModel());
    StoreError err;
    QVERIFY(!coord.addStore(p, &err));
    QCOMPARE(err.code, code);
    QVERIFY(!err.domain.isEmpty());
    QVERIFY(!err.description.isEmpty());
    // Refusing a file must leave it byte for byte as it was, and the checks after this make sure
    // that no log or journal was started beside it.
    QCOMPARE(fileHash(p), before);
    QVERIFY(!QFile::exists(p + "-wal"));
    QVERIFY(!QFile::exists(p + "-journal"));
}

// A small file system of its own, taken away again at the end (mounting needs root).
struct SmallDisk {
    QByteArray at;
    // Stays false where mounting is not permitted. The test then skips, and the destructor has
    // nothing to take away.
    bool mounted = false;
    explicit SmallDisk(const QString &folder) : at(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        // One MiB has room for a small store and is filled up in a moment.
        mounted = mount("tmpfs", at.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    bool makeReadOnly()
    {
        // The remount changes the mode in place, so the store written before stays there. The
        // system refuses it while a file on the disk is open for writing, so the store must be
        // closed first.
        return mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // MNT_DETACH takes the mount out of the folder tree at once, even if a file on it is still
    // open, so the temporary folder around it can be removed.
    ~SmallDisk()
    {
        if (mounted)
            umount2(at.constData(), MNT_DETACH);
    }
};

void TestStore::unwritableStores_data()
{
    QTest::addColumn<QString>("disk"); // "read-only" or "full"
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("store on a read-only disk") << "read-only" << true << 642 << "its disk is read-only";
    QTest::newRow("store on a full disk") << "full" << true << 640 << "no space left";
    QTest::newRow("new store on a full disk") << "full" << false << 640 << "no space left";
}

// A store that cannot be written is reported for what keeps it from being written, not as damaged;
// the file stays as it was.
void TestStore::unwritableStores()
{
    QFETCH(QString, disk);
    QFETCH(bool, existing);
    QFETCH(int, code);
    QFETCH(QString, reason);
    // The name of the row with its spaces replaced makes a separate mount point for each row.
    SmallDisk small(m_dir->filePath(QStringLiteral("disk-") +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
    if (!small.mounted)
        QSKIP("mounting a small file system needs root");
    const QString p = QString::fromLocal8Bit(small.at) + QStringLiteral("/c.db3");
    // The braces close the context and the coordinator before the disk changes, so no file is open
    // for writing when it is made read-only.
    if (existing) {
        Coordinator coord(makeTestModel());
        QVERIFY(coord.addStore(p));
        Context c(Context::MainQueue, &coord);
        c.insertNewObject("Movie")->setValue("title", "Kept");
        QVERIFY(c.save());
    }
    if (disk == QLatin1String("read-only")) {
        QVERIFY(small.makeReadOnly());
    } else {
        // Fills the disk to the last block it accepts. Each write is flushed, because QFile keeps
        // data in a buffer and would report success for blocks that no longer fit.
        QFile filler(QString::fromLocal8Bit(small.at) + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // For a new store there is no file to compare, so the hash stays empty and the check at the
    // end is passed over.
    const QByteArray before = existing ? fileHash(p) : QByteArray();
    Coordinator coord(makeTestModel());
    StoreError err;
    QVERIFY(!coord.addStore(p, &err));
    QVERIFY2(err.description.contains(reason), qPrintable(err.description));
    QVERIFY2(!err.description.contains(QStringLiteral("damaged")), qPrintable(err.description));
    QCOMPARE(err.code, code);
    if (existing)
        QCOMPARE(fileHash(p), before);
}

// A store file the process may read but not write, as one made read-only by its owner: chmod 444,
// which stops no write of root's, so for root also a read-only bind mount of the file alone (the
// folder stays writable). Undone at the end.
struct ReadOnlyFile {
    QByteArray at;
    bool mounted = false;
    explicit ReadOnlyFile(const QString &path) : at(QFile::encodeName(path))
    {
        chmod(at.constData(), 0444);
        // The file is bound onto itself and then remounted read-only. It takes two calls because
        // Linux ignores the read-only flag in the call that makes the bind mount.
        if (geteuid() == 0 && mount(at.constData(), at.constData(), nullptr, MS_BIND, nullptr) == 0) {
            mounted = true;
            mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
        }
    }
    // Asks for the outcome instead of trusting the steps: where root may not mount, the file is
    // still writable and the test skips.
    bool refusesWrites() const { return access(at.constData(), W_OK) != 0; }
    ~ReadOnlyFile()
    {
        // The mount has to go first, since chmod() fails on a file that lies on a read-only mount.
        if (mounted)
            umount2(at.constData(), MNT_DETACH);
        chmod(at.constData(), 0644);
    }
};

// A store that cannot be written is refused, and its folder is left as it was found: no log and no
// index of it that SQLite makes beside a file it can only read stays behind, to keep the store
// read-only once it may be written again.
void TestStore::readOnlyStoreIsLeftAsFound()
{
    {
        Context c(Context::MainQueue, m_coord.get());
        c.insertNewObject("Movie")->setValue("title", "Kept");
        QVERIFY(c.save());
    }
    // Closing the store leaves its file alone in the folder, without a log. The list taken next is
    // the state that everything later is compared with.
    m_coord.reset();
    const QDir folder(m_dir->path());
    const QStringList found = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(found, QStringList{QStringLiteral("t.db3")});
    const QByteArray before = fileHash(path());
    {
        // Declared before the coordinator, so it is undone after the coordinator is gone, and the
        // end of the block makes the file writable for the second half.
        ReadOnlyFile readOnly(path());
        if (!readOnly.refusesWrites())
            QSKIP("the store file cannot be made read-only here");
        Coordinator coord(makeTestModel());
        StoreError err;
        QVERIFY(!coord.addStore(path(), &err));
        QVERIFY2(err.description.contains(QStringLiteral("read-only")), qPrintable(err.description));
        // Hidden entries are listed as well, so a leftover of any name is noticed.
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), found);
        QCOMPARE(fileHash(path()), before);
    }
    // Writable again, it opens as before.
    Coordinator coord(makeTestModel());
    StoreError err;
    QVERIFY2(coord.addStore(path(), &err), qPrintable(err.description));
    Context c(Context::MainQueue, &coord);
    QCOMPARE(count(c, "Movie", "title == %@", {QStringLiteral("Kept")}), 1);
    // Reading the old row is not enough: a side file left from the refused attempt could still
    // hold the store read-only, which this write would show.
    c.insertNewObject("Movie")->setValue("title", "Written");
    QVERIFY(c.save());
}

// A store made with an older model is opened with a newer one, which must add what is missing and
// keep the rows and links that are there.
void TestStore::migrationAddsWhatIsMissing()
{
    const QString p = m_dir->filePath("old.db3");
    ObjectID id;
    {
        Coordinator old(makeTestModel(false));
        QVERIFY(old.addStore(p));
        Context c(Context::MainQueue, &old);
        auto *m = c.insertNewObject("Movie");
        m->setValue("title", "Kept");
        auto *g = c.insertNewObject("Genre");
        m->addToMany("movie_genres", g);
        QVERIFY(c.save());
        id = m->objectID();
    }
    auto model = makeTestModel(true);
    model->addEntity("List")
        .attribute("name", AttributeType::String)
        .toMany("list_movies", "Movie", "movie_lists");
    // The model hands out its entities as const. They are changed here before any coordinator has
    // the model, and this adds the other end of the relationship given to List above, since both
    // ends must name each other.
    const_cast<EntityDescription *>(model->entity("Movie"))->toMany("movie_lists", "List", "list_movies");
    const_cast<EntityDescription *>(model->entity("Movie"))->attribute("hide", AttributeType::Boolean, true);
    // The first round adds what is missing and writes into it. The second finds it all in place
    // and must neither add it again nor lose the values.
    for (int round = 0; round < 2; ++round) { // opening twice is harmless
        Coordinator coord(model);
        StoreError err;
        QVERIFY2(coord.addStore(p, &err), qPrintable(err.description));
        Context c(Context::MainQueue, &coord);
        auto *m = c.existingObjectWithID(id);
        QVERIFY(m);
        QCOMPARE(m->value("title").toString(), QStringLiteral("Kept"));
        QCOMPARE(m->toManyCount("movie_genres"), 1);
        if (round == 0) {
            // The row from before the migration has no value for this attribute and must read as
            // nil, not as 0.
            QVERIFY(!m->value("order").isValid());
            m->setValue("order", 55);
            m->setValue("hide", true);
            auto *l = c.insertNewObject("List");
            l->addToMany("list_movies", m);
            QVERIFY(c.save());
        } else {
            QCOMPARE(m->value("order").toInt(), 55);
            // Uses the added column and the added many-to-many link in one query on the store, so
            // both must really be in the file.
            QCOMPARE(count(c, "Movie", "hide == YES AND ANY movie_lists != nil"), 1);
        }
    }
}

void TestStore::codeInTheFileNeverRuns_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected"); // part of the refusal
    // Harmful if it ever ran: one changed title would empty the table. The call of probe() would
    // show that it had run.
    QTest::newRow("trigger") << "CREATE TRIGGER wipe AFTER UPDATE OF title ON \"Movie\" BEGIN DELETE FROM "
                                "\"Movie\"; SELECT probe(new.title); END"
                             << "it holds the trigger “wipe”";
    QTest::newRow("view") << "CREATE VIEW seen AS SELECT probe(title) FROM \"Movie\""
                          << "it holds the view “seen”";
    // A plain index without any call in it is refused all the same, as the rule is that the schema
    // must be the model's and not that the code in it must look harmless.
    QTest::newRow("extra index") << "CREATE INDEX by_title ON \"Movie\"(\"title\", \"order\")"
                                 << "it holds the index “by_title”, which the catalog does not have";
    QTest::newRow("expression index") << "CREATE INDEX by_probe ON \"Movie\"(probe(\"title\"))"
                                      << "it holds the index “by_probe”";
    QTest::newRow("partial index")
        << "CREATE INDEX some ON \"Movie\"(\"title\") WHERE probe(\"title\") IS NOT NULL"
        << "it holds the index “some”";
    QTest::newRow("checked column") << "ALTER TABLE \"Movie\" ADD COLUMN \"note\" TEXT CHECK "
                                       "(probe(\"title\") IS NOT NULL)"
                                    << "its table “Movie” has the column";
}

// A store whose schema is not the model's is refused when it is opened and when it is checked before a
// restore, from its schema alone: none of its code runs, and the file stays as it was.
void TestStore::codeInTheFileNeverRuns()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    {
        Context c(Context::MainQueue, m_coord.get());
        for (int i = 0; i < 20; ++i)
            c.insertNewObject("Movie")->setValue("title", QStringLiteral("Movie %1").arg(i));
        QVERIFY(c.save());
    }
    // Closes the store, so that the connection below is the only one when it alters the schema.
    m_coord.reset();
    // From here on every new connection knows probe(), the coordinator's included. Otherwise code
    // in the file that did run would fail on an unknown function instead of being counted.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(registerProbe));
    // Taken back however the test ends, also by a failed check, so connections of later tests do
    // not get the function.
    const auto noProbe =
        qScopeGuard([] { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(registerProbe)); });
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
    char *msg = nullptr;
    const int rc = sqlite3_exec(raw, sql.toUtf8().constData(), nullptr, nullptr, &msg);
    const QString message = QString::fromUtf8(msg);
    sqlite3_free(msg);
    // Copies the altered schema from the log into the file and empties the log, so the hash below
    // covers the alteration.
    sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    QCOMPARE(sqlite3_close(raw), SQLITE_OK);
    // Checked after the connection is closed and the message has been copied and freed, as a
    // failed check returns at once.
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    const QByteArray before = fileHash(path());
    // Setting up can call the function itself, as when an expression index is built over the 20
    // movies, so the count starts from zero here.
    probeCalls = 0;

    // Opened: refused, and nothing is left beside it.
    Coordinator coord(makeTestModel());
    StoreError err;
    QVERIFY(!coord.addStore(path(), &err));
    QVERIFY2(err.description.contains(expected), qPrintable(err.description));
    QCOMPARE(err.code, 259);
    QCOMPARE(probeCalls.load(), 0);
    QCOMPARE(fileHash(path()), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("t.db3")});

    // Checked before a restore: refused.
    err = {};
    QVERIFY(!verifyStore(path(), makeTestModel(), &err));
    QVERIFY2(err.description.contains(expected), qPrintable(err.description));
    QCOMPARE(err.code, 259);
    QCOMPARE(probeCalls.load(), 0);
    QCOMPARE(fileHash(path()), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("t.db3")});
}

void TestStore::verifyStoreOnlyReads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("whole") << "whole" << true;
    QTest::newRow("cut to its first 64 KiB") << "cut" << false;
    QTest::newRow("cut to its first page") << "first page" << false;
    QTest::newRow("rows in its write-ahead log") << "rows in log" << true;
    QTest::newRow("a trigger in its write-ahead log") << "trigger in log" << false;
}

// The check before a restore only reads: whatever it answers, the store's folder is left as it
// was found, the file byte for byte, a write-ahead log beside it too (which it reads: what the log
// holds is checked), and nothing new beside them.
void TestStore::verifyStoreOnlyReads()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    {
        Context c(Context::MainQueue, m_coord.get());
        // 300 texts of 500 bytes are 150000 bytes, well beyond the 65536 that the "cut" case
        // keeps, so cutting really removes rows.
        for (int i = 0; i < 300; ++i)
            c.insertNewObject("Movie")->setValue("overview", QString(500, QLatin1Char('x')));
        QVERIFY(c.save());
    }
    m_coord.reset();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("t.db3")});
    QString checked = path();
    if (kind == QLatin1String("cut") || kind == QLatin1String("first page")) {
        // Makes sure that the file is longer than the cut. Resizing a shorter one would make it
        // grow instead.
        QVERIFY(QFileInfo(path()).size() > (64 << 10));
        QVERIFY(QFile::resize(path(), kind == QLatin1String("cut") ? (64 << 10) : 4096));
    } else if (kind.endsWith(QLatin1String("in log"))) {
        // What a crash leaves: the file and its log, copied while a connection keeps them open.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
        // With automatic checkpoints off the change stays in the log, and the copied database file
        // does not have it.
        const QByteArray sql =
            "PRAGMA wal_autocheckpoint=0; " +
            QByteArray(kind.startsWith(QLatin1String("trigger"))
                           ? "CREATE TRIGGER wipe AFTER INSERT ON \"Movie\" BEGIN DELETE FROM \"Movie\"; END"
                           : "INSERT INTO \"Movie\" (\"title\") VALUES ('In the log')");
        QCOMPARE(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("crash")));
        checked = m_dir->filePath(QStringLiteral("crash/t.db3"));
        // Copied before the connection is closed, because the last connection to close copies the
        // log back and deletes it.
        QVERIFY(QFile::copy(path(), checked));
        QVERIFY(QFile::copy(path() + QStringLiteral("-wal"), checked + QStringLiteral("-wal")));
        QCOMPARE(sqlite3_close(raw), SQLITE_OK);
        // An empty log would make the two log cases the same as the "whole" one.
        QVERIFY(QFileInfo(checked + QStringLiteral("-wal")).size() > 0);
    }
    const QDir folder = QFileInfo(checked).dir();
    // Maps each file name to its hash, hidden files included, so comparing two such maps finds a
    // file that was added, removed or changed.
    const auto content = [&folder] {
        QMap<QString, QByteArray> bytes;
        for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden))
            bytes.insert(name, fileHash(folder.filePath(name)));
        return bytes;
    };
    const QMap<QString, QByteArray> before = content();
    StoreError err;
    QCOMPARE(verifyStore(checked, makeTestModel(), &err), accepted);
    // The trigger is in the log and not in the copied file, so naming it shows that the log was
    // read.
    if (kind.startsWith(QLatin1String("trigger")))
        QVERIFY2(err.description.contains(QStringLiteral("“wipe”")), qPrintable(err.description));
    QCOMPARE(content(), before);
}

// The child side: saves batches forever; each save adds 50 movies and sets the counter row to the total.
static int runWriter(const QString &path)
{
    Coordinator coord(makeTestModel());
    if (!coord.addStore(path))
        return 2;
    Context c(Context::MainQueue, &coord);
    FetchRequest r("Show");
    auto rows = c.executeFetchRequest(r);
    // After an earlier kill the counter row is already there, and counting goes on from it. A new
    // one has no title yet, which converts to 0.
    ManagedObject *counter = rows.isEmpty() ? c.insertNewObject("Show") : rows.first();
    qint64 total = counter->value("title").toLongLong();
    for (int batch = 0;; ++batch) {
        for (int i = 0; i < 50; ++i) {
            auto *m = c.insertNewObject("Movie");
            m->setValue("title", QStringLiteral("Movie %1").arg(total + i));
            m->setValue("overview", QString(2000, QChar('x'))); // bigger pages, longer saves
        }
        total += 50;
        counter->setValue("title", QString::number(total));
        if (!c.save())
            return 3;
        // Lets go of the objects of this batch so that memory does not grow with the store. The
        // counter object goes too, hence it is fetched again before its next use.
        c.reset();
        counter = c.executeFetchRequest(r).first();
        // Told once, after the first save is done, so the parent can rely on at least one whole
        // batch. The flush is needed because output to a pipe is held back in a buffer.
        if (batch == 0) {
            fputs("ready\n", stdout);
            fflush(stdout);
        }
    }
}

void TestStore::killedDuringSave()
{
    // All the rounds use the same file, so each writer also starts from what the recovery after
    // the last kill has left.
    const QString p = m_dir->filePath("crash.db3");
    for (int round = 0; round < 4; ++round) {
        QProcess child;
        // The test program starts itself; main() sees the option and runs the writer instead of
        // the tests.
        child.start(QCoreApplication::applicationFilePath(), {"--crash-writer", p});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(20000));
        // Waits 40, 77, 114 and 151 ms, so that the kills land at different points of a save.
        QTest::qWait(40 + round * 37);
        ::kill(pid_t(child.processId()), SIGKILL);
        // The process must be gone before the store is opened, or its locks and writes could still
        // get in the way.
        QVERIFY(child.waitForFinished());
        Coordinator coord(makeTestModel());
        StoreError err;
        QVERIFY2(coord.addStore(p, &err), qPrintable(err.description));
        Context c(Context::MainQueue, &coord);
        const auto shows = c.executeFetchRequest(FetchRequest("Show"));
        QCOMPARE(shows.size(), 1);
        const int total = shows.first()->value("title").toInt();
        QVERIFY(total > 0);
        // Each save adds 50 movies and raises the counter by 50, so after three whole saves both
        // are 150. A save applied in part would leave them apart.
        QCOMPARE(count(c, "Movie"), total);
    }
}

// Saves do not copy the write-ahead log back themselves; a thread of the store does, so the store
// file fills while contexts are open, and the log stays bounded under back-to-back saves.
void TestStore::logIsCopiedBackWhileSaving()
{
    const QString overview(4000, QLatin1Char('x')); // about one page a row
    constexpr int rounds = 400, perRound = 30;      // some 12000 pages
    // The largest size of the log seen. The check at the end allows it kWriterPages frames and two
    // rounds of 30 more, each frame 4096 + 24 = 4120 bytes, and 32 bytes for the log's own header.
    qint64 largestLog = 0;
    {
        Context main(Context::MainQueue, m_coord.get());
        Context worker(Context::PrivateQueue, m_coord.get());
        std::atomic<bool> done{false};
        std::atomic<int> failures{0};
        worker.perform([&] {
            for (int round = 0; round < rounds; ++round) {
                for (int i = 0; i < perRound; ++i)
                    worker.insertNewObject("Movie")->setValue("overview", overview);
                if (!worker.save())
                    ++failures;
            }
            done = true;
        });
        // No reads meanwhile: a reader that is always busy may keep any log from starting over.
        while (!done) {
            // A new QFileInfo for each look, since one that is kept may answer a size it has
            // remembered.
            largestLog = qMax(largestLog, QFileInfo(path() + "-wal").size());
            QTest::qWait(2);
        }
        QCOMPARE(failures.load(), 0);
        // Looked at once more, as the last save can fall between the last look and the end of the
        // loop.
        largestLog = qMax(largestLog, QFileInfo(path() + "-wal").size());
        // While every connection is still open, the rows have reached the store file itself.
        QTRY_VERIFY(QFileInfo(path()).size() > qint64(rounds) * perRound * 4096 / 2);
        // The same number through a context that was open all the while: 400 * 30 = 12000 rows.
        QCOMPARE(main.countForFetchRequest(FetchRequest("Movie")), rounds * perRound);
    }
    // The writer's own copy keeps the log near its limit (a frame is a page and a 24-byte header).
    QVERIFY2(largestLog < qint64(Checkpointer::kWriterPages + 2 * perRound) * (4096 + 24) + 32,
             qPrintable(QString::number(largestLog)));
    Context fresh(Context::MainQueue, m_coord.get());
    QCOMPARE(fresh.countForFetchRequest(FetchRequest("Movie")), rounds * perRound);
}

// The reads of one perform() block share one snapshot; a save inside the block still works, and
// nothing stays open once the block is over, so the log can be copied back and restarted.
void TestStore::blockReadsShareOneSnapshot()
{
    Context main(Context::MainQueue, m_coord.get());
    Context worker(Context::PrivateQueue, m_coord.get());
    const auto movies = [](Context &c) { return c.countForFetchRequest(FetchRequest("Movie")); };
    // They fix the order of events: the worker counts, then the GUI thread saves, then the worker
    // goes on, and at last the GUI thread reads the results. The numbers below need no locks, as
    // the GUI thread reads them after finished has been acquired.
    QSemaphore counted, written, finished;
    int before = -1, during = -1, afterSave = -1;
    bool saved = false;
    worker.perform([&] {
        before = movies(worker);
        counted.release();
        // Holds the block open on the worker's thread across the other context's save, which is
        // the situation under test.
        written.acquire(); // the GUI thread has saved a Movie meanwhile
        during = movies(worker);
        worker.insertNewObject("Movie")->setValue("title", "Worker");
        saved = worker.save();
        afterSave = movies(worker);
        finished.release();
    });
    // Waits 10 seconds at most, so a worker that never gets there fails the test instead of
    // hanging it.
    QVERIFY(counted.tryAcquire(1, 10000));
    main.insertNewObject("Movie")->setValue("title", "Main");
    QVERIFY(main.save());
    written.release();
    QVERIFY(finished.tryAcquire(1, 10000));
    QCOMPARE(before, 0);
    QCOMPARE(during, 0); // the block's snapshot
    QVERIFY(saved);
    // The movie saved by main and the worker's own. The earlier answers in the same block were 0.
    QCOMPARE(afterSave, 2); // a write ends the snapshot
    int next = -1;
    // A new block takes a new snapshot, so it sees both movies from the start.
    worker.performAndWait([&] { next = movies(worker); });
    QCOMPARE(next, 2);

    // No reader is left behind: a checkpoint that needs every reader gone completes.
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(path().toUtf8().constData(), &raw), SQLITE_OK);
    int busy = -1;
    sqlite3_exec(
        raw, "PRAGMA wal_checkpoint(TRUNCATE)",
        [](void *out, int, char **values, char **) {
            *static_cast<int *>(out) = atoi(values[0]);
            return 0;
        },
        &busy, nullptr);
    sqlite3_close(raw);
    QCOMPARE(busy, 0);
}

// The program is both the test and the writer that killedDuringSave() starts. The application
// object comes first, as both use contexts and the test asks it for the program's own path.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Looked at before Qt Test gets the arguments, since it does not know this option and would
    // refuse it.
    if (argc == 3 && QByteArray(argv[1]) == "--crash-writer")
        return runWriter(QString::fromLocal8Bit(argv[2]));
    TestStore t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_store.moc"

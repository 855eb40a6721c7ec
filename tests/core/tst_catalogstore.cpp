/*
 * Exercises QRVCatalogStore against real files in a temporary home, from the first launch to
 * catalogs it has to refuse. A typical test constructs the store object, asks it for the main
 * context or the coordinator, and then compares the returned pointer, the alerts a
 * ScriptedAlertPresenter collected and the bytes on disk. The request is what triggers the build;
 * constructing the object creates no folder. The presenter is created before the store, and its
 * answers are queued before a request that is expected to fail. Leaving the scope closes the
 * stack, which the tests use to reopen a catalog or to see what remains after it.
 */
#include "core/CatalogChanges.h"
#include "core/Entities.h"
#include "core/QRVCatalogStore.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/ScriptedPresenters.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

class TestCatalogStore : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;

    // Gives an empty array for a file that cannot be opened as well as for an empty one, so a
    // comparison with non-empty bytes also proves that the file is still there.
    static QByteArray readAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // Truncate matters when a catalog is replaced by a shorter one: without it the old tail
        // would stay behind the new bytes.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    // A catalog of `movies` titles with long overviews, made and closed through the stack.
    static bool makeCatalog(int movies)
    {
        ScriptedAlertPresenter alerts;
        QRVCatalogStore stack;
        auto *context = stack.managedObjectContext();
        if (!context)
            return false;
        // The overviews give the file its size: 400 titles hold 200,000 characters, well above the
        // 64 KiB at which a test below cuts the catalog.
        for (int i = 0; i < movies; ++i)
            context->insert<Movie>()->setOverview(QString(500, QLatin1Char('x')));
        return context->save();
    }
    // Every entry of a folder with its bytes.
    static QMap<QString, QByteArray> folderContent(const QString &folder)
    {
        QMap<QString, QByteArray> content;
        // Hidden and system entries are listed too, so that a journal or log cannot escape the
        // comparison. A subfolder would appear by name with empty bytes, as readAll() cannot open
        // it.
        for (const QString &name :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            content.insert(name, readAll(folder + QLatin1Char('/') + name));
        return content;
    }
    static QStringList messages(const ScriptedAlertPresenter &alerts)
    {
        QStringList out;
        for (const auto &s : alerts.shown())
            out << s.alert.messageText;
        return out;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY(m_home->isValid());
    }
    void cleanup() { m_home.reset(); }

    void dataFolderUnderGenericDataLocation()
    {
        QCOMPARE(QRVCatalogStore::applicationFilesDirectory(), m_home->dataDir() + "/quillfen.Cinetrove");
        QCOMPARE(QRVCatalogStore::storePath(), m_home->dataDir() + "/quillfen.Cinetrove/Cinetrove.db3");
        // This check comes after both path getters on purpose, as it shows that neither of them
        // created the folder.
        QVERIFY(!QFileInfo::exists(QRVCatalogStore::applicationFilesDirectory())); // not made by asking
    }

    // The main context takes in what another context saves, by itself, and says what changed.
    void mainContextTakesInBackgroundSaves()
    {
        ScriptedAlertPresenter alerts;
        QRVCatalogStore stack;
        store::Context *main = stack.managedObjectContext();
        QVERIFY(main);
        auto *title = main->insert<Movie>();
        title->setTitle(QStringLiteral("Heat"));
        QVERIFY(main->save());
        // A second context on the same coordinator, with a private queue. Its rows are its own
        // objects, so it must look the title up by objectID instead of using the main context's
        // pointer.
        store::Context background(store::Context::PrivateQueue, stack.persistentStoreCoordinator());
        bool saved = false;
        // The call blocks until the block has run, which is why the block can capture locals by
        // reference and `saved` can be read right after it.
        background.performAndWait([&] {
            background.existingObjectWithID(title->objectID())
                ->setValue(QStringLiteral("trakt_progress"), 100.0);
            saved = background.save();
        });
        QVERIFY(saved);
        QTRY_COMPARE(title->value(QStringLiteral("trakt_progress")).toDouble(), 100.0);
        // Attached once the progress value has arrived, because the first recorded signal is meant
        // to describe the trakt_plays save and not the one before it.
        QSignalSpy changes(CatalogChanges::of(main), &CatalogChanges::changed);
        background.performAndWait([&] {
            background.existingObjectWithID(title->objectID())->setValue(QStringLiteral("trakt_plays"), 2);
            saved = background.save();
        });
        QVERIFY(changes.wait(2000));
        const auto change = changes.first().first().value<CatalogChange>();
        // The change names the keys of this save alone: trakt_progress, merged earlier on the same
        // row, must not turn up in the list.
        QCOMPARE(change.updatedKeys.value(title->objectID()), QStringList{QStringLiteral("trakt_plays")});
        QCOMPARE(title->value(QStringLiteral("trakt_plays")).toInt(), 2);
    }

    void firstLaunchCreatesFolderAndStore()
    {
        ScriptedAlertPresenter alerts;
        QRVCatalogStore stack;
        store::Context *context = stack.managedObjectContext();
        QVERIFY(context);
        QCOMPARE(context->concurrencyType(), store::Context::MainQueue);
        QVERIFY(QFileInfo(QRVCatalogStore::applicationFilesDirectory()).isDir());
        QVERIFY(QFileInfo::exists(QRVCatalogStore::storePath()));
        QVERIFY(alerts.shown().isEmpty());
        QVERIFY(stack.presentedErrors().isEmpty());
        QCOMPARE(stack.managedObjectContext(), context); // the same context every time
        QCOMPARE(stack.persistentStoreCoordinator(), context->coordinator());
        QCOMPARE(stack.persistentStoreCoordinator()->path(), QRVCatalogStore::storePath());
    }

    // Only the GUI thread builds the stack (and presents its errors); a worker gets what is built.
    void workersNeverBuild()
    {
        ScriptedAlertPresenter alerts;
        QRVCatalogStore stack;
        // Non-null starting values, never dereferenced. Had they started as nullptr, the checks
        // below would also pass if the worker had written nothing.
        store::Coordinator *seen = reinterpret_cast<store::Coordinator *>(1);
        store::Context *seenContext = reinterpret_cast<store::Context *>(1);
        auto ask = [&] {
            std::unique_ptr<QThread> worker(QThread::create([&] {
                seen = stack.persistentStoreCoordinator();
                seenContext = stack.managedObjectContext();
            }));
            worker->start();
            // Waiting before `seen` and `seenContext` are read is what makes the unlocked sharing
            // sound. The GUI thread is blocked meanwhile, so a worker that relied on its event
            // loop would run into the ten second limit.
            QVERIFY(worker->wait(10000));
        };
        ask();
        QCOMPARE(seen, nullptr);
        QCOMPARE(seenContext, nullptr);
        QVERIFY(!QFileInfo::exists(QRVCatalogStore::applicationFilesDirectory()));
        QVERIFY(alerts.shown().isEmpty());

        store::Context *context = stack.managedObjectContext();
        QVERIFY(context);
        ask();
        QCOMPARE(seen, context->coordinator());
    }

    void existingStoreKeepsItsRows()
    {
        {
            // The inner scope closes the first stack before the second one opens the file, so the
            // row found later was read from disk and not from a context still in memory.
            ScriptedAlertPresenter alerts;
            QRVCatalogStore stack;
            auto *context = stack.managedObjectContext();
            QVERIFY(context);
            context->insert<Movie>()->setTitle(QStringLiteral("Kept"));
            QVERIFY(context->save());
        }
        ScriptedAlertPresenter alerts;
        QRVCatalogStore stack;
        auto *context = stack.managedObjectContext();
        QVERIFY(context);
        const auto movies = context->fetch<Movie>(Movie::fetchRequest());
        QCOMPARE(movies.size(), 1);
        QCOMPARE(movies.first()->title(), QStringLiteral("Kept"));
        QVERIFY(alerts.shown().isEmpty());
    }

    void fileWhereTheFolderShouldBe()
    {
        const QString folder = QRVCatalogStore::applicationFilesDirectory();
        // The parent has to exist before a plain file can be written at the path where the data
        // folder belongs.
        QVERIFY(QDir().mkpath(m_home->dataDir()));
        QVERIFY(writeFile(folder, "not a folder"));

        ScriptedAlertPresenter alerts;
        // One answer for each of the two requests that fail. The third request succeeds, so it
        // needs none.
        for (int i = 0; i < 2; ++i)
            alerts.enqueueAnswer(1000);
        QRVCatalogStore stack;
        QVERIFY(!stack.managedObjectContext());
        // The folder's error alone: no "Failed to initialize the store" after it, which adds nothing.
        const QStringList expected{
            QStringLiteral("Expected a folder to store application data, found a file (%1).").arg(folder)};
        QCOMPARE(messages(alerts), expected);
        QCOMPARE(alerts.shown().at(0).alert.style, Alert::Style::Critical);
        QCOMPARE(stack.presentedErrors().size(), 1);
        QCOMPARE(stack.presentedErrors().at(0).domain, QStringLiteral("YOUR_ERROR_DOMAIN"));
        QCOMPARE(stack.presentedErrors().at(0).code, 101);

        // A failed build is tried again, and presented again, on the next request.
        QVERIFY(!stack.managedObjectContext());
        QCOMPARE(messages(alerts), expected + expected);
        QCOMPARE(readAll(folder), QByteArray("not a folder"));

        // Once the obstacle is gone the next request builds the stack.
        QVERIFY(QFile::remove(folder));
        QVERIFY(stack.managedObjectContext());
        // Still the two alerts from before: the successful build presented nothing.
        QCOMPARE(alerts.shown().size(), 2);
    }

    void folderThatCannotBeMade()
    {
        // The data location itself is a file, so the data folder cannot be made beneath it.
        const QString parent = m_home->dataDir();
        // The folder has to go first, since a file cannot be written over it. If the removal
        // failed, the writeFile() check would stop the test.
        QDir(parent).removeRecursively();
        QVERIFY(writeFile(parent, "in the way"));
        ScriptedAlertPresenter alerts;
        alerts.enqueueAnswer(1000);
        QRVCatalogStore stack;
        QVERIFY(!stack.managedObjectContext());
        QCOMPARE(alerts.shown().size(), 1);
        QVERIFY(
            alerts.shown().at(0).alert.messageText.contains(QRVCatalogStore::applicationFilesDirectory()));
        QCOMPARE(readAll(parent), QByteArray("in the way"));
        QVERIFY(QFile::remove(parent));
    }

    void unusableStoreFileIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not SQLite") << QByteArray("This is a text file, not a catalog.\n").repeated(100);
        // The length is given because the signature ends in a NUL byte: 15 visible characters plus
        // the NUL make 16. Without the length the array would end before the NUL.
        QByteArray header("SQLite format 3\0", 16);
        // A file with a valid signature but filler for the rest, 16 + 4080 + 8192 = 12288 bytes,
        // so a check of the signature alone would accept it.
        QByteArray corrupt = header + QByteArray(4096 - 16, '\x5a') + QByteArray(8192, '\xa5');
        QTest::newRow("corrupt SQLite") << corrupt;
    }
    void unusableStoreFileIsLeftAlone()
    {
        QFETCH(QByteArray, content);
        const QString folder = QRVCatalogStore::applicationFilesDirectory();
        QVERIFY(QDir().mkpath(folder));
        const QString path = QRVCatalogStore::storePath();
        QVERIFY(writeFile(path, content));

        ScriptedAlertPresenter alerts;
        alerts.enqueueAnswer(1000);
        {
            QRVCatalogStore stack;
            QVERIFY(!stack.managedObjectContext());
            // The store's own error alone.
            QCOMPARE(alerts.shown().size(), 1);
            QVERIFY(!alerts.shown().at(0).alert.messageText.isEmpty());
            // Asking for the coordinator again tries the store again and presents its error again.
            alerts.enqueueAnswer(1000);
            QVERIFY(!stack.persistentStoreCoordinator());
            QCOMPARE(alerts.shown().size(), 2);
            QCOMPARE(alerts.shown().at(1).alert.messageText, alerts.shown().at(0).alert.messageText);
        }
        // Compared after the stack is gone, so that a write made while closing would be noticed
        // too.
        QCOMPARE(readAll(path), content);
        // Nothing beside it was left behind either (no journal that a later open would replay).
        for (const auto &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            // A companion file may exist as long as it is empty; one with content fails the test.
            if (name != QLatin1String("Cinetrove.db3"))
                QCOMPARE(QFileInfo(folder + "/" + name).size(), 0);
        }
    }

    void truncatedStoreIsLeftAlone()
    {
        QVERIFY(makeCatalog(200));
        const QString path = QRVCatalogStore::storePath();
        // Companion files are removed so that the damaged main file is all the next launch can
        // read, with no log left to supply pages.
        for (const auto &name : QDir(QRVCatalogStore::applicationFilesDirectory()).entryList(QDir::Files))
            if (name != QLatin1String("Cinetrove.db3"))
                QFile::remove(QRVCatalogStore::applicationFilesDirectory() + "/" + name);
        QByteArray bytes = readAll(path);
        // With more than 8192 bytes the half kept below is at least 4096 bytes long, so the whole
        // overwritten range lies inside it.
        QVERIFY(bytes.size() > 8192);
        // Keep the header page, wreck the schema page and cut the rest.
        bytes.truncate(bytes.size() / 2);
        // Bytes 0 to 99, the SQLite file header, stay as they are, and bytes 100 to 4095 are
        // overwritten. The file therefore still presents itself as a database.
        for (int i = 100; i < 4096 && i < bytes.size(); ++i)
            bytes[i] = char(0xee);
        QVERIFY(writeFile(path, bytes));

        ScriptedAlertPresenter alerts;
        alerts.enqueueAnswer(1000);
        QRVCatalogStore stack;
        QVERIFY(!stack.managedObjectContext());
        QCOMPARE(alerts.shown().size(), 1);
        QCOMPARE(readAll(path), bytes);
    }

    void refusedCatalogLeavesItsFolderAsFound_data()
    {
        QTest::addColumn<int>("kept"); // the catalog's first bytes that are left
        QTest::newRow("cut to its first 64 KiB") << (64 << 10);
        QTest::newRow("cut to its first 8 KiB") << (8 << 10);
        QTest::newRow("cut to its first page") << 4096;
    }

    // A catalog the launch refuses leaves its folder exactly as it was found: the catalog byte for
    // byte, and no log or index of it beside it, also after the program ends.
    void refusedCatalogLeavesItsFolderAsFound()
    {
        QFETCH(int, kept);
        const QString folder = QRVCatalogStore::applicationFilesDirectory();
        QVERIFY(makeCatalog(400));
        // Precondition for the rest: a catalog closed normally leaves one file, so an extra file
        // found later must come from the refused launch.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Cinetrove.db3"});
        const QString path = QRVCatalogStore::storePath();
        QByteArray bytes = readAll(path);
        // Makes sure the cut really removes something; a catalog no longer than `kept` would stay
        // whole and open normally.
        QVERIFY(bytes.size() > kept);
        bytes.truncate(kept);
        QVERIFY(writeFile(path, bytes));
        const QMap<QString, QByteArray> before = folderContent(folder);

        ScriptedAlertPresenter alerts;
        for (int i = 0; i < 2; ++i)
            alerts.enqueueAnswer(1000);
        {
            QRVCatalogStore stack;
            QVERIFY(!stack.managedObjectContext());
            QCOMPARE(alerts.shown().size(), 1);
            // Checked while the stack is alive, and again below once it is destroyed, because
            // files could be left at either moment.
            QCOMPARE(folderContent(folder), before);
            QVERIFY(!stack.persistentStoreCoordinator());
            QCOMPARE(alerts.shown().size(), 2);
        }
        QCOMPARE(folderContent(folder), before);
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestCatalogStore)
#include "tst_catalogstore.moc"

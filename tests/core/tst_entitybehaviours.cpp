/*
 * Checks the values that Movie, File, Show and Season objects derive from their stored fields:
 * titles without a leading article, watched and sync flags, the main audio stream, folder paths
 * and outline keys. initTestCase() opens one catalog whose main context the whole class shares, so
 * tests that insert objects end by deleting them or by a rollback. Tests with rows come in pairs:
 * a _data() function adds the rows, and the slot of the same name runs once for each of them.
 */
#include "core/Entities.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QTest>

#include <memory>

using namespace store;

// Lets a test column carry an optional, so that nil can be a row of its own beside 0.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestEntityBehaviours : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    // Declared after m_home and therefore destroyed before it, which is the same order that
    // cleanupTestCase() follows.
    testsupport::TestCatalog m_catalog;
    // Null until initTestCase() has opened the catalog, and null again once cleanupTestCase() has
    // run.
    Context *m_context = nullptr; // the catalog's main context

    // Streams as "codec|channels|rate|language|depth|bitrate" with empty fields nil.
    File *fileWithStreams(const QStringList &streams)
    {
        // Nothing is saved here. The file and its streams stay pending in the context, and the
        // caller chooses between a rollback and a save.
        auto *file = m_context->insert<File>();
        // Streams are numbered from 1 in list order, so two entries get the IDs 1 and 2.
        int id = 0;
        for (const auto &s : streams) {
            const auto f = s.split(QLatin1Char('|'));
            auto *a = m_context->insert<Audio>();
            a->setAudioID(++id);
            // A field missing at the end and a field left empty both give a null string. "DTS-HD|8
            // channels|48.0 kHz" splits into three fields, so fields 3 to 5 fail the size check.
            // In "drms|6 channels|48.0 kHz|||384 Kbps" fields 3 and 4 exist but are empty, and
            // field 5 is the bit rate.
            auto field = [&](int i) { return i < f.size() && !f[i].isEmpty() ? f[i] : QString(); };
            a->setAudioCodec(field(0));
            a->setAudioChannels__String(field(1));
            a->setAudioSamplingRate__String(field(2));
            a->setAudioLanguage__String(field(3));
            a->setAudioBitDepth__String(field(4));
            a->setAudioBitRate__String(field(5));
            file->addFile_audiosObject(a);
        }
        return file;
    }

private slots:
    void initTestCase()
    {
        // The home has to exist first, because the catalog file is created under its data
        // directory.
        m_home = std::make_unique<testsupport::TempHome>();
        // A failed open returns from here with m_context still null. Qt Test then skips the test
        // functions, so none of them runs on the null pointer.
        QVERIFY2(m_catalog.open(m_home->dataDir() + "/behaviours.db3"), qPrintable(m_catalog.error()));
        m_context = m_catalog.context();
    }
    void cleanupTestCase()
    {
        // The order is the reverse of the set-up: drop the borrowed pointer, close the catalog,
        // and only then destroy the home that its file lies in.
        m_context = nullptr;
        m_catalog.close();
        m_home.reset();
    }

    void cleanedTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cleaned");
        // Only the leading article goes; later words stay as they are.
        QTest::newRow("The, inner The kept") << "The Lord of The Rings"
                                             << "Lord of The Rings";
        QTest::newRow("A") << "A Bridge Too Far"
                           << "Bridge Too Far";
        QTest::newRow("A, inner capital A kept") << "A Town Called NASA Rises"
                                                 << "Town Called NASA Rises";
        QTest::newRow("The, inner A kept") << "The Good, A Bad"
                                           << "Good, A Bad";
        // The article counts only as a whole word. "Theatre" begins with the letters of "The" and
        // still stays complete.
        QTest::newRow("word starting with The") << "Theatre"
                                                << "Theatre";
        // "An" is not handled as an article, and its first letter must not be taken for the
        // article "A".
        QTest::newRow("An") << "An American Tail"
                            << "An American Tail";
        // The match is case-sensitive, so a lower-case "the" stays.
        QTest::newRow("lower case") << "the Thing"
                                    << "the Thing";
        QTest::newRow("no article") << "Star Wars: A New Hope"
                                    << "Star Wars: A New Hope";
        // Empty and nil are separate rows because the result must keep the difference: an empty
        // title gives an empty string, a nil title gives nil.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("nil") << QString() << QString();
    }
    void cleanedTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, cleaned);
        auto *movie = m_context->insert<Movie>();
        movie->setTitle(title);
        QCOMPARE(movie->cleanedTitle(), cleaned);
        // QString's == treats null and empty as equal, so the comparison above would accept "" for
        // a nil title. Null-ness is therefore compared on its own.
        QCOMPARE(movie->cleanedTitle().isNull(), cleaned.isNull());
        // The static function has to give the same answer for the bare text as the member gives
        // for the stored title.
        QCOMPARE(Movie::cleanTitle(title), cleaned);
        m_context->deleteObject(movie);
    }

    void watchedState_data()
    {
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<bool>("watchedEnabled");
        QTest::addColumn<bool>("unwatchedEnabled");
        QTest::newRow("nil") << std::optional<double>() << true << false;
        QTest::newRow("0") << std::optional<double>(0) << true << false;
        QTest::newRow("50") << std::optional<double>(50) << true << false;
        // The fraction is cut off, not rounded. Rounding 99.6 would give 100 and flip both flags.
        QTest::newRow("99.6 reads as 99") << std::optional<double>(99.6) << true << false;
        QTest::newRow("100") << std::optional<double>(100) << false << true;
        QTest::newRow("100.4 reads as 100") << std::optional<double>(100.4) << false << true;
        // Above 100 neither flag is set, so the two are not opposites: one holds below 100, the
        // other at exactly 100.
        QTest::newRow("101") << std::optional<double>(101) << false << false;
    }
    void watchedState()
    {
        QFETCH(std::optional<double>, progress);
        QFETCH(bool, watchedEnabled);
        QFETCH(bool, unwatchedEnabled);
        auto *movie = m_context->insert<Movie>();
        movie->setTrakt_progress(progress);
        QCOMPARE(movie->watchedEnabled(), watchedEnabled);
        QCOMPARE(movie->unwatchedEnabled(), unwatchedEnabled);
        m_context->deleteObject(movie);
    }

    void synced_data()
    {
        QTest::addColumn<std::optional<qint64>>("status");
        QTest::addColumn<bool>("synced");
        QTest::newRow("nil") << std::optional<qint64>() << true;
        QTest::newRow("0") << std::optional<qint64>(0) << true;
        // A negative status still counts as synced. A plain "not zero" test would get this row
        // wrong.
        QTest::newRow("watchlist pull mark -1") << std::optional<qint64>(-1) << true;
        // Every pending change reads as not synced, as the "Not Synced" row counts it.
        QTest::newRow("1 history add") << std::optional<qint64>(1) << false;
        QTest::newRow("2 history removal") << std::optional<qint64>(2) << false;
        QTest::newRow("11") << std::optional<qint64>(11) << false;
        QTest::newRow("21") << std::optional<qint64>(21) << false;
        QTest::newRow("20 watchlist removal") << std::optional<qint64>(20) << false;
    }
    void synced()
    {
        QFETCH(std::optional<qint64>, status);
        QFETCH(bool, synced);
        auto *movie = m_context->insert<Movie>();
        movie->setTrakt_sync_status(status);
        QCOMPARE(movie->synced(), synced);
        m_context->deleteObject(movie);
    }

    void mainAudio_data()
    {
        QTest::addColumn<QStringList>("streams");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extended");
        QTest::addColumn<QString>("channels"); // "<nil>" for nil

        QTest::newRow("no stream") << QStringList{} << "Unknown"
                                   << "Unknown"
                                   << "<nil>";
        // The extended line is built as "language: codec layout (rate, depth)", with 8 channels
        // written as 7.1. The later rows show that an absent part takes its separator with it.
        QTest::newRow("DTS-HD 8 channels")
            << QStringList{"DTS-HD|8 channels|48.0 kHz|English|24 bits"} << "DTS-HD"
            << "English: DTS-HD 7.1 (48.0 kHz, 24 bits)"
            << "7.1";
        // For this codec, and for DTS:X in the next row, the extended line leaves the layout out,
        // although the channels value is still 7.1.
        QTest::newRow("Dolby Atmos 8 channels")
            << QStringList{"Dolby Atmos|8 channels|48.0 kHz|English|24 bits"} << "Dolby Atmos"
            << "English: Dolby Atmos (48.0 kHz, 24 bits)"
            << "7.1";
        QTest::newRow("DTS:X 8 channels, no language")
            << QStringList{"DTS:X|8 channels|48.0 kHz||24 bits"} << "DTS:X"
            << "DTS:X (48.0 kHz, 24 bits)"
            << "7.1";
        QTest::newRow("no language, no depth") << QStringList{"DTS-HD|8 channels|48.0 kHz"} << "DTS-HD"
                                               << "DTS-HD 7.1 (48.0 kHz)"
                                               << "7.1";
        QTest::newRow("6 channels") << QStringList{"AC3|6 channels|48.0 kHz|French"} << "AC3"
                                    << "French: AC3 5.1 (48.0 kHz)"
                                    << "5.1";
        QTest::newRow("2 channels") << QStringList{"AAC|2 channels|44.1 kHz"} << "AAC"
                                    << "AAC Stereo (44.1 kHz)"
                                    << "2.0";
        // The two texts treat channel counts differently. The extended line has its own wording
        // for 8, 6 and 2 channels and here repeats the stored text, while the channels value also
        // turns 1, 3 and 7 into 1.0, 2.1 and 6.1.
        QTest::newRow("1 channel") << QStringList{"AAC|1 channel|44.1 kHz"} << "AAC"
                                   << "AAC 1 channel (44.1 kHz)"
                                   << "1.0";
        QTest::newRow("3 channels") << QStringList{"AC3|3 channels|48.0 kHz"} << "AC3"
                                    << "AC3 3 channels (48.0 kHz)"
                                    << "2.1";
        QTest::newRow("7 channels") << QStringList{"DTS|7 channels|48.0 kHz"} << "DTS"
                                    << "DTS 7 channels (48.0 kHz)"
                                    << "6.1";
        // Text with no channel count in it passes through unchanged into both results.
        QTest::newRow("unknown layout") << QStringList{"PCM|Object Based|48.0 kHz"} << "PCM"
                                        << "PCM Object Based (48.0 kHz)"
                                        << "Object Based";
        QTest::newRow("TrueHD 8 beats AC3 6")
            << QStringList{"AC3|6 channels|48.0 kHz", "TrueHD|8 channels|48.0 kHz"} << "TrueHD"
            << "TrueHD 7.1 (48.0 kHz)"
            << "7.1";
        // Compared as text, "10 channels" sorts before "2 channels" because '1' comes before '2',
        // and the stereo stream would win. A count of 10 has no layout name, so the stored text is
        // shown.
        QTest::newRow("10 channels beat 2 (numeric order)")
            << QStringList{"AAC|2 channels|48.0 kHz", "PCM|10 channels|48.0 kHz"} << "PCM"
            << "PCM 10 channels (48.0 kHz)"
            << "10 channels";
        // With equal channel counts the codec name decides, highest first: "DTS" sorts after "AC3"
        // and wins.
        QTest::newRow("same channels: codec descending")
            << QStringList{"AC3|6 channels|48.0 kHz", "DTS|6 channels|48.0 kHz"} << "DTS"
            << "DTS 5.1 (48.0 kHz)"
            << "5.1";
        // At this bit rate the extended line names the codec "Dolby", while mainAudioFormat()
        // still returns the stored "drms".
        QTest::newRow("drms at 384 Kbps")
            << QStringList{"drms|6 channels|48.0 kHz|English|16 bits|384 Kbps"} << "drms"
            << "English: Dolby 5.1 (48.0 kHz, 16 bits)"
            << "5.1";
        // Without a language the line starts with the codec text, not a placeholder.
        QTest::newRow("drms without language or depth")
            << QStringList{"drms|6 channels|48.0 kHz|||384 Kbps"} << "drms"
            << "Dolby 5.1 (48.0 kHz)"
            << "5.1";
        // The bit rate decides the substitution: at 128 Kbps the extended line keeps "drms" too.
        QTest::newRow("drms at another rate") << QStringList{"drms|2 channels|44.1 kHz|||128 Kbps"} << "drms"
                                              << "drms Stereo (44.1 kHz)"
                                              << "2.0";
    }
    void mainAudio()
    {
        QFETCH(QStringList, streams);
        QFETCH(QString, format);
        QFETCH(QString, extended);
        QFETCH(QString, channels);
        File *file = fileWithStreams(streams);
        QCOMPARE(file->mainAudioFormat(), format);
        QCOMPARE(file->mainAudioFormatExtended(), extended);
        // Nil needs its own check, since QCOMPARE against a null string would also pass for an
        // empty one.
        if (channels == QLatin1String("<nil>"))
            QVERIFY(file->mainAudioFormatChannels().isNull());
        else
            QCOMPARE(file->mainAudioFormatChannels(), channels);
        // A null stream is expected exactly when the row has no streams.
        QCOMPARE(file->getMostInterestingChannel() == nullptr, streams.isEmpty());
        // fileWithStreams() saved nothing, so a rollback is enough to clear the row's objects.
        m_context->rollback();
    }

    void mostInterestingChannelIsCached()
    {
        File *file = fileWithStreams({"AC3|6 channels|48.0 kHz"});
        // This first call does the search and fills the cache that the following steps rely on.
        Audio *first = file->getMostInterestingChannel();
        QVERIFY(first);
        // A better stream added later does not replace the cached answer.
        auto *better = m_context->insert<Audio>();
        // With 8 channels against 6 this stream would win a fresh search, so getting the old one
        // back shows that the cache answered.
        better->setAudioCodec(QStringLiteral("TrueHD"));
        better->setAudioChannels__String(QStringLiteral("8 channels"));
        file->addFile_audiosObject(better);
        QCOMPARE(file->getMostInterestingChannel(), first);
        QCOMPARE(file->mainAudioFormat(), QStringLiteral("AC3"));
        // A cached stream that is gone is never answered.
        m_context->deleteObject(first);
        // The deletion is saved before the file is asked again, so the cached stream is really
        // gone by then.
        QVERIFY(m_context->save());
        QCOMPARE(file->getMostInterestingChannel(), better);
        QCOMPARE(file->mainAudioFormat(), QStringLiteral("TrueHD"));
        // With no stream left the answer is nil, and a stream added later is found.
        m_context->deleteObject(better);
        QVERIFY(m_context->save());
        QVERIFY(!file->getMostInterestingChannel());
        QCOMPARE(file->mainAudioFormat(), QStringLiteral("Unknown"));
        auto *again = m_context->insert<Audio>();
        // No channel text is set: a lone stream must be chosen even without a count to rank it by.
        again->setAudioCodec(QStringLiteral("AAC"));
        file->addFile_audiosObject(again);
        QCOMPARE(file->getMostInterestingChannel(), again);
        // The saves above have already written objects to the catalog, where a rollback would not
        // reach them, so the file is deleted and that is saved as well.
        m_context->deleteObject(file);
        QVERIFY(m_context->save());
    }

    void cleanedPath_data()
    {
        QTest::addColumn<QString>("locationPath");
        QTest::addColumn<QString>("absolute");
        QTest::addColumn<QString>("filePath");
        QTest::addColumn<QString>("folder");
        // The expected folder is a plain decoded path, without the URL scheme, the file name or a
        // final slash: "Action%20Films/Heat.mkv" becomes "Action Films".
        QTest::newRow("subfolder, percent-encoded") << "/Volumes/Media/Movies"
                                                    << "file:///Volumes/Media/Movies/"
                                                    << "file:///Volumes/Media/Movies/Action%20Films/Heat.mkv"
                                                    << "/Volumes/Media/Movies/Action Films";
        QTest::newRow("directly in the location") << "/Volumes/Media/Movies"
                                                  << "file:///Volumes/Media/Movies/"
                                                  << "file:///Volumes/Media/Movies/Heat.mkv"
                                                  << "/Volumes/Media/Movies";
        // The location's URL may lack its final slash. The separator must then be neither lost nor
        // doubled when the subfolder is joined on.
        QTest::newRow("absolute without trailing slash")
            << "/Volumes/Media/Movies"
            << "file:///Volumes/Media/Movies"
            << "file:///Volumes/Media/Movies/Action%20Films/Heat.mkv"
            << "/Volumes/Media/Movies/Action Films";
        QTest::newRow("directly, absolute without trailing slash") << "/Volumes/Media/Movies"
                                                                   << "file:///Volumes/Media/Movies"
                                                                   << "file:///Volumes/Media/Movies/Heat.mkv"
                                                                   << "/Volumes/Media/Movies";
        // The escapes are UTF-8 bytes: %C3%A9 together are the single letter "é".
        QTest::newRow("nested, non-ASCII") << "/srv/Vidéos"
                                           << "file:///srv/Vid%C3%A9os/"
                                           << "file:///srv/Vid%C3%A9os/S%C3%A9ries/Saison%201/e1.mkv"
                                           << "/srv/Vidéos/Séries/Saison 1";
        // "100%25" decodes once to "100%". The bare percent sign that results must not be taken
        // for the start of another escape.
        QTest::newRow("percent sign in a folder name") << "/media/disk"
                                                       << "file:///media/disk/"
                                                       << "file:///media/disk/100%25/x.mkv"
                                                       << "/media/disk/100%";
    }
    void cleanedPath()
    {
        QFETCH(QString, locationPath);
        QFETCH(QString, absolute);
        QFETCH(QString, filePath);
        QFETCH(QString, folder);
        auto *location = m_context->insert<Location>();
        location->setPath(locationPath);
        location->setAbsolute(absolute);
        auto *file = m_context->insert<File>();
        file->setPath(filePath);
        file->setFile_location(location);
        QCOMPARE(file->cleanedPath(), folder);
        m_context->rollback();
    }

    void cleanedPathWithoutLocation()
    {
        auto *file = m_context->insert<File>();
        // With no location set, the folder has to come from the file's own URL alone, decoded in
        // the same way.
        file->setPath(QStringLiteral("file:///media/x/Some%20Folder/a.mkv"));
        QCOMPARE(file->cleanedPath(), QStringLiteral("/media/x/Some Folder"));
        m_context->rollback();
    }

    void outlineKeys()
    {
        auto *show = m_context->insert<Show>();
        auto *season = m_context->insert<Season>();
        season->setTitle(QStringLiteral("Season 2"));
        season->setNumber(2);
        // A show can have children in the outline and has no number, while a season is a leaf that
        // supplies both title and number.
        QVERIFY(!show->isLeaf());
        QCOMPARE(show->number(), std::nullopt);
        QVERIFY(season->isLeaf());
        QCOMPARE(season->clean_title(), QStringLiteral("Season 2"));
        QCOMPARE(season->number(), std::optional<qint64>(2));
        m_context->rollback();
    }

    void fetchRequests()
    {
        QCOMPARE(Movie::fetchRequest().entityName, QStringLiteral("Movie"));
        QCOMPARE(File::fetchRequest().entityName, QStringLiteral("File"));
        // A null predicate means the request starts unfiltered, and narrowing it is up to the
        // caller.
        QVERIFY(Movie::fetchRequest().predicate.isNull());
    }
};

// The class with Q_OBJECT is declared in this source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestEntityBehaviours)
#include "tst_entitybehaviours.moc"

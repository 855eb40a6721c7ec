/*
 * Checks how subtitle languages are looked up, found in the names of sidecar files beside a film,
 * and kept in a stored list. Codes and tags are turned into names through a language table; names
 * found in a folder listing are joined with " / "; and the stored list holds embedded languages, a
 * bar, then external ones. Folder listings are cached in static state that outlives a single test,
 * so tests that read a real folder reset the cache first. Throughout, a missing optional means
 * "not known" and is kept apart from an empty string, which means "none".
 */
#include "core/QRVSubtitleCommon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TstSubtitleCommon : public QObject {
    Q_OBJECT

private:
    // Creates an empty file, or empties an existing one, and reports whether that worked. The
    // folder must already exist, and the file is closed when f goes out of scope.
    static bool touch(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    }

private slots:
    void tableIsLoaded()
    {
        const QList<QRVSubtitleLanguage> table = QRVSubtitleCommon::subtitleLanguages();
        // A lower bound rather than an exact count, so the table can grow without a change here.
        QVERIFY(table.size() > 50);
        // Collects the three-letter IDs seen so far: an ID found twice would make a lookup by it
        // ambiguous.
        QSet<QString> codes;
        for (const QRVSubtitleLanguage &l : table) {
            QVERIFY(!l.localizedLanguageName.isEmpty());
            QVERIFY(!l.countryID.isEmpty());
            QCOMPARE(l.subLanguageID.size(), 3);
            QVERIFY2(!codes.contains(l.subLanguageID), qPrintable(l.subLanguageID));
            codes.insert(l.subLanguageID);
        }
        // The metadata-language codes the language defaults store.
        QStringList metadata;
        for (const QRVSubtitleLanguage &l : table)
            metadata << l.iso3166Language;
        // The code is passed as the failure message, so a failed run names the entry that is
        // absent.
        for (const char *code : {"en", "de", "fr", "pb", "zt", "zh"})
            QVERIFY2(metadata.contains(QLatin1String(code)), code);
    }

    void getLanguageName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("eng") << "eng"
                             << "English";
        // The lookup ignores case: "GER" finds the same entry as "ger".
        QTest::newRow("upper case") << "GER"
                                    << "German";
        QTest::newRow("fre") << "fre"
                             << "French";
        QTest::newRow("pob") << "pob"
                             << "Portuguese (Brazil)";
        QTest::newRow("unknown") << "xxx" << QString();
        // Only three-letter IDs count here. languageNameForCode() below is the lookup that also
        // takes "en"-style codes.
        QTest::newRow("two letters are not ids") << "en" << QString();
        QTest::newRow("empty") << "" << QString();
    }

    void getLanguageName()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(QRVSubtitleCommon::getLanguageName(code), name);
        // An unknown code must give null and not just an empty name, a difference QCOMPARE on the
        // strings does not see.
        QCOMPARE(QRVSubtitleCommon::getLanguageName(code).isNull(), name.isNull());
    }

    void languageNameForCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("two letters") << "de"
                                     << "German";
        QTest::newRow("bibliographic") << "ger"
                                       << "German";
        // German has two three-letter codes, "ger" and "deu", and both must lead to the same name,
        // as must "fre" and "fra" for French.
        QTest::newRow("terminology") << "deu"
                                     << "German";
        QTest::newRow("fra") << "fra"
                             << "French";
        // Only the part before the separator decides, whether that is a hyphen or an underscore.
        QTest::newRow("region tag") << "en-US"
                                    << "English";
        QTest::newRow("underscore tag") << "fr_CA"
                                        << "French";
        // A code the subtitle table lacks can still get a name, so the table is not the only
        // source.
        QTest::newRow("not in the table") << "yo"
                                          << "Yoruba";
        QTest::newRow("undetermined") << "und"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("nonsense") << "qqq"
                                  << "";
        QTest::newRow("nonsense two") << "q1"
                                      << "";
    }

    void languageNameForCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        // Unlike getLanguageName(), no difference between null and empty is checked for codes
        // without a name.
        QCOMPARE(QRVSubtitleCommon::languageNameForCode(code), name);
    }

    void sidecarsFromListing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<QString>("expected");
        // A tag may be a two-letter code, a three-letter code or the language's full name. Each
        // matching file adds one entry, so the same language can appear three times.
        QTest::newRow("three lookups")
            << "Movie.mkv" << QStringList{"Movie.en.srt", "Movie.eng.srt", "Movie.English.srt", "Movie.mkv"}
            << "English / English / English";
        QTest::newRow("case ignored") << "Movie.mkv" << QStringList{"movie.EN.SRT"} << "English";
        // Letters are compared without accents or case, so "Amelie" and "AMÉLIE" both belong to
        // "Amélie.mkv".
        QTest::newRow("diacritics ignored")
            << "Amélie.mkv" << QStringList{"Amelie.fr.srt", "AMÉLIE.de.sub"} << "French / German";
        // "Movie.srt" is as long as "Movie.avi", which leaves no tag to read: the subtitle is
        // counted, but its language is unknown.
        QTest::newRow("same length is unknown") << "Movie.avi" << QStringList{"Movie.srt"} << "Unknown";
        QTest::newRow("unknown code") << "Movie.mkv" << QStringList{"Movie.xx.srt"} << "Unknown";
        // "Movie.srt" is one character longer than "Movie.ts", too little for a dot and a tag. The
        // file is left out of the result and a warning is logged.
        QTest::newRow("no tag fits") << "Movie.ts" << QStringList{"Movie.srt"} << "";
        QTest::newRow("not subtitles")
            << "Movie.mkv" << QStringList{"Movie.mkv.nfo", "Movie-sample.mkv"} << "";
        // Starting with the film's name is not enough: a space or a digit after "Movie" makes it
        // another film.
        QTest::newRow("sequel is not a sidecar")
            << "Movie.mkv" << QStringList{"Movie 2.en.srt", "Movie2.srt"} << "";
        QTest::newRow("terminology code") << "Movie.mkv" << QStringList{"Movie.deu.srt"} << "German";
        // The listing has eight files and the result seven names, so one of these extensions does
        // not count as a subtitle.
        QTest::newRow("all extensions")
            << "M.mkv" << QStringList{"M.de.srt", "M.de.sub", "M.de.ssa", "M.de.txt",
                                      "M.de.smi", "M.de.mpl", "M.de.tmp", "M.de.idx"}
            << "German / German / German / German / German / German / German";
        // The text between name and extension is looked up as a whole, and "en.forced" matches no
        // language.
        QTest::newRow("forced tag unknown") << "Movie.mkv" << QStringList{"Movie.en.forced.srt"} << "Unknown";
        QTest::newRow("no extension file") << "Movie" << QStringList{"Movie.en.srt"} << "English";
        QTest::newRow("empty listing") << "Movie.mkv" << QStringList{} << "";
    }

    void sidecarsFromListing()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, listing);
        QFETCH(QString, expected);
        // The warning has to be announced before the call. Qt Test also fails the row if an
        // announced message never arrives, so this is done for that one row only.
        if (QTest::currentDataTag() == QByteArray("no tag fits"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error in externalSubtitleString"));
        QCOMPARE(QRVSubtitleCommon::externalSubtitleStringFromListing(file, listing), expected);
    }

    void unfittingSidecarIsLoggedEscaped_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("logged"); // the sidecar's name as the log line shows it
        QTest::newRow("line feed") << QStringLiteral("Bad\n[forged] line.ts") << "Bad\\x0A[forged] line.srt";
        QTest::newRow("escape") << QStringLiteral("Bad\x1B[2K.ts") << "Bad\\x1B[2K.srt";
        // The escapes show UTF-8 bytes, not code points: U+202E is logged as the three bytes E2,
        // 80 and AE.
        QTest::newRow("right-to-left override")
            << QStringLiteral("Bad\u202Etxt.ts") << "Bad\\xE2\\x80\\xAEtxt.srt";
    }

    // A sidecar whose name leaves no room for a language tag is logged with its control characters
    // escaped: it can neither split the line, forge another nor reorder what follows.
    void unfittingSidecarIsLoggedEscaped()
    {
        QFETCH(QString, file);
        QFETCH(QString, logged);
        // Swapping ".ts" for ".srt" makes the sidecar one character longer than the film's file,
        // the case that triggers the warning.
        const QString sidecar = file.chopped(3) + QStringLiteral(".srt");
        // The text must match exactly, so a control character logged unescaped would fail the row.
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("Error in externalSubtitleString no language tag fits in \"%1\"")
                           .arg(logged)));
        QCOMPARE(QRVSubtitleCommon::externalSubtitleStringFromListing(file, {sidecar}), QString());
    }

    void sidecarsInAFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder name holds a space, quotes, an ampersand and a percent sign, characters that
        // go wrong if the URL is decoded twice or not at all.
        const QString sub = dir.filePath("Films & \"Friends\" 100%");
        QVERIFY(QDir().mkpath(sub));
        QVERIFY(touch(sub + "/Movie.mkv"));
        QVERIFY(touch(sub + "/Movie.de.srt"));
        QVERIFY(touch(sub + "/.hidden.srt"));
        const QString url = QUrl::fromLocalFile(sub + "/Movie.mkv").toString(QUrl::FullyEncoded);
        // An earlier test may have left listings in the cache, so it is cleared before the first
        // lookup.
        QRVSubtitleCommon::resetExternalSubtitleStringCache();
        QCOMPARE(QRVSubtitleCommon::externalSubtitleString("Movie.mkv", url),
                 std::optional<QString>("German"));

        // The listing is cached until reset: a new sidecar shows up only then.
        QVERIFY(touch(sub + "/Movie.fr.srt"));
        QCOMPARE(QRVSubtitleCommon::externalSubtitleString("Movie.mkv", url),
                 std::optional<QString>("German"));
        QRVSubtitleCommon::resetExternalSubtitleStringCache();
        QCOMPARE(QRVSubtitleCommon::externalSubtitleString("Movie.mkv", url),
                 std::optional<QString>("German / French"));
        // A plain path is accepted as well as a file URL, and its bare "%" must be left as it is.
        QCOMPARE(QRVSubtitleCommon::externalSubtitleString("Movie.mkv", sub + "/Movie.mkv"),
                 std::optional<QString>("German / French"));
        const std::optional<QStringList> listing = QRVSubtitleCommon::filesInDirectory(sub);
        QVERIFY(listing);
        // Hidden files are part of the listing, although this one does not belong to the film and
        // so adds no language.
        QVERIFY(listing->contains(".hidden.srt"));
    }

    void unreachableFolderIsNotEmpty()
    {
        QTemporaryDir dir;
        const QString gone = dir.filePath("unplugged");
        QRVSubtitleCommon::resetExternalSubtitleStringCache();
        // The folder does not exist yet. The answer is nullopt and not "", so a caller can tell an
        // absent drive from a folder without subtitles.
        QCOMPARE(QRVSubtitleCommon::externalSubtitleString(
                     "Movie.mkv", QUrl::fromLocalFile(gone + "/Movie.mkv").toString()),
                 std::nullopt);
        // A failure is not cached: once the folder is there, it is listed.
        QVERIFY(QDir().mkpath(gone));
        // No reset comes between the two lookups, so a remembered failure would show up here as
        // nullopt.
        QVERIFY(touch(gone + "/Movie.en.srt"));
        QCOMPARE(QRVSubtitleCommon::externalSubtitleString(
                     "Movie.mkv", QUrl::fromLocalFile(gone + "/Movie.mkv").toString()),
                 std::optional<QString>("English"));
        QCOMPARE(QRVSubtitleCommon::externalSubtitleString("Movie.mkv", "not a path"), std::nullopt);
    }

    void replacingSidecarPart_data()
    {
        QTest::addColumn<QString>("current");  // "<none>" for an absent list
        QTest::addColumn<QString>("sidecars"); // "<unreachable>" for a folder that cannot be listed
        QTest::addColumn<QString>("expected");
        QTest::newRow("adds") << "English / French"
                              << "German"
                              << "English / French|German";
        QTest::newRow("replaces") << "English|Unknown"
                                  << "German"
                                  << "English|German";
        // Everything after the first bar is replaced, not just the second part. With no sidecars
        // the bar stays, so "A|B|C" becomes "A|".
        QTest::newRow("keeps only the first part") << "A|B|C"
                                                   << ""
                                                   << "A|";
        QTest::newRow("empty list") << ""
                                    << "German"
                                    << "|German";
        QTest::newRow("absent list stays absent") << "<none>"
                                                  << "German"
                                                  << "<none>";
        // An unreadable folder says nothing about its sidecars, so the languages recorded earlier
        // are kept.
        QTest::newRow("unreachable keeps the record") << "English|German"
                                                      << "<unreachable>"
                                                      << "English|German";
    }

    void replacingSidecarPart()
    {
        QFETCH(QString, current);
        QFETCH(QString, sidecars);
        QFETCH(QString, expected);
        // Turns the placeholder text of a row into nullopt and any other text, the empty one
        // included, into a value.
        const auto opt = [](const QString &s, const char *none) {
            return s == QLatin1String(none) ? std::nullopt : std::optional<QString>(s);
        };
        const std::optional<QString> result =
            QRVSubtitleCommon::replacingSidecarPart(opt(current, "<none>"), opt(sidecars, "<unreachable>"));
        QCOMPARE(result, opt(expected, "<none>"));
    }

    void listParts_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("embedded");
        QTest::addColumn<QString>("external");
        QTest::newRow("both") << "English / French|German"
                              << "English / French"
                              << "German";
        // Without a bar the external part is absent; in the next row the bar is there and the part
        // is empty. The two must stay distinct.
        QTest::newRow("embedded only") << "English"
                                       << "English"
                                       << "<none>";
        QTest::newRow("bar only") << "|"
                                  << ""
                                  << "";
        QTest::newRow("external only") << "|German"
                                       << ""
                                       << "German";
    }

    void listParts()
    {
        QFETCH(QString, list);
        QFETCH(QString, embedded);
        QFETCH(QString, external);
        QCOMPARE(QRVSubtitleCommon::embeddedPart(list), embedded);
        const std::optional<QString> ext = QRVSubtitleCommon::externalPart(list);
        // Absent is mapped to a placeholder before comparing, so it cannot pass for an empty
        // external part.
        QCOMPARE(ext ? *ext : QStringLiteral("<none>"), external);
    }
};

QTEST_GUILESS_MAIN(TstSubtitleCommon)
#include "tst_subtitlecommon.moc"

// The inspector's file list: badges, subtitle flags, the "more" list, the model and the table.

#include "core/Entities.h"
#include "core/QRVSubtitleCommon.h"
#include "platform/UserDefaults.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "views/controls/QRVFileListModel.h"
#include "views/controls/QRVInspectorImages.h"
#include "views/controls/QRVMovieFileTableViewDelegate.h"
#include "views/controls/QRVTableView.h"

#include <QAbstractItemModelTester>
#include <QMenu>
#include <QtTest>

using namespace store;

namespace {

// The language table given to describe() in place of the real one, with entries chosen for the
// edge cases: English and Scottish share a country, "danish" is in lower case to test the sorting,
// and "Twice" stands for two countries, so its name is ambiguous.
QList<QRVSubtitleLanguage> languages()
{
    auto entry = [](const QString &name, const QString &country) {
        QRVSubtitleLanguage language;
        language.localizedLanguageName = name;
        language.countryID = country;
        return language;
    };
    return {entry(QStringLiteral("English"), QStringLiteral("gb")),
            entry(QStringLiteral("Scottish"), QStringLiteral("gb")),
            entry(QStringLiteral("French"), QStringLiteral("fr")),
            entry(QStringLiteral("German"), QStringLiteral("de")),
            entry(QStringLiteral("Spanish"), QStringLiteral("es")),
            entry(QStringLiteral("Italian"), QStringLiteral("it")),
            entry(QStringLiteral("Dutch"), QStringLiteral("nl")),
            entry(QStringLiteral("Swedish"), QStringLiteral("se")),
            entry(QStringLiteral("danish"), QStringLiteral("dk")),
            entry(QStringLiteral("Twice"), QStringLiteral("tw")),
            entry(QStringLiteral("Twice"), QStringLiteral("tx"))};
}

// Gives the image names in display order, so one comparison covers which badges appear, how many
// and in what order.
QStringList badgeNames(const QRVMovieFileCellContent &content)
{
    QStringList names;
    for (const QRVFileBadge &badge : content.badges)
        names << badge.image;
    return names;
}

// "gb" for an embedded flag, "GB" for an external one, in order.
QStringList flagNames(const QRVMovieFileCellContent &content)
{
    QStringList names;
    for (const QRVSubtitleFlag &flag : content.flags)
        names << (flag.embedded ? flag.countryID : flag.countryID.toUpper());
    return names;
}

} // namespace

// The badge, flag and name tests fill a QRVMovieFileRowData, pass it to
// QRVMovieFileCellContent::describe() and compare the content that comes back, without a window.
// tableRowsAndSelection() then takes stored files through the model, the delegate and the cell
// view, and checks where the content lands in a real table.
class TestFileList : public QObject {
    Q_OBJECT

private slots:
    void badges_data();
    void badges();
    void badgePositions();
    void flags_data();
    void flags();
    void overflowListsTheRest();
    void narrowRowsListMoreFlagsInTheTip();
    void m4vShowsAsMp4();
    void settingsFromUserDefaults();
    void tableRowsAndSelection();
    void bundleImages();
};

void TestFileList::badges_data()
{
    // A width, height or view count of 0 and an empty text stand for a missing value. The last
    // column is the tip of the last badge and is ignored for rows that expect no badge.
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extended");
    QTest::addColumn<qint64>("multiView");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("badges");
    QTest::addColumn<QString>("lastToolTip");

    const QString stereo = QStringLiteral("English: AAC 2.0 (48.0 kHz)");
    // The width alone is enough here: 1920 is over 1900 although 800 is far below the height
    // limit.
    QTest::newRow("1920 x 800: wider than 1900")
        << qint64(1920) << qint64(800) << "AAC" << stereo << qint64(0) << "" << QStringList{"hdTemplate"}
        << "High definition video";
    QTest::newRow("1440 x 1080: taller than 1000")
        << qint64(1440) << qint64(1080) << "AAC" << stereo << qint64(0) << "" << QStringList{"hdTemplate"}
        << "High definition video";
    // Both limits are exclusive: exactly 1900 and exactly 1000 give no badge.
    QTest::newRow("1900 x 1000 is not HD")
        << qint64(1900) << qint64(1000) << "AAC" << stereo << qint64(0) << "" << QStringList{} << "";
    // The channel layout is written as "8 channels" here, and it must give the 7.1 badge just as
    // "7.1" does in the next row.
    QTest::newRow("DTS:X: 7.1 and HD audio")
        << qint64(0) << qint64(0) << "DTS:X"
        << "DTS:X 8 channels" << qint64(0) << "" << QStringList{"71Template", "speakerTemplate"}
        << "High definition audio";
    // The 7.1 badge and the HD audio badge are decided apart: AC-3 earns the first from its
    // channels but not the second.
    QTest::newRow("eight channels of AC-3: 7.1 only")
        << qint64(0) << qint64(0) << "AC-3"
        << "English: AC-3 7.1 (48.0 kHz)" << qint64(0) << "" << QStringList{"71Template"}
        << "7.1 Surround Sound Layout";
    QTest::newRow("TrueHD 5.1") << qint64(0) << qint64(0) << "TrueHD"
                                << "TrueHD 5.1 (48.0 kHz)" << qint64(0) << ""
                                << QStringList{"51Template", "speakerTemplate"} << "High definition audio";
    // The format is compared with its exact case, so "truehd" gets no HD audio badge where
    // "TrueHD" does.
    QTest::newRow("case matters") << qint64(0) << qint64(0) << "truehd"
                                  << "" << qint64(0) << "" << QStringList{} << "";
    QTest::newRow("3D with its layout")
        << qint64(0) << qint64(0) << "Unknown"
        << "Unknown" << qint64(2) << "Side by Side (left eye first)" << QStringList{"3dTemplate"}
        << "3D Video Side by Side (left eye first)";
    // A negative view count still gives the 3D badge, so the rule cannot simply be a count above
    // one. Without a layout the tip ends after "3D Video", with no trailing space.
    QTest::newRow("3D named by the file name has no layout")
        << qint64(0) << qint64(0) << "Unknown"
        << "Unknown" << qint64(-2) << "" << QStringList{"3dTemplate"} << "3D Video";
    QTest::newRow("missing values: no badges") << qint64(0) << qint64(0) << ""
                                               << "" << qint64(0) << "" << QStringList{} << "";
}

void TestFileList::badges()
{
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(QString, format);
    QFETCH(QString, extended);
    QFETCH(qint64, multiView);
    QFETCH(QString, layout);
    QFETCH(QStringList, badges);
    QFETCH(QString, lastToolTip);
    QRVMovieFileRowData row;
    row.name = QStringLiteral("film.mkv");
    row.videoWidth = width;
    row.videoHeight = height;
    row.mainAudioFormat = format;
    row.mainAudioFormatExtended = extended;
    row.videoMultiViewCount = multiView;
    row.videoMultiViewLayout = layout;
    const auto content = QRVMovieFileCellContent::describe(row, {}, languages());
    QCOMPARE(badgeNames(content), badges);
    // last() must not be called on an empty list, and some rows expect no badges.
    if (!badges.isEmpty())
        QCOMPARE(content.badges.last().toolTip, lastToolTip);
}

// Sets just enough to get five badges at once: the width gives HD, the Atmos 5.1 track gives both
// channel badges and the speaker, and the view count gives 3D.
void TestFileList::badgePositions()
{
    QRVMovieFileRowData row;
    row.videoWidth = 3840;
    row.mainAudioFormat = QStringLiteral("Dolby Atmos");
    row.mainAudioFormatExtended = QStringLiteral("Dolby Atmos 5.1");
    row.videoMultiViewCount = 2;
    const auto content = QRVMovieFileCellContent::describe(row, {}, languages());
    QCOMPARE(badgeNames(content),
             (QStringList{"hdTemplate", "51Template", "71Template", "speakerTemplate", "3dTemplate"}));
    QList<int> xs;
    for (const QRVFileBadge &badge : content.badges)
        xs << badge.x;
    // Badges stand 20 pixels apart from 0 without gaps, so the fifth is at 4 × 20 = 80.
    QCOMPARE(xs, (QList<int>{0, 20, 40, 60, 80}));
}

void TestFileList::flags_data()
{
    // In a list, the names before the bar are embedded subtitles and those after it external ones,
    // with " / " between names. The expected flags use the notation of flagNames(), lower case for
    // embedded and upper case for external.
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("onlyPreferred");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("secondary");
    QTest::addColumn<QStringList>("flags");

    QTest::newRow("empty list") << "" << false << ""
                                << "" << QStringList{};
    // Embedded flags come first, sorted by language name: English, French. The external pass
    // starts afresh, so English gives its flag a second time, as GB.
    QTest::newRow("one flag per country and pass") << "French / English|English" << false << ""
                                                   << "" << QStringList{"gb", "fr", "GB"};
    // Both languages belong to gb, and within one pass a country gets one flag.
    QTest::newRow("same country twice in a pass") << "English / Scottish" << false << ""
                                                  << "" << QStringList{"gb"};
    // Sorting without case gives danish, Dutch, Swedish. A plain comparison would put the
    // lower-case name last and give nl, se, dk.
    QTest::newRow("sorted without case") << "Swedish / danish / Dutch" << false << ""
                                         << "" << QStringList{"dk", "nl", "se"};
    // Klingon is not in the table and Twice is there with two countries, so neither can be given a
    // flag; German remains.
    QTest::newRow("unknown and ambiguous names get nothing") << "Klingon / Twice / German" << false << ""
                                                             << "" << QStringList{"de"};
    QTest::newRow("external only") << "|German" << false << ""
                                   << "" << QStringList{"DE"};
    // Both preferred languages are kept wherever they occur: French among the embedded ones,
    // English among the external ones. German is dropped.
    QTest::newRow("only preferred") << "French / German|English" << true << "French"
                                    << "English" << QStringList{"fr", "GB"};
    // An unset primary language matches nothing and does not switch the filter off; the secondary
    // one still selects German.
    QTest::newRow("only preferred without a known primary") << "French / German|English" << true << ""
                                                            << "German" << QStringList{"de"};
}

void TestFileList::flags()
{
    QFETCH(QString, list);
    QFETCH(bool, onlyPreferred);
    QFETCH(QString, primary);
    QFETCH(QString, secondary);
    QFETCH(QStringList, flags);
    QRVMovieFileRowData row;
    row.subtitleLanguageList = list;
    QRVSubtitleSettings settings;
    // An empty text in the row becomes a null string, which is also what fromUserDefaults() gives
    // for a secondary language that is not in use.
    settings.primaryLanguage = primary.isEmpty() ? QString() : primary;
    settings.secondaryLanguage = secondary.isEmpty() ? QString() : secondary;
    settings.showOnlyPreferredLanguages = onlyPreferred;
    const auto content = QRVMovieFileCellContent::describe(row, settings, languages());
    QCOMPARE(flagNames(content), flags);
    // No row here has more than three flags, so nothing may overflow into the "more" tip.
    QVERIFY(content.moreToolTip.isEmpty());
    // Flags are placed from 0 in steps of 20 pixels like the badges, so a third flag is at 40.
    for (int i = 0; i < content.flags.size(); ++i)
        QCOMPARE(content.flags.at(i).x, i * 20);
    if (!content.flags.isEmpty()) {
        const QRVSubtitleFlag &first = content.flags.first();
        // Built from the flag's own fields, for example "Embedded French subtitle".
        QCOMPARE(first.toolTip,
                 QStringLiteral("%1 %2 subtitle")
                     .arg(first.embedded ? QStringLiteral("Embedded") : QStringLiteral("External"),
                          first.languageName));
    }
}

void TestFileList::overflowListsTheRest()
{
    // Four badges leave room for four flags; the rest goes into the "more" tip.
    QRVMovieFileRowData row;
    // These values give HD, 7.1, HD audio and 3D, which is four of the eight places a row has by
    // default.
    row.videoWidth = 3840;
    row.mainAudioFormat = QStringLiteral("DTS:X");
    row.mainAudioFormatExtended = QStringLiteral("DTS:X 7.1");
    row.videoMultiViewCount = 2;
    row.subtitleLanguageList = QStringLiteral("Dutch / English / French / German|Spanish / Italian");
    const auto content = QRVMovieFileCellContent::describe(row, {}, languages());
    QCOMPARE(content.badges.size(), 4);
    // The embedded flags, sorted by name, take the four places left, so both external ones
    // overflow. They are sorted in the tip too, Italian before Spanish, although the list has them
    // the other way round.
    QCOMPARE(flagNames(content), (QStringList{"nl", "gb", "fr", "de"}));
    QCOMPARE(content.moreToolTip, QStringLiteral("Other subtitles:\nItalian (External)\nSpanish (External)"));
    // The "more" icon follows the fourth flag: 4 × 20 = 80.
    QCOMPARE(content.moreX, 80);

    // Exactly four flags fill the four places. The "more" icon has to come with the first flag
    // that does not fit, not with the last one that does.
    row.subtitleLanguageList = QStringLiteral("Dutch / English / French / German");
    QVERIFY(QRVMovieFileCellContent::describe(row, {}, languages()).moreToolTip.isEmpty());
}

void TestFileList::narrowRowsListMoreFlagsInTheTip()
{
    // With a step of 20 pixels the ninth icon starts at 160 and has 16 pixels left at a width of
    // 176. One pixel less costs a place, and a width of 0 gives 0, not a negative number.
    QCOMPARE(QRVMovieFileCellContent::roomForWidth(176), 8); // nine icons: eight and "more"
    QCOMPARE(QRVMovieFileCellContent::roomForWidth(175), 7);
    QCOMPARE(QRVMovieFileCellContent::roomForWidth(0), 0);
    QRVMovieFileRowData row;
    row.videoWidth = 3840;
    row.subtitleLanguageList =
        QStringLiteral("Dutch / English / French / German / Italian / Spanish / Swedish");
    const auto roomy = QRVMovieFileCellContent::describe(row, {}, languages());
    // One badge and seven flags fill the default eight places exactly, so there is no "more" tip.
    QCOMPARE(roomy.flags.size(), 7);
    QVERIFY(roomy.moreToolTip.isEmpty());
    // With room for five, the badge takes one place and leaves four flags. The other three move to
    // the tip, marked as embedded.
    const auto narrow = QRVMovieFileCellContent::describe(row, {}, languages(), 5);
    QCOMPARE(flagNames(narrow), (QStringList{"nl", "gb", "fr", "de"}));
    QCOMPARE(narrow.moreToolTip,
             QStringLiteral("Other subtitles:\nItalian (Embedded)\nSpanish (Embedded)\nSwedish (Embedded)"));
}

void TestFileList::m4vShowsAsMp4()
{
    // The ending is matched without regard to case: "Film.M4V" gives mp4, while mkv is passed on
    // as it is. No language table is needed for the icon.
    QRVMovieFileRowData row;
    row.name = QStringLiteral("Film.M4V");
    QCOMPARE(QRVMovieFileCellContent::describe(row, {}, {}).iconExtension, QStringLiteral("mp4"));
    row.name = QStringLiteral("film.mkv");
    QCOMPARE(QRVMovieFileCellContent::describe(row, {}, {}).iconExtension, QStringLiteral("mkv"));
    // A name longer than QFileInfo reads right (a stored name may be 64 KiB long).
    row.name = QString(40000, u'n') + QStringLiteral(".M4V");
    QCOMPARE(QRVMovieFileCellContent::describe(row, {}, {}).iconExtension, QStringLiteral("mp4"));
}

void TestFileList::settingsFromUserDefaults()
{
    // Declared first, so the settings written below are made while the temporary home is in place.
    testsupport::TempHome home;
    UserDefaults *d = UserDefaults::standard();
    d->setObject(QStringLiteral("subtitlesPrimaryLanguage"), QStringLiteral("fre"));
    d->setObject(QStringLiteral("subtitlesSecondaryLanguage"), QStringLiteral("ger"));
    // The secondary language stays stored as "ger" while its switch is off; the settings must then
    // report it as null, and bring it back once the switch is on.
    d->setBool(QStringLiteral("subtitlesUseSecondaryLanguage"), false);
    d->setBool(QStringLiteral("subtitlesShowOnlyPreferredLanguages"), true);
    QRVSubtitleSettings settings = QRVSubtitleSettings::fromUserDefaults();
    QCOMPARE(settings.primaryLanguage, QRVSubtitleCommon::getLanguageName(QStringLiteral("fre")));
    // Needed beside the comparison above: if the lookup gave an empty name, both sides would be
    // empty and the comparison would still hold.
    QVERIFY(!settings.primaryLanguage.isEmpty());
    QVERIFY(settings.secondaryLanguage.isNull());
    QVERIFY(settings.showOnlyPreferredLanguages);
    d->setBool(QStringLiteral("subtitlesUseSecondaryLanguage"), true);
    // The settings are a snapshot, so a changed default shows only after reading them again.
    settings = QRVSubtitleSettings::fromUserDefaults();
    QCOMPARE(settings.secondaryLanguage, QRVSubtitleCommon::getLanguageName(QStringLiteral("ger")));
    QVERIFY(!settings.secondaryLanguage.isEmpty());
}

void TestFileList::tableRowsAndSelection()
{
    // Declared before the catalog, whose database lies in it, so the home is destroyed after the
    // catalog.
    testsupport::TempHome home;
    testsupport::TestCatalog catalog;
    QVERIFY2(catalog.open(home.filePath(QStringLiteral("catalog.db3"))), qPrintable(catalog.error()));
    Context &context = *catalog.context();
    QList<File *> files;
    for (const QString &name : {QStringLiteral("a.mkv"), QStringLiteral("b.m4v"), QStringLiteral("c.avi")}) {
        auto *file = context.insert<File>();
        file->setName(name);
        file->setPath(QStringLiteral("file:///films/") + name);
        file->setVideoWidth(1920);
        // "c.avi" gets six languages to overflow the narrow table further down; the other two
        // files get three, which fit.
        file->setGeneralText_Language_List(
            name == u"c.avi" ? QStringLiteral("Dutch / English / French / German / Italian|Spanish")
                             : QStringLiteral("English / French|German"));
        files << file;
    }

    // Has to be set before updateSettings() below, since a filter on preferred languages would
    // change the number of flags counted later.
    UserDefaults::standard()->setBool(QStringLiteral("subtitlesShowOnlyPreferredLanguages"), false);
    QRVFileListModel model;
    // Keeps watch on the model from here on, so a wrong signal or index during either setFiles()
    // call fails the test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setFiles(files);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(1).data().toString(), QStringLiteral("b.m4v"));

    QMenu menu;
    QWidget window;
    QRVMovieFileTableViewDelegate delegate(&model, &menu, &window);
    QRVTableView table;
    delegate.setTableView(&table);
    // Called after the table is set and before it is shown, so the first painting already uses
    // these settings.
    delegate.updateSettings();
    table.resize(320, 300);
    table.show();
    QCOMPARE(table.rowHeight(0), QRVMovieFileTableCellView::rowHeight);

    const QRVMovieFileCellContent content = delegate.contentForRow(0);
    QCOMPARE(badgeNames(content), QStringList{"hdTemplate"});
    // Two embedded languages and one external. The delegate is not given the table from
    // languages(), so these flags come from its own language data.
    QCOMPARE(content.flags.size(), 3);

    // Every badge and flag lies inside its row, apart from each other.
    const QRect row = table.visualRect(model.index(0, 0));
    const auto spots = QRVMovieFileTableCellView::spots(row, content);
    // One badge and three flags make four spots; a fifth would mean that a "more" icon had been
    // added.
    QCOMPARE(spots.size(), 4);
    for (int i = 0; i < spots.size(); ++i) {
        QVERIFY(row.contains(spots.at(i).rect));
        for (int j = i + 1; j < spots.size(); ++j)
            QVERIFY(!spots.at(i).rect.intersects(spots.at(j).rect));
    }
    QCOMPARE(spots.last().toolTip, QStringLiteral("External German subtitle"));
    QVERIFY(!table.grab().isNull()); // paints every row

    // In a narrow inspector the flags that find no room go into the "more" tip.
    table.resize(190, 300);
    // The new width reaches the rows through the event loop, so the test waits for it before it
    // measures. The row rectangle is fetched again afterwards because the earlier one is out of
    // date.
    QTRY_VERIFY(table.visualRect(model.index(2, 0)).width() <= 190);
    const QRect narrowRow = table.visualRect(model.index(2, 0));
    const QRVMovieFileCellContent narrow =
        delegate.contentForRow(2, QRVMovieFileTableCellView::stripWidth(narrowRow));
    // The third file has one badge and six flags, while a row of at most 190 pixels leaves at most
    // 190 − 54 = 136 to the right of the margin checked below. Passing the strip width is what
    // makes contentForRow() cut the flags to fit.
    QVERIFY(!narrow.moreToolTip.isEmpty());
    const auto narrowSpots = QRVMovieFileTableCellView::spots(narrowRow, narrow);
    for (int i = 0; i < narrowSpots.size(); ++i) {
        QVERIFY(narrowRow.contains(narrowSpots.at(i).rect));
        // The first 54 pixels of a row must stay free of badges and flags, however narrow the row
        // is.
        QVERIFY(narrowSpots.at(i).rect.left() >= narrowRow.left() + 54);
        for (int j = i + 1; j < narrowSpots.size(); ++j)
            QVERIFY(!narrowSpots.at(i).rect.intersects(narrowSpots.at(j).rect));
    }

    QList<File *> selected;
    // The list collects the files reported, so its size also shows when no signal came.
    connect(&delegate, &QRVMovieFileTableViewDelegate::selectedFileChanged, &delegate,
            [&selected](File *file) { selected << file; });
    table.selectRow(1);
    QCOMPARE(selected, QList<File *>{files.at(1)});
    QCOMPARE(delegate.selectedFile(), files.at(1));
    // Adds the third row to the selection, where selectRow() would replace it.
    table.selectionModel()->select(model.index(2, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(selected.size(), 1); // two selected: nothing
    QVERIFY(!delegate.selectedFile());
    // With the rows gone no file can be selected, and the delegate must return null instead of a
    // pointer kept from before.
    model.setFiles({});
    QVERIFY(!delegate.selectedFile());
}

void TestFileList::bundleImages()
{
    // These are the badge images named by the tests above, and the one for "more". A misspelt or
    // absent resource would otherwise show up merely as a gap in the row.
    for (const QString &name :
         {QStringLiteral("hdTemplate"), QStringLiteral("51Template"), QStringLiteral("71Template"),
          QStringLiteral("speakerTemplate"), QStringLiteral("3dTemplate"), QStringLiteral("moreTemplate")}) {
        const QImage image = QRVInspectorImages::templateImage(name, Qt::black);
        QVERIFY2(!image.isNull(), qPrintable(name));
        // An image can load and still be fully transparent, so the loops look for one pixel with
        // some alpha and stop at the first.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(drawn, qPrintable(name));
    }
    // An unknown name gives a null image and no substitute, which is what makes the null checks
    // above meaningful.
    QVERIFY(QRVInspectorImages::templateImage(QStringLiteral("noSuchTemplate"), Qt::black).isNull());
    QVERIFY(!QRVInspectorImages::flagImage(QStringLiteral("gb")).isNull());
    QVERIFY(!QRVInspectorImages::fileTypeIcon(QStringLiteral("mkv")).isNull());
}

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"

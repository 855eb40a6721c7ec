// The Files inspector and table over a file one of whose texts is as long as a catalog stores
// (64 KiB): the inspector hands Qt's text layout only what its field can show, for every width the
// layout asks, and the table's cells only what a line shows, however long the stored text.
#include "core/Audio.h"
#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "tests/support/InspectorColumn.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"
#include "tests/support/catalog/TextCatalog.h"
#include "tests/support/measured/ConvertedText.h"
#include "tests/support/measured/MeasuredText.h"
#include "views/files/QRVFileInspector.h"
#include "views/files/QRVFileTableModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace store;

namespace {

using Setter = std::function<void(File *, const QString &)>;

// `text` as the folder of `file`, the file named "film.mkv" in it, as long as a path can be.
void setFolder(File *file, const QString &text)
{
    file->setPath(QLatin1Char('/') + text.left(4000) + QStringLiteral("/film.mkv"));
}

// A second audio track whose `set` text is `text`.
Setter track(void (Audio::*set)(const QString &))
{
    return [set](File *file, const QString &text) { (file->file_audios().first()->*set)(text); };
}

// Every field's text at once.
void setEvery(File *file, const QString &text)
{
    file->setName(text);
    setFolder(file, text);
    file->file_location()->setPath(QLatin1Char('/') + text);
    for (const auto &set :
         {&File::setGeneralFormat, &File::setGeneralFormat_Version, &File::setGeneralOverallBitRate__String,
          &File::setGeneralOverallBitRate_Mode, &File::setGeneralEncoded_Library,
          &File::setGeneralText_Language_List, &File::setVideoFormat, &File::setVideoLanguage,
          &File::setVideoDisplayAspectRatio__String, &File::setVideoBitRate__String,
          &File::setVideoFrameRate__String, &File::setVideoBitDepth__String})
        (file->*set)(text);
    for (const auto &set : {&Audio::setAudioLanguage__String, &Audio::setAudioCodec,
                            &Audio::setAudioChannels__String, &Audio::setAudioBitRate__String})
        (file->file_audios().first()->*set)(text);
}

// The show of the file's episode.
void setShowTitle(File *file, const QString &text)
{
    file->file_movie()->movie_season()->season_show()->setTitle(text);
}

// The file's audio tracks in the order of their ids.
QList<Audio *> tracksByID(const File *file)
{
    QList<Audio *> audios = file->file_audios();
    std::sort(audios.begin(), audios.end(),
              [](const Audio *a, const Audio *b) { return a->audioID() < b->audioID(); });
    return audios;
}

// The file's two audio tracks, whose channels differ only after any cut of `text`: the first ranks
// higher by them, the second by its codec.
void setChannelsApartAtTheEnd(File *file, const QString &text)
{
    const QList<Audio *> audios = tracksByID(file);
    audios.at(0)->setAudioChannels__String(text + QLatin1Char('b'));
    audios.at(1)->setAudioChannels__String(text + QLatin1Char('a'));
    audios.at(1)->setAudioCodec(QStringLiteral("DTS"));
}

// The file's two audio tracks of six channels told apart as "5.1" and not, whose codecs differ only
// after any cut of `text`: the second ranks higher by them, the first by its id.
void setCodecsApartAtTheEnd(File *file, const QString &text)
{
    const QList<Audio *> audios = tracksByID(file);
    audios.at(0)->setAudioChannels__String(QStringLiteral("6ch"));
    audios.at(0)->setAudioCodec(text + QLatin1Char('a'));
    audios.at(1)->setAudioChannels__String(QStringLiteral("6 ch"));
    audios.at(1)->setAudioCodec(text + QLatin1Char('b'));
}

// A track's channels that are a number as long as the text, which reads as 7 whole and as 0 cut,
// beside a track of six channels.
void setLongChannelNumber(File *file, const QString &text)
{
    const QList<Audio *> audios = tracksByID(file);
    audios.at(0)->setAudioChannels__String(QString(text.size(), QLatin1Char('0')) + QLatin1Char('7'));
    audios.at(1)->setAudioChannels__String(QStringLiteral("6 channels"));
}

// Every text that a cell of the table shows only the head of.
void setCutTexts(File *file, const QString &text)
{
    file->file_movie()->setTitle(text);
    setShowTitle(file, text);
    file->setGeneralFormat(text);
    file->setVideoFormat(text);
    file->file_audios().first()->setAudioChannels__String(text);
    file->file_audios().first()->setAudioCodec(text);
}

// Two AAC audio tracks of `file`, of ids 1 and 2.
void addTracks(testsupport::CatalogBuilder &b, File *file)
{
    for (int id = 1; id <= 2; ++id) {
        auto *audio = b.insert<Audio>();
        audio->setAudioID(id);
        audio->setAudioCodec(QStringLiteral("AAC"));
        audio->setAudio_file(file);
    }
}

// A file "film.mkv" of a show's episode, in English.
File *episodeFile(testsupport::CatalogBuilder &b)
{
    Season *season = b.season(b.show(QStringLiteral("Show")), 1);
    File *file = b.file(QStringLiteral("film.mkv"), b.episode(season, 1, QStringLiteral("Pilot")),
                        b.location(QStringLiteral("Films")));
    file->setPath(QStringLiteral("/media/Films/film.mkv"));
    file->setGeneralText_Language_List(QStringLiteral("English"));
    return file;
}

// A saved file of an episode with two audio tracks and `set` applied to its texts of `length`.
File *savedFile(testsupport::TestCatalog &catalog, const Setter &set, qsizetype length)
{
    testsupport::CatalogBuilder b(catalog.context());
    File *file = episodeFile(b);
    addTracks(b, file);
    set(file, testsupport::wordsText(QStringLiteral("Long"), length));
    return catalog.save() ? file : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Setter)

class TestFileInspectorTexts : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempHome> m_home;
    testsupport::TestCatalog m_catalog;

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<testsupport::TempHome>();
        QVERIFY(m_catalog.openIn(*m_home));
    }

    void cleanupTestCase() { m_catalog.close(); }

    // Per row: the text of the file that is long, the longest text that may be laid out (a few
    // lines of a value; a line for each audio track; a subtitle row's line across the screen) and
    // the characters all the layouts of a file's display may come to.
    void longTextsAreCutToTheirField_data()
    {
        QTest::addColumn<Setter>("set");
        QTest::addColumn<int>("longest");
        QTest::addColumn<int>("total");
        const int value = 500, values = 40000, tracks = 2000, screenLine = 2000;
        QTest::newRow("name") << Setter(&File::setName) << value << values;
        QTest::newRow("folder") << Setter(setFolder) << value << values;
        QTest::newRow("location") << Setter([](File *file, const QString &text) {
            file->file_location()->setPath(QLatin1Char('/') + text);
        }) << value << values;
        QTest::newRow("format") << Setter(&File::setGeneralFormat) << value << values;
        QTest::newRow("version") << Setter(&File::setGeneralFormat_Version) << value << values;
        QTest::newRow("bit rate") << Setter(&File::setGeneralOverallBitRate__String) << value << values;
        QTest::newRow("bit rate mode") << Setter(&File::setGeneralOverallBitRate_Mode) << value << values;
        QTest::newRow("encoder") << Setter(&File::setGeneralEncoded_Library) << value << values;
        QTest::newRow("video format") << Setter(&File::setVideoFormat) << value << values;
        QTest::newRow("aspect ratio") << Setter(&File::setVideoDisplayAspectRatio__String) << value << values;
        QTest::newRow("video bit rate") << Setter(&File::setVideoBitRate__String) << value << values;
        QTest::newRow("frame rate") << Setter(&File::setVideoFrameRate__String) << value << values;
        QTest::newRow("bit depth") << Setter(&File::setVideoBitDepth__String) << value << values;
        QTest::newRow("video language") << Setter(&File::setVideoLanguage) << value << values;
        QTest::newRow("subtitles") << Setter(&File::setGeneralText_Language_List) << screenLine << values;
        QTest::newRow("audio language") << track(&Audio::setAudioLanguage__String) << tracks << values;
        QTest::newRow("audio codec") << track(&Audio::setAudioCodec) << tracks << values;
        QTest::newRow("audio channels") << track(&Audio::setAudioChannels__String) << tracks << values;
        QTest::newRow("audio bit rate") << track(&Audio::setAudioBitRate__String) << tracks << values;
        QTest::newRow("every text") << Setter(setEvery) << tracks << 10 * values;
    }

    // The file's text of the row is 20,000, then 65,536 characters long: setting the file in the
    // inspector and showing it at two widths lays out no text longer than its field's few lines
    // show, and all its layouts together come to the same few fields' worth at either length.
    void longTextsAreCutToTheirField()
    {
        QFETCH(Setter, set);
        QFETCH(int, longest);
        QFETCH(int, total);
        qsizetype laidOut = -1;
        for (const qsizetype length : {20000, 65536}) {
            testsupport::CatalogBuilder b(m_catalog.context());
            File *file = b.file(QStringLiteral("film.mkv"), nullptr, b.location(QStringLiteral("Films")));
            file->setPath(QStringLiteral("/media/Films/film.mkv"));
            file->file_location()->setPath(QStringLiteral("/media/Films"));
            addTracks(b, file);
            set(file, testsupport::wordsText(QStringLiteral("Long"), length));

            testsupport::InspectorColumn column(QSize(260, 1400));
            QRVFileInspector inspector;
            for (QWidget *section : inspector.sections())
                column.layout->insertWidget(column.layout->count() - 1, section);
            column.area.show();
            QVERIFY(QTest::qWaitForWindowExposed(&column.area));
            MeasuredText::reset();
            inspector.setFile(file, QRVSubtitleSettings());
            QCoreApplication::processEvents();
            column.area.grab(); // laid out and painted
            column.area.resize(360, 1400);
            QCoreApplication::processEvents();
            column.area.grab();
            QVERIFY2(
                MeasuredText::longest() <= longest,
                qPrintable(
                    QStringLiteral("a text of %1 characters was laid out").arg(MeasuredText::longest())));
            QVERIFY2(MeasuredText::total() <= total,
                     qPrintable(QStringLiteral("%1 characters were laid out").arg(MeasuredText::total())));
            if (laidOut >= 0)
                QCOMPARE(MeasuredText::total(), laidOut);
            laidOut = MeasuredText::total();
            inspector.setFile(nullptr, QRVSubtitleSettings());
        }
    }

    // Per row: the text of the file that is long, and the column and role of the table's cell that
    // shows it.
    void tableCellsHoldWhatALineShows_data()
    {
        QTest::addColumn<Setter>("set");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("role");
        const int display = Qt::DisplayRole;
        QTest::newRow("name") << Setter(&File::setName) << int(QRVFileTableModel::NameColumn) << display;
        QTest::newRow("title") << Setter([](File *file, const QString &text) {
            file->file_movie()->setTitle(text);
        }) << int(QRVFileTableModel::TitleColumn)
                               << display;
        QTest::newRow("show") << Setter(setShowTitle) << int(QRVFileTableModel::ShowColumn) << display;
        QTest::newRow("format") << Setter(&File::setGeneralFormat) << int(QRVFileTableModel::FormatColumn)
                                << display;
        QTest::newRow("video") << Setter(&File::setVideoFormat) << int(QRVFileTableModel::VideoColumn)
                               << display;
        QTest::newRow("channels") << track(&Audio::setAudioChannels__String)
                                  << int(QRVFileTableModel::ChannelsColumn) << display;
        QTest::newRow("audio") << track(&Audio::setAudioCodec) << int(QRVFileTableModel::AudioColumn)
                               << display;
        QTest::newRow("folder tip") << Setter(setFolder) << int(QRVFileTableModel::NameColumn)
                                    << int(Qt::ToolTipRole);
        QTest::newRow("subtitles tip") << Setter(&File::setGeneralText_Language_List)
                                       << int(QRVFileTableModel::SubtitlesColumn) << int(Qt::ToolTipRole);
    }

    // The file's text of the row is 20,000, then 65,536 characters long: the table's cell holds the
    // same line's worth of it at either length, never more than a line across the screen shows.
    void tableCellsHoldWhatALineShows()
    {
        QFETCH(Setter, set);
        QFETCH(int, column);
        QFETCH(int, role);
        qsizetype shown = -1;
        for (const qsizetype length : {20000, 65536}) {
            testsupport::CatalogBuilder b(m_catalog.context());
            File *file = episodeFile(b);
            auto *audio = b.insert<Audio>();
            audio->setAudioID(1);
            audio->setAudioCodec(QStringLiteral("AAC"));
            audio->setAudio_file(file);
            set(file, testsupport::wordsText(QStringLiteral("Long"), length));

            QRVFileTableModel model(m_catalog.context());
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            model.setFileIDs({file->objectID()});
            const QString text = model.index(0, column).data(role).toString();
            QVERIFY(text.startsWith(QStringLiteral("Long")) || role == Qt::ToolTipRole);
            QVERIFY2(text.size() <= 2000,
                     qPrintable(QStringLiteral("a cell holds %1 characters").arg(text.size())));
            if (shown >= 0)
                QCOMPARE(text.size(), shown);
            shown = text.size();
            m_catalog.context()->deleteObject(file);
        }
    }

    void tableReadsOnlyTheTextsItShows_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("20,000") << 20000;
        QTest::newRow("65,536") << 65536;
    }

    // Every text of a saved file and of its audio tracks is long: showing each cell of its row reads
    // the texts of the columns shown (the name, the folder, the format, the video format, the
    // subtitle languages, the main track's channels and codec), not the File's and its tracks'
    // other technical texts.
    void tableReadsOnlyTheTextsItShows()
    {
        QFETCH(int, length);
        testsupport::CatalogBuilder b(m_catalog.context());
        File *file = b.file(QStringLiteral("film.mkv"), nullptr, b.location(QStringLiteral("Films")));
        auto *audio = b.insert<Audio>();
        audio->setAudioID(1);
        audio->setAudio_file(file);
        setEvery(file, testsupport::wordsText(QStringLiteral("Long"), length));
        QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));

        Context main(Context::MainQueue, m_catalog.coordinator()); // the window's, which has read nothing
        QRVFileTableModel model(&main);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ConvertedText::start();
        model.setFileIDs({file->objectID()}); // the tester reads the new row's cells
        for (int column = 0; column < QRVFileTableModel::ColumnCount; ++column)
            for (const int role : {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ToolTipRole)})
                model.index(0, column).data(role);
        const qsizetype converted = ConvertedText::stop();
        QVERIFY(model.index(0, QRVFileTableModel::NameColumn)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("Long")));
        QVERIFY2(converted <= 8 * qsizetype(length),
                 qPrintable(QStringLiteral("%1 characters were read").arg(converted)));
        m_catalog.context()->deleteObject(file);
        QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    }

    // Per row: the texts of a saved file that are long.
    void storedRowsShowWhatTheWholeTextsShow_data()
    {
        QTest::addColumn<Setter>("set");
        QTest::newRow("every text") << Setter(setEvery);
        QTest::newRow("texts cut in a cell") << Setter(setCutTexts);
        QTest::newRow("channels apart after the cut") << Setter(setChannelsApartAtTheEnd);
        QTest::newRow("codecs apart after the cut") << Setter(setCodecsApartAtTheEnd);
        QTest::newRow("a channel number across the cut") << Setter(setLongChannelNumber);
        QTest::newRow("subtitle languages") << Setter([](File *file, const QString &text) {
            file->setGeneralText_Language_List(text + QStringLiteral("|English"));
        });
    }

    // The cells and tool tips of a saved file's row, read from the store, are those its objects'
    // whole texts give (as shown while the context has unsaved changes), the main audio track the
    // same one.
    void storedRowsShowWhatTheWholeTextsShow()
    {
        QFETCH(Setter, set);
        File *file = savedFile(m_catalog, set, 65536);
        QVERIFY2(file, qPrintable(m_catalog.error()));
        QRVSubtitleSettings subtitles;
        subtitles.primaryLanguage = QStringLiteral("English");
        Context main(Context::MainQueue, m_catalog.coordinator()); // the window's, which has read nothing
        QRVFileTableModel stored(&main);
        QRVFileTableModel objects(m_catalog.context());
        testsupport::CatalogBuilder(m_catalog.context()).location(QStringLiteral("Unsaved"));
        QVERIFY(m_catalog.context()->hasChanges());
        for (QRVFileTableModel *model : {&stored, &objects}) {
            model->setSubtitleSettings(subtitles);
            model->setFileIDs({file->objectID()});
        }
        for (int column = 0; column < QRVFileTableModel::ColumnCount; ++column) {
            for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                QCOMPARE(stored.index(0, column).data(role), objects.index(0, column).data(role));
            QCOMPARE(stored.index(0, column).data(Qt::DecorationRole).isValid(),
                     objects.index(0, column).data(Qt::DecorationRole).isValid());
        }
        m_catalog.context()->rollback();
        m_catalog.context()->deleteObject(file);
        QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
    }

    void tableReadsTheHeadsOfTheTextsItCuts_data()
    {
        QTest::addColumn<Setter>("set");
        QTest::addColumn<QString>("channels"); // how the main track's channels cell begins
        QTest::newRow("texts cut in a cell") << Setter(setCutTexts) << QStringLiteral("Long");
        QTest::newRow("channels apart at the start") << Setter([](File *file, const QString &text) {
            file->file_audios().at(0)->setAudioChannels__String(QStringLiteral("2 ") + text);
            file->file_audios().at(1)->setAudioChannels__String(QStringLiteral("6 ") + text);
        }) << QStringLiteral("6 Long");
    }

    // The title, show, format, video format and the audio tracks' channels and codec of a saved
    // file are 20,000, then 65,536 characters long: reading its row from the store makes as many
    // characters into strings at either length, those a line shows and not the whole texts.
    void tableReadsTheHeadsOfTheTextsItCuts()
    {
        QFETCH(Setter, set);
        QFETCH(QString, channels);
        qsizetype read = -1;
        for (const qsizetype length : {20000, 65536}) {
            File *file = savedFile(m_catalog, set, length);
            QVERIFY2(file, qPrintable(m_catalog.error()));
            Context main(Context::MainQueue, m_catalog.coordinator());
            QRVFileTableModel model(&main);
            ConvertedText::start();
            model.setFileIDs({file->objectID()});
            const QString shown = model.index(0, QRVFileTableModel::ChannelsColumn).data().toString();
            const qsizetype converted = ConvertedText::stop();
            QVERIFY2(shown.startsWith(channels), qPrintable(shown.left(20)));
            QVERIFY2(converted < 20000, qPrintable(QStringLiteral("%1 characters were read").arg(converted)));
            if (read >= 0)
                QCOMPARE(converted, read);
            read = converted;
            m_catalog.context()->deleteObject(file);
            QVERIFY2(m_catalog.save(), qPrintable(m_catalog.error()));
        }
    }
};

QTEST_MAIN(TestFileInspectorTexts)
#include "tst_fileinspectortexts.moc"

/*
 * Scans one media file by its embedded tags and track data, then starts the TMDb match those tags
 * call for. start() queues startStep() on the context, which asks the media reader for the asset;
 * the answer returns to the context in assetRead(). There applyMetadata() fills the m_av fields
 * and the File, applyTechnicalData() stores codec, size and rates, and chooseMatch() reads the
 * m_av fields to pick TV search, movie search or route(). The tags must therefore be applied
 * before a match is chosen. Rows are passed between threads as object ids and looked up again on
 * the context.
 */
#include "scanning/QRVCollectAVDataOperation.h"

#include "core/Audio.h"
#include "core/File.h"
#include "core/QRVSubtitleCommon.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "scanning/MediaReader.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QDebug>
#include <QLocale>
#include <QTimeZone>

namespace {

// Form D splits a letter such as "é" into "e" and a combining mark, so dropping the marks leaves
// the plain letter. Letters that have no such split, "ø" for one, stay as they are.
QString withoutDiacritics(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
            category != QChar::Mark_Enclosing)
            out.append(c);
    }
    // Composes again what form D took apart without marks, such as Hangul syllables, which would
    // otherwise stay split into their parts.
    return out.normalized(QString::NormalizationForm_C);
}

// A track without a language: no code, or "und" (undetermined).
bool isUndetermined(const QString &code)
{
    return code.isEmpty() || code.compare(QLatin1String("und"), Qt::CaseInsensitive) == 0;
}

// Never returns an empty text, which the length test on the subtitle list in applyTechnicalData()
// relies on.
QString languageName(const QString &code)
{
    const QString name = QRVSubtitleCommon::languageNameForCode(code);
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

} // namespace

QString QRVCollectAVDataOperation::getMediaInfo(quint32 code)
{
    return QRVAVAsset::nameForFourCC(code);
}

QString QRVCollectAVDataOperation::aspectRatioText(double width, double height)
{
    // Written as "not greater than zero" so that NaN is turned away together with zero and
    // negative sizes.
    if (!(width > 0) || !(height > 0))
        return QString();
    // The ratio is cut, not rounded: 1920 / 1080 prints as "1.777778" and becomes "1.77". That is
    // why the table lists neighbouring values such as 1.77 and 1.78 for one name. A ratio outside
    // the table keeps its digits: 1998 x 1080 gives "1.85:1".
    const QString ratio = QString::asprintf("%f", width / height).left(4);
    static const QHash<QString, QString> known = {
        {QStringLiteral("1.78"), QStringLiteral("16:9")},  {QStringLiteral("1.77"), QStringLiteral("16:9")},
        {QStringLiteral("1.34"), QStringLiteral("4:3")},   {QStringLiteral("1.33"), QStringLiteral("4:3")},
        {QStringLiteral("2.35"), QStringLiteral("21:9")},  {QStringLiteral("2.39"), QStringLiteral("2.40:1")},
        {QStringLiteral("1.40"), QStringLiteral("14:10")}, {QStringLiteral("1.90"), QStringLiteral("19:10")},
    };
    const auto it = known.constFind(ratio);
    return it != known.constEnd() ? *it : ratio + QStringLiteral(":1");
}

// Adding 500 before the division rounds to the nearest thousand: 127600 gives "128 Kbps". The
// English locale groups digits whatever the system language, so 5128000 gives "5,128 Kbps". A
// negative rate counts as 0.
QString QRVCollectAVDataOperation::rateText(qint64 rate)
{
    // Kilobytes of 1000, whole numbers, as a byte-count formatter limited to KB writes them.
    const qint64 kilo = (std::max<qint64>(rate, 0) + 500) / 1000;
    return QLocale(QLocale::English).toString(kilo) + QStringLiteral(" Kbps");
}

QString QRVCollectAVDataOperation::channelsText(int channels)
{
    // As MediaInfoLib words it for the other formats, so every reader of the catalog shows one text.
    return channels == 1 ? QStringLiteral("1 channel") : QStringLiteral("%1 channels").arg(channels);
}

QString QRVCollectAVDataOperation::searchText(const QString &title)
{
    QString text = title;
    // The space is part of the pattern, so "Amélie (2001)" is searched as "Amelie", while a title
    // that opens with a parenthesis, such as "(500) Days", is not cut there.
    const qsizetype paren = text.indexOf(QLatin1String(" ("));
    if (paren >= 0)
        text = text.left(paren);
    return withoutDiacritics(text);
}

void QRVCollectAVDataOperation::start()
{
    // Ends at once without reading anything, since the embedded tags have no part in a hinted
    // match.
    if (isHinted()) {
        setFinished(true);
        return;
    }
    if (isCancelled() || !isMovieFile(loadURL())) {
        finishUntouched();
        return;
    }
    setFinished(false);
    // The shared pointer keeps the operation alive until the queued step has run; the read
    // callback below does the same.
    auto keep = std::static_pointer_cast<QRVCollectAVDataOperation>(shared_from_this());
    managedObjectContext()->perform([keep] { keep->startStep(); });
}

void QRVCollectAVDataOperation::startStep()
{
    // Cancellation is tested again because time may have passed while this step waited in the
    // context's queue.
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    File *file = fileForScan();
    if (!file) {
        setFinished(true);
        return;
    }
    // Read by the media reader's helper; the answer comes back to the context's thread.
    const QString urlString = loadURL().toString(QUrl::FullyEncoded);
    // Only the id goes into the callback. The File row belongs to the context and may be deleted
    // while the helper reads, so assetRead() looks it up anew.
    const store::ObjectID fileId = file->objectID();
    auto keep = std::static_pointer_cast<QRVCollectAVDataOperation>(shared_from_this());
    setReadTicket(MediaReader::shared().readAsset(urlString, [keep, urlString,
                                                              fileId](const MediaReader::Result &result) {
        // A file in an unrecognised format is only logged, while a failed read is counted. Both
        // still go on to assetRead(), so the operation is ended there or by the match and does not
        // hang on a bad file.
        if (result.status == MediaReader::Status::NotRecognised)
            qCWarning(lcScanning).noquote()
                << "Could not read media file" << urlString << "-" << result.error;
        else if (result.status == MediaReader::Status::Failed)
            keep->countFailedRead();
        keep->managedObjectContext()->perform([keep, fileId, result] { keep->assetRead(fileId, result); });
    }));
}

void QRVCollectAVDataOperation::assetRead(const store::ObjectID &fileId, const MediaReader::Result &result)
{
    // The read has answered, so its ticket is cleared before any of the exits below.
    setReadTicket(0);
    auto *file = static_cast<File *>(managedObjectContext()->existingObjectWithID(fileId));
    if (isCancelled() || !file) {
        setFinished(true);
        return;
    }
    applyMetadata(result.asset, file);

    // The stored audio count marks technical data as already taken. Skipping on a nonzero count
    // keeps a rescan from inserting the same Audio rows twice; with a count of zero there are no
    // rows from here to repeat.
    const std::optional<qint64> audioCount = file->generalAudioCount();
    if (!audioCount || *audioCount == 0)
        applyTechnicalData(result.asset, file, managedObjectContext());
    // Sidecar files come and go between scans: refreshed every time, as for the other files.
    if (UserDefaults::standard()->boolForKey(QStringLiteral("subtitlesScanExternalFiles")))
        updateSidecarSubtitles(file);
    chooseMatch(file);
}

// Several tags compete for m_avTitle. The common title comes first, the album fills in only when
// no title is set, and the show name replaces either one. An episode titled "Pilot" with a show
// tag is thus searched by its show, in whatever order the iTunes items arrive.
void QRVCollectAVDataOperation::applyMetadata(const QRVAVAsset &asset, File *file)
{
    for (const QRVMetadataItem &item : asset.commonMetadata()) {
        if (item.commonKey == QLatin1String("title"))
            m_avTitle = item.stringValue;
        else if (item.commonKey == QLatin1String("software"))
            file->setGeneralEncoded_Library(item.stringValue);
    }
    for (const QRVMetadataItem &item : asset.iTunesMetadata()) {
        const QString &id = item.identifier;
        if (id == QStringLiteral("itsk/\u00A9alb")) {
            if (m_avTitle.isEmpty())
                m_avTitle = item.stringValue;
        } else if (id == QLatin1String("itsk/purd")) {
            // The reader's own date is preferred; the text form is parsed only when that date is
            // invalid. If neither works, both date fields of the File keep their values.
            QDateTime date = item.dateValue;
            if (!date.isValid() && !item.stringValue.isEmpty()) {
                date = QLocale(QStringLiteral("en_US_POSIX"))
                           .toDateTime(item.stringValue, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                // The parsed text carries no zone. Setting it keeps the clock fields and only
                // declares them to be UTC, so "2012-03-04 05:06:07" means 05:06:07 UTC, not a time
                // converted from local time.
                if (date.isValid())
                    date.setTimeZone(QTimeZone::utc());
            }
            if (date.isValid()) {
                file->setCreated(date);
                file->setMedia_purchased(date);
            }
        } else if (id == QStringLiteral("itsk/\u00A9pub")) {
            file->setMedia_publisher(item.stringValue);
        } else if (id == QStringLiteral("itsk/\u00A9enc")) {
            file->setGeneralEncodedBy(item.stringValue);
        } else if (id == QStringLiteral("itsk/\u00A9too")) {
            // The common "software" item was handled in the first loop and takes precedence; this
            // tag only fills a gap.
            if (file->generalEncoded_Library().isEmpty())
                file->setGeneralEncoded_Library(item.stringValue);
        } else if (id == QLatin1String("itsk/apID")) {
            // Only the presence of the account tag counts. Its value is not stored.
            if (!item.stringValue.isEmpty())
                file->setMedia_supplier(QStringLiteral("Apple iTunes"));
        } else if (id == QStringLiteral("itsk/\u00A9day")) {
            // May be an invalid date; both searches test isValid() before they add a year.
            m_avReleaseDate = item.dateValue;
        } else if (id == QLatin1String("itsk/tvsh")) {
            m_avTitle = item.stringValue;
        } else if (id == QLatin1String("itsk/tvsn")) {
            m_avSeason = item.numberValue;
        } else if (id == QLatin1String("itsk/tves")) {
            m_avEpisode = item.numberValue;
        }
    }
}

// Works from the first video track and returns before writing anything when there is none. The
// audio count then stays unset, so a later scan tries again.
void QRVCollectAVDataOperation::applyTechnicalData(const QRVAVAsset &asset, File *file,
                                                   store::Context *context)
{
    const QList<QRVAVTrack> visual = asset.tracksOfType(QRVAVTrack::Type::Video);
    if (visual.isEmpty())
        return;
    const QRVAVTrack &video = visual.first();
    qint64 total = 0;

    if (video.mediaSubType != 0) {
        QString name = getMediaInfo(video.mediaSubType);
        // A name containing "MPEG-4" is split over two fields: the full name goes to the format
        // version and the plain family name to the format.
        if (name.contains(QLatin1String("MPEG-4"))) {
            file->setGeneralFormat_Version(name);
            name = QStringLiteral("MPEG-4");
        }
        file->setGeneralFormat(name);
        if (video.depth != 0)
            file->setVideoBitDepth__String(QString::number(video.depth) + QStringLiteral(" bit"));
    }
    // The video format follows the codec (every codec stored as AVC would be wrong).
    const QString videoFormat = QRVAVAsset::videoFormatForFourCC(video.mediaSubType);
    file->setVideoFormat(videoFormat.isEmpty() ? getMediaInfo(video.mediaSubType) : videoFormat);
    file->setVideoHeight(video.height);
    file->setVideoWidth(video.width);
    // A zero height would give "inf:1": then no ratio is stored.
    const QString ratio = aspectRatioText(video.width, video.height);
    if (!ratio.isEmpty())
        file->setVideoDisplayAspectRatio__String(ratio);
    // "und" (undetermined) is no language: stored as MediaInfoLib reads the same track, empty.
    file->setVideoLanguage(isUndetermined(video.languageCode) ? QString() : video.languageCode);
    file->setVideoFrameRate__String(QString::asprintf("%f", video.nominalFrameRate));
    file->setVideoBitRate__String(rateText(video.estimatedDataRate));
    // The total adds up unrounded rates and is formatted once at the end, so the rounding of
    // single tracks does not pile up: 5000000 video and 128000 audio give "5,128 Kbps".
    total = video.estimatedDataRate;
    // Stored in milliseconds: 61.5 seconds become 61500, and any fraction of a millisecond is
    // dropped.
    file->setGeneralDuration(qint64(asset.durationSeconds() * 1000.0));

    qint64 audioCount = 0;
    for (const QRVAVTrack &track : asset.tracksOfType(QRVAVTrack::Type::Audio)) {
        if (track.mediaSubType == 0 && track.codecName.isEmpty())
            continue; // no format description
        // Inserted only after the check above, so a skipped track leaves no empty row and is not
        // counted.
        auto *audio = context->insert<Audio>();
        if (track.channels != 0)
            audio->setAudioChannels__String(channelsText(track.channels));
        // Rates of 1000 Hz or less are left out; 44100 gives "44.1 kHz" and 48000 gives "48.0
        // kHz".
        if (track.sampleRate != 0 && track.sampleRate > 1000)
            audio->setAudioSamplingRate__String(QString::asprintf("%.1f kHz", track.sampleRate / 1000.0));
        audio->setAudioBitDepth__String(track.bitsPerChannel != 0
                                            ? QStringLiteral("%1 bits").arg(track.bitsPerChannel)
                                            : QString(QLatin1String("")));
        audio->setAudioBitRate_Mode(QString(QLatin1String("")));
        audio->setAudioBitRate__String(rateText(track.estimatedDataRate));
        audio->setAudioFormat_Profile(track.channelLayoutName.isNull() ? QString(QLatin1String(""))
                                                                       : track.channelLayoutName);
        audio->setAudioCodec(getMediaInfo(track.mediaSubType));
        audio->setAudioID(track.trackID);
        // The same for an audio track.
        audio->setAudioLanguage__String(
            isUndetermined(track.languageCode) ? QString() : languageName(track.languageCode));
        file->addFile_audiosObject(audio);
        total += track.estimatedDataRate;
        ++audioCount;
    }

    QString list;
    for (const auto type : {QRVAVTrack::Type::Subtitle, QRVAVTrack::Type::ClosedCaption}) {
        for (const QRVAVTrack &track : asset.tracksOfType(type)) {
            list += languageName(track.languageCode) + QStringLiteral(" / ");
            total += track.estimatedDataRate;
        }
    }
    file->setGeneralOverallBitRate__String(rateText(total));
    // Each entry adds a name of at least one character plus the three of " / ", so a list shorter
    // than 4 can only be empty. Otherwise the last separator is cut: "English / French / " becomes
    // "English / French".
    file->setGeneralText_Language_List(list.size() < 4 ? QString(QLatin1String(""))
                                                       : list.left(list.size() - 3));
    // Written last, after the Audio rows are linked; assetRead() uses this count to decide whether
    // to come here again.
    file->setGeneralAudioCount(audioCount);
}

// A File that already has a title is not matched again. The TV search needs both a title and an
// episode number; a title alone means a movie, and without a title route() decides, even if an
// episode number was found.
void QRVCollectAVDataOperation::chooseMatch(File *file)
{
    if (file->file_movie()) {
        setFinished(true);
        return;
    }
    if (!m_avTitle.isEmpty() && m_avEpisode) {
        // A missing season is filled in from the episode number: episode 12 gets season 1, episode
        // 305 gets season 0.
        if (!m_avSeason)
            m_avSeason = *m_avEpisode < 100 ? 1 : 0;
        collectTVShowData(file);
    } else if (!m_avTitle.isEmpty()) {
        collectMovieData(file);
    } else {
        route(file);
    }
}

void QRVCollectAVDataOperation::collectMovieData(File *file)
{
    // All values go into one arg() call, which fills the markers in a single pass. Percent codes
    // in an encoded title, such as "%20", are then not mistaken for markers.
    QString request = QStringLiteral("search/movie?query=%1&language=%2")
                          .arg(QRVCommon::TMDb::encodeQueryValue(searchText(m_avTitle)),
                               QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::getSecondaryLanguage()));
    if (m_avReleaseDate.isValid() &&
        !UserDefaults::standard()->boolForKey(QStringLiteral("omitAVFoundationMovieReleaseDate")))
        request += QStringLiteral("&year=%1").arg(m_avReleaseDate.toLocalTime().date().year());
    request +=
        QStringLiteral("&api_key=%1").arg(QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()));
    // The last argument says that this is not the search with the year raised by one.
    searchMovie(file, QRVCommon::TMDb::tmdbApiUrlString(request), false);
}

void QRVCollectAVDataOperation::collectTVShowData(File *file)
{
    // Set before the search is sent, so the steps that follow its answer find the operation in TV
    // mode.
    isTVShow = true;
    QString request = QStringLiteral("search/tv?query=%1&api_key=%2&language=%3")
                          .arg(QRVCommon::TMDb::encodeQueryValue(searchText(m_avTitle)),
                               QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey()),
                               QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::getSecondaryLanguage()));
    // The setting works the other way round from the movie search: there it leaves the year out,
    // here it adds it.
    if (m_avReleaseDate.isValid() &&
        UserDefaults::standard()->boolForKey(QStringLiteral("useAVFoundationShowReleaseDate")))
        request += QStringLiteral("&first_air_date_year=%1").arg(m_avReleaseDate.toLocalTime().date().year());
    // Season and episode are not part of the URL. Episodes of one show thus ask for the same URL,
    // as long as their year parameter agrees, and searchTVShow() can reuse its last answer.
    const QString urlString = QRVCommon::TMDb::tmdbApiUrlString(request);
    const int season = int(m_avSeason.value_or(0));
    const int episode = int(m_avEpisode.value_or(0));
    // The empty map says that no specific episode was chosen by hand.
    searchTVShow(file, urlString, season, episode, QVariantMap());
}

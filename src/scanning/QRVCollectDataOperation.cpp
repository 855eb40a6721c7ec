/*
 * Works on one movie file: a scan stores a File row for a url and matches it if it has no title,
 * while a match by hand gives a stored File a new title. start() moves the work onto the context,
 * where the scan step or the hinted step ends in route(), which picks the TV or the film branch. A
 * scan can read the technical data while the matching runs, and setFinished() holds back the end
 * until both are done. Scans save into a context they share; a match by hand has a child context
 * that is saved or rolled back as a whole.
 */
#include "scanning/QRVCollectDataOperation.h"

#include "core/Audio.h"
#include "core/File.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "core/QRVSubtitleCommon.h"
#include "mediadata/LoggedName.h"
#include "mediadata/MediaFileChecks.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVCommonDelete.h"
#include "scanning/ScanContext.h"
#include "scanning/ScanningLog.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QUuid>

// For a scan. The context is shared with the scan's other operations, so a failed save must not
// leave its changes behind (see saveScanContext()).
QRVCollectDataOperation::QRVCollectDataOperation(const QString &url, std::shared_ptr<store::Context> context,
                                                 const QString &currentLocation,
                                                 const QString &primaryLanguage,
                                                 const QString &secondaryLanguage)
    : m_loadURL(QUrl(url, QUrl::StrictMode)), m_context(std::move(context)),
      m_currentLocationId(currentLocation), m_metadataLanguage(primaryLanguage),
      m_secondaryMetadataLanguage(secondaryLanguage)
{
    if (!m_loadURL.isValid())
        m_loadURL = QUrl(url); // tolerant parse; a bad URL then fails the movie-file test
    setName(QStringLiteral("collect ") + m_loadURL.fileName());
    MediaReader::shared().prepare(); // the helper starts while the walk goes on
}

// For a match by hand with a title. The work goes into a child of the main context, so a failed
// match can be rolled back there. With an empty hint route() uses the File's name instead.
QRVCollectDataOperation::QRVCollectDataOperation(const QString &fileId, const QString &locationId,
                                                 const QString &titleHint, quint64 selectedIndex,
                                                 const QString &primaryLanguage,
                                                 const QString &secondaryLanguage,
                                                 store::Context *mainContext)
    : m_context(makeSharedChildContext(mainContext)), m_currentLocationId(locationId), m_fileId(fileId),
      m_metadataLanguage(primaryLanguage), m_secondaryMetadataLanguage(secondaryLanguage),
      m_movieTitleHint(titleHint), m_selectedIndex(selectedIndex), m_isHinted(true)
{
    setName(QStringLiteral("match ") + fileId);
}

QRVCollectDataOperation::QRVCollectDataOperation(const QString &fileId, const QString &locationId,
                                                 const QJsonObject &movieResult,
                                                 const QString &primaryLanguage,
                                                 const QString &secondaryLanguage,
                                                 store::Context *mainContext)
    : m_context(makeSharedChildContext(mainContext)), m_currentLocationId(locationId), m_fileId(fileId),
      m_metadataLanguage(primaryLanguage), m_secondaryMetadataLanguage(secondaryLanguage),
      m_movieResult(movieResult), m_isHinted(true)
{
    setName(QStringLiteral("match ") + fileId);
}

QRVCollectDataOperation::QRVCollectDataOperation(const QString &fileId, const QString &locationId,
                                                 const QVariantMap &episodeHint,
                                                 const QString &primaryLanguage,
                                                 const QString &secondaryLanguage,
                                                 store::Context *mainContext)
    : m_context(makeSharedChildContext(mainContext)), m_currentLocationId(locationId), m_fileId(fileId),
      m_metadataLanguage(primaryLanguage), m_secondaryMetadataLanguage(secondaryLanguage),
      m_episodeHint(episodeHint), m_isHinted(true)
{
    setName(QStringLiteral("match ") + fileId);
}

QRVCollectDataOperation::~QRVCollectDataOperation() = default;

// shared_from_this() needs a std::shared_ptr that already owns the operation; without one it
// throws.
std::shared_ptr<QRVCollectDataMatching> QRVCollectDataOperation::self()
{
    return std::static_pointer_cast<QRVCollectDataOperation>(shared_from_this());
}

// Judges by the name first and tests the file last, so the warning appears just for names that
// look like a movie. The endings .mkv and .divx count at once, in upper or lower case; another
// name counts if one of its MIME types begins with video/.
bool QRVCollectDataOperation::isMovieFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    const QString upper = path.toUpper();
    const bool nameSaysMovie =
        upper.endsWith(QLatin1String(".MKV")) || upper.endsWith(QLatin1String(".DIVX"));
    bool typeSaysMovie = false;
    if (!nameSaysMovie) {
        // By name only: every candidate type counts (".ts" is also a translation file by name).
        static const QMimeDatabase db;
        const QList<QMimeType> types = db.mimeTypesForFileName(QFileInfo(path).fileName());
        for (const QMimeType &type : types) {
            if (type.name().startsWith(QLatin1String("video/"))) {
                typeSaysMovie = true;
                break;
            }
        }
    }
    if (!nameSaysMovie && !typeSaysMovie)
        return false;
    if (!isRegularMediaFile(path)) {
        qCWarning(lcScanning).noquote()
            << "Skipping" << loggedname::escaped(QFile::encodeName(path)) << "- not a regular file";
        return false;
    }
    return true;
}

UrlSession *QRVCollectDataOperation::session()
{
    if (!m_session)
        m_session = UrlSession::shared();
    return m_session;
}

QObject *QRVCollectDataOperation::startContext() const
{
    return m_context->threadObject();
}

// Queues the work, or ends at once if the operation is cancelled or the url is no movie file. A
// match by hand skips the file test, as it has a File id and no url.
void QRVCollectDataOperation::start()
{
    if (!isCancelled() && (m_isHinted || isMovieFile(m_loadURL))) {
        setFinished(false);
        auto keep = std::static_pointer_cast<QRVCollectDataOperation>(shared_from_this());
        m_context->perform([keep] {
            if (keep->m_isHinted)
                keep->startHintedStep();
            else
                keep->startScanStep();
        });
        return;
    }
    // A match by hand gets here when it was cancelled. It ends through setFinished(), which rolls
    // its context back and reports no failure.
    if (m_isHinted)
        setFinished(true);
    else
        finishUntouched();
}

void QRVCollectDataOperation::finishUntouched()
{
    // Nothing of the shared context was touched: nothing to save and nothing to let go of, so a
    // queue of cancelled operations empties at once.
    m_completed = true;
    finish();
}

// Finds the File for the url or inserts it; the result is null if the Location is not in the
// store. Size and date are set on each successful call, so a file replaced on disk gets its new
// ones.
File *QRVCollectDataOperation::fileForScan()
{
    store::Context *ctx = m_context.get();
    const QString localPath = m_loadURL.toLocalFile();
    const QFileInfo info(localPath);
    const qint64 size = info.size();
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    const QString name = m_loadURL.fileName();
    const QString path = m_loadURL.toString(QUrl::FullyEncoded);

    store::FetchRequest locationRequest(Location::entityName());
    locationRequest.predicate = store::Predicate::format(QStringLiteral("id==%@"), {m_currentLocationId});
    locationRequest.fetchLimit = 1;
    const QList<Location *> locations = ctx->fetch<Location>(locationRequest);
    if (locations.isEmpty())
        return nullptr;
    Location *location = locations.first();

    // By its path alone, then name and Location in memory: the store answers a path from its index
    // at once, while with all three terms it may walk every File of the Location, whose number
    // grows with the scan.
    store::FetchRequest fileRequest(File::entityName());
    fileRequest.predicate = store::Predicate::format(QStringLiteral("path=%@"), {path});
    File *file = nullptr;
    for (File *candidate : ctx->fetch<File>(fileRequest)) {
        if (candidate->name() == name && candidate->file_location() == location) {
            file = candidate;
            break;
        }
    }
    if (!file) {
        file = ctx->insert<File>();
        file->setId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        file->setName(name);
        file->setPath(path);
        file->setFile_location(location);
    }
    file->setSize(size);
    file->setCreated(created);
    return file;
}

void QRVCollectDataOperation::startScanStep()
{
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    File *file = fileForScan();
    if (!file) {
        setFinished(true);
        return;
    }
    // A count that is missing or 0 leads to a read, so a File that got no values last time has
    // another try, and one without sound is read at each scan.
    const std::optional<qint64> audioCount = file->generalAudioCount();
    const bool readsFile = (!audioCount || *audioCount == 0) && !isCancelled();
    // A File without a title is matched next: its first search can travel while the file is read.
    if (readsFile && !file->file_movie())
        sendRequestEarly(firstRequestUrl(file->name()));
    // Must stand before route(), which calls setFinished() at once for a File that has a title:
    // with m_reading set, the end then waits for the values.
    if (readsFile)
        readTechnicalData(file); // the sidecar part follows the technical data
    else if (UserDefaults::standard()->boolForKey(QStringLiteral("subtitlesScanExternalFiles")))
        updateSidecarSubtitles(file);
    route(file);
}

void QRVCollectDataOperation::updateSidecarSubtitles(File *file)
{
    const QString current = file->generalText_Language_List();
    const std::optional<QString> currentList =
        current.isNull() ? std::nullopt : std::optional<QString>(current);
    const std::optional<QString> sidecars =
        QRVSubtitleCommon::externalSubtitleString(file->name(), file->path());
    if (!sidecars)
        qCWarning(lcScanning).noquote()
            << "Sidecar subtitles of" << file->path() << "not refreshed: the folder cannot be listed";
    // Written just when the text differs, so an unchanged list causes no change to save.
    const std::optional<QString> updated = QRVSubtitleCommon::replacingSidecarPart(currentList, sidecars);
    if (updated && *updated != current)
        file->setGeneralText_Language_List(*updated);
}

// Starts the read and lets the matching go on meanwhile. The callback goes back to the context
// before it touches the File, which it finds again by its id.
void QRVCollectDataOperation::readTechnicalData(File *file)
{
    m_reading = true;
    const QString urlString = m_loadURL.toString(QUrl::FullyEncoded);
    const store::ObjectID fileId = file->objectID();
    auto keep = std::static_pointer_cast<QRVCollectDataOperation>(shared_from_this());
    MediaReader &reader = MediaReader::shared();
    const quint64 ticket =
        reader.read(urlString, [keep, urlString, fileId](const MediaReader::Result &result) {
            // Whatever the status, technicalDataRead() follows, if need be without values: it
            // clears m_reading, and without that a waiting setFinished() would not be completed.
            std::optional<TechnicalValues> values;
            if (result.status == MediaReader::Status::Read)
                values = result.values;
            else if (result.status == MediaReader::Status::NotRecognised)
                qCWarning(lcScanning).noquote() << "QRVMediaInfoWrapper could not open path" << urlString;
            else
                keep->countFailedRead();
            keep->m_context->perform([keep, fileId, values] { keep->technicalDataRead(fileId, values); });
        });
    setReadTicket(ticket);
}

// Works together with cancel(): this stores the ticket and then looks at the cancelled state,
// while cancel() sets the state and then reads the ticket. In whichever order they meet, at least
// one of them sees both and abandons the read. Ticket 0 means that no read is under way.
void QRVCollectDataOperation::setReadTicket(quint64 ticket)
{
    m_readTicket = ticket;
    if (ticket != 0 && isCancelled()) // a cancel that came before the ticket was known
        MediaReader::shared().abandon(ticket);
}

// The counter is optional. A cancelled operation is not counted, since its read may have ended
// because it was abandoned.
void QRVCollectDataOperation::countFailedRead()
{
    if (m_failureCount && !isCancelled())
        ++*m_failureCount;
}

// The state must be set first, as setReadTicket() relies on it. This does not end a running
// operation; its steps see the state and call setFinished().
void QRVCollectDataOperation::cancel()
{
    Operation::cancel();
    cancelRequests();
    // The helper asked for ahead of this read is no longer needed.
    MediaReader::shared().cancelPrepare();
    if (const quint64 ticket = m_readTicket.load())
        MediaReader::shared().abandon(ticket);
}

// Takes the result of the read on the context. m_reading is cleared first, or the setFinished()
// below would be put off again. If the File is gone, the values are dropped but the operation can
// still end.
void QRVCollectDataOperation::technicalDataRead(const store::ObjectID &fileId,
                                                const std::optional<TechnicalValues> &values)
{
    m_reading = false;
    setReadTicket(0);
    if (auto *file = static_cast<File *>(m_context->existingObjectWithID(fileId))) {
        if (values)
            copyTechnicalData(*values, file, m_context.get());
        // Has to follow copyTechnicalData(), which replaces the whole language list with the one
        // from the read.
        if (UserDefaults::standard()->boolForKey(QStringLiteral("subtitlesScanExternalFiles")))
            updateSidecarSubtitles(file);
    }
    // Here the matching was done before the read and its end was put off. If the flag is not set,
    // the matching still runs and ends the operation itself.
    if (m_finishAfterRead) {
        m_finishAfterRead = false;
        setFinished(true);
    }
}

void QRVCollectDataOperation::copyTechnicalData(const TechnicalValues &v, File *file, store::Context *context)
{
    file->setGeneralAudioCount(v.audioCount);
    file->setGeneralDuration(v.duration);
    file->setGeneralEncoded_Date(v.encodedDate);
    file->setGeneralEncoded_Library(v.encodedLibrary);
    file->setGeneralEncodedBy(v.encodedBy);
    file->setGeneralFormat(v.format);
    file->setGeneralFormat_Version(v.formatVersion);
    file->setGeneralOverallBitRate__String(v.overallBitRate);
    file->setGeneralOverallBitRate_Mode(v.overallBitRateMode);
    file->setGeneralStreamSize(v.streamSize);
    file->setGeneralText_Language_List(v.textLanguages);
    file->setGeneralVideo_Format_List(v.videoFormats);
    file->setVideoBitDepth__String(v.videoBitDepth);
    file->setVideoBitRate__String(v.videoBitRate);
    file->setVideoDisplayAspectRatio__String(v.videoAspectRatio);
    file->setVideoFormat(v.videoFormat);
    file->setVideoFrameRate__String(v.videoFrameRate);
    file->setVideoHeight(v.videoHeight);
    file->setVideoLanguage(v.videoLanguage);
    file->setVideoStreamSize(v.videoStreamSize);
    file->setVideoWidth(v.videoWidth);
    file->setVideoMultiView_Count(v.videoMultiViewCount);
    file->setVideoMultiView_Layout(v.videoMultiViewLayout);

    // Falls back to the application when no encoder is named. It must follow the plain copy above,
    // which would overwrite it.
    if (file->generalEncodedBy().isEmpty())
        file->setGeneralEncodedBy(v.encodedApplication);

    // With SBS anywhere in the name, in upper or lower case, a count that is missing, 0 or 1
    // becomes -2. A count of 2 or more stays as read.
    if (file->videoMultiView_Count().value_or(0) < 2 && file->name().toUpper().contains(QLatin1String("SBS")))
        file->setVideoMultiView_Count(-2);

    // Deleting the old rows makes a second read replace the audio tracks instead of adding to
    // them. The loop runs over its own list, so the deletions do not disturb it.
    const QList<Audio *> oldAudios = file->file_audios();
    for (Audio *audio : oldAudios)
        context->deleteObject(audio);

    for (const AudioValues &values : v.audios) {
        auto *audio = context->insert<Audio>();
        fillAudio(values, audio);
        file->addFile_audiosObject(audio);
    }
}

void QRVCollectDataOperation::fillAudio(const AudioValues &v, Audio *audio)
{
    audio->setAudioBitDepth__String(v.bitDepth);
    audio->setAudioBitRate_Mode(v.bitRateMode);
    audio->setAudioBitRate__String(v.bitRate);
    audio->setAudioChannels__String(v.channels);
    audio->setAudioCodec(v.codec);
    audio->setAudioFormat(v.format);
    audio->setAudioFormat_Profile(v.formatProfile);

    audio->setAudioID(v.id);
    audio->setAudioLanguage__String(v.language);
    audio->setAudioSamplingRate__String(v.samplingRate);

    // Comes last, because it reads the values just set from the row and rewrites some of them.
    fixAudioValues(audio);
}

// Finds the File in the child context and remembers its present title. If the File no longer
// exists, route() gets null and ends the operation.
void QRVCollectDataOperation::startHintedStep()
{
    store::FetchRequest request(File::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("id==%@"), {m_fileId});
    request.fetchLimit = 1;
    const QList<File *> files = m_context->fetch<File>(request);
    File *file = files.isEmpty() ? nullptr : files.first();
    // The old title stays linked until the new match links another one (see finishHinted), so a
    // failed match leaves the File as it was.
    if (file && file->file_movie())
        m_previousTitle = file->file_movie()->objectID();
    route(file);
}

// Chooses how the File is matched, or ends the operation if there is nothing to do. The order
// counts: a chosen episode, then a chosen film, then the text, which goes to the TV branch if a
// show match is found in it and else to the film branch.
void QRVCollectDataOperation::route(File *file)
{
    if (!file) {
        setFinished(true);
        return;
    }
    // In a scan a File with a title is done; a match by hand goes on, since it is there to replace
    // the title.
    if (file->file_movie() && !m_isHinted) {
        setFinished(true);
        return;
    }
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    if (!m_episodeHint.isEmpty()) {
        collectTVShowData(file, nullptr, m_episodeHint);
        return;
    }
    // The film is wrapped as a search answer with one entry in results, the form in which TMDb's
    // own search answers come.
    if (!m_movieResult.isEmpty()) {
        // The chosen result stands alone: no search, no index into one.
        saveMovieData(file, QJsonObject{{QStringLiteral("results"), QJsonArray{m_movieResult}}}, true);
        return;
    }
    const QString name = (m_isHinted && !m_movieTitleHint.isEmpty()) ? m_movieTitleHint : file->name();
    const QList<QRVCommon::TMDb::ShowMatch> matches = QRVCommon::TMDb::getShowMatches(name);
    if (!matches.isEmpty()) {
        const QRVCommon::TMDb::ShowMatch first = matches.first();
        collectTVShowData(file, &first, QVariantMap());
    } else {
        collectMovieData(file, false);
    }
}

// Saves or undoes a match by hand. performAndWait() returns when this is done, so m_failure is
// settled before setFinished() ends the operation.
void QRVCollectDataOperation::finishHinted()
{
    store::Context *ctx = m_context.get();
    ctx->performAndWait([this, ctx] {
        if (!matchMade()) {
            // Nothing of a match that could not be made reaches the catalog: the File keeps
            // what it had.
            ctx->rollback();
            if (!isCancelled()) {
                m_failure = matchFailure().isEmpty()
                                ? QStringLiteral("TMDb gave no usable answer for the title.")
                                : matchFailure();
                qCWarning(lcScanning).noquote()
                    << "Match by hand of file" << m_fileId << "could not be made:" << m_failure;
            }
            return;
        }
        // The old title goes when this File was its last one. If the new match is the same title,
        // it still has the File and stays. People and companies are cleaned up after the deletion,
        // since that is what can leave them without titles.
        if (!m_previousTitle.isNull()) {
            auto *previous = static_cast<Movie *>(ctx->existingObjectWithID(m_previousTitle));
            if (previous && !previous->isDeleted() && previous->movie_files().isEmpty()) {
                ctx->deleteObject(previous);
                QRVCommon::Delete::deletePeopleAndCompaniesWithoutTitles(ctx);
            }
        }
        store::StoreError error;
        // A failed save undoes the whole match, the deletion of the old title included.
        if (!ctx->save(&error)) {
            qCWarning(lcScanning).noquote() << "Error occurred during match update" << error.description;
            m_failure = QStringLiteral("The catalog could not be saved: %1").arg(error.description);
            ctx->rollback();
        }
    });
}

// Started steps end here; false merely marks the operation as not completed. An end asked for
// while the read still runs is put off until technicalDataRead() calls again.
void QRVCollectDataOperation::setFinished(bool finished)
{
    if (!finished) {
        m_completed = false;
        return;
    }
    if (m_reading) {
        // The read's values belong in this save: it ends the operation once they are stored.
        m_finishAfterRead = true;
        return;
    }
    // exchange() lets one call through even if two come at once. The test of m_reading has to
    // stand before it: a call that is put off must not use up the flag, or the repeated call would
    // be turned away and the operation would not end.
    if (m_finishing.exchange(true)) {
        qCWarning(lcScanning).noquote() << "Collect operation finished twice:" << name();
        return;
    }
    dropMatchCaches();
    m_session = nullptr;
    if (m_isHinted) {
        finishHinted();
        m_completed = true;
        finish();
        return;
    }
    // The save runs on the context before the operation ends, so the next operation of the scan
    // (and the end-of-scan clean-up) always sees it.
    auto keep = std::static_pointer_cast<QRVCollectDataOperation>(shared_from_this());
    m_context->perform([keep] {
        keep->saveScanContext();
        keep->m_completed = true;
        keep->finish();
    });
}

// Saves what the operation changed and resets the context once it holds more than
// maxRegisteredObjects. The reset is left out while there are unsaved changes, which it would
// throw away.
void QRVCollectDataOperation::saveScanContext()
{
    store::Context *ctx = m_context.get();
    store::StoreError error;
    if (!ctx->save(&error)) {
        qCWarning(lcScanning).noquote() << "Error occurred during file scanning" << error.description;
        // Unsaved changes would make every later save of the shared context fail too.
        ctx->rollback();
    }
    // Between two operations of the scan nothing holds an object of the shared context: it lets
    // go of them now and then, so that it does not keep every row the scan has touched.
    if (!ctx->hasChanges() && ctx->registeredObjects().size() > maxRegisteredObjects)
        ctx->reset();
}

// Corrects values already in the row. A profile with atmos anywhere in it gives the codec Dolby
// Atmos; failing that, a profile that begins with a capital X on a dts-hd codec gives DTS:X.
void QRVCollectDataOperation::fixAudioValues(Audio *audio)
{
    const QString profile = audio->audioFormat_Profile();
    if (profile.toLower().contains(QLatin1String("atmos")))
        audio->setAudioCodec(QStringLiteral("Dolby Atmos"));
    else if (profile.startsWith(QLatin1Char('X')) && audio->audioCodec().toLower() == QLatin1String("dts-hd"))
        audio->setAudioCodec(QStringLiteral("DTS:X"));

    // The separator is three characters long, which is what mid(3) cuts off: " / 48.0 kHz" becomes
    // "48.0 kHz". A separator further on in the text stays.
    const QLatin1String slash(" / ");
    if (audio->audioSamplingRate__String().startsWith(slash))
        audio->setAudioSamplingRate__String(audio->audioSamplingRate__String().mid(3));
    if (audio->audioBitDepth__String().startsWith(slash))
        audio->setAudioBitDepth__String(audio->audioBitDepth__String().mid(3));
    // Both texts must match exactly, and the codec is compared after the rewriting above.
    if (audio->audioCodec() == QLatin1String("drms") &&
        audio->audioBitRate__String() == QLatin1String("384 Kbps"))
        audio->setAudioChannels__String(QStringLiteral("6 channels"));
}

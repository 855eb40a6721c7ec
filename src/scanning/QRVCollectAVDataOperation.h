#pragma once

#include "scanning/MediaReader.h"
#include "scanning/QRVCollectDataOperation.h"

#include <QDateTime>

#include <optional>

// The collect operation for MP4, M4V and MOV files: technical data and the embedded iTunes tags
// through libavformat and our tag reader (in the media reader's helper) instead of MediaInfoLib; the embedded
// title, season and episode choose between the movie and the TV match. Made by the folder walk with the scan
// initializer only (a hinted operation is never of this class).
class QRVCollectAVDataOperation : public QRVCollectDataOperation {
public:
    using QRVCollectDataOperation::QRVCollectDataOperation;

    void start() override;

    using QRVCollectDataMatching::collectMovieData;
    using QRVCollectDataMatching::collectTVShowData;
    // TMDb movie search by the embedded title (with the release year unless
    // omitAVFoundationMovieReleaseDate); the answer goes to saveMovieData.
    void collectMovieData(File *file);
    // TMDb TV search by the embedded show title, with the embedded season and episode.
    void collectTVShowData(File *file);

    // The display name of a FourCC codec code; "Unknown" for codes not known.
    static QString getMediaInfo(quint32 code);

    // Pure helpers (public for tests).
    // "16:9", "4:3", "21:9", "2.40:1", "14:10", "19:10" or "<w/h cut to 4 characters>:1"; empty for
    // a zero size.
    static QString aspectRatioText(double width, double height);
    // A data rate (bits per second) as the byte-count formatter in kilobytes writes it, "KB"
    // replaced by "Kbps".
    static QString rateText(qint64 rate);
    // A track's channel count as the catalog keeps it: "1 channel", "6 channels".
    static QString channelsText(int channels);
    // The embedded title as searched: cut before " (", diacritics removed.
    static QString searchText(const QString &title);

    // Tag values and technical data of a loaded asset into the File (and new Audio rows); the
    // technical part only when readTechnicalData. On the context's thread.
    void applyMetadata(const QRVAVAsset &asset, File *file);
    static void applyTechnicalData(const QRVAVAsset &asset, File *file, store::Context *context);

    QString avTitle() const { return m_avTitle; }
    QDateTime avReleaseDate() const { return m_avReleaseDate; }
    std::optional<qint64> avSeason() const { return m_avSeason; }
    std::optional<qint64> avEpisode() const { return m_avEpisode; }

private:
    void startStep();
    void assetRead(const store::ObjectID &fileId, const MediaReader::Result &result);
    void chooseMatch(File *file);

    QString m_avTitle;
    QDateTime m_avReleaseDate;
    std::optional<qint64> m_avSeason;
    std::optional<qint64> m_avEpisode;
};

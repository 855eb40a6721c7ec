/*
 * Describes one catalogued file as an object of the store: typed accessors for its attributes,
 * links to one movie, one location and a set of audio streams, and display values worked out from
 * these on demand. Numbers are optional so that an absent value stays apart from 0. The derived
 * values read path(), file_location() and file_audios(), and all the audio texts go through
 * getMostInterestingChannel(), so they describe the same stream. The ranking and layout helpers
 * are static and take plain values, which lets them run on rows read without objects.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

namespace store {
// A declaration may return an incomplete type by value, but code that calls fetchRequest() has to
// include the full FetchRequest header.
class FetchRequest;
} // namespace store

// These are named only through pointers here, so code that follows a link has to include the
// header of the class it reaches.
class Audio;
class Location;
class Movie;

class File : public store::ManagedObject {
public:
    // The entity name under which the store keeps these rows; FilePlaces::catalogProblem() builds
    // its fetch request from it.
    static QString entityName() { return QStringLiteral("File"); }
    static store::FetchRequest fetchRequest();

    QString id() const;
    void setId(const QString &v);
    QString name() const;
    void setName(const QString &v);
    // Usually not ready for display or for disk calls: the value may be a percent-encoded file URL
    // or a plain path. cleanedPath() turns it into display text, and FilePlaces::diskPath() into a
    // checked local path.
    QString path() const;
    void setPath(const QString &v);
    // Test for presence before use: an empty optional means that no size is recorded, while 0 is a
    // recorded size.
    std::optional<qint64> size() const;
    void setSize(std::optional<qint64> v);
    QDateTime created() const;
    void setCreated(const QDateTime &v);
    QString generalFormat() const;
    void setGeneralFormat(const QString &v);
    QString generalFormat_Version() const;
    void setGeneralFormat_Version(const QString &v);
    std::optional<qint64> generalDuration() const;
    void setGeneralDuration(std::optional<qint64> v);
    QString generalOverallBitRate__String() const;
    void setGeneralOverallBitRate__String(const QString &v);
    QString generalOverallBitRate_Mode() const;
    void setGeneralOverallBitRate_Mode(const QString &v);
    std::optional<qint64> generalStreamSize() const;
    void setGeneralStreamSize(std::optional<qint64> v);
    std::optional<qint64> generalAudioCount() const;
    void setGeneralAudioCount(std::optional<qint64> v);
    QDateTime generalEncoded_Date() const;
    void setGeneralEncoded_Date(const QDateTime &v);
    QString generalEncoded_Library() const;
    void setGeneralEncoded_Library(const QString &v);
    QString generalEncodedBy() const;
    void setGeneralEncodedBy(const QString &v);
    QString generalVideo_Format_List() const;
    void setGeneralVideo_Format_List(const QString &v);
    QString generalText_Language_List() const;
    void setGeneralText_Language_List(const QString &v);
    QString videoFormat() const;
    void setVideoFormat(const QString &v);
    QString videoLanguage() const;
    void setVideoLanguage(const QString &v);
    std::optional<qint64> videoWidth() const;
    void setVideoWidth(std::optional<qint64> v);
    std::optional<qint64> videoHeight() const;
    void setVideoHeight(std::optional<qint64> v);
    QString videoDisplayAspectRatio__String() const;
    void setVideoDisplayAspectRatio__String(const QString &v);
    QString videoBitRate__String() const;
    void setVideoBitRate__String(const QString &v);
    QString videoFrameRate__String() const;
    void setVideoFrameRate__String(const QString &v);
    QString videoBitDepth__String() const;
    void setVideoBitDepth__String(const QString &v);
    std::optional<qint64> videoStreamSize() const;
    void setVideoStreamSize(std::optional<qint64> v);
    std::optional<qint64> videoMultiView_Count() const;
    void setVideoMultiView_Count(std::optional<qint64> v);
    QString videoMultiView_Layout() const;
    void setVideoMultiView_Layout(const QString &v);
    QString media_supplier() const;
    void setMedia_supplier(const QString &v);
    QString media_publisher() const;
    void setMedia_publisher(const QString &v);
    QDateTime media_purchased() const;
    void setMedia_purchased(const QDateTime &v);
    QString generalText_External_List() const;
    void setGeneralText_External_List(const QString &v);
    QString media_barcode() const;
    void setMedia_barcode(const QString &v);
    QString media_region() const;
    void setMedia_region(const QString &v);
    QString media_status() const;
    void setMedia_status(const QString &v);
    QString media_lentTo() const;
    void setMedia_lentTo(const QString &v);
    std::optional<qint64> media_disks() const;
    void setMedia_disks(std::optional<qint64> v);
    std::optional<qint64> media_type() const;
    void setMedia_type(std::optional<qint64> v);
    // A binary floating-point number, so sums can be slightly off (0.1 + 0.2 gives
    // 0.30000000000000004); round before showing or comparing totals.
    std::optional<double> media_price() const;
    void setMedia_price(std::optional<double> v);
    QDateTime media_lentDue() const;
    void setMedia_lentDue(const QDateTime &v);
    // With an optional number, `if (file->review_audio())` asks whether a value exists, not
    // whether it is above zero; a stored 0.0 passes that test.
    std::optional<double> review_audio() const;
    void setReview_audio(std::optional<double> v);
    std::optional<double> review_video() const;
    void setReview_video(std::optional<double> v);
    std::optional<double> review_extras() const;
    void setReview_extras(std::optional<double> v);
    std::optional<double> review_overall() const;
    void setReview_overall(std::optional<double> v);
    QString review_audio_comment() const;
    void setReview_audio_comment(const QString &v);
    QString review_video_comment() const;
    void setReview_video_comment(const QString &v);
    QString review_extras_comment() const;
    void setReview_extras_comment(const QString &v);
    QString review_overall_comment() const;
    void setReview_overall_comment(const QString &v);
    QDateTime review_date() const;
    void setReview_date(const QDateTime &v);
    std::optional<qint64> trakt_linked_file() const;
    void setTrakt_linked_file(std::optional<qint64> v);

    Movie *file_movie() const;
    void setFile_movie(Movie *o);
    // May be null. cleanedPath() then falls back to the file's own folder, while
    // FilePlaces::diskPath() refuses the file.
    Location *file_location() const;
    void setFile_location(Location *o);
    // Callers need not rely on the order of this list: where a single stream is wanted,
    // moreInteresting() ranks them and settles ties by id.
    QList<Audio *> file_audios() const;
    void addFile_audiosObject(Audio *o);
    void removeFile_audiosObject(Audio *o);

    // Derived values (never written to the store).
    // The folder holding the file, for display: the location's path plus the subfolder.
    QString cleanedPath() const;
    // The audio stream shown for the file: most channels first, then codec; cached per object.
    Audio *getMostInterestingChannel() const;
    // Codec of that stream, or "Unknown".
    QString mainAudioFormat() const;
    // One line such as "English: DTS-HD 7.1 (48.0 kHz, 24 bits)", or "Unknown".
    QString mainAudioFormatExtended() const;
    // Channel layout such as "5.1"; a null string when the file has no audio stream.
    QString mainAudioFormatChannels() const;

    // What ranks an audio stream, as read without objects: its channels text, codec and id.
    struct AudioRank {
        // Text that starts with the count, such as "8 channels"; the leading number is what gets
        // compared.
        QString channels;
        // Compared as case-sensitive text, and only when the channels tie.
        QString codec;
        // The last tie-break, lower first; a stream without an id is ranked as 0.
        qint64 id = 0;
    };
    // True when stream a is shown before b (getMostInterestingChannel()'s order).
    static bool moreInteresting(const AudioRank &a, const AudioRank &b);
    // The layout a channels text shows as ("6 channels": "5.1"), else the text itself.
    static QString channelLayout(const QString &channels);

private:
    // Not owned. It is mutable because the const getter fills it, so even const calls write to the
    // object and must not run on two threads at once. The ranking is done again only when this is
    // null, no longer among the file's streams, or deleted.
    mutable Audio *m_mostInterestingChannel = nullptr;
};

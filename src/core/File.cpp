/*
 * Gives typed access to one file's record: general and video details, data on the medium, review
 * scores and remarks, and links to a movie, a location and audio tracks. Getters read a named
 * value through the managed object base and setters write it under the same name; these are plain
 * strings, so the compiler does not notice when the two disagree. Each setter names one value
 * only, and values that belong together must be set together by the caller.
 */
#include "core/File.h"

#include "core/Audio.h"
#include "core/Location.h"
#include "core/Movie.h"
#include "store/FetchRequest.h"

// Accessors keep the store's attribute and relationship names.

store::FetchRequest File::fetchRequest()
{
    return store::FetchRequest(entityName());
}

QString File::id() const
{
    return stringValue("id");
}

void File::setId(const QString &v)
{
    // A null string becomes an invalid QVariant, meaning no value, while an empty but non-null one
    // is passed on as text. QVariant(v) alone would be a valid variant even for a null string, and
    // the two cases would no longer differ in that way.
    setValue(QStringLiteral("id"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::name() const
{
    return stringValue("name");
}

void File::setName(const QString &v)
{
    setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::path() const
{
    return stringValue("path");
}

// Passed on as given: separators and relative parts are not normalized here, so two spellings of
// one path remain different texts.
void File::setPath(const QString &v)
{
    setValue(QStringLiteral("path"), v.isNull() ? QVariant() : QVariant(v));
}

// 64 bits wide, as a size can pass 2147483647, the top of a 32-bit int. An empty optional means no
// size, which is not the same as 0.
std::optional<qint64> File::size() const
{
    return intValue("size");
}

void File::setSize(std::optional<qint64> v)
{
    setValue(QStringLiteral("size"), store::nilOr(v));
}

QDateTime File::created() const
{
    return dateValue("created");
}

void File::setCreated(const QDateTime &v)
{
    // isNull() holds only for a QDateTime with neither date nor time, such as a
    // default-constructed one. The time zone is not converted here.
    setValue(QStringLiteral("created"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::generalFormat() const
{
    return stringValue("generalFormat");
}

void File::setGeneralFormat(const QString &v)
{
    setValue(QStringLiteral("generalFormat"), v.isNull() ? QVariant() : QVariant(v));
}

// Kept as text, so sorting by it goes by characters: "10" comes before "2".
QString File::generalFormat_Version() const
{
    return stringValue("generalFormat_Version");
}

void File::setGeneralFormat_Version(const QString &v)
{
    setValue(QStringLiteral("generalFormat_Version"), v.isNull() ? QVariant() : QVariant(v));
}

// The number carries no unit here, so writer and reader must agree on one.
std::optional<qint64> File::generalDuration() const
{
    return intValue("generalDuration");
}

void File::setGeneralDuration(std::optional<qint64> v)
{
    setValue(QStringLiteral("generalDuration"), store::nilOr(v));
}

QString File::generalOverallBitRate__String() const
{
    return stringValue("generalOverallBitRate__String");
}

void File::setGeneralOverallBitRate__String(const QString &v)
{
    setValue(QStringLiteral("generalOverallBitRate__String"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::generalOverallBitRate_Mode() const
{
    return stringValue("generalOverallBitRate_Mode");
}

void File::setGeneralOverallBitRate_Mode(const QString &v)
{
    setValue(QStringLiteral("generalOverallBitRate_Mode"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> File::generalStreamSize() const
{
    return intValue("generalStreamSize");
}

void File::setGeneralStreamSize(std::optional<qint64> v)
{
    setValue(QStringLiteral("generalStreamSize"), store::nilOr(v));
}

// A stored count, not the length of file_audios(). With a count of 2, addFile_audiosObject() does
// not make it 3; that takes setGeneralAudioCount(3).
std::optional<qint64> File::generalAudioCount() const
{
    return intValue("generalAudioCount");
}

void File::setGeneralAudioCount(std::optional<qint64> v)
{
    setValue(QStringLiteral("generalAudioCount"), store::nilOr(v));
}

QDateTime File::generalEncoded_Date() const
{
    return dateValue("generalEncoded_Date");
}

void File::setGeneralEncoded_Date(const QDateTime &v)
{
    setValue(QStringLiteral("generalEncoded_Date"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::generalEncoded_Library() const
{
    return stringValue("generalEncoded_Library");
}

void File::setGeneralEncoded_Library(const QString &v)
{
    setValue(QStringLiteral("generalEncoded_Library"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::generalEncodedBy() const
{
    return stringValue("generalEncodedBy");
}

void File::setGeneralEncodedBy(const QString &v)
{
    setValue(QStringLiteral("generalEncodedBy"), v.isNull() ? QVariant() : QVariant(v));
}

// One string for the whole list; nothing here splits or joins it, so writer and reader must agree
// on the separator.
QString File::generalVideo_Format_List() const
{
    return stringValue("generalVideo_Format_List");
}

void File::setGeneralVideo_Format_List(const QString &v)
{
    setValue(QStringLiteral("generalVideo_Format_List"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::generalText_Language_List() const
{
    return stringValue("generalText_Language_List");
}

void File::setGeneralText_Language_List(const QString &v)
{
    setValue(QStringLiteral("generalText_Language_List"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::videoFormat() const
{
    return stringValue("videoFormat");
}

void File::setVideoFormat(const QString &v)
{
    setValue(QStringLiteral("videoFormat"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::videoLanguage() const
{
    return stringValue("videoLanguage");
}

void File::setVideoLanguage(const QString &v)
{
    setValue(QStringLiteral("videoLanguage"), v.isNull() ? QVariant() : QVariant(v));
}

// Width and height are separate optionals, so one can be there without the other; check both
// before dividing, and the divisor against 0.
std::optional<qint64> File::videoWidth() const
{
    return intValue("videoWidth");
}

void File::setVideoWidth(std::optional<qint64> v)
{
    setValue(QStringLiteral("videoWidth"), store::nilOr(v));
}

std::optional<qint64> File::videoHeight() const
{
    return intValue("videoHeight");
}

void File::setVideoHeight(std::optional<qint64> v)
{
    setValue(QStringLiteral("videoHeight"), store::nilOr(v));
}

// Not worked out from width and height: after setVideoWidth(1280) this text has to be set again if
// the ratio changed.
QString File::videoDisplayAspectRatio__String() const
{
    return stringValue("videoDisplayAspectRatio__String");
}

void File::setVideoDisplayAspectRatio__String(const QString &v)
{
    setValue(QStringLiteral("videoDisplayAspectRatio__String"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::videoBitRate__String() const
{
    return stringValue("videoBitRate__String");
}

void File::setVideoBitRate__String(const QString &v)
{
    setValue(QStringLiteral("videoBitRate__String"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::videoFrameRate__String() const
{
    return stringValue("videoFrameRate__String");
}

void File::setVideoFrameRate__String(const QString &v)
{
    setValue(QStringLiteral("videoFrameRate__String"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::videoBitDepth__String() const
{
    return stringValue("videoBitDepth__String");
}

void File::setVideoBitDepth__String(const QString &v)
{
    setValue(QStringLiteral("videoBitDepth__String"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> File::videoStreamSize() const
{
    return intValue("videoStreamSize");
}

void File::setVideoStreamSize(std::optional<qint64> v)
{
    setValue(QStringLiteral("videoStreamSize"), store::nilOr(v));
}

std::optional<qint64> File::videoMultiView_Count() const
{
    return intValue("videoMultiView_Count");
}

void File::setVideoMultiView_Count(std::optional<qint64> v)
{
    setValue(QStringLiteral("videoMultiView_Count"), store::nilOr(v));
}

QString File::videoMultiView_Layout() const
{
    return stringValue("videoMultiView_Layout");
}

void File::setVideoMultiView_Layout(const QString &v)
{
    setValue(QStringLiteral("videoMultiView_Layout"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::media_supplier() const
{
    return stringValue("media_supplier");
}

void File::setMedia_supplier(const QString &v)
{
    setValue(QStringLiteral("media_supplier"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::media_publisher() const
{
    return stringValue("media_publisher");
}

void File::setMedia_publisher(const QString &v)
{
    setValue(QStringLiteral("media_publisher"), v.isNull() ? QVariant() : QVariant(v));
}

QDateTime File::media_purchased() const
{
    return dateValue("media_purchased");
}

void File::setMedia_purchased(const QDateTime &v)
{
    setValue(QStringLiteral("media_purchased"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::generalText_External_List() const
{
    return stringValue("generalText_External_List");
}

void File::setGeneralText_External_List(const QString &v)
{
    setValue(QStringLiteral("generalText_External_List"), v.isNull() ? QVariant() : QVariant(v));
}

// Text keeps leading zeros that a number would lose: "0012" stays four characters, where an
// integer would be 12.
QString File::media_barcode() const
{
    return stringValue("media_barcode");
}

void File::setMedia_barcode(const QString &v)
{
    setValue(QStringLiteral("media_barcode"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::media_region() const
{
    return stringValue("media_region");
}

void File::setMedia_region(const QString &v)
{
    setValue(QStringLiteral("media_region"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::media_status() const
{
    return stringValue("media_status");
}

void File::setMedia_status(const QString &v)
{
    setValue(QStringLiteral("media_status"), v.isNull() ? QVariant() : QVariant(v));
}

// A loan is spread over this value and media_lentDue, and neither setter touches the other. Ending
// one takes both setMedia_lentTo(QString()) and setMedia_lentDue(QDateTime()).
QString File::media_lentTo() const
{
    return stringValue("media_lentTo");
}

void File::setMedia_lentTo(const QString &v)
{
    setValue(QStringLiteral("media_lentTo"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<qint64> File::media_disks() const
{
    return intValue("media_disks");
}

void File::setMedia_disks(std::optional<qint64> v)
{
    setValue(QStringLiteral("media_disks"), store::nilOr(v));
}

// A plain integer with no enum or range check here, so readers must be ready for a number they do
// not know.
std::optional<qint64> File::media_type() const
{
    return intValue("media_type");
}

void File::setMedia_type(std::optional<qint64> v)
{
    setValue(QStringLiteral("media_type"), store::nilOr(v));
}

// A double cannot hold most decimal fractions exactly: 0.1 + 0.2 does not equal 0.3, so round sums
// of prices before comparing them.
std::optional<double> File::media_price() const
{
    return doubleValue("media_price");
}

void File::setMedia_price(std::optional<double> v)
{
    setValue(QStringLiteral("media_price"), store::nilOr(v));
}

QDateTime File::media_lentDue() const
{
    return dateValue("media_lentDue");
}

void File::setMedia_lentDue(const QDateTime &v)
{
    setValue(QStringLiteral("media_lentDue"), v.isNull() ? QVariant() : QVariant(v));
}

std::optional<double> File::review_audio() const
{
    return doubleValue("review_audio");
}

void File::setReview_audio(std::optional<double> v)
{
    setValue(QStringLiteral("review_audio"), store::nilOr(v));
}

std::optional<double> File::review_video() const
{
    return doubleValue("review_video");
}

void File::setReview_video(std::optional<double> v)
{
    setValue(QStringLiteral("review_video"), store::nilOr(v));
}

std::optional<double> File::review_extras() const
{
    return doubleValue("review_extras");
}

void File::setReview_extras(std::optional<double> v)
{
    setValue(QStringLiteral("review_extras"), store::nilOr(v));
}

// A value of its own, not computed from the other scores: with audio, video and extras at 4, 4 and
// 1 it is still whatever was set, and changing one of them does not move it.
std::optional<double> File::review_overall() const
{
    return doubleValue("review_overall");
}

void File::setReview_overall(std::optional<double> v)
{
    setValue(QStringLiteral("review_overall"), store::nilOr(v));
}

QString File::review_audio_comment() const
{
    return stringValue("review_audio_comment");
}

void File::setReview_audio_comment(const QString &v)
{
    setValue(QStringLiteral("review_audio_comment"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::review_video_comment() const
{
    return stringValue("review_video_comment");
}

void File::setReview_video_comment(const QString &v)
{
    setValue(QStringLiteral("review_video_comment"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::review_extras_comment() const
{
    return stringValue("review_extras_comment");
}

void File::setReview_extras_comment(const QString &v)
{
    setValue(QStringLiteral("review_extras_comment"), v.isNull() ? QVariant() : QVariant(v));
}

QString File::review_overall_comment() const
{
    return stringValue("review_overall_comment");
}

void File::setReview_overall_comment(const QString &v)
{
    setValue(QStringLiteral("review_overall_comment"), v.isNull() ? QVariant() : QVariant(v));
}

// The score and remark setters do not stamp this date; a caller that wants it to follow a change
// sets it too.
QDateTime File::review_date() const
{
    return dateValue("review_date");
}

void File::setReview_date(const QDateTime &v)
{
    setValue(QStringLiteral("review_date"), v.isNull() ? QVariant() : QVariant(v));
}

// An integer rather than a bool, and optional: used directly in a condition it asks whether a
// value is there, so a stored 0 counts as true.
std::optional<qint64> File::trakt_linked_file() const
{
    return intValue("trakt_linked_file");
}

void File::setTrakt_linked_file(std::optional<qint64> v)
{
    setValue(QStringLiteral("trakt_linked_file"), store::nilOr(v));
}

Movie *File::file_movie() const
{
    return related<Movie>("file_movie");
}

// To-one, so the given movie takes the place of an earlier one instead of joining it.
void File::setFile_movie(Movie *o)
{
    setToOne(QStringLiteral("file_movie"), o);
}

Location *File::file_location() const
{
    return related<Location>("file_location");
}

// The path is a separate value and is not adjusted here, so moving a file to another location may
// take setPath() as well.
void File::setFile_location(Location *o)
{
    setToOne(QStringLiteral("file_location"), o);
}

// Returned by value, so appending to the list changes only the caller's copy; the relationship
// changes through the add and remove methods below.
QList<Audio *> File::file_audios() const
{
    return relatedSet<Audio>("file_audios");
}

void File::addFile_audiosObject(Audio *o)
{
    addToMany(QStringLiteral("file_audios"), o);
}

// Asks the base to drop the link only; nothing here deletes the Audio object itself.
void File::removeFile_audiosObject(Audio *o)
{
    removeToMany(QStringLiteral("file_audios"), o);
}

/*
 * Holds a plain list of file ids and turns a row into ready cell texts when a view asks for it.
 * data() goes through shownRow(), which reads the row's columns from the store and keeps the
 * result by id or, while the context has unsaved changes, builds it from the objects and keeps
 * nothing. Both sources fill the same RowValues, so the formatting exists once. Sorting isn't done
 * here: sort() records the column and emits a signal, and the static sort functions supply
 * comparable values from objects or stored columns. Whatever changes data or settings must drop
 * the kept rows.
 */
#include "views/files/QRVFileTableModel.h"

#include "core/Audio.h"
#include "core/File.h"
#include "core/Movie.h"
#include "core/PathParts.h"
#include "core/Season.h"
#include "core/Show.h"
#include "desktop/QRVTableColumns.h"
#include "desktop/ShownText.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/Predicate.h"
#include "views/controls/QRVInspectorImages.h"
#include "views/controls/QRVShownRows.h"
#include "views/files/QRVFileCopy.h"
#include "views/files/QRVFilesLogging.h"

#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPalette>
#include <QScreen>

#include <algorithm>

namespace {

Season *seasonOf(const File *f)
{
    Movie *m = f->file_movie();
    return m ? m->movie_season() : nullptr;
}

// An unknown number becomes an invalid variant, which compareSortValues() puts before any real
// one, zero included.
QVariant optional(std::optional<qint64> v)
{
    return v ? QVariant(*v) : QVariant();
}

// The codec of the file's main audio stream; empty without one.
QString audioText(const File *f)
{
    return f->getMostInterestingChannel() ? f->mainAudioFormat() : QString();
}

// The rows whose cells are kept: more than a screen of rows shows at once.
constexpr qsizetype KeptShownRows = 512;

// The most characters a line of the table as wide as the screens shows.
qsizetype screenLineCapacity()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int width = screen ? screen->virtualGeometry().width() : 4096;
    return ShownText::lineCapacity(QFontMetrics(QApplication::font("QTableView")), width);
}

} // namespace

// Gives the value that orders a file in a column. Texts are case-folded, so "alien" and "Alien"
// are equal. A missing movie or show yields an empty string, still a valid variant, whereas a
// missing number yields an invalid one. For the columns in storedSortKeys(), sortValueOfStored()
// must give the same value, or the order would depend on the source.
QVariant QRVFileTableModel::sortValue(const File *f, int column)
{
    Movie *m = f->file_movie();
    Season *season = seasonOf(f);
    switch (column) {
    case QRVFileTableModel::NameColumn:
        return f->name().toCaseFolded();
    case QRVFileTableModel::TitleColumn:
        return m ? m->title().toCaseFolded() : QString();
    case QRVFileTableModel::FormatColumn:
        return f->generalFormat().toCaseFolded();
    case QRVFileTableModel::ShowColumn:
        return season && season->season_show() ? season->season_show()->title().toCaseFolded() : QString();
    case QRVFileTableModel::SeasonColumn:
        return season ? optional(season->number()) : QVariant();
    case QRVFileTableModel::EpisodeColumn:
        return m ? optional(m->episode_number()) : QVariant();
    case QRVFileTableModel::SizeColumn:
        return optional(f->size());
    case QRVFileTableModel::DurationColumn:
        return optional(f->generalDuration());
    case QRVFileTableModel::ResolutionColumn:
        // Width decides and height breaks ties: 1920 by 1080 becomes 192001080, above 1920 by 800
        // at 192000800. This holds while heights stay below 100000. An unknown height counts as 0,
        // an unknown width leaves no value.
        return f->videoWidth() ? QVariant(*f->videoWidth() * 100000 + f->videoHeight().value_or(0))
                               : QVariant();
    case QRVFileTableModel::VideoColumn:
        return f->videoFormat().toCaseFolded();
    case QRVFileTableModel::ChannelsColumn:
        return f->mainAudioFormatChannels();
    case QRVFileTableModel::AudioColumn:
        return audioText(f).toCaseFolded();
    case QRVFileTableModel::SubtitlesColumn:
        return f->generalText_Language_List().toCaseFolded();
    case QRVFileTableModel::CreatedColumn:
        return f->created();
    case QRVFileTableModel::IconColumn:
        return PathParts::suffix(f->name()).toString().toCaseFolded();
    default:
        return QVariant();
    }
}

// Names the stored attributes that sortValueOfStored() needs, in the order it reads them. Channels
// and audio depend on which track ranks highest, which no key path expresses, so they get an empty
// list, as does an unknown column.
QStringList QRVFileTableModel::storedSortKeys(int column)
{
    switch (column) {
    case NameColumn:
    case IconColumn:
        return {QStringLiteral("name")};
    case TitleColumn:
        return {QStringLiteral("file_movie.title")};
    case ShowColumn:
        return {QStringLiteral("file_movie.movie_season.season_show.title")};
    case SeasonColumn:
        return {QStringLiteral("file_movie.movie_season.number")};
    case EpisodeColumn:
        return {QStringLiteral("file_movie.episode_number")};
    case FormatColumn:
        return {QStringLiteral("generalFormat")};
    case SizeColumn:
        return {QStringLiteral("size")};
    case DurationColumn:
        return {QStringLiteral("generalDuration")};
    case ResolutionColumn:
        return {QStringLiteral("videoWidth"), QStringLiteral("videoHeight")};
    case VideoColumn:
        return {QStringLiteral("videoFormat")};
    case SubtitlesColumn:
        return {QStringLiteral("generalText_Language_List")};
    case CreatedColumn:
        return {QStringLiteral("created")};
    default:
        return {};
    }
}

// Does the work of sortValue() from raw values, without a File object. A missing entry reads as an
// invalid variant, which turns into an empty text or no number.
QVariant QRVFileTableModel::sortValueOfStored(int column, const QVariantList &stored)
{
    const QVariant first = stored.value(0);
    // Keeps an absent number invalid; converting it directly would make it 0 and sort it among the
    // real ones.
    const auto number = [](const QVariant &v) { return v.isValid() ? QVariant(v.toLongLong()) : QVariant(); };
    switch (column) {
    case IconColumn:
        return PathParts::suffix(first.toString()).toString().toCaseFolded();
    case NameColumn:
    case TitleColumn:
    case ShowColumn:
    case FormatColumn:
    case VideoColumn:
    case SubtitlesColumn:
        return first.toString().toCaseFolded();
    case SeasonColumn:
    case EpisodeColumn:
    case SizeColumn:
    case DurationColumn:
        return number(first);
    case ResolutionColumn:
        return first.isValid() ? QVariant(first.toLongLong() * 100000 + stored.value(1).toLongLong())
                               : QVariant();
    case CreatedColumn:
        return first.toDateTime();
    default:
        return QVariant();
    }
}

namespace {

// The column identifiers the table set-up knows ("title" is the one column that is never hidden).
QString identifier(int column)
{
    // Indexed by column number, so the entries have to follow the order of the column enumeration.
    static const char *const ids[QRVFileTableModel::ColumnCount] = {
        "icon", "title",      "movie",    "show",  "season", "episode",   "format", "duration",
        "size", "resolution", "channels", "video", "audio",  "subtitles", "created"};
    return column >= 0 && column < QRVFileTableModel::ColumnCount ? QString::fromLatin1(ids[column])
                                                                  : QString();
}

} // namespace

// Orders two sort values as -1, 0 or 1. A missing value precedes a present one, since int(false) -
// int(true) is -1, and two missing ones are equal. Values that QVariant can't order, such as a
// text and a date, count as equal too, so both arguments must come from the same column.
int QRVFileTableModel::compareSortValues(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    const QPartialOrdering o = QVariant::compare(a, b);
    return o == QPartialOrdering::Less ? -1 : o == QPartialOrdering::Greater ? 1 : 0;
}

QRVFileTableModel::QRVFileTableModel(store::Context *context, QObject *parent)
    : QAbstractTableModel(parent), m_context(context)
{
    m_shown = new QRVShownRows(context, this);
    if (m_context) {
        // The cache doesn't know which rows a changed object touches, so it is dropped whole.
        connect(m_context, &store::Context::objectsDidChange, this, &QRVFileTableModel::forgetShownRows);
        connect(m_context, &store::Context::didSave, this, &QRVFileTableModel::forgetShownRows);
    }
}

// The list is swapped between the two reset calls, as Qt requires, so views drop their old
// indexes. Kept rows go too, which makes the new list read fresh values.
void QRVFileTableModel::setFileIDs(const QList<store::ObjectID> &ids)
{
    beginResetModel();
    m_ids = ids;
    forgetShownRows();
    endResetModel();
}

// Pointers into the cache handed out by shownRow() end here, so a caller may not hold one across a
// change or a save.
void QRVFileTableModel::forgetShownRows()
{
    m_shownRows.clear();
}

namespace {

// The values a row's cells are made of, as read from the File object or from the store.
struct RowValues {
    QString name, path, title, format, show, video, languages, channels, codec;
    // Invalid when unknown, so that a real 0 can be told from no value.
    QVariant season, episode, size, duration, width, height;
    QDateTime created;
    bool audio = false;
};

QVariant value(std::optional<qint64> v)
{
    return v ? QVariant::fromValue<qlonglong>(*v) : QVariant();
}

// Fills the same fields as readValues(), but from a live object, so unsaved edits are included. A
// field added to one must be added to the other, or a cell would change once the edits are saved.
RowValues valuesOf(const File *f)
{
    RowValues v;
    Movie *m = f->file_movie();
    Season *season = seasonOf(f);
    v.name = f->name();
    v.path = f->path();
    v.title = m ? m->title() : QString();
    v.format = f->generalFormat();
    v.show = season && season->season_show() ? season->season_show()->title() : QString();
    v.season = season ? value(season->number()) : QVariant();
    v.episode = m ? value(m->episode_number()) : QVariant();
    v.size = value(f->size());
    v.duration = value(f->generalDuration());
    v.width = value(f->videoWidth());
    v.height = value(f->videoHeight());
    v.video = f->videoFormat();
    v.languages = f->generalText_Language_List();
    v.created = f->created();
    if (const Audio *audio = f->getMostInterestingChannel()) {
        v.audio = true;
        v.channels = audio->audioChannels__String();
        v.codec = audio->audioCodec();
    }
    return v;
}

// The texts of the Files table's row whose cells and tool tips show only the head.
const QStringList &headKeys()
{
    // readValues() picks the heads by position, 0 title, 1 format, 2 show, 3 video, so this order
    // must stay in step with it.
    static const QStringList keys{QStringLiteral("file_movie.title"), QStringLiteral("generalFormat"),
                                  QStringLiteral("file_movie.movie_season.season_show.title"),
                                  QStringLiteral("videoFormat")};
    return keys;
}

// An audio track's texts that rank it: its heads, and its id.
struct TrackHeads {
    store::Context::TextHead channels, codec;
    qint64 id = 0;
};

// Whether comparing two heads orders them as their whole texts: they differ before either ends, or
// the shorter one is whole.
bool ordersAsWhole(const store::Context::TextHead &a, const store::Context::TextHead &b)
{
    const QString x = a.text.toString(), y = b.text.toString();
    const qsizetype common = std::min(x.size(), y.size());
    if (QStringView(x).left(common) != QStringView(y).left(common))
        return true;
    // Equal heads prove equal texts only when both are whole; if one is cut, the unread rest could
    // decide.
    if (x.size() == y.size())
        return !a.cut && !b.cut;
    // One is a prefix of the other. "DTS" against "DTS-HD" is settled if "DTS" is the whole text;
    // if it was cut, its rest could fall on either side.
    return !(x.size() < y.size() ? a : b).cut;
}

// Whether File::moreInteresting() ranks the tracks by their heads as by their whole texts: a head's
// leading number ends before the head does, and each two heads order as their whole texts.
bool rankAsWhole(const std::vector<TrackHeads> &tracks)
{
    for (size_t i = 0; i < tracks.size(); ++i) {
        const QString channels = tracks[i].channels.text.toString();
        // A cut head of digits alone may have lost part of its number: "1" could begin "16". An
        // empty cut head counts as such too, since all_of holds for an empty range.
        if (tracks[i].channels.cut &&
            std::all_of(channels.cbegin(), channels.cend(), [](QChar c) { return c.isDigit(); }))
            return false;
        for (size_t j = 0; j < i; ++j)
            if (!ordersAsWhole(tracks[i].channels, tracks[j].channels) ||
                !ordersAsWhole(tracks[i].codec, tracks[j].codec))
                return false;
    }
    return true;
}

// The main audio track of the file `id` (File::moreInteresting()), read from the store: its channels
// and codec as heads of at least `capacity` + 1 characters where the heads rank the tracks as their
// whole texts do, else whole.
std::optional<File::AudioRank> readMainAudio(store::Context *context, const store::ObjectID &id,
                                             qsizetype capacity)
{
    static const QStringList texts{QStringLiteral("audioChannels__String"), QStringLiteral("audioCodec")};
    store::FetchRequest request(Audio::entityName());
    request.predicate =
        store::Predicate::format(QStringLiteral("audio_file == %@"), {QVariant::fromValue(id)});
    store::StoreError error;
    std::vector<TrackHeads> tracks;
    bool read = true;
    for (const QVariantList &audio : context->fetchValues(request, {QStringLiteral("audioID")}, &error)) {
        const store::ObjectID track(Audio::entityName(), audio.value(0).toLongLong(), false);
        const QList<store::Context::TextHead> heads = context->fetchTextHeads(track, texts, capacity, &error);
        read = heads.size() == texts.size();
        if (!read)
            break;
        tracks.push_back({heads.at(0), heads.at(1), audio.value(1).toLongLong()});
    }
    QList<File::AudioRank> ranks;
    if (read && error.isNull() && rankAsWhole(tracks)) {
        for (const TrackHeads &t : tracks)
            ranks.append({t.channels.text.toString(), t.codec.text.toString(), t.id});
    } else {
        if (!error.isNull())
            qCWarning(lcFiles)
                << "The heads of the audio tracks of a row of the Files table could not be read:"
                << error.description;
        // The failed first attempt has been logged; without this reset its error would be reported
        // again as a failure of the whole read.
        error = {};
        for (const QVariantList &audio :
             context->fetchValues(request, QStringList(texts) << QStringLiteral("audioID"), &error))
            ranks.append({audio.value(1).toString(), audio.value(2).toString(), audio.value(3).toLongLong()});
    }
    if (!error.isNull())
        qCWarning(lcFiles) << "The audio tracks of a row of the Files table could not be read:"
                           << error.description;
    std::optional<File::AudioRank> best;
    // A track replaces the best so far only when moreInteresting() prefers it; otherwise the
    // earlier one stays.
    for (const File::AudioRank &rank : ranks)
        if (!best || File::moreInteresting(rank, *best))
            best = rank;
    return best;
}

// The row of `id` read from the store without making an object, only the columns its cells show,
// the texts whose cells show only their head as heads of at least `capacity` + 1 characters; false
// when it is gone or could not be read.
bool readValues(store::Context *context, const store::ObjectID &id, qsizetype capacity, RowValues *v)
{
    // The name's suffix, the folder's local path and the subtitle mark need the whole texts.
    static const QStringList keys{QStringLiteral("name"),
                                  QStringLiteral("path"),
                                  QStringLiteral("file_movie.movie_season.number"),
                                  QStringLiteral("file_movie.episode_number"),
                                  QStringLiteral("size"),
                                  QStringLiteral("generalDuration"),
                                  QStringLiteral("videoWidth"),
                                  QStringLiteral("videoHeight"),
                                  QStringLiteral("generalText_Language_List"),
                                  QStringLiteral("created")};
    store::FetchRequest request(File::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("self == %@"), {QVariant::fromValue(id)});
    store::StoreError error;
    const QList<QVariantList> rows = context->fetchValues(request, keys, &error);
    const QList<store::Context::TextHead> heads =
        rows.size() == 1 ? context->fetchTextHeads(id, headKeys(), capacity, &error)
                         : QList<store::Context::TextHead>();
    if (!error.isNull())
        qCWarning(lcFiles) << "A row of the Files table could not be read:" << error.description;
    if (rows.size() != 1 || heads.size() != headKeys().size())
        return false;
    const QVariantList &row = rows.first(); // its key, then the keys' values
    // The positions follow `keys`, shifted by one for the row's key: "name" is first in that list
    // and read at 1, "created" is tenth and read at 10. Inserting a key moves all later ones.
    v->name = row.value(1).toString();
    v->path = row.value(2).toString();
    v->season = row.value(3);
    v->episode = row.value(4);
    v->size = row.value(5);
    v->duration = row.value(6);
    v->width = row.value(7);
    v->height = row.value(8);
    v->languages = row.value(9).toString();
    v->created = row.value(10).toDateTime();
    v->title = heads.at(0).text.toString();
    v->format = heads.at(1).text.toString();
    v->show = heads.at(2).text.toString();
    v->video = heads.at(3).text.toString();
    if (const std::optional<File::AudioRank> best = readMainAudio(context, id, capacity)) {
        v->audio = true;
        v->channels = best->channels;
        v->codec = best->codec;
    }
    return true;
}

} // namespace

// Returns the finished cells of a row, or null if it is out of range, deleted or unreadable. The
// pointer leads into the cache or to m_unsavedRow, so use it before the next call, which may clear
// the one or overwrite the other. Failures aren't kept, so such a row is tried again.
const QRVFileTableModel::ShownRow *QRVFileTableModel::shownRow(int row) const
{
    if (row < 0 || row >= m_ids.size() || !m_context)
        return nullptr;
    const store::ObjectID &id = m_ids.at(row);
    // While the main context holds unsaved changes, which may yet be rolled back, the cells show
    // them as they stand from its objects: nothing is kept. Else the row's shown columns are read
    // from the store, without the File's and its tracks' other texts, and of a text whose cells and
    // tool tips show only a line's head, only that head.
    const bool unsaved = m_context->hasChanges();
    const qsizetype capacity = screenLineCapacity();
    RowValues v;
    if (unsaved) {
        // Rows kept before the change must not come back once the changes are saved or rolled
        // back, so they go now.
        m_shownRows.clear();
        const File *f = shownFileAt(row);
        if (!f)
            return nullptr;
        v = valuesOf(f);
    } else {
        if (const auto kept = m_shownRows.constFind(id); kept != m_shownRows.cend())
            return &*kept;
        // A temporary id belongs to an object not yet saved, so there is no stored row to read.
        if (id.isTemporaryID() || !readValues(m_context, id, capacity, &v))
            return nullptr;
    }
    // At 512 rows the whole cache is emptied, and rows still on screen are read again when next
    // asked for. Checking before the insertion keeps the new row in it.
    if (m_shownRows.size() >= KeptShownRows)
        m_shownRows.clear();
    const auto line = [capacity](const QString &text) { return ShownText::head(text, capacity); };
    const auto number = [](const QVariant &n) { return n.isValid() ? QVariant(n.toLongLong()) : QVariant(); };
    ShownRow shown;
    shown.display[NameColumn] = line(v.name);
    shown.display[TitleColumn] = line(v.title);
    shown.display[FormatColumn] = line(v.format);
    shown.display[ShowColumn] = line(v.show);
    shown.display[SeasonColumn] = number(v.season);
    shown.display[EpisodeColumn] = number(v.episode);
    shown.display[SizeColumn] =
        v.size.isValid() ? QLocale().formattedDataSize(v.size.toLongLong()) : QString();
    shown.display[DurationColumn] =
        durationText(v.duration.isValid() ? std::optional<qint64>(v.duration.toLongLong()) : std::nullopt);
    shown.display[ResolutionColumn] =
        v.width.isValid() && v.height.isValid()
            ? QStringLiteral("%1 × %2").arg(v.width.toLongLong()).arg(v.height.toLongLong())
            : QString();
    shown.display[VideoColumn] = line(v.video);
    shown.display[ChannelsColumn] = v.audio ? line(File::channelLayout(v.channels)) : QString();
    shown.display[AudioColumn] = v.audio ? line(v.codec) : QString();
    shown.display[CreatedColumn] =
        v.created.isValid() ? QLocale().toString(v.created.toLocalTime(), QLocale::ShortFormat) : QString();
    shown.nameTip = line(QRVFileCopy::localPath(v.path));
    // The separators are widened after the cut, so the tip may be slightly longer than the
    // capacity: "English|French" becomes "English | French".
    if (!v.languages.isEmpty())
        shown.subtitlesTip = line(v.languages).replace(QLatin1Char('|'), QStringLiteral(" | "));
    // Taken from the whole name, because the shortened one may have lost its suffix, and with it
    // the icon.
    shown.suffix = PathParts::suffix(v.name).toString();
    shown.subtitleMark = subtitleMark(v.languages, m_subtitleSettings);
    if (unsaved) {
        m_unsavedRow = std::move(shown);
        return &m_unsavedRow;
    }
    return &*m_shownRows.insert(id, std::move(shown));
}

File *QRVFileTableModel::fileAt(int row) const
{
    if (row < 0 || row >= m_ids.size() || !m_context)
        return nullptr;
    // A row deleted since the read answers nothing until the list is read again.
    return static_cast<File *>(m_context->existingObjectWithID(m_ids.at(row)));
}

const File *QRVFileTableModel::shownFileAt(int row) const
{
    if (row < 0 || row >= m_ids.size())
        return nullptr;
    return static_cast<const File *>(m_shown->object(m_ids.at(row)));
}

int QRVFileTableModel::rowOf(const File *file) const
{
    return file ? rowOfID(file->objectID()) : -1;
}

int QRVFileTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

int QRVFileTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Serves FileRole and SortRole from objects first, so they don't depend on the cell texts. The
// remaining roles share one ShownRow, and when that is missing the answer is empty for all of
// them, alignment and font included.
QVariant QRVFileTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid())
        return QVariant();
    if (role == FileRole) {
        File *f = fileAt(index.row());
        // Stored as a void pointer made from a File pointer, so the reader has to cast it back to
        // File and no other class.
        return f ? QVariant::fromValue(static_cast<void *>(f)) : QVariant();
    }
    if (role == SortRole) {
        const File *f = shownFileAt(index.row());
        return f ? sortValue(f, index.column()) : QVariant();
    }
    const ShownRow *shown = shownRow(index.row());
    if (!shown)
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case SeasonColumn:
        case EpisodeColumn:
        case SizeColumn:
        case DurationColumn:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        case ChannelsColumn:
            return QVariant(Qt::AlignCenter);
        default:
            return QVariant();
        }
    }
    // Dates and durations get digits of equal width, so that they line up from row to row.
    if (role == Qt::FontRole && (index.column() == CreatedColumn || index.column() == DurationColumn))
        return digitFont(QApplication::font("QTableView"));
    if (role == Qt::DecorationRole) {
        if (index.column() == IconColumn)
            return QRVInspectorImages::fileTypeIcon(shown->suffix);
        if (index.column() == SubtitlesColumn) {
            if (shown->subtitleMark.isEmpty())
                return QVariant();
            // The mark's name selects a colour here, not an image: "subtitle-black" is drawn in
            // the palette's text colour and so follows a dark theme.
            const QColor colour = shown->subtitleMark == QLatin1String("subtitle-green")
                                      ? QColor(0x2e, 0x9d, 0x3a)
                                      : QApplication::palette().color(QPalette::Text);
            return QRVInspectorImages::templateImage(QStringLiteral("subtitleTemplate"), colour);
        }
        return QVariant();
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == NameColumn)
            return shown->nameTip;
        if (index.column() == SubtitlesColumn && !shown->subtitlesTip.isEmpty())
            return shown->subtitlesTip;
        return QVariant();
    }
    if (role != Qt::DisplayRole || index.column() < 0 || index.column() >= ColumnCount)
        return QVariant();
    return shown->display[index.column()];
}

QVariant QRVFileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == QRVCommon::TableColumns::ColumnIdentifierRole)
        return identifier(section);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case IconColumn:
        return QString();
    case NameColumn:
        return tr("Name");
    case TitleColumn:
        return tr("Title");
    case FormatColumn:
        return tr("Format");
    case ShowColumn:
        return tr("TV Show");
    case SeasonColumn:
        return tr("Season");
    case EpisodeColumn:
        return tr("Episode");
    case SizeColumn:
        return tr("Size");
    case DurationColumn:
        return tr("Duration");
    case ResolutionColumn:
        return tr("Resolution");
    case VideoColumn:
        return tr("Video");
    case ChannelsColumn:
        return tr("Channels");
    case AudioColumn:
        return tr("Audio");
    case SubtitlesColumn:
        return tr("Subtitles");
    case CreatedColumn:
        return tr("Created");
    default:
        return QVariant();
    }
}

// Leaves m_ids as it is, notes the request and emits sortRequested(). A new order takes effect
// when the list is passed to setFileIDs() again.
void QRVFileTableModel::sort(int column, Qt::SortOrder order)
{
    if (column >= ColumnCount)
        return;
    if (column < 0) { // no column: the rows keep their order until they are read again
        m_sortColumn = -1;
        return;
    }
    m_sortColumn = column;
    m_sortOrder = order;
    emit sortRequested();
}

// Whole seconds, with the rest cut off: 5025000 ms are 5025 s, which gives 1 hour, 83 % 60 = 23
// minutes and 45 seconds, "1:23:45". Hours aren't padded or limited. Unknown, zero and negative
// values give empty text, while 500 ms give "0:00:00".
QString QRVFileTableModel::durationText(std::optional<qint64> ms)
{
    if (!ms || *ms <= 0)
        return QString();
    const qint64 s = *ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The marks are part of the kept rows, so those must go before dataChanged makes the views ask
// again. The signal needs a first and a last row, hence the test for an empty list.
void QRVFileTableModel::setSubtitleSettings(const QRVSubtitleSettings &settings)
{
    m_subtitleSettings = settings;
    forgetShownRows();
    if (!m_ids.isEmpty())
        emit dataChanged(index(0, SubtitlesColumn), index(int(m_ids.size()) - 1, SubtitlesColumn),
                         {Qt::DecorationRole});
}

// A list under two characters, such as an empty one or a lone "|", gets no mark. An empty
// preference is skipped, because contains() is true for an empty string and would turn all other
// marks green.
QString QRVFileTableModel::subtitleMark(const QString &languageList, const QRVSubtitleSettings &settings)
{
    if (languageList.size() < 2)
        return QString();
    // Any mention counts, embedded or external.
    const bool preferred =
        (!settings.primaryLanguage.isEmpty() && languageList.contains(settings.primaryLanguage)) ||
        (!settings.secondaryLanguage.isEmpty() && languageList.contains(settings.secondaryLanguage));
    return preferred ? QStringLiteral("subtitle-green") : QStringLiteral("subtitle-black");
}

QFont QRVFileTableModel::digitFont(const QFont &base)
{
    // Asked for every cell of two columns: the answer for the last font is kept.
    static QFont lastBase, lastAnswer;
    // Needed because a default font could equal `lastBase` before anything was worked out.
    static bool known = false;
    if (known && lastBase == base)
        return lastAnswer;
    lastBase = base;
    known = true;
    lastAnswer = digitFontFor(base);
    return lastAnswer;
}

// Returns the font unchanged if 1 to 9 are all as wide as 0; at the first that differs it turns to
// the system's fixed-width font.
QFont QRVFileTableModel::digitFontFor(const QFont &base)
{
    const QFontMetricsF metrics(base);
    const qreal width = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit)
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), width)) {
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // A font sized in pixels reports a point size of -1, and the fixed font then keeps its
            // own size.
            if (base.pointSizeF() > 0)
                fixed.setPointSizeF(base.pointSizeF());
            return fixed;
        }
    return base;
}

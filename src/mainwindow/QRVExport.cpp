/*
 * Builds a CSV table of the files stored under one location and saves it where the user chooses.
 * exportLocation() shows the save dialog; in its answer csvForLocation() fetches the files,
 * follows each one to its movie, season and show, and turns the values into cells by kind, then
 * writeFile() stores the text. The cell helpers give a missing value the same placeholder, so the
 * columns stay aligned. The object has to be created with new and must not be used after
 * exportLocation(), because the dialog's answer deletes it.
 */
#include "mainwindow/QRVExport.h"

#include "core/QRVCommonAlerts.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "platform/AlertPresenter.h"
#include "platform/FileDialogPresenter.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMetaType>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

// Stands unquoted for a missing value, which keeps it apart from a real text "(null)", since that
// is written in quotes.
const QString Null = QStringLiteral("(null)");

// A text cell: quoted; a leading = + - @ would make a spreadsheet run the text as a formula,
// so such a text gets a leading apostrophe inside the quotes.
QString textCell(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Null;
    QString s = v.toString();
    if (!s.isEmpty() && (s.front() == u'=' || s.front() == u'+' || s.front() == u'-' || s.front() == u'@'))
        s.prepend(u'\'');
    // Quoting comes last, so =A1 becomes "'=A1" with the apostrophe inside the cell's text.
    return QRVExport::stringByAddingQuatationsMarks(s);
}

// A number in its plain, locale-independent form.
QString numberCell(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Null;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Bool:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits keep large values out of exponent form: 12000000.0 gives
        // 12000000, where the default of six digits would give 1.2e+07.
        return QString::number(v.toDouble(), 'g', 15);
    default: {
        bool ok = false;
        // Numbers stored as text are parsed and written anew, so "7.50" becomes 7.5, and text that
        // is no number becomes the placeholder.
        const double d = v.toString().toDouble(&ok);
        return ok ? QString::number(d, 'g', 15) : Null;
    }
    }
}

QString dateCell(const QVariant &v)
{
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid())
        return Null;
    // Converted to UTC first, because the offset is appended as fixed text: 14:30 in a zone two
    // hours ahead is written as 12:30:00 +0000.
    return dt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString durationCell(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Null;
    bool ok = false;
    const double ms = v.toDouble(&ok);
    // Milliseconds become seconds with the fraction kept: 90500 gives 90.5.
    return ok ? QString::number(ms / 1000.0, 'g', 15) : Null;
}

QString pathCell(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return Null;
    // Decoding comes before textCell() so that its formula test sees the real first character:
    // %3Dx turns into =x and gets the apostrophe.
    return textCell(QUrl::fromPercentEncoding(v.toString().toUtf8()));
}

} // namespace

QString QRVExport::stringByAddingQuatationsMarks(const QString &string)
{
    if (string.isNull())
        return QString();
    QString s = string;
    // Inner quotes are doubled before the outer ones are added, otherwise those would be doubled
    // too: a"b becomes "a""b".
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

QChar QRVExport::separatorForCurrentLocale()
{
    return QLocale().decimalPoint() == QStringLiteral(",") ? u';' : u',';
}

bool QRVExport::csvForLocation(store::Context *context, store::ManagedObject *location, QChar separator,
                               QString *csv, QString *errorText)
{
    store::FetchRequest request(QStringLiteral("File"));
    request.predicate = store::Predicate::format(QStringLiteral("file_location=%@"),
                                                 {QVariant::fromValue(location->objectID())});
    request.sortDescriptors = {{QStringLiteral("name"), true, true}};
    store::StoreError error;
    const auto files = context->executeFetchRequest(request, &error);
    // An empty result is no error: a location without files yields the header alone.
    if (!error.isNull()) {
        qCWarning(lcMainWindow, "Error in exportLocation %s", qPrintable(error.description));
        if (errorText)
            *errorText = error.description;
        return false;
    }

    // The order of the titles must match the order of the cells below. No title may hold a comma,
    // since each comma is replaced by the separator; the one in the sep line changes with them, so
    // with a semicolon it reads sep=; and still names the separator in use.
    QString header = QStringLiteral(
        "sep=,\nFile,Created,Path,Resolution,Size (bytes),Duration (seconds),Format,Format version,"
        "Overall Bitrate,Languages,Video Bit Depth,Video Bit Rate,Aspect Ratio,Video Format,Frame Rate,Title,"
        "Budget (dollars),Director,Homepage,Imdb Id,Original Title,Tagline,TV "
        "Show,Season,Episode,Rating,Votes\n");
    header.replace(u',', separator);

    QString out = header;
    // Reading through a null object gives an empty variant, so a file without a movie still fills
    // its row with placeholders.
    auto f = [](store::ManagedObject *o, const char *key) {
        return o ? o->value(QLatin1String(key)) : QVariant();
    };
    for (auto *file : files) {
        store::ManagedObject *movie = file->toOne(QStringLiteral("file_movie"));
        // Each step is taken only if the one before found something; a movie without a season
        // leaves both season and show null.
        store::ManagedObject *season = movie ? movie->toOne(QStringLiteral("movie_season")) : nullptr;
        store::ManagedObject *show = season ? season->toOne(QStringLiteral("season_show")) : nullptr;
        const QStringList cells{
            textCell(f(file, "name")),
            dateCell(f(file, "created")),
            pathCell(f(file, "path")),
            numberCell(f(file, "videoWidth")) + u'x' + numberCell(f(file, "videoHeight")),
            numberCell(f(file, "size")),
            durationCell(f(file, "generalDuration")),
            textCell(f(file, "generalFormat")),
            textCell(f(file, "generalFormat_Version")),
            textCell(f(file, "generalOverallBitRate__String")),
            textCell(f(file, "generalText_Language_List")),
            textCell(f(file, "videoBitDepth__String")),
            textCell(f(file, "videoBitRate__String")),
            textCell(f(file, "videoDisplayAspectRatio__String")),
            textCell(f(file, "videoFormat")),
            textCell(f(file, "videoFrameRate__String")),
            textCell(f(movie, "title")),
            numberCell(f(movie, "budget")),
            textCell(f(movie, "director_name")),
            textCell(f(movie, "homepage")),
            textCell(f(movie, "imdb_id")),
            textCell(f(movie, "original_title")),
            textCell(f(movie, "tagline")),
            textCell(f(show, "title")),
            numberCell(f(season, "number")),
            numberCell(f(movie, "episode_number")),
            numberCell(f(movie, "rating")),
            numberCell(f(movie, "votes")),
        };
        out += cells.join(separator);
        out += u'\n';
    }
    *csv = out;
    return true;
}

bool QRVExport::writeFile(const QString &path, const QString &csv, QString *errorText)
{
    QFileInfo info(path);
    // The result is empty for a folder that does not exist; the plain absolute path is then kept,
    // and opening the file reports the failure.
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    QString target = dir.isEmpty() ? info.absoluteFilePath() : QDir(dir).filePath(info.fileName());
    // QSaveFile finishes by renaming a temporary file over the target, so a link is followed to
    // the file behind it first; a link that leads nowhere keeps its own path.
    if (QFileInfo(target).isSymLink())
        target =
            QFileInfo(target).canonicalFilePath().isEmpty() ? target : QFileInfo(target).canonicalFilePath();

    QSaveFile file(target);
    const QByteArray bytes = csv.toUtf8();
    // The steps run in order and stop at the first failure; without commit() the temporary file is
    // discarded and an older export stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcMainWindow, "Error in exportLocation %s: %s", qPrintable(target),
                  qPrintable(file.errorString()));
        if (errorText)
            *errorText = file.errorString();
        return false;
    }
    return true;
}

void QRVExport::exportLocation(store::ManagedObject *location, QWidget *parentWindow, store::Context *context)
{
    const QString name = location->value(QStringLiteral("name")).toString();
    // The ID is kept for the answer instead of the pointer, because the object may be gone by the
    // time the dialog is answered.
    const store::ObjectID locationID = location->objectID();

    SavePanelOptions options;
    options.title = QStringLiteral("Export location as .CSV file");
    options.prompt = QStringLiteral("Export");
    options.message = QStringLiteral("Export files of location %1 as .CSV file").arg(name);
    options.defaultName = name + QStringLiteral(".csv");
    options.nameFilters = {QStringLiteral("CSV files (*.csv)")};

    // Turns null if the window is destroyed before the answer comes. The context is captured as a
    // plain pointer and has to outlive the dialog.
    QPointer<QWidget> parent(parentWindow);
    FileDialogPresenter::current()->runSaveSheet(
        options, parentWindow, [this, parent, context, locationID](const QString &chosen) {
            std::unique_ptr<QRVExport> self(this); // the export ends with this answer
            if (chosen.isEmpty())
                return;
            QString path = chosen;
            // A name without an extension gets one: Films becomes Films.csv, while Films.txt is
            // kept.
            if (QFileInfo(path).suffix().isEmpty())
                path += QStringLiteral(".csv");

            QString csv, error;
            store::ManagedObject *loc = context->existingObjectWithID(locationID);
            // csvForLocation() runs only if the location was found again; if it is gone, the alert
            // appears with an empty detail text.
            if (!loc || !csvForLocation(context, loc, separatorForCurrentLocale(), &csv, &error)) {
                Alert alert = QRVCommon::Alerts::alertWithMessageText(
                    QStringLiteral("The files of the location could not be read."), QStringLiteral("OK"),
                    QString(), QString(), error);
                alert.style = Alert::Style::Critical;
                AlertPresenter::current()->runSheet(alert, parent, {});
                return;
            }
            if (!writeFile(path, csv, &error)) {
                Alert alert = QRVCommon::Alerts::alertWithMessageText(
                    QStringLiteral("The export could not be written."), QStringLiteral("OK"), QString(),
                    QString(), QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
                alert.style = Alert::Style::Critical;
                AlertPresenter::current()->runSheet(alert, parent, {});
            }
        });
}

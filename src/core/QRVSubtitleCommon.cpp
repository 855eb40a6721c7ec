/*
 * Names subtitle languages and finds the subtitle files lying beside a video. The language table
 * is loaded once from a resource; codes and file name tags are looked up in it through matching,
 * and a name is taken only when exactly one row fits. externalSubtitleString lists the video's
 * folder, through a cache of one folder, and turns the fitting file names into a " / " separated
 * text. The last three methods handle lists of the form "embedded|external". The table and the
 * folder cache each have their own mutex.
 */
#include "core/QRVSubtitleCommon.h"

#include "core/CoreLog.h"
#include "mediadata/LoggedName.h"
#include "resources/Resources.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QUrl>

#include <dirent.h>

namespace {

// Guards table and tableLoaded.
QMutex tableMutex;
QList<QRVSubtitleLanguage> table;
bool tableLoaded = false;

// Guards the two fields below, which must change together. A null listedDirectory means that
// nothing is cached.
QMutex listingMutex;
QString listedDirectory;
QStringList directoryListing;

QString field(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Case- and diacritic-insensitive form that keeps one character per character, so positions in
// the folded text are positions in the original.
QString folded(const QString &text)
{
    // Composing first gives an accented letter one position, which its base letter then takes: "É"
    // ends as "e". Callers that use positions must compose their own text the same way.
    QString s = text.normalized(QString::NormalizationForm_C);
    for (QChar &c : s) {
        const QString decomposition = c.decomposition();
        if (!decomposition.isEmpty() && c.decompositionTag() == QChar::Canonical)
            c = decomposition.at(0);
        c = c.toCaseFolded();
    }
    return s;
}

// Terminology codes that the table carries in their bibliographic form.
QString bibliographic(const QString &code)
{
    // The lookup ignores case, and a code without an alias is returned as it came: "DEU" gives
    // "ger", "eng" stays "eng".
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("deu"), QStringLiteral("ger")}, {QStringLiteral("fra"), QStringLiteral("fre")},
        {QStringLiteral("nld"), QStringLiteral("dut")}, {QStringLiteral("ces"), QStringLiteral("cze")},
        {QStringLiteral("slk"), QStringLiteral("slo")}, {QStringLiteral("ron"), QStringLiteral("rum")},
        {QStringLiteral("ell"), QStringLiteral("gre")}, {QStringLiteral("fas"), QStringLiteral("per")},
        {QStringLiteral("zho"), QStringLiteral("chi")}, {QStringLiteral("mkd"), QStringLiteral("mac")},
        {QStringLiteral("sqi"), QStringLiteral("alb")}, {QStringLiteral("isl"), QStringLiteral("ice")},
        {QStringLiteral("msa"), QStringLiteral("may")}, {QStringLiteral("hye"), QStringLiteral("arm")},
        {QStringLiteral("kat"), QStringLiteral("geo")}, {QStringLiteral("eus"), QStringLiteral("baq")},
        {QStringLiteral("cym"), QStringLiteral("wel")},
    };
    return aliases.value(code.toLower(), code);
}

// Selects the column of the language table that matching compares.
enum class Key { SubLanguageID, Iso639, Name };

// The entries whose key equals value, case ignored.
QList<QRVSubtitleLanguage> matching(Key key, const QString &value)
{
    // Returns every fitting row so that callers can tell a unique match from an ambiguous one. It
    // takes tableMutex through subtitleLanguages, so it must not be called with that lock held.
    QList<QRVSubtitleLanguage> result;
    for (const QRVSubtitleLanguage &l : QRVSubtitleCommon::subtitleLanguages()) {
        const QString &v = key == Key::SubLanguageID ? l.subLanguageID
                           : key == Key::Iso639      ? l.iso639Language
                                                     : l.localizedLanguageName;
        // Rows with an empty column are skipped, or an empty search value would match them.
        if (!v.isEmpty() && folded(v) == folded(value))
            result.append(l);
    }
    return result;
}

QString directoryPath(const QString &directory)
{
    if (directory.startsWith(QLatin1String("file:")))
        return QUrl(directory).toLocalFile();
    return directory;
}

} // namespace

// The lock covers the whole load, so concurrent first callers wait instead of filling the table
// twice. Callers get their own copy of the list and can walk it without the lock.
QList<QRVSubtitleLanguage> QRVSubtitleCommon::subtitleLanguages()
{
    QMutexLocker lock(&tableMutex);
    if (tableLoaded)
        return table;
    resources::init();
    QFile file(QStringLiteral(":/subtitleLanguages.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCore) << "Cannot read the subtitle language table:" << file.errorString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isArray()) {
        qCWarning(lcCore) << "Cannot read the subtitle language table:" << error.errorString();
        return {};
    }
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        table.append({field(o, "subLanguageID"), field(o, "iso639Language"), field(o, "iso3166Language"),
                      field(o, "localizedLanguageName"), field(o, "countryID")});
    }
    // Set only after a successful load; after a failure the list is empty and the next call tries
    // again.
    tableLoaded = true;
    return table;
}

QString QRVSubtitleCommon::getLanguageName(const QString &code)
{
    if (code.isEmpty())
        return QString();
    const QList<QRVSubtitleLanguage> found = matching(Key::SubLanguageID, code);
    // No row or several rows give a null string.
    return found.size() == 1 ? found.first().localizedLanguageName : QString();
}

QString QRVSubtitleCommon::languageNameForCode(const QString &code)
{
    const QString c = code.trimmed();
    // These standard codes stand for undetermined, absent, uncoded or multiple languages, so there
    // is no single name to give.
    if (c.isEmpty() || c.compare(QLatin1String("und"), Qt::CaseInsensitive) == 0 ||
        c.compare(QLatin1String("zxx"), Qt::CaseInsensitive) == 0 ||
        c.compare(QLatin1String("mis"), Qt::CaseInsensitive) == 0 ||
        c.compare(QLatin1String("mul"), Qt::CaseInsensitive) == 0)
        return QString();
    QList<QRVSubtitleLanguage> found;
    if (c.size() == 2)
        found = matching(Key::Iso639, c);
    else if (c.size() == 3)
        found = matching(Key::SubLanguageID, bibliographic(c));
    // Several rows for one code are as inconclusive as none; both go on to the locale database.
    if (found.size() == 1)
        return found.first().localizedLanguageName;
    // Region-qualified or rarer codes: ask the locale database, which names unknown codes
    // "Default" or "C" rather than failing.
    const QLocale locale(c);
    if (locale.language() == QLocale::AnyLanguage || locale.language() == QLocale::C)
        return QString();
    // "de-AT" and "de_AT" both reduce to "de", which is looked up in the table so that the result
    // uses the table's wording before the locale's own name is tried.
    const QString languagePart = c.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
    if (languagePart.size() == 2 || languagePart.size() == 3) {
        const QList<QRVSubtitleLanguage> base =
            languagePart.size() == 2 ? matching(Key::Iso639, languagePart)
                                     : matching(Key::SubLanguageID, bibliographic(languagePart));
        if (base.size() == 1 && languagePart != c)
            return base.first().localizedLanguageName;
    }
    return QLocale::languageToString(locale.language());
}

QString QRVSubtitleCommon::externalSubtitleStringFromListing(const QString &fileName,
                                                             const QStringList &listing)
{
    const QString name = fileName.normalized(QString::NormalizationForm_C);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without a dot, or with its only dot at the start, is its own base.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString foldedBase = folded(base);
    static const QStringList extensions = {
        QStringLiteral(".srt"), QStringLiteral(".sub"), QStringLiteral(".ssa"), QStringLiteral(".txt"),
        QStringLiteral(".smi"), QStringLiteral(".mpl"), QStringLiteral(".tmp")};
    QStringList names;
    for (const QString &entry : listing) {
        const QString candidate = entry.normalized(QString::NormalizationForm_C);
        const QString f = folded(candidate);
        // A separator must follow the base name: "Movie 2.en.srt" is not a sidecar of "Movie.mkv".
        if (!f.startsWith(foldedBase) || f.size() <= foldedBase.size() ||
            f.at(foldedBase.size()) != QLatin1Char('.'))
            continue;
        bool subtitle = false;
        for (const QString &ext : extensions)
            subtitle = subtitle || f.endsWith(ext);
        if (!subtitle)
            continue;
        // A sidecar no longer than the video's name is taken to have no language tag: "Movie.srt"
        // beside "Movie.mkv" is 9 against 9 characters and is listed as "Unknown".
        if (candidate.size() <= name.size()) {
            names << QStringLiteral("Unknown");
            continue;
        }
        // The 5 counts the dot after the base and a four-character extension. Shorter names would
        // make the tag length below negative, and mid would then return the whole rest of the
        // name.
        if (candidate.size() < base.size() + 5) {
            qCWarning(lcCore).noquote()
                << QStringLiteral("Error in externalSubtitleString no language tag fits in \"%1\"")
                       .arg(loggedname::escaped(candidate));
            continue;
        }
        // For "Movie.en.srt" and the base "Movie" this takes 12 - 5 - 5 = 2 characters from
        // position 6, which is "en".
        const QString tag = candidate.mid(base.size() + 1, candidate.size() - base.size() - 5);
        QList<QRVSubtitleLanguage> found;
        if (tag.size() == 2)
            found = matching(Key::Iso639, tag);
        else if (tag.size() == 3) {
            // The tag is tried as written first; the alias is used only when the table has no such
            // code.
            found = matching(Key::SubLanguageID, tag);
            if (found.isEmpty())
                found = matching(Key::SubLanguageID, bibliographic(tag));
        } else
            found = matching(Key::Name, tag);
        // The length of the tag chose the column: two or three letters are codes, anything else is
        // compared with the language names. An unclear tag still adds an "Unknown", so the file is
        // not lost from the list.
        names << (found.size() == 1 ? found.first().localizedLanguageName : QStringLiteral("Unknown"));
    }
    return names.join(QStringLiteral(" / "));
}

// Keeps the listing of the last folder read, so handling many videos of one folder reads it once.
// Files added later are not seen until resetExternalSubtitleStringCache runs or another folder is
// listed. A folder that cannot be opened gives no value and leaves the cache as it was.
std::optional<QStringList> QRVSubtitleCommon::filesInDirectory(const QString &directory)
{
    QMutexLocker lock(&listingMutex);
    // The null test matters because an empty QString equals a null one; without it an empty
    // directory would be answered from a cache that was never filled.
    if (!listedDirectory.isNull() && directory == listedDirectory)
        return directoryListing;
    const QString path = directoryPath(directory);
    if (path.isEmpty())
        return std::nullopt;
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        const QString n = QFile::decodeName(entry->d_name);
        if (n != QLatin1String(".") && n != QLatin1String(".."))
            names << n;
    }
    ::closedir(dir);
    // readdir returns names in no particular order; sorting keeps the resulting text stable.
    names.sort();
    listedDirectory = directory;
    directoryListing = names;
    return names;
}

void QRVSubtitleCommon::resetExternalSubtitleStringCache()
{
    QMutexLocker lock(&listingMutex);
    listedDirectory = QString();
    directoryListing.clear();
}

// No value means that the path has no slash or its folder could not be read, while an empty string
// means that the folder was read and held no subtitles. replacingSidecarPart relies on this
// difference.
std::optional<QString> QRVSubtitleCommon::externalSubtitleString(const QString &fileName,
                                                                 const QString &filePath)
{
    const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    // Keep the root's slash: "file:///x.mkv" lists "file:///".
    const bool atRoot = filePath.left(slash).endsWith(QLatin1Char('/')) || slash == 0 ||
                        filePath.left(slash) == QLatin1String("file://");
    // "/films/Movie.mkv" gives "/films", but "/x.mkv" keeps its slash and gives "/", as cutting it
    // would leave an empty path.
    const QString directory = atRoot ? filePath.left(slash + 1) : filePath.left(slash);
    const std::optional<QStringList> listing = filesInDirectory(directory);
    if (!listing)
        return std::nullopt;
    return externalSubtitleStringFromListing(fileName, *listing);
}

QString QRVSubtitleCommon::embeddedPart(const QString &list)
{
    const qsizetype bar = list.indexOf(QLatin1Char('|'));
    // The first bar separates the parts; a list without one is wholly embedded.
    return bar < 0 ? list : list.left(bar);
}

std::optional<QString> QRVSubtitleCommon::externalPart(const QString &list)
{
    const qsizetype bar = list.indexOf(QLatin1Char('|'));
    // No bar gives no value, whereas "English|" gives an empty external part.
    if (bar < 0)
        return std::nullopt;
    return list.mid(bar + 1);
}

std::optional<QString> QRVSubtitleCommon::replacingSidecarPart(const std::optional<QString> &currentList,
                                                               const std::optional<QString> &sidecars)
{
    if (!currentList || currentList->isNull())
        return currentList;
    // Without new sidecar information the old external part stays. Otherwise it is replaced as a
    // whole: "English|German" with "Dutch" becomes "English|Dutch", and with an empty string
    // "English|".
    if (!sidecars)
        return currentList;
    return embeddedPart(*currentList) + QLatin1Char('|') + *sidecars;
}

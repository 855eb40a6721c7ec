/*
 * Builds a header and five stacked sections once, then refills the same widgets for whichever file
 * is shown. The constructor registers value labels under keys made of section title and row label;
 * setFile() collects texts in a hash under the same keys, so both sides must spell a key alike.
 * Form sections are refitted after each fill and each width change, because their values wrap,
 * while the subtitle list has a fixed height. The section widgets are held by guarded pointers,
 * since a window that adopts them may destroy them first.
 */
#include "views/files/QRVFileInspector.h"

#include "core/Audio.h"
#include "core/File.h"
#include "core/Location.h"
#include "core/PathParts.h"
#include "core/QRVCommonImages.h"
#include "core/QRVSubtitleCommon.h"
#include "desktop/QRVLineItemDelegate.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVInspectorImages.h"
#include "views/controls/QRVTextField.h"
#include "views/files/QRVFileCopy.h"
#include "views/files/QRVFileTableModel.h"

#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The most lines of the audio tracks: one for each track.
constexpr int TrackLines = 16;

// Empty text stands for a missing value, while a stored zero is still shown as "0".
QString number(std::optional<qint64> v)
{
    return v ? QString::number(*v) : QString();
}

QString date(const QDateTime &d)
{
    return d.isValid() ? QLocale().toString(d.toLocalTime(), QLocale::ShortFormat) : QString();
}

// A form section is as tall as its wrapped values need at the section's width.
void fitHeight(QRVDisclosureViewController *section)
{
    QWidget *content = section ? section->disclosedView() : nullptr;
    if (!content)
        return;
    // Before the first layout the width can be 0, which gives no usable height for wrapped text,
    // so the size hint serves until a resize brings the real width.
    const int width = section->width();
    section->setHeight(content->hasHeightForWidth() && width > 0 ? content->heightForWidth(width)
                                                                 : content->sizeHint().height());
}

// Fits a form section again whenever its width changes (its first layout, a wider inspector).
class HeightFollower : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            auto *resize = static_cast<QResizeEvent *>(event);
            // Only a change of width counts. fitHeight() itself changes the height, and reacting
            // to the resize that follows would run the fit again for nothing.
            if (resize->size().width() != resize->oldSize().width())
                fitHeight(qobject_cast<QRVDisclosureViewController *>(watched));
        }
        return false;
    }
};

// The flag of a subtitle language: the table's one entry of that name; greyed when embedded.
QIcon subtitleFlag(const QRVFileSubtitleRow &row)
{
    // Points into `languages`, so that list must outlive its use below.
    const QRVSubtitleLanguage *entry = nullptr;
    int matches = 0;
    const QList<QRVSubtitleLanguage> languages = QRVSubtitleCommon::subtitleLanguages();
    for (const QRVSubtitleLanguage &language : languages)
        if (language.localizedLanguageName == row.language) {
            entry = &language;
            ++matches;
        }
    // An unknown name, or one shared by several table entries, gets no flag, since the name alone
    // can't tell which country is meant.
    if (matches != 1)
        return QIcon();
    const QImage flag = QRVInspectorImages::flagImage(entry->countryID);
    return QIcon(QPixmap::fromImage(
        row.type == QLatin1String("Embedded") ? QRVCommon::Images::filterImage(flag) : flag));
}

} // namespace

// The widgets are made without a parent and collected in m_sections in stack order, header first;
// the destructor deletes those still alive.
QRVFileInspector::QRVFileInspector()
{
    auto *header = new QRVTextField;
    header->setMaximumLines(QRVTextField::NameLines);
    m_header = header;
    m_header->setObjectName(QStringLiteral("filesInspectorHeader"));
    QFont f = m_header->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    m_header->setFont(f);
    m_header->setContentsMargins(8, 8, 8, 4);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sections << m_header.data();
    addSection(QStringLiteral("File"),
               {QStringLiteral("Name"), QStringLiteral("Folder"), QStringLiteral("Size"),
                QStringLiteral("Created"), QStringLiteral("Location")});
    addSection(QStringLiteral("General"),
               {QStringLiteral("Format"), QStringLiteral("Version"), QStringLiteral("Duration"),
                QStringLiteral("Bit Rate"), QStringLiteral("Bit Rate Mode"), QStringLiteral("Audio Tracks"),
                QStringLiteral("Encoded"), QStringLiteral("Encoder")});
    addSection(QStringLiteral("Video"),
               {QStringLiteral("Format"), QStringLiteral("Resolution"), QStringLiteral("Aspect Ratio"),
                QStringLiteral("Bit Rate"), QStringLiteral("Frame Rate"), QStringLiteral("Bit Depth"),
                QStringLiteral("Language")});
    addSection(QStringLiteral("Audio"), {QStringLiteral("Tracks")});
    // Holds a list instead of labelled rows, so it is built apart from addSection() and stays out
    // of m_formSections, at its fixed height.
    auto *subtitles = new QRVDisclosureViewController;
    subtitles->setTitle(QStringLiteral("Subtitles"));
    m_subtitles = new QListWidget;
    m_subtitles->setObjectName(QStringLiteral("subtitlesList"));
    m_subtitles->setFrameShape(QFrame::NoFrame);
    m_subtitles->setSelectionMode(QAbstractItemView::NoSelection);
    m_subtitles->setItemDelegate(new QRVLineItemDelegate(m_subtitles));
    subtitles->setDisclosedView(m_subtitles);
    subtitles->setHeight(110);
    m_sections << subtitles->view();
    // Needs all labels and the list in place, so it comes last.
    setFile(nullptr, QRVSubtitleSettings());
}

// A widget already destroyed with its parent reads null here, and deleting null does nothing, so
// no widget is deleted twice.
QRVFileInspector::~QRVFileInspector()
{
    for (const QPointer<QWidget> &w : std::as_const(m_sections))
        delete w.data();
}

QList<QWidget *> QRVFileInspector::sections() const
{
    QList<QWidget *> list;
    for (const QPointer<QWidget> &w : m_sections)
        if (w)
            list << w.data();
    return list;
}

// Makes a form with a value label for each given row and registers it under "title/label". The
// title keeps equal labels apart, as "Bit Rate" occurs in both General and Video. These texts are
// thus lookup keys too: changing one here means changing it in setFile().
QRVDisclosureViewController *QRVFileInspector::addSection(const QString &title, const QStringList &labels)
{
    auto *section = new QRVDisclosureViewController;
    section->setTitle(title);
    auto *content = new QWidget;
    auto *form = new QFormLayout(content);
    form->setContentsMargins(8, 4, 8, 4);
    form->setVerticalSpacing(2);
    for (const QString &label : labels) {
        auto *value = new QRVTextField;
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A line for each audio track; the rest a name, a folder or a technical value.
        value->setMaximumLines(label == QLatin1String("Tracks") ? TrackLines : QRVTextField::NameLines);
        form->addRow(label + QLatin1Char(':'), value);
        m_values.append({title + QLatin1Char('/') + label, value});
    }
    section->setDisclosedView(content);
    section->setHeight(content->sizeHint().height());
    m_sections << section->view();
    m_formSections << section;
    // The follower is a child of the section it watches, so it goes away with it.
    section->installEventFilter(new HeightFollower(section));
    return section;
}

QString QRVFileInspector::valueText(const QString &key) const
{
    for (const auto &[k, label] : m_values)
        if (k == key)
            return label->text();
    return QString();
}

// Rewrites all rows from a fresh hash. A key left out of the hash reads as empty text, which is
// how a null file clears the sections and how nothing of the previous file stays behind.
void QRVFileInspector::setFile(File *file, const QRVSubtitleSettings &settings)
{
    QHash<QString, QString> v;
    if (file) {
        const QString path = QRVFileCopy::localPath(file->path());
        v[QStringLiteral("File/Name")] = file->name();
        v[QStringLiteral("File/Folder")] = QDir::toNativeSeparators(PathParts::folder(path).toString());
        // Tests whether a size is known, not whether it is above zero, so an empty file shows its
        // size of zero.
        v[QStringLiteral("File/Size")] =
            file->size() ? QLocale().formattedDataSize(*file->size()) : QString();
        v[QStringLiteral("File/Created")] = date(file->created());
        v[QStringLiteral("File/Location")] =
            file->file_location()
                ? QDir::toNativeSeparators(QRVFileCopy::localPath(file->file_location()->path()))
                : QString();
        v[QStringLiteral("General/Format")] = file->generalFormat();
        v[QStringLiteral("General/Version")] = file->generalFormat_Version();
        v[QStringLiteral("General/Duration")] = QRVFileTableModel::durationText(file->generalDuration());
        v[QStringLiteral("General/Bit Rate")] = file->generalOverallBitRate__String();
        v[QStringLiteral("General/Bit Rate Mode")] = file->generalOverallBitRate_Mode();
        v[QStringLiteral("General/Audio Tracks")] = number(file->generalAudioCount());
        v[QStringLiteral("General/Encoded")] = date(file->generalEncoded_Date());
        v[QStringLiteral("General/Encoder")] = file->generalEncoded_Library();
        v[QStringLiteral("Video/Format")] = file->videoFormat();
        v[QStringLiteral("Video/Resolution")] =
            file->videoWidth() && file->videoHeight()
                ? QStringLiteral("%1 × %2").arg(*file->videoWidth()).arg(*file->videoHeight())
                : QString();
        v[QStringLiteral("Video/Aspect Ratio")] = file->videoDisplayAspectRatio__String();
        v[QStringLiteral("Video/Bit Rate")] = file->videoBitRate__String();
        v[QStringLiteral("Video/Frame Rate")] = file->videoFrameRate__String();
        v[QStringLiteral("Video/Bit Depth")] = file->videoBitDepth__String();
        v[QStringLiteral("Video/Language")] = file->videoLanguage();
        QList<Audio *> audios = file->file_audios();
        // Tracks appear by ascending id; one without an id counts as 0 and comes before those with
        // positive ids.
        std::sort(audios.begin(), audios.end(), [](const Audio *a, const Audio *b) {
            return a->audioID().value_or(0) < b->audioID().value_or(0);
        });
        QStringList tracks;
        for (const Audio *a : std::as_const(audios)) {
            QStringList parts;
            // The codec the catalog keeps for every file, whichever reader read it.
            for (const QString &p : {a->audioLanguage__String(), a->audioCodec(), a->audioChannels__String(),
                                     a->audioBitRate__String()})
                if (!p.isEmpty())
                    parts << p;
            // Missing texts leave no stray separator: a language and a codec alone give "English ·
            // AC-3". A track with no texts at all still adds an empty line, which keeps one line
            // per track.
            tracks << parts.join(QStringLiteral(" · "));
        }
        v[QStringLiteral("Audio/Tracks")] = tracks.join(QLatin1Char('\n'));
    }
    m_header->setText(file ? file->name() : QStringLiteral("No file selected"));
    for (const auto &[key, label] : std::as_const(m_values))
        label->setText(v.value(key));
    // Comes after the texts are set, because the height depends on how the new values wrap.
    for (const QPointer<QRVDisclosureViewController> &section : std::as_const(m_formSections))
        fitHeight(section);
    m_subtitles->clear();
    if (file)
        for (const QRVFileSubtitleRow &row : subtitleRows(file->generalText_Language_List(), settings))
            m_subtitles->addItem(new QListWidgetItem(subtitleFlag(row),
                                                     QStringLiteral("%1 (%2)").arg(row.language, row.type)));
}

// Splits at "|" into an embedded and an external part, and each part at " / " into names. "German
// / English|French" gives English and German as Embedded, then French as External. Without a "|"
// the whole text is embedded; "|French" has an empty first part, whose one empty name is skipped.
QList<QRVFileSubtitleRow> QRVFileInspector::subtitleRows(const QString &languageList,
                                                         const QRVSubtitleSettings &settings)
{
    QList<QRVFileSubtitleRow> rows;
    if (languageList.isEmpty())
        return rows;
    const QStringList parts = languageList.split(QLatin1Char('|'));
    const int passes = parts.size() > 1 ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const QString type = pass == 0 ? QStringLiteral("Embedded") : QStringLiteral("External");
        QStringList names = (pass == 0 ? parts.first() : parts.last()).split(QStringLiteral(" / "));
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) < 0;
        });
        // Starts anew for each part, so a language both embedded and external gets two rows.
        QStringList taken;
        for (const QString &name : std::as_const(names)) {
            if (name.isEmpty() || taken.contains(name))
                continue;
            // With the preference on, a name must equal the primary or the secondary language
            // exactly, capitals included.
            if (settings.showOnlyPreferredLanguages && name != settings.primaryLanguage &&
                (settings.secondaryLanguage.isNull() || name != settings.secondaryLanguage))
                continue;
            taken << name;
            rows.append({name, type});
        }
    }
    return rows;
}

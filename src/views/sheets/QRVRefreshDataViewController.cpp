/*
 * Lets the user choose what a catalog refresh covers and how it treats texts already there, with
 * an estimate of the time. Each showing rebuilds the action pop-up from the languages set
 * beforehand and updates the controls; a later change of a box or of the pop-up runs the same
 * update. That update queues one estimate on the main queue, where the matching objects are
 * counted and the count is put into words. No refresh runs here: the buttons only end the sheet
 * with 1 or 0.
 */
#include "views/sheets/QRVRefreshDataViewController.h"

#include "core/Movie.h"
#include "core/QRVSubtitleCommon.h"
#include "core/Season.h"
#include "core/Show.h"
#include "platform/Dispatch.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QRVRefreshDataViewController::QRVRefreshDataViewController(QWidget *parent) : QRVSheet(parent)
{
    setWindowTitle(QStringLiteral("Refresh Catalog"));
    auto *heading = new QLabel(QStringLiteral("Update the catalog with the latest data from TMDb"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    m_actionType = new QComboBox(this);
    m_updateMovies = new QCheckBox(QStringLiteral("Movies"), this);
    m_updateShows = new QCheckBox(QStringLiteral("TV shows, seasons and episodes"), this);
    m_updateGenres = new QCheckBox(QStringLiteral("Genre names"), this);
    m_updateMovies->setChecked(true);
    m_updateShows->setChecked(true);
    m_estimationField = new QLabel(this);
    m_estimationField->setMinimumWidth(320);
    m_startButton = new QPushButton(QStringLiteral("Start"), this);
    m_startButton->setDefault(true);
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(false);

    // Connected after the boxes got their first states: updateControls() uses m_startButton, which
    // does not exist yet when setChecked() runs above.
    for (QCheckBox *box : {m_updateMovies, m_updateShows, m_updateGenres})
        connect(box, &QCheckBox::toggled, this, [this] { updateControls(); });
    connect(m_actionType, &QComboBox::currentIndexChanged, this, [this] { updateControls(); });
    connect(m_startButton, &QPushButton::clicked, this, [this] { start(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });

    auto *boxes = new QVBoxLayout;
    boxes->addWidget(m_updateMovies);
    boxes->addWidget(m_updateShows);
    boxes->addWidget(m_updateGenres);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Action:"), m_actionType);
    form->addRow(QStringLiteral("Refresh:"), boxes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_startButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addWidget(m_estimationField);
    layout->addLayout(buttons);
}

void QRVRefreshDataViewController::showEvent(QShowEvent *event)
{
    QRVSheet::showEvent(event);
    viewDidAppear();
}

QString QRVRefreshDataViewController::displayName(const QString &code, bool englishRule)
{
    // Only the bare code "en" takes this path; a code such as "en-US" is looked up in the table.
    if (englishRule && code == QLatin1String("en"))
        return QStringLiteral("English");
    for (const QRVSubtitleLanguage &entry : QRVSubtitleCommon::subtitleLanguages()) {
        // The table names the languages as the defaults hold them ("pb"); the code is TMDb's
        // ("pt-BR"), so both forms are compared.
        if (entry.iso3166Language.isEmpty())
            continue;
        if (entry.iso3166Language == code || QRVCommon::TMDb::languageCode(entry.iso3166Language) == code)
            return entry.localizedLanguageName;
    }
    return code;
}

void QRVRefreshDataViewController::viewDidAppear()
{
    // Clearing and filling the pop-up changes its index, to -1 and then to 0. The blocker keeps
    // those changes from running updateControls() on a half-built list; it runs once at the end
    // instead.
    const QSignalBlocker blocker(m_actionType);
    m_actionType->clear();
    const QString primary = displayName(m_primaryLanguage, true);
    m_actionType->addItem(QStringLiteral("Overwrite all localized data in %1").arg(primary));
    m_actionType->addItem(QStringLiteral("Update missing localized data in %1").arg(primary));
    // The rows must stay in the order of QRVRefreshAction, since the index is the action. Without
    // a secondary language there is no row 2, so that action cannot be selected.
    if (!m_secondaryLanguage.isEmpty())
        m_actionType->addItem(QStringLiteral("Update missing localized data in %1")
                                  .arg(displayName(m_secondaryLanguage, false)));
    m_actionType->setCurrentIndex(0);
    updateControls();
}

int QRVRefreshDataViewController::selectedAction() const
{
    return m_actionType->currentIndex();
}

void QRVRefreshDataViewController::updateControls()
{
    m_updateGenres->setEnabled(selectedAction() == QRVRefreshActionOverwriteAll);
    // A disabled genre box keeps its check mark, so it counts only while enabled: with genres
    // alone checked, Start is on for action 0 and off for action 1.
    m_startButton->setEnabled(m_updateShows->isChecked() || m_updateMovies->isChecked() ||
                              (m_updateGenres->isEnabled() && m_updateGenres->isChecked()));
    // Several changes in one turn share a single estimate, which saves repeated counts in the
    // store.
    if (m_estimateQueued)
        return;
    m_estimateQueued = true;
    QPointer<QRVRefreshDataViewController> self(this);
    dispatchMain([self] {
        if (!self)
            return;
        // Cleared before the estimate runs, so a change made by a receiver of estimateUpdated()
        // can queue another one.
        self->m_estimateQueued = false;
        self->updateEstimate();
    });
}

int QRVRefreshDataViewController::requestCount() const
{
    if (!m_context)
        return 0;
    const bool all = selectedAction() == QRVRefreshActionOverwriteAll;
    const auto count = [this](const QString &entity, const QString &predicate) {
        store::FetchRequest request(entity);
        if (!predicate.isEmpty())
            request.predicate = store::Predicate::format(predicate);
        return qMax(0, m_context->countForFetchRequest(request));
    };
    int n = 0;
    // Movie objects with an episode number are left out here; they are covered by the request for
    // their season.
    if (m_updateMovies->isChecked())
        n += count(Movie::entityName(), all ? QStringLiteral("episode_number == nil")
                                            : QStringLiteral("episode_number == nil AND overview == nil"));
    if (m_updateShows->isChecked()) {
        n += count(Show::entityName(), all ? QString() : QStringLiteral("overview == nil"));
        // A season counts once however many of its episodes lack an overview: ten such episodes
        // still add 1.
        n += count(Season::entityName(),
                   all ? QString() : QStringLiteral("overview == nil OR ANY season_movies.overview == nil"));
    }
    if (m_updateGenres->isChecked())
        n += 4;
    return n;
}

void QRVRefreshDataViewController::updateEstimate()
{
    // Two requests take a second, and the division rounds down: 7 requests give 3 seconds, a
    // single one gives "0 seconds".
    m_estimationField->setText(
        QStringLiteral("Estimated update time: %1").arg(durationText(requestCount() / 2)));
    emit estimateUpdated();
}

QString QRVRefreshDataViewController::durationText(qint64 seconds)
{
    // 3725 gives 1 hour, 2 minutes, 5 seconds. Parts of zero are left out, so 3600 is just "1
    // hour".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds / 60) % 60;
    const qint64 rest = seconds % 60;
    QStringList parts;
    const auto add = [&parts](qint64 value, const char *one, const char *many) {
        if (value > 0)
            parts << QStringLiteral("%1 %2").arg(value).arg(QLatin1String(value == 1 ? one : many));
    };
    add(hours, "hour", "hours");
    add(minutes, "minute", "minutes");
    add(rest, "second", "seconds");
    return parts.isEmpty() ? QStringLiteral("0 seconds") : parts.join(QStringLiteral(", "));
}

void QRVRefreshDataViewController::start()
{
    endSheet(1);
}

void QRVRefreshDataViewController::cancel()
{
    endSheet(0);
}

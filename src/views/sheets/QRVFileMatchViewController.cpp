/*
 * Lets the user tie one catalogued file to a TMDb title and starts the collect operation for it.
 * setFile() resets the reused sheet and queues a search; typing, or a phrase found in the file's
 * tags, queues another. search() asks for movies, or for shows and then one episode per show, and
 * the rows land in the table model. performMatch() builds the operation from the chosen row or the
 * phrase, and matchFinished() saves the context and ends the sheet or reports the failure. Answers
 * come back later, so counters captured at the start tell whether they still belong to what the
 * sheet shows.
 */
#include "views/sheets/QRVFileMatchViewController.h"

#include "core/File.h"
#include "core/Location.h"
#include "core/PathParts.h"
#include "core/QRVCommonAlerts.h"
#include "core/QRVCommonLinks.h"
#include "core/QRVCommonState.h"
#include "platform/AlertPresenter.h"
#include "platform/Bookmark.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "scanning/MediaReader.h"
#include "scanning/QRVCollectDataOperation.h"
#include "scanning/QRVFileMatch.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/sheets/SheetsLog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

bool isReturnKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

// ---- Table

void QRVFileMatchTableView::keyPressEvent(QKeyEvent *event)
{
    // A held Return key sends repeated presses; only the first one gets past this check to start a
    // match.
    if (event->isAutoRepeat() || !isReturnKey(event)) {
        QTableView::keyPressEvent(event);
        return;
    }
    // Return is consumed either way, so it never reaches the sheet's default button.
    if (m_parentController && selectionModel() && selectionModel()->selectedRows().size() == 1)
        m_parentController->performMatch();
    event->accept();
}

// ---- Sheet

QRVFileMatchViewController::QRVFileMatchViewController(store::Context *mainContext, QWidget *parent)
    : QRVSheet(parent), m_context(mainContext)
{
    setWindowTitle(QStringLiteral("Match File"));
    // The heading takes the sheet's width and shows what of the name a few lines of it hold.
    m_fileNameField = new QRVFittedLabel(5, this);
    QFont heading = m_fileNameField->font();
    heading.setBold(true);
    m_fileNameField->setFont(heading);

    m_searchPhraseField = new QLineEdit(this);
    // The phrase is data: it holds the whole name, however long (a line edit cuts at 32,767).
    m_searchPhraseField->setMaxLength(std::numeric_limits<int>::max());
    m_searchPhraseField->setPlaceholderText(QStringLiteral("Title, or show name with S01E01"));
    m_searchPhraseField->setClearButtonEnabled(true);
    // The filter lets eventFilter() see Down and Return before the line edit handles them.
    m_searchPhraseField->installEventFilter(this);
    // textEdited fires for typing but not for setText(), which is why code that sets the phrase
    // itself also calls updateMatchList().
    connect(m_searchPhraseField, &QLineEdit::textEdited, this, [this] { updateMatchList(); });

    m_matchResultController = new QRVFileMatchModel(this);
    m_searchResultTableView = new QRVFileMatchTableView(this);
    m_searchResultTableView->setParentController(this);
    m_searchResultTableView->setModel(m_matchResultController);
    m_searchResultTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected. Return then does nothing, while the Match button takes the
    // topmost of them.
    m_searchResultTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_searchResultTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_searchResultTableView->verticalHeader()->hide();
    m_searchResultTableView->setShowGrid(false);
    m_searchResultTableView->setAlternatingRowColors(true);
    QHeaderView *header = m_searchResultTableView->horizontalHeader();
    header->setSectionResizeMode(QRVFileMatchModel::TitleColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(QRVFileMatchModel::ShowColumn, QHeaderView::Stretch);
    // Rows arrive one by one: fixed widths that fit "2008" and "S01E123" keep the columns still.
    const QFontMetrics metrics(m_searchResultTableView->font());
    // The wider of the sample and the column's heading (plus two spaces) wins, then 12 pixels are
    // added: a 50 pixel sample under a 40 pixel heading gives a 62 pixel column.
    for (const auto &[column, sample] :
         {std::pair{int(QRVFileMatchModel::YearColumn), QStringLiteral(" 0000 ")},
          std::pair{int(QRVFileMatchModel::EpisodeColumn), QStringLiteral(" S00E000 ")}}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(
            column, std::max(metrics.horizontalAdvance(sample),
                             header->fontMetrics().horizontalAdvance(
                                 m_matchResultController->headerData(column, Qt::Horizontal).toString() +
                                 QStringLiteral("  "))) +
                        12);
    }
    connect(m_searchResultTableView, &QAbstractItemView::doubleClicked, this, [this] { performMatch(); });
    connect(m_searchResultTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });

    auto *tmdbButton = new QPushButton(QStringLiteral("TMDb"), this);
    tmdbButton->setToolTip(QStringLiteral("Open The Movie Database in the browser"));
    // Push buttons inside a dialog are auto-default unless told otherwise, and Return pressed
    // elsewhere could click one. It is switched off for all four buttons, so Return stays with the
    // table and the phrase field.
    tmdbButton->setAutoDefault(false);
    connect(tmdbButton, &QPushButton::clicked, this, [this] { openTMDb(); });
    m_searchButton = new QPushButton(QStringLiteral("Search"), this);
    m_searchButton->setAutoDefault(false);
    connect(m_searchButton, &QPushButton::clicked, this, [this] { updateMatches(); });
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setAutoDefault(false);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelMatch(); });
    m_matchButton = new QPushButton(QStringLiteral("Match"), this);
    m_matchButton->setAutoDefault(false);
    connect(m_matchButton, &QPushButton::clicked, this, [this] { performMatch(); });

    auto *phraseRow = new QHBoxLayout;
    phraseRow->addWidget(m_searchPhraseField, 1);
    phraseRow->addWidget(m_searchButton);
    // While Match loads the chosen title's details: a busy bar and what it waits for.
    m_loadingIndicator = new QWidget(this);
    auto *loading = new QHBoxLayout(m_loadingIndicator);
    loading->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QProgressBar(m_loadingIndicator);
    // With minimum and maximum both 0, Qt draws a moving bar without a percentage, as the length
    // of the load is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(80);
    loading->addWidget(bar);
    loading->addWidget(new QLabel(QStringLiteral("Loading the title’s details…"), m_loadingIndicator));
    m_loadingIndicator->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(tmdbButton);
    buttons->addWidget(m_loadingIndicator);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(m_matchButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_fileNameField);
    layout->addLayout(phraseRow);
    layout->addWidget(m_searchResultTableView, 1);
    layout->addLayout(buttons);
    resize(640, 420);
    updateButtons();
}

QRVFileMatchViewController::~QRVFileMatchViewController()
{
    // Stops the requests still out. A callback that runs after the sheet is destroyed finds its
    // QPointer null and returns.
    abortRequests();
}

void QRVFileMatchViewController::beginForFile(QRVFileMatchViewController *&sheet, store::Context *mainContext,
                                              File *file, QWidget *owner, QWidget *window,
                                              std::function<void(int)> completion)
{
    // On this return and on the offline one below the completion is not called, and the opener's
    // sheet pointer is left as it was.
    if (!file)
        return;
    if (!QRVCommon::State::isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(window);
        return;
    }
    if (!sheet)
        sheet = new QRVFileMatchViewController(mainContext, owner);
    // A file without a location passes an empty location id. The search that setFile() queues runs
    // on a later turn of the main queue, so the parent window set on the next line is already
    // there if it has to show the lost-network warning.
    sheet->setFile(file->name(), file->id(), file->file_location() ? file->file_location()->id() : QString());
    sheet->setParentWindow(window);
    sheet->beginSheet(std::move(completion));
}

void QRVFileMatchViewController::setFile(const QString &fileName, const QString &fileId,
                                         const QString &locationId)
{
    // The sheet is reused, so whatever belonged to the previous file goes first. m_generation also
    // moves with every new search, including the one queued below, so the metadata lookup needs
    // m_fileGeneration, which changes once per file.
    abortRequests();
    ++m_generation; // answers of the previous file's searches are dropped
    ++m_fileGeneration;
    // Clearing the flag also disowns a match still running for the previous file: matchFinished()
    // will then save its result but not end this showing.
    m_matching = false;
    m_matchResultController->setContent({});
    m_selectedFileId = fileId;
    m_selectedFileName = fileName;
    m_selectedLocationid = locationId;
    m_fileNameField->setWholeText(QStringLiteral("Match \u201C%1\u201D with a title").arg(fileName));
    // The phrase starts out as the plain file name. loadPhraseFromMetadata() later compares the
    // field with that name to tell whether the user has typed something.
    m_searchPhraseField->setText(fileName);
    m_searchPhraseField->setFocus();
    updateButtons();
    updateMatchList();

    // Upper-casing makes the test ignore case, so "film.m4v" counts as M4V. The search for the
    // file name is already queued here; a phrase from the tags replaces it if one arrives.
    const QString extension = PathParts::suffix(fileName).toString().toUpper();
    if ((extension == QLatin1String("MP4") || extension == QLatin1String("M4V") ||
         extension == QLatin1String("MOV")) &&
        !UserDefaults::standard()->boolForKey(QStringLiteral("omitAVFoundation")))
        loadPhraseFromMetadata();
}

void QRVFileMatchViewController::loadPhraseFromMetadata()
{
    // Each early return in this method leaves the file name as the search phrase, so a missing
    // record, location or bookmark costs nothing but the better proposal.
    if (!m_context)
        return;
    // setFile() keeps only strings, so the record is fetched again by its id to reach its path and
    // its location's bookmark.
    store::FetchRequest request(File::entityName());
    request.predicate = store::Predicate::format(QStringLiteral("id == %@"), {m_selectedFileId});
    const QList<File *> files = m_context->fetch<File>(request);
    if (files.size() != 1 || !files.first()->file_location())
        return;
    const Bookmark::Resolution resolved = Bookmark::resolve(files.first()->file_location()->bookmark());
    if (!resolved.ok)
        return;
    const QString folder = resolved.path;
    const QString path = QUrl(files.first()->path()).toLocalFile();
    if (path.isEmpty())
        return;
    // Paired with stopAccessing() in the reader's callback. That call comes before the callback's
    // own early return, so the folder is released whether or not a phrase was found.
    Bookmark::startAccessing(folder);
    QPointer<QRVFileMatchViewController> self(this);
    const quint64 fileGeneration = m_fileGeneration;
    const QString fileName = m_selectedFileName;
    // Read by the media reader's helper, never in this process.
    MediaReader::shared().readAsset(
        path, [self, folder, fileGeneration, fileName](const MediaReader::Result &result) {
            // phraseFromMetadata() is static and touches no member, so it can run right in the
            // reader's callback. The sheet's fields are used only after the hop to the main queue
            // below.
            const QString phrase =
                result.status == MediaReader::Status::Read ? phraseFromMetadata(result.asset) : QString();
            Bookmark::stopAccessing(folder);
            if (phrase.isEmpty())
                return;
            dispatchMain([self, phrase, fileGeneration, fileName] {
                // Only for the same showing, and only while the user has not typed a phrase of their own.
                if (!self || self->m_fileGeneration != fileGeneration ||
                    self->m_searchPhraseField->text() != fileName)
                    return;
                self->m_searchPhraseField->setText(phrase);
                self->updateMatchList();
            });
        });
}

QString QRVFileMatchViewController::phraseFromMetadata(const QRVAVAsset &asset)
{
    // The show name beats the title, and the album is used only when nothing else was found, in
    // whatever order the tags come. Title "Pilot" with show "Lost", season 1 and episode 2 gives
    // "Lost S01E02".
    QString phrase;
    for (const QRVMetadataItem &item : asset.commonMetadata()) {
        // There is no break, so of several titles the last one counts.
        if (item.commonKey == QLatin1String("title"))
            phrase = item.stringValue;
    }
    QDateTime released;
    std::optional<qint64> season;
    std::optional<qint64> episode;
    for (const QRVMetadataItem &item : asset.iTunesMetadata()) {
        const QString &id = item.identifier;
        if (id == QStringLiteral("itsk/\u00A9alb")) {
            if (phrase.isEmpty())
                phrase = item.stringValue;
        } else if (id == QStringLiteral("itsk/\u00A9day")) {
            released = item.dateValue;
        } else if (id == QLatin1String("itsk/tvsh")) {
            phrase = item.stringValue;
        } else if (id == QLatin1String("itsk/tvsn")) {
            season = item.numberValue;
        } else if (id == QLatin1String("itsk/tves")) {
            episode = item.numberValue;
        }
    }
    if (phrase.isEmpty())
        return QString();
    // Drops everything from the first " (" on. It has to happen before the year is added: "Heat
    // (1995)" is cut to "Heat" and then becomes "Heat 1995", with the year there once.
    const qsizetype cut = phrase.indexOf(QLatin1String(" ("));
    if (cut >= 0)
        phrase.truncate(cut);
    UserDefaults *defaults = UserDefaults::standard();
    // The year is taken in local time, so a date close to New Year can fall in the neighbouring
    // year. Episodes get the year only if a default asks for it, movies get it unless a default
    // forbids it, and a file with just one of season and episode gets none.
    if (released.isValid()) {
        const int year = released.toLocalTime().date().year();
        if (season && episode) {
            if (defaults->boolForKey(QStringLiteral("useAVFoundationShowReleaseDate")))
                phrase += QStringLiteral(" %1").arg(year);
        } else if (!season && !episode) {
            if (!defaults->boolForKey(QStringLiteral("omitAVFoundationMovieReleaseDate")))
                phrase += QStringLiteral(" %1").arg(year);
        }
    }
    // Both numbers are needed for the code. They are padded to at least two digits but never cut:
    // season 1, episode 123 gives " S01E123". With the year switched on, the whole phrase reads
    // like "Lost 2004 S01E02".
    if (season && episode)
        phrase += QString::asprintf(" S%02dE%02d", int(*season), int(*episode));
    return phrase;
}

// ---- Searching

void QRVFileMatchViewController::updateMatchList()
{
    // Every change aborts what the last phrase asked for; the search itself runs once per turn of
    // the main queue, however many changes came meanwhile.
    abortRequests();
    ++m_generation;
    if (m_searchQueued)
        return;
    // Three keystrokes in one turn raise m_generation three times but queue one search, which
    // reads the field's text when it runs.
    m_searchQueued = true;
    QPointer<QRVFileMatchViewController> self(this);
    dispatchMain([self] {
        if (!self)
            return;
        // Cleared before the search starts, so a change made from then on can queue the next one.
        self->m_searchQueued = false;
        self->search();
    });
}

void QRVFileMatchViewController::updateMatches()
{
    // The Search button takes the same path as typing, so pressing it while a search is queued
    // does not add a second one.
    updateMatchList();
}

void QRVFileMatchViewController::abortRequests()
{
    // The member list is emptied before the first cancel(), so the loop walks a list of its own.
    // Ids are not removed when a request finishes, so cancel() also gets those of finished
    // requests.
    const QList<UrlSession::TaskId> tasks = std::exchange(m_tasks, {});
    for (const UrlSession::TaskId task : tasks)
        UrlSession::shared()->cancel(task);
    // The cancelled episode answers must no longer be waited for. Callers that go on using the
    // sheet raise m_generation as well, so that an answer already on its way is not counted
    // against a later search.
    m_pendingEpisodes = 0;
}

void QRVFileMatchViewController::search()
{
    if (!QRVCommon::State::isConnected()) {
        QRVCommon::Alerts::showLostNetworkConnectionWarning(parentWindow());
        return;
    }
    // Gives this search a number of its own, which its callbacks compare with the member before
    // they touch the list.
    const quint64 generation = ++m_generation;
    const QString phrase = m_searchPhraseField->text();
    const QString language = QRVCommon::TMDb::getPrimaryLanguage();
    QVariantMap tvSearch;
    QString url;
    const QList<QRVCommon::TMDb::ShowMatch> matches = QRVCommon::TMDb::getShowMatches(phrase);
    // A phrase with a show match becomes a TV search built from the first match; any other phrase
    // is looked up as a movie title.
    if (!matches.isEmpty()) {
        tvSearch = QRVCommon::TMDb::getShowRequestString(phrase, matches.first(), language);
        url = tvSearch.value(QStringLiteral("url")).toString();
    } else {
        url = QRVCommon::TMDb::getMovieRequestString(phrase, false, language);
    }
    // Without a URL there is nothing to ask for. The list is emptied and the signal still sent, as
    // this search ends here.
    if (url.isEmpty()) {
        m_matchResultController->setContent({});
        emit matchListUpdated();
        return;
    }
    const bool isTV = !tvSearch.isEmpty();
    const int season = tvSearch.value(QStringLiteral("season")).toInt();
    const int episode = tvSearch.value(QStringLiteral("episode")).toInt();
    QPointer<QRVFileMatchViewController> self(this);
    m_tasks.append(UrlSession::shared()->get(
        QUrl(url), this, [self, generation, isTV, season, episode](const UrlResponse &response) {
            if (!self || generation != self->m_generation)
                return; // a later phrase took over
            // Only a failed answer without a body stops here and leaves the rows as they were. One
            // with a body is still parsed, and if it holds no "results" array the list ends up
            // empty.
            if (!response.ok() && response.body.isEmpty()) {
                qCWarning(lcSheets).noquote()
                    << "A problem occurred while updating the match list, no data received" << response.error;
                return;
            }
            if (response.status != 200)
                qCWarning(lcSheets).noquote()
                    << QStringLiteral("A problem occurred while updating the match list, "
                                      "response code %1")
                           .arg(response.status);
            const std::optional<QJsonObject> answer = QRVCommon::TMDb::jsonObjectOf(response.body);
            const QJsonArray results =
                answer ? answer->value(QLatin1String("results")).toArray() : QJsonArray();
            if (!isTV) {
                QList<QRVFileMatch> rows;
                for (const QJsonValue &entry : results) {
                    // Entries for which movieRow() returns nothing are left out, so the table can
                    // have fewer rows than the answer has results.
                    if (const std::optional<QRVFileMatch> row = QRVFileMatch::movieRow(entry.toObject()))
                        rows.append(*row);
                }
                self->m_matchResultController->setContent(rows);
                emit self->matchListUpdated();
                return;
            }
            // Episode rows are appended as their answers arrive, so the list is emptied first, and
            // its order follows the answers rather than the order of the shows.
            self->m_matchResultController->setContent({});
            for (const QJsonValue &entry : results)
                self->sendEpisodeRequest(generation, entry.toObject(), season, episode);
            // With no results, or none with a usable id, no episode answer will come to send the
            // signal, so it is sent here.
            if (self->m_pendingEpisodes == 0)
                emit self->matchListUpdated();
        }));
}

void QRVFileMatchViewController::sendEpisodeRequest(quint64 generation, const QJsonObject &show, int season,
                                                    int episode)
{
    // A show without an id cannot be asked for its episode. It is skipped before the count goes
    // up, so nothing waits for it.
    const QString showId = QRVFileMatch::idText(show.value(QLatin1String("id")));
    if (showId.isEmpty())
        return;
    const QString url = QRVCommon::TMDb::tmdbApiUrlString(
        QStringLiteral("tv/%1/season/%2/episode/%3?api_key=%4")
            .arg(showId, QString::number(season), QString::number(episode),
                 QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey())));
    // Raised before the request goes out: an answer that met a count of 0 would be ignored by
    // episodeAnswered().
    ++m_pendingEpisodes;
    QPointer<QRVFileMatchViewController> self(this);
    m_tasks.append(UrlSession::shared()->get(
        QUrl(url), this, [self, generation, show, season, episode](const UrlResponse &response) {
            if (!self || generation != self->m_generation)
                return;
            if (response.body.isEmpty()) {
                qCWarning(lcSheets,
                          "A problem occurred while updating the match list, no episodeData received");
            } else if (response.status == 200) {
                if (const std::optional<QJsonObject> answer = QRVCommon::TMDb::jsonObjectOf(response.body)) {
                    if (const std::optional<QRVFileMatch> row =
                            QRVFileMatch::episodeRow(*answer, show, season, episode))
                        self->m_matchResultController->append(*row);
                }
            }
            // Counts every answer of the current search, also empty and refused ones. If a failed
            // one were left out, the count would never reach 0 and matchListUpdated() would not be
            // sent.
            self->episodeAnswered(generation);
        }));
}

void QRVFileMatchViewController::episodeAnswered(quint64 generation)
{
    if (generation != m_generation || m_pendingEpisodes <= 0)
        return;
    // With three shows asked, the count goes 3, 2, 1, 0, and the signal is sent once, at 0.
    if (--m_pendingEpisodes == 0)
        emit matchListUpdated();
}

// ---- Keyboard

bool QRVFileMatchViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchPhraseField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Down moves from the phrase into the results and picks the first row unless something is
        // selected already. The key is consumed even when the list is empty.
        if (key->key() == Qt::Key_Down) {
            if (m_matchResultController->rowCount() > 0) {
                m_searchResultTableView->setFocus();
                if (!m_searchResultTableView->selectionModel()->hasSelection())
                    m_searchResultTableView->selectRow(0);
            }
            return true;
        }
        if (isReturnKey(key)) {
            // From the phrase field, Return matches only with exactly one row selected. Otherwise
            // it is swallowed, so finishing a phrase with Return cannot start a match on the
            // operation's own first result.
            if (!m_selectedFileId.isEmpty() &&
                m_searchResultTableView->selectionModel()->selectedRows().size() == 1)
                performMatch();
            return true;
        }
    }
    return QRVSheet::eventFilter(watched, event);
}

// ---- Matching

void QRVFileMatchViewController::updateButtons()
{
    // Match stays enabled without a selected row because performMatch() can fall back on the
    // phrase. The states here derive from m_selectedFileId and m_matching, so this method has to
    // be called after either changes.
    m_matchButton->setEnabled(!m_selectedFileId.isEmpty() && !m_matching);
    m_searchButton->setEnabled(!m_matching);
    m_searchPhraseField->setEnabled(!m_matching);
    m_searchResultTableView->setEnabled(!m_matching);
    m_loadingIndicator->setVisible(m_matching);
}

void QRVFileMatchViewController::performMatch()
{
    // The button, a double click and Return all lead here; the m_matching test keeps a second one
    // from starting another operation while the first runs.
    if (m_selectedFileId.isEmpty() || m_matching || !m_context)
        return;
    const QModelIndexList selected = m_searchResultTableView->selectionModel()->selectedRows();
    std::optional<QRVFileMatch> row;
    if (!selected.isEmpty()) {
        // selectedRows() promises no order, so the topmost row is searched for: with rows 4, 1 and
        // 2 selected, row 1 is matched.
        int first = selected.first().row();
        for (const QModelIndex &index : selected)
            first = std::min(first, index.row());
        row = m_matchResultController->at(first);
    }
    const QString primary = QRVCommon::TMDb::getPrimaryLanguage();
    const QString secondary = QRVCommon::TMDb::getSecondaryLanguage();
    std::shared_ptr<QRVCollectDataOperation> operation;
    if (row && row->isEpisode()) {
        // The hint uses the same keys that search() reads from a show request: url, season and
        // episode. The URL names the show itself, not the episode.
        const QVariantMap hint{
            {QStringLiteral("url"),
             QRVCommon::TMDb::tmdbApiUrlString(
                 QStringLiteral("tv/%1?api_key=%2")
                     .arg(row->movieId, QRVCommon::TMDb::encodeQueryValue(QRVCommon::TMDb::apiKey())))},
            {QStringLiteral("season"), row->season.toInt()},
            {QStringLiteral("episode"), row->episode.toInt()}};
        operation = std::make_shared<QRVCollectDataOperation>(m_selectedFileId, m_selectedLocationid, hint,
                                                              primary, secondary, m_context);
    } else if (row) {
        // The chosen movie by its TMDb id: never an index into another search.
        operation = std::make_shared<QRVCollectDataOperation>(m_selectedFileId, m_selectedLocationid,
                                                              row->result, primary, secondary, m_context);
    } else {
        // No row: the first result of the operation's own search for the phrase.
        operation = std::make_shared<QRVCollectDataOperation>(
            m_selectedFileId, m_selectedLocationid, m_searchPhraseField->text(),
            std::numeric_limits<quint64>::max(), primary, secondary, m_context);
    }
    // Search answers arriving now would change the rows under a running match, so they are stopped
    // and outdated. The chosen row was already copied above.
    abortRequests();
    ++m_generation;
    m_matching = true;
    updateButtons();
    const quint64 matchId = ++m_matchId;
    QPointer<QRVFileMatchViewController> self(this);
    // The operation runs its completion itself, so it is alive there.
    QRVCollectDataOperation *running = operation.get();
    m_running = operation;
    operation->setCompletionBlock([self, matchId, running] {
        // Copied as a string while the operation still exists, since it may be gone by the time
        // the main queue runs the inner block.
        const QString failure = running->failure();
        dispatchMain([self, matchId, failure] {
            if (self)
                self->matchFinished(matchId, failure);
        });
    });
    // Started last, when the completion block, m_running and the match number are in place, so
    // even an operation that ends at once is reported properly.
    operation->start();
}

void QRVFileMatchViewController::matchFinished(quint64 matchId, const QString &failure)
{
    // The operation saved into the main context; the catalog keeps it only once that is saved too,
    // also when the sheet was cancelled meanwhile.
    if (m_context && m_context->hasChanges()) {
        store::StoreError error;
        if (!m_context->save(&error)) {
            qCWarning(lcSheets).noquote() << "Error occurred during match update" << error.description;
            Alert alert = QRVCommon::Alerts::alertWithMessageText(
                QStringLiteral("The match could not be saved."), QStringLiteral("OK"), QString(), QString(),
                error.description);
            alert.style = Alert::Style::Critical;
            AlertPresenter::current()->runSheet(alert, parentWindow(), {});
        }
    }
    // Both tests are needed. Cancel raises the number, say from 4 to 5, so the end of match 4 is
    // ignored; setFile() leaves the number alone and only clears m_matching.
    if (matchId != m_matchId || !m_matching)
        return; // the sheet was cancelled or set to another file meanwhile
    // Reset before the sheet ends, because the same sheet is shown again for the next file and
    // must not come up disabled.
    m_matching = false;
    updateButtons();
    if (failure.isEmpty()) {
        endSheet(1);
        return;
    }
    // The sheet stays, so that another row can be tried.
    store::FetchRequest request(File::entityName());
    // The file is read again so that the message tells its present state: one that still has a
    // title keeps it, while one without a title, or no longer found, is called unmatched.
    request.predicate = store::Predicate::format(QStringLiteral("id == %@"), {m_selectedFileId});
    request.fetchLimit = 1;
    const QList<File *> files = m_context ? m_context->fetch<File>(request) : QList<File *>();
    const bool hasTitle = !files.isEmpty() && files.first()->file_movie();
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("The new match could not be made"), QStringLiteral("OK"), QString(), QString(),
        QStringLiteral("%1\n\n\u201C%2\u201D %3")
            .arg(failure, m_selectedFileName,
                 hasTitle ? QStringLiteral("keeps its current title.") : QStringLiteral("stays unmatched.")));
    alert.style = Alert::Style::Critical;
    // Shown on the sheet itself, which is still open at this point. The save alert above goes to
    // the parent window because the sheet may have been cancelled by then.
    AlertPresenter::current()->runSheet(alert, this, {});
}

void QRVFileMatchViewController::cancelMatch()
{
    abortRequests();
    ++m_generation;
    // A match under way stops at once (its request in flight is aborted); its end no longer ends
    // this sheet.
    if (const std::shared_ptr<Operation> running = m_running.lock())
        running->cancel();
    m_running.reset();
    // The number and the flag are reset before endSheet(), so the opener's completion finds the
    // sheet idle and can set it up for another file.
    ++m_matchId;
    m_matching = false;
    updateButtons();
    endSheet(0);
}

void QRVFileMatchViewController::reject()
{
    // Qt dialogs call reject() on Escape. Going through cancelMatch() makes that stop the searches
    // and the running match just as the Cancel button does.
    cancelMatch();
}

void QRVFileMatchViewController::openTMDb()
{
    QRVCommon::Links::openUrl(QUrl(QStringLiteral("https://www.themoviedb.org/")), this);
}

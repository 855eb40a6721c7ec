#pragma once

#include "desktop/QRVFittedLabel.h"
#include "platform/UrlSession.h"
#include "views/sheets/QRVSheet.h"

#include <QList>
#include <QTableView>

#include <memory>

class File;
class Operation;
class QLabel;
class QLineEdit;
class QPushButton;
class QRVAVAsset;
class QRVFileMatchModel;
class QRVFileMatchViewController;
struct QRVFileMatch;
namespace store {
class Context;
}

// The result table of the match sheet: Return matches the one selected row.
class QRVFileMatchTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    QRVFileMatchViewController *parentController() const { return m_parentController; }
    void setParentController(QRVFileMatchViewController *controller) { m_parentController = controller; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRVFileMatchViewController *m_parentController = nullptr;
};

// The manual match sheet: ties one catalogued file to a TMDb movie or TV episode by hand.
//
// An opener (the Movies or Files view) makes the sheet once and keeps it; for each file it calls
// setFile(), setParentWindow() and beginSheet(). The sheet proposes a search phrase (the file name,
// or for MP4/M4V/MOV files a phrase from the embedded iTunes tags), lists TMDb results while the
// phrase is typed, and on Match runs one hinted collect operation for the file: a movie row is
// matched by its TMDb id, an episode row by its show's id, season and episode. The sheet ends with
// 1 once that operation has finished (the opener then refreshes) and with 0 on Cancel.
// Only the answers of the latest search reach the list; earlier requests are aborted.
// Main thread only.
class QRVFileMatchViewController : public QRVSheet {
    Q_OBJECT
public:
    explicit QRVFileMatchViewController(store::Context *mainContext, QWidget *parent = nullptr);
    ~QRVFileMatchViewController() override;

    // Prepares the sheet for one File (its name, id and Location id) and starts the first search.
    void setFile(const QString &fileName, const QString &fileId, const QString &locationId);
    // What an opener does for one catalogued file: offline, only the lost-network sheet on
    // `window`; else makes `sheet` on first use (a child of `owner`), sets it up for the file and
    // begins it on `window`; `completion` gets the end code.
    static void beginForFile(QRVFileMatchViewController *&sheet, store::Context *mainContext, File *file,
                             QWidget *owner, QWidget *window, std::function<void(int)> completion);

    QRVFileMatchModel *matchResultController() const { return m_matchResultController; }
    QRVFileMatchTableView *searchResultTableView() const { return m_searchResultTableView; }
    QLineEdit *searchPhraseField() const { return m_searchPhraseField; }
    QLabel *fileNameField() const { return m_fileNameField; }
    QString selectedFileId() const { return m_selectedFileId; }
    // Whether the match operation started by Match is still running.
    bool isMatching() const { return m_matching; }
    // Shown while it runs: a busy bar and a line saying the title's details load.
    QWidget *loadingIndicator() const { return m_loadingIndicator; }

    // Actions.
    void performMatch();
    void cancelMatch();
    void updateMatches();
    void openTMDb();
    // Starts a search for the current phrase on the next turn of the main queue.
    void updateMatchList();

    // The search phrase from an asset's common and iTunes metadata, as the user defaults
    // useAVFoundationShowReleaseDate and omitAVFoundationMovieReleaseDate ask; empty when the
    // asset has no title, album or show name.
    static QString phraseFromMetadata(const QRVAVAsset &asset);

signals:
    // A search's rows are complete (the movie rows, or the last episode answer of a TV search).
    void matchListUpdated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void search();
    void sendEpisodeRequest(quint64 generation, const QJsonObject &show, int season, int episode);
    void episodeAnswered(quint64 generation);
    void abortRequests();
    void loadPhraseFromMetadata();
    // failure: why the match could not be made; empty when it was.
    void matchFinished(quint64 matchId, const QString &failure);
    void updateButtons();

    store::Context *m_context = nullptr;
    QRVFittedLabel *m_fileNameField = nullptr;
    QLineEdit *m_searchPhraseField = nullptr;
    QRVFileMatchTableView *m_searchResultTableView = nullptr;
    QRVFileMatchModel *m_matchResultController = nullptr;
    QPushButton *m_matchButton = nullptr;
    QPushButton *m_searchButton = nullptr;
    QWidget *m_loadingIndicator = nullptr;
    QString m_selectedFileId;
    QString m_selectedFileName;
    QString m_selectedLocationid;

    quint64 m_generation = 0;  // the search whose answers the list takes
    int m_pendingEpisodes = 0; // episode answers still out for that search
    bool m_searchQueued = false;
    QList<UrlSession::TaskId> m_tasks;
    quint64 m_fileGeneration = 0;       // one per setFile(): late metadata phrases are dropped
    quint64 m_matchId = 0;              // one per Match: a late operation end cannot end a later showing
    std::weak_ptr<Operation> m_running; // the match under way; Cancel stops it
    bool m_matching = false;
};

#pragma once

#include "platform/Operation.h"
#include "store/ObjectID.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <memory>

struct UrlResponse;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// What the operations of one refresh run share besides the context: how many have not finished
// yet, and when the context was last saved. Saves are gathered: an operation saves when a quarter
// of a second has passed since the last save, when it is the run's last, or when it was cancelled,
// so a row's texts always reach the store together and the run's end always saves.
struct QRVRefreshRun {
    std::atomic<int> pending{0};
    std::atomic<qint64> lastSaveMs{0};
    static constexpr qint64 SaveIntervalMs = 250;
};

// The operations of a catalog refresh. The refresh manager queues them on the scan queue, which
// runs one at a time; all of a run share its one private-queue refresh context. Each sends its TMDb
// request in the run's language, writes the answer into its rows and saves that context when it
// finishes (QRVScan merges every save into the main context). They never insert or delete a title,
// show, season, episode, person or file, and never touch a File row; only the genre refresh
// inserts rows (new genres).
//
// A row keeps its values when its answer is not usable (no answer, a refused status, not JSON, not
// the row's object); a log line names the row and the reason, and the run goes on.
// With overwrite off ("update missing") only attributes without a value are written.
class QRVRefreshOperation : public Operation {
public:
    QRVRefreshOperation(std::shared_ptr<store::Context> context, const QString &language);

    // Joins a run (before the operation is queued) whose pending count already counts it: its saves
    // are then gathered with the run's.
    void setRun(std::shared_ptr<QRVRefreshRun> run);
    ~QRVRefreshOperation() override;

    void start() override;
    QObject *startContext() const override;
    void cancel() override;

    // true saves the refresh context (on its thread, waiting; gathered with the run's other
    // operations, see QRVRefreshRun) and ends the operation, once.
    void setFinished(bool finished);
    bool isCompleted() const { return m_completed.load(); }

    store::Context *managedObjectContext() const { return m_context.get(); }
    QString metadataLanguage() const { return m_metadataLanguage; }

    // The pause before each movie, show and season request (500 ms), through the current Sleeper.
    static constexpr int RequestPauseMs = 500;
    // How long a request may go without an answer before it counts as failed.
    static int requestTimeoutMs();
    static void setRequestTimeoutMs(int ms);

protected:
    // On the context's thread: the request of this operation; empty when the row cannot be asked
    // for (it is logged and the operation ends).
    virtual QString requestUrl() = 0;
    // On the context's thread: writes an answer that passed the checks; false when the answer is
    // not the row's (nothing written).
    virtual bool saveData(const QJsonObject &answer) = 0;
    // What the log lines name ("movie “Heat” (TMDb id 949)").
    virtual QString subject() const = 0;
    // Whether the movie, show and season pause is due before the request.
    virtual bool pausesBeforeRequest() const { return true; }
    // The next step after a written answer: by default the end.
    virtual void answerStored() { setFinished(true); }

    // Sends url; the answer is checked and handed to saveData on the context's thread.
    void sendRequest(const QString &url);
    void logSkipped(const QString &reason) const;

private:
    void handleAnswer(const UrlResponse &response);

    std::shared_ptr<store::Context> m_context;
    std::shared_ptr<QRVRefreshRun> m_run;
    QString m_metadataLanguage;
    std::atomic<bool> m_completed{false};
    std::atomic<bool> m_finishing{false};
    std::atomic<quint64> m_task{0};
};

// One movie: title, original title, overview, tagline, adult, runtime, budget, homepage, IMDb id,
// backdrop, poster and rating from "/3/movie/{id}". A JSON null keeps the stored value; an absent
// key clears it (but an answer without a title is not the movie's and changes nothing).
class QRVRefreshMovieDataOperation : public QRVRefreshOperation {
public:
    QRVRefreshMovieDataOperation(std::shared_ptr<store::Context> context, const store::ObjectID &movie,
                                 const QString &language, bool overwrite = true);

protected:
    QString requestUrl() override;
    bool saveData(const QJsonObject &answer) override;
    QString subject() const override;

private:
    store::ObjectID m_movie;
    bool m_overwrite;
    qint64 m_tmdbId = 0;
    QString m_title;
};

// One show from "/3/tv/{id}" with its external ids, through the scan's value setters.
class QRVRefreshShowDataOperation : public QRVRefreshOperation {
public:
    QRVRefreshShowDataOperation(std::shared_ptr<store::Context> context, const store::ObjectID &show,
                                const QString &language, bool overwrite = true);

protected:
    QString requestUrl() override;
    bool saveData(const QJsonObject &answer) override;
    QString subject() const override;

private:
    store::ObjectID m_show;
    bool m_overwrite;
    QString m_showId;
    QString m_title;
};

// One season and the episodes of the catalog it lists, from "/3/tv/{show}/season/{n}".
class QRVRefreshSeasonDataOperation : public QRVRefreshOperation {
public:
    QRVRefreshSeasonDataOperation(std::shared_ptr<store::Context> context, const store::ObjectID &season,
                                  const QString &language, bool overwrite);

protected:
    QString requestUrl() override;
    bool saveData(const QJsonObject &answer) override;
    QString subject() const override;

private:
    store::ObjectID m_season;
    bool m_overwrite;
    QString m_showId;
    qint64 m_number = 0;
};

// The genre names of "/3/genre/movie/list", then of "/3/genre/tv/list"; genres TMDb names that the
// catalog lacks are inserted. No pause before these requests.
class QRVRefreshGenreDataOperation : public QRVRefreshOperation {
public:
    QRVRefreshGenreDataOperation(std::shared_ptr<store::Context> context, const QString &language);

protected:
    QString requestUrl() override;
    bool saveData(const QJsonObject &answer) override;
    QString subject() const override;
    bool pausesBeforeRequest() const override { return false; }
    void answerStored() override;

private:
    QString m_kind = QStringLiteral("movie");
};

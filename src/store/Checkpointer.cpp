#include "store/Checkpointer.h"

#include "store/StoreLog.h"

#include <QDebug>

#include <sqlite3.h>

namespace store {

Checkpointer::Checkpointer(const QString &path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // The connection must have read the file before it can see the log; journal_mode does that.
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK ||
        sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qCWarning(lcStore).noquote() << "store: no background checkpoints for" << path << "-"
                                     << (m_db ? sqlite3_errmsg(m_db) : "cannot open");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return;
    }
    m_thread = std::thread([this] { run(); });
}

Checkpointer::~Checkpointer()
{
    if (!m_db)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
    sqlite3_close_v2(m_db);
}

void Checkpointer::attach(sqlite3 *db)
{
    if (!m_db || !db)
        return;
    sqlite3_wal_autocheckpoint(db, 0);
    sqlite3_wal_hook(db, &Checkpointer::walHook, this);
}

int Checkpointer::walHook(void *self, sqlite3 *db, const char *schema, int pages)
{
    // Runs on the committing thread after its commit. The log starts over only when a writer
    // begins while everything in it has been copied back; a writer saving back to back may never
    // see that moment, so past kWriterPages it copies the log back itself, as SQLite would.
    if (pages >= kWriterPages) {
        // After the thread's checkpoint, which never catches up with this writer: then this one
        // copies what is left, and the writer's next transaction starts the log over.
        auto *that = static_cast<Checkpointer *>(self);
        std::lock_guard running(that->m_running);
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }
    if (pages >= kPages) {
        auto *that = static_cast<Checkpointer *>(self);
        {
            std::lock_guard lock(that->m_mutex);
            that->m_wanted = true;
        }
        that->m_wake.notify_one();
    }
    return SQLITE_OK;
}

void Checkpointer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
        if (m_stopping)
            return;
        m_wanted = false;
        lock.unlock();
        int rc = SQLITE_OK;
        {
            std::lock_guard running(m_running);
            rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        // Busy means another checkpoint runs now; the next commit asks again.
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            qCWarning(lcStore).noquote() << "store: checkpoint failed:" << sqlite3_errmsg(m_db);
        lock.lock();
    }
}

} // namespace store

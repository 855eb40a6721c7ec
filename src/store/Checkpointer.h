#pragma once

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace store {

// Copies the write-ahead log back into the store file on a thread of its own, so that a save
// never pays for that copy. Connections attached to it turn SQLite's automatic checkpoint off and
// report the log's length after each commit; once it passes kPages the thread runs a passive
// checkpoint, which waits for no reader and no writer. Under back-to-back saves that thread never
// catches up, so past kWriterPages the committing connection finishes the copy itself and the log
// starts over.
class Checkpointer {
public:
    static constexpr int kPages = 1000;             // SQLite's own automatic checkpoint threshold
    static constexpr int kWriterPages = 4 * kPages; // the committing connection copies it back

    // Opens a connection of its own to the store at path and starts the thread. When the
    // connection cannot be opened, isActive() is false and attached connections keep the
    // automatic checkpoint.
    explicit Checkpointer(const QString &path);
    ~Checkpointer(); // stops the thread; a checkpoint in progress ends first
    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;

    bool isActive() const { return m_db != nullptr; }
    // Hands db's checkpoints to this object. db must be closed before this object is destroyed.
    void attach(sqlite3 *db);

private:
    static int walHook(void *self, sqlite3 *db, const char *schema, int pages);
    void run();

    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex;
    std::mutex m_running; // held while one of our checkpoints runs
    std::condition_variable m_wake;
    bool m_wanted = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace store

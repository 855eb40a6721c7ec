#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace store {

class Model;
struct StoreError;

// Whole-file operations on a store file, apart from any coordinator that has it open.

// Writes a consistent copy of the store at `source` to `destination` (which must not exist): every
// transaction committed before the copy starts, the write-ahead log included, in one plain file.
// Safe while other connections write.
bool snapshotStore(const QString &source, const QString &destination, StoreError *error = nullptr);

// Checks that `path` holds a store of this engine that SQLite's integrity check passes, and holds
// data only: the tables and indexes of `model` (or of an older model the opener brings up to date),
// no triggers, views or other objects. The schema is compared before any row is read, so a refused
// file runs none of its index expressions or checks. Only reads: a write-ahead log beside it is
// read, never folded into the file, and its folder is left as it was found.
bool verifyStore(const QString &path, std::shared_ptr<const Model> model, StoreError *error = nullptr);

// What the rows of a store may hold (see verifyStoreRows).
struct RowLimits {
    qint64 maxKey = (qint64(1) << 53) - 1; // primary keys, and key counters up to one more
    qint64 maxTextBytes = 64 * 1024;       // any attribute value other than binary data
};

// Checks the rows of a store of `model` with every table of the model (one that verifyStore passed,
// brought up to date by the opener): every primary key within 1 to maxKey and every key counter
// within 1 to maxKey + 1, so that new rows always find a key; every relationship pointing to a row
// the store holds (SQLite's foreign key check); every attribute value other than binary data at
// most maxTextBytes long and without NUL characters. Reads only; says which row fails.
bool verifyStoreRows(const QString &path, std::shared_ptr<const Model> model, const RowLimits &limits,
                     StoreError *error = nullptr);

} // namespace store

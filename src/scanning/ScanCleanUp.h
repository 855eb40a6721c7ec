#pragma once

#include "platform/Operation.h"
#include "store/ObjectID.h"

#include <QString>

#include <functional>
#include <memory>

namespace store {
class Context;
class Coordinator;
} // namespace store

// The clean-up at the end of a location scan, queued on the scan queue so that neither its disk
// checks nor its deletes run on the GUI thread. On a private context of its own it removes the
// Files whose file is no longer in the location's folder (nothing when the folder itself cannot be
// reached), then the titles without files, the seasons without episodes and the shows without
// seasons (QRVCommon::Delete), each step in batches of at most batchRows rows, each batch in one
// save that reaches the main context through its change feed, after which the context lets go of
// every object: the clean-up holds one batch at a time, however many files went. A cancel (a quit)
// skips the batches and steps not yet begun: each batch leaves the catalog whole, and the next
// scan's clean-up does what was skipped.
class ScanCleanUp : public Operation {
public:
    static constexpr int batchRows = 500;

    ScanCleanUp(store::Coordinator *coordinator, const store::ObjectID &location, const QString &folder);
    ~ScanCleanUp() override;

    void main() override;

    // Runs on the clean-up's thread as it begins (tests hold it there); empty by default.
    static void setBeginHook(std::function<void()> hook);
    // Runs on the clean-up's thread just before each of its saves, with its context (tests count
    // what it holds); empty by default.
    static void setSaveHook(std::function<void(const store::Context &)> hook);

private:
    void removeVanishedFiles(store::Context *context,
                             const std::function<void(const store::Context &)> &hook);

    std::shared_ptr<store::Context> m_context;
    store::ObjectID m_location;
    QString m_folder;
};

#pragma once

#include <functional>
#include <memory>

namespace store {
class Context;
class Coordinator;
} // namespace store

// Private-queue contexts shared by operations. The last owner may let go on the context's own
// thread (inside a perform), where the context cannot stop its thread: such a context is deleted
// on the main thread instead, its objects freed on its own thread first.
std::shared_ptr<store::Context> makeSharedPrivateContext(store::Coordinator *coordinator);
std::shared_ptr<store::Context> makeSharedChildContext(store::Context *parent);

// Main thread, before the store closes (a quit, the end of the scan controller): waits, for at
// most `waitMs`, until every shared private context has been let go by the operations and
// callbacks that held it, and deletes at once those waiting for the main thread, so that each
// closes its connection while the event loop may no longer turn. True when none is left.
bool releaseSharedPrivateContexts(int waitMs);

// Runs on the main thread with each context let go elsewhere, just before it is deleted (tests
// look at it there); null: none. Main thread only.
void setMainThreadDeleteHook(std::function<void(store::Context &)> hook);

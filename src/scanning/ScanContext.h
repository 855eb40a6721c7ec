#pragma once

#include <memory>

namespace store {
class Context;
class Coordinator;
} // namespace store

// Private-queue contexts shared by operations. The last owner may let go on the context's own
// thread (inside a perform), where the context cannot stop its thread: such a context is deleted
// on the main thread instead.
std::shared_ptr<store::Context> makeSharedPrivateContext(store::Coordinator *coordinator);
std::shared_ptr<store::Context> makeSharedChildContext(store::Context *parent);

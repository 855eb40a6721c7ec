#include "scanning/ScanContext.h"

#include "platform/Dispatch.h"
#include "store/Context.h"

namespace {

void deleteContext(store::Context *context)
{
    if (isMainThread())
        delete context;
    else
        dispatchMain([context] { delete context; });
}

} // namespace

std::shared_ptr<store::Context> makeSharedPrivateContext(store::Coordinator *coordinator)
{
    return std::shared_ptr<store::Context>(new store::Context(store::Context::PrivateQueue, coordinator),
                                           deleteContext);
}

std::shared_ptr<store::Context> makeSharedChildContext(store::Context *parent)
{
    return std::shared_ptr<store::Context>(new store::Context(store::Context::PrivateQueue, parent),
                                           deleteContext);
}

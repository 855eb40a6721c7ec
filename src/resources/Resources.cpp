/*
 * Registers the bundled Qt resources, on the first init() call only.
 */
#include "resources/Resources.h"

#include <QtGlobal>

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initCinetroveResources()
{
    Q_INIT_RESOURCE(cinetrove);
}

namespace resources {
void init()
{
    static const bool done = (initCinetroveResources(), true);
    Q_UNUSED(done);
}
} // namespace resources

#pragma once

namespace resources {
// Resources of a static library are only linked in when something references them.
void init();
} // namespace resources

#pragma once

// Sets LC_CTYPE from the environment and falls back to "C.UTF-8" when that is not UTF-8, so
// libraries reading 8-bit paths handle non-ASCII names. Call once at start-up.
// Returns the LC_CTYPE locale in effect.
const char *ensureUtf8Locale();

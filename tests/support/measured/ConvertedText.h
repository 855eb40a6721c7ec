#pragma once

#include <QtGlobal>

// Linked into a test program, it counts the bytes of the UTF-8 texts made into strings through
// QString::fromUtf8, as the store makes every text it reads, while counting is on. A test so shows
// which stored texts a step reads, and that its work does not follow the length of the texts it
// does not show, without timing it.
namespace ConvertedText {

// Counts from zero from now on.
void start();
// Stops counting; answers the bytes counted since start().
qsizetype stop();

} // namespace ConvertedText

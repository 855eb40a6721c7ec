#pragma once

#include <QString>

namespace store {
class Context;
}

namespace testsupport {

// A text of `length` characters that starts with `lead`, then words of several widths.
QString wordsText(const QString &lead, qsizetype length);

// Unless the catalog has titles already: three films and a show with two episodes, each with a
// file, four persons in the cast and the crew of each, and two studios, every name, title,
// overview, biography, character, job and file name of them a wordsText() of `length`
// characters.
bool fillWithTexts(store::Context *context, qsizetype length);

} // namespace testsupport

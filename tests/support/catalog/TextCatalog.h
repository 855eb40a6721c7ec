#pragma once

#include <QString>

namespace store {
class Context;
}

namespace testsupport {

// A text of `length` characters that starts with `lead`, then words of several widths.
QString wordsText(const QString &lead, qsizetype length);
// As many whole repeats of `unit` as `length` characters hold: a long text of emoji, of letters
// with combining marks or of CJK, never ending inside a character.
QString repeatedText(const QString &unit, qsizetype length);

// Unless the catalog has titles already: three films and a show with two episodes, each with a
// file of two audio tracks in one location and of two genres and two countries, four persons in
// the cast and the crew of each, and two studios, every text of them that shows (names, titles,
// overviews, biographies, characters, jobs, file names and folders, a file's and its tracks'
// technical texts, the genres', countries' and location's names, the country codes) a wordsText()
// of `length` characters.
bool fillWithTexts(store::Context *context, qsizetype length);

} // namespace testsupport

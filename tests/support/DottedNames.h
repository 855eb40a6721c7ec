#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// A name of `words` (separated by spaces) joined by dots, repeated until the name is `length`
// characters long with `end` at its close: one word to a line breaker, however long it is.
inline QString dottedName(qsizetype length, const QString &words, const QString &end = QString())
{
    const QStringList parts = words.split(u' ');
    QString name;
    for (qsizetype i = 0; name.size() < length - end.size(); ++i)
        name += (name.isEmpty() ? QString() : QStringLiteral(".")) + parts.at(i % parts.size());
    name.truncate(length - end.size());
    return name + end;
}

// A film's file name of `length` characters: dotted words ending in ".2001.mkv".
inline QString dottedFileName(qsizetype length)
{
    return dottedName(length, QStringLiteral("The Extraordinarily Long Title Of A Film That Goes On And On"),
                      QStringLiteral(".2001.mkv"));
}

} // namespace testsupport

#pragma once

#include <QByteArray>
#include <QString>

// A file name or path, a text that carries one, or a text from outside, as a log line shows it:
// every byte that is not part of valid UTF-8, every control character (C0 below 0x20, DEL, and C1
// from U+0080 to U+009F) and every bidirectional control (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) is written as "\xNN", one per byte, so that a name can neither split its line,
// forge another nor reorder what follows it. Printable text, and so a text already escaped, stays
// as it is.
namespace loggedname {

// `valid` tells whether the bytes are valid UTF-8.
QString escaped(const QByteArray &name, bool *valid = nullptr);
inline QString escaped(const QString &text)
{
    return escaped(text.toUtf8());
}

} // namespace loggedname

#include "core/PathParts.h"

#include <climits>

namespace PathParts {

namespace {

// The empty part of an empty path: not null, as QFileInfo's of it.
constexpr QStringView none = u"";

} // namespace

QStringView fileName(QStringView path)
{
    return path.isEmpty() ? none : path.sliced(path.lastIndexOf(u'/') + 1);
}

QStringView suffix(QStringView path)
{
    if (path.isEmpty())
        return none;
    const QStringView name = fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QStringView() : name.sliced(dot + 1);
}

QStringView folder(QStringView path)
{
    if (path.isEmpty())
        return none;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return u".";
    if (slash == 0)
        return u"/";
    return path.first(slash);
}

bool canBeFileSuffix(QStringView suffix)
{
    // A UTF-16 unit takes at least one byte in UTF-8: a text of more units has more bytes too.
    constexpr qsizetype most = NAME_MAX - 1;
    return suffix.size() <= most && suffix.toUtf8().size() <= most;
}

} // namespace PathParts

/*
 * Asks the system what kind of file a path leads to; a failed query counts as not regular.
 */
#include "mediadata/MediaFileChecks.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

bool isRegularMediaFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode);
}

#pragma once

// For the benchmarks that open windows: drawn offscreen, over a copy of a catalog built once.

#include "core/QRVCatalogStore.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

namespace bench {

// Puts a copy of `catalog` where the program opens its catalog (with no write-ahead log of an
// earlier run beside it); false, said on stdout, when it cannot be copied.
inline bool placeCatalog(const QString &catalog)
{
    const QString path = QRVCatalogStore::storePath();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    QDir().mkpath(QRVCatalogStore::applicationFilesDirectory());
    if (QFile::copy(catalog, path))
        return true;
    std::printf("error: the catalog could not be copied to %s\n", qPrintable(path));
    return false;
}

// The benchmarks draw offscreen unless a platform is asked for.
inline void offscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace bench

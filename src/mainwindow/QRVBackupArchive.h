#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QDateTime;

// What a restore accepts.
struct QRVBackupLimits {
    qint64 maxUnpackedBytes = qint64(16) << 30; // the whole archive, unpacked
    qint64 maxRatio = 200;                      // unpacked / packed, once past ratioFloor
    qint64 ratioFloor = qint64(64) << 20;
    int maxEntries = 100000;
};

// The backup archive of the data folder: a zip file whose one top-level entry is the data folder
// by its own name. The store goes in as a consistent snapshot, never as its live files. A restore
// unpacks into a staging folder and checks it before anything of the current catalog is touched.
// No member shows anything; each answers false with a sentence the user can read.
class QRVBackupArchive {
public:
    // "Backup_Cinetrove_<yyyyMMdd_HHmmss>.ctrv" in local time, with ASCII digits.
    static QString defaultFileName(const QDateTime &now);
    // The archive file name with the ".ctrv" extension added when it has none.
    static QString withExtension(const QString &path);

    // Writes the archive of dataFolder to target. The archive is made beside the target and takes
    // its place only once complete, so an existing target is replaced, or, on failure, kept.
    static bool writeBackup(const QString &dataFolder, const QString &target, QString *error);

    // Unpacks archive into a new staging folder beside dataFolder, accepting only plain files and
    // folders under the data folder's name, then checks the staged store. On success *staged is
    // the staged data folder (inside *stagingRoot); on failure nothing is left behind.
    static bool stageRestore(const QString &archive, const QString &dataFolder, QString *stagingRoot,
                             QString *staged, QString *error,
                             const QRVBackupLimits &limits = QRVBackupLimits());

    // Puts the staged data folder in place of dataFolder and moves the previous one to the Trash.
    // On failure dataFolder is as it was. *note tells where the previous catalog went when the
    // Trash refused it.
    static bool swapDataFolder(const QString &staged, const QString &dataFolder, QString *note,
                               QString *error);

    // Removes a staging folder that stageRestore made.
    static void discardStaging(const QString &stagingRoot);

    // The staging folders beside dataFolder (of a backup or a restore) that a process which has
    // ended left there, as when it was killed while it staged: only folders by the exact name
    // this program gives them, never one whose process still runs. Asked at launch, before this
    // process makes any. Lists one folder; removeStaging does the disk work.
    static QStringList staleStaging(const QString &dataFolder);
    static void removeStaging(const QStringList &stagingRoots);
};

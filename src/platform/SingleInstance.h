#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLockFile;

// One running program per desktop session and per data folder. The first process owns a
// well-known name on the session bus and answers org.freedesktop.Application.Activate on it; a
// later launch in the same session asks it to come forward and ends. A lock file in the data
// folder keeps processes of other sessions, or of none, from opening the same folder; a lock left
// behind by a process that died is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,       // this process is the one: it holds the name (where there is a bus) and the lock
        HandedOver,  // the running process was asked to come forward: this one ends
        FolderInUse, // another running process, out of reach on this bus, holds the data folder
        NoFolder,    // no lock can be kept in the data folder: a file stands in its place, or it cannot
                     // be made or written; this process holds the name (where there is a bus), and
                     // no other can use that folder either
    };

    SingleInstance(const QString &busName, const QString &lockFilePath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The bus name of a desktop entry: its name when that is already a reverse-DNS name, else the
    // name under the maker's reversed domain ("com.quillfen" + "cinetrove"); characters a bus
    // name may not hold become "_".
    static QString busNameFor(const QString &reversedDomain, const QString &desktopFileName);
    QString busName() const { return m_busName; }
    // Whether a process of that id is there (running, or ended and not yet waited for).
    static bool processRuns(qint64 pid);
    QString lockFilePath() const { return m_lockFilePath; }

    // Decides once; later calls answer the first decision.
    Claim claim();

    // The lock lets go of its file before the folder holding it is moved away, and is taken again
    // in the folder now at its path. False (logged) when another process took it meanwhile.
    void releaseLock();
    bool lockAgain();

signals:
    // A later launch asked this process to come forward.
    void activationRequested();

public slots:
    // org.freedesktop.Application
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);

private:
    enum class Lock { Taken, Held, CannotBeMade };
    Lock takeLock();

    QString m_busName;
    QString m_lockFilePath;
    std::unique_ptr<QLockFile> m_lock;
    bool m_ownsName = false;
    bool m_decided = false;
    Claim m_claim = Claim::First;
};

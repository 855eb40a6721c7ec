#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Lists everything below a folder, as the location scan needs it: every item as an absolute
// "file://" URL string, sorted (plain string order). Hidden entries and what lies below them are
// left out; links are listed but never followed into folders, so loops end. What cannot be listed
// is logged with its reason and counted as skipped: a folder that cannot be opened or entered, a
// path longer than the system allows, a name that is not valid UTF-8 (logged with its undecodable
// bytes escaped).
class FolderWalk {
public:
    // Opens a folder for reading: a descriptor, or -1 with errno set (tests replace it).
    using Opener = std::function<int(const QByteArray &path)>;

    explicit FolderWalk(const QString &root, std::function<bool()> cancelled = {}, Opener opener = {});

    // Walks the folder; stops early (answering what it has) once `cancelled` says so.
    QStringList items();
    // The entries the last walk skipped.
    int skipped() const { return m_skipped; }

private:
    void walk(const QByteArray &folder, QStringList &out);

    QByteArray m_root;
    std::function<bool()> m_cancelled;
    Opener m_opener;
    int m_skipped = 0;
    int m_listed = 0;
    bool m_stopped = false;
};

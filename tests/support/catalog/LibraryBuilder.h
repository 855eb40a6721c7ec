#pragma once

// A large library as a scan leaves it, made fast: films in folders and shows of seasons of
// episodes, each title with one empty file in one location on disk, with people (cast and crew),
// studios, genres and countries. The files come in a fixed order (the films, then the episodes show by show
// and season by season), so a test or benchmark can pick some of them by index.

#include <QString>
#include <QStringList>

namespace store {
class Coordinator;
} // namespace store

namespace testsupport {

struct LibraryShape {
    int films = 2000;
    int filmFolders = 20;
    int shows = 40;
    int seasons = 4;
    int episodes = 50; // per season
    int people = 3000;
    int companies = 50;
    int genres = 20;
    int countries = 0; // each film made in one of them

    int episodeFiles() const { return shows * seasons * episodes; }
    int files() const { return films + episodeFiles(); }
};

class LibraryBuilder {
public:
    explicit LibraryBuilder(const LibraryShape &shape);

    const LibraryShape &shape() const { return m_shape; }
    // The files relative to the library's folder: "Films/Folder 003/Film 00042 (1992).mkv", then
    // "Shows/Show 007/Season 02/Show 007 S02E05.mkv".
    const QStringList &files() const { return m_files; }
    // The file name alone (the last part of files().at(index)).
    QString fileName(int index) const;
    // The title of the film or episode of files().at(index): "Film 00042" or "Episode 5".
    static QString filmTitle(int film);
    static QString showTitle(int show);

    // Writes every file, empty, under `folder`; false when one cannot be written.
    bool writeFiles(const QString &folder) const;
    // Fills the store of `coordinator`, in batches through fresh contexts: one Location named
    // "Library" at `folder` (its files written already), the films with their files, genres,
    // studios, six cast and three crew credits each, the shows with their seasons (five cast and two
    // crew credits each) and episodes (a file and a guest each). Every file counts as read. False,
    // with `error` saying why, when a save fails.
    bool buildCatalog(store::Coordinator *coordinator, const QString &folder, QString *error = nullptr) const;

private:
    LibraryShape m_shape;
    QStringList m_files;
};

} // namespace testsupport

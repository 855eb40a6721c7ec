/*
 * Typed access to one stored location and to the files and movies linked with it; the class
 * declares no fields, as the values live behind the store::ManagedObject base.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class File;
class Movie;

class Location : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Location"); }

    QString id() const;
    void setId(const QString &v);
    QString name() const;
    void setName(const QString &v);
    QString original_name() const;
    void setOriginal_name(const QString &v);
    QString path() const;
    void setPath(const QString &v);
    QString absolute() const;
    void setAbsolute(const QString &v);
    QString disk() const;
    void setDisk(const QString &v);
    QDateTime created() const;
    void setCreated(const QDateTime &v);
    QByteArray bookmark() const;
    void setBookmark(const QByteArray &v);

    /* Both relationship lists are returned by value: editing the QList changes the caller's copy
       alone, so links are changed through the add and remove methods. */
    QList<File *> location_files() const;
    void addLocation_filesObject(File *o);
    void removeLocation_filesObject(File *o);
    QList<Movie *> location_movies() const;
    void addLocation_moviesObject(Movie *o);
    void removeLocation_moviesObject(Movie *o);
};

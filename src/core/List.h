/*
 * Describes a user-visible list as an object of the store, with its texts, creation date and
 * movies.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Movie;

class List : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("List"); }

    QString id() const;
    void setId(const QString &v);
    QString name() const;
    void setName(const QString &v);
    QString list_description() const;
    void setList_description(const QString &v);
    QString privacy() const;
    void setPrivacy(const QString &v);
    /* QDateTime reaches this header through store/ManagedObject.h; a null one stands for no date. */
    QDateTime created() const;
    void setCreated(const QDateTime &v);

    QList<Movie *> list_movies() const;
    void addList_moviesObject(Movie *o);
    void removeList_moviesObject(Movie *o);
};

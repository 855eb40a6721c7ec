/*
 * Declares the season as a store object whose data is reached only through accessors. The class
 * adds no data members, so values and relationships are kept by the base class. Null strings, null
 * dates and empty optionals stand for missing values.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

class Cast;
class Crew;
class Image;
class Movie;
class Show;

class Season : public store::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("Season"); }

    QString id() const;
    void setId(const QString &v);
    // Callers must handle an empty optional as well as 0.
    std::optional<qint64> number() const;
    void setNumber(std::optional<qint64> v);
    QString title() const;
    void setTitle(const QString &v);
    QString overview() const;
    void setOverview(const QString &v);
    QDateTime air_date() const;
    void setAir_date(const QDateTime &v);
    QString poster() const;
    void setPoster(const QString &v);
    QString banner() const;
    void setBanner(const QString &v);
    QString background() const;
    void setBackground(const QString &v);

    Show *season_show() const;
    void setSeason_show(Show *o);
    QList<Movie *> season_movies() const;
    void addSeason_moviesObject(Movie *o);
    void removeSeason_moviesObject(Movie *o);
    QList<Cast *> season_casts() const;
    void addSeason_castsObject(Cast *o);
    void removeSeason_castsObject(Cast *o);
    QList<Crew *> season_crews() const;
    void addSeason_crewsObject(Crew *o);
    void removeSeason_crewsObject(Crew *o);
    QList<Image *> season_images() const;
    void addSeason_imagesObject(Image *o);
    void removeSeason_imagesObject(Image *o);

    // The TV-show outline treats shows and seasons alike.
    bool isLeaf() const { return true; }
    // Computed from title() on each call and without a setter, unlike Show, which stores a
    // clean_title of its own.
    QString clean_title() const { return title(); }
};

/*
 * Declares the show as a store object with typed accessors and no data members of its own. Strings
 * and dates use their null state for a missing value, and numbers use std::optional. Together with
 * Season it offers title(), clean_title(), number() and isLeaf() under the same names, so code
 * written against those names can serve both types.
 */
#pragma once

#include "store/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

// Forward declarations keep this header from including Season.h and Image.h; code that uses the
// returned pointers must include them.
class Image;
class Season;

class Show : public store::ManagedObject {
public:
    // Static, so the entity's name is available without a Show object.
    static QString entityName() { return QStringLiteral("Show"); }

    QString id() const;
    void setId(const QString &v);
    QString title() const;
    void setTitle(const QString &v);
    QString original_title() const;
    void setOriginal_title(const QString &v);
    // A stored attribute here, while Season answers its title for the same name.
    QString clean_title() const;
    void setClean_title(const QString &v);
    QString overview() const;
    void setOverview(const QString &v);
    QString homepage() const;
    void setHomepage(const QString &v);
    QString imdb_id() const;
    void setImdb_id(const QString &v);
    std::optional<qint64> tvdb_id() const;
    void setTvdb_id(std::optional<qint64> v);
    QDateTime first_air_date() const;
    void setFirst_air_date(const QDateTime &v);
    QDateTime last_air_date() const;
    void setLast_air_date(const QDateTime &v);
    std::optional<qint64> number_of_seasons() const;
    void setNumber_of_seasons(std::optional<qint64> v);
    std::optional<qint64> number_of_episodes() const;
    void setNumber_of_episodes(std::optional<qint64> v);
    std::optional<double> rating() const;
    void setRating(std::optional<double> v);
    std::optional<qint64> votes() const;
    void setVotes(std::optional<qint64> v);
    QString poster() const;
    void setPoster(const QString &v);
    QString backdrop() const;
    void setBackdrop(const QString &v);
    QString banner() const;
    void setBanner(const QString &v);
    QString background() const;
    void setBackground(const QString &v);
    QString logo() const;
    void setLogo(const QString &v);

    QList<Season *> show_seasons() const;
    void addShow_seasonsObject(Season *o);
    void removeShow_seasonsObject(Season *o);
    QList<Image *> show_images() const;
    void addShow_imagesObject(Image *o);
    void removeShow_imagesObject(Image *o);

    // The TV-show outline treats shows and seasons alike.
    bool isLeaf() const { return false; }
    // A show has no number, so this is empty on every call; it exists beside Season::number(), and
    // callers must not dereference it unchecked.
    std::optional<qint64> number() const { return std::nullopt; }
};

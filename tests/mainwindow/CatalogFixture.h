// A small catalog for the main-window tests: two locations, two films, one TV episode, an
// unmatched file, genres, countries, studios and credits.
#pragma once

#include "store/Context.h"
#include "store/ManagedObject.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

struct CatalogFixture {
    store::Context *ctx = nullptr;
    QHash<QString, store::ManagedObject *> rows; // fixture name -> row

    store::ManagedObject *add(const QString &entity, const QString &name)
    {
        store::ManagedObject *o = ctx->insertNewObject(entity);
        rows.insert(name, o);
        return o;
    }
    store::ManagedObject *operator[](const QString &name) const { return rows.value(name); }
    QString nameOf(const store::ManagedObject *o) const
    {
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (it.value() == o)
                return it.key();
        return QStringLiteral("?");
    }
    QString namesOf(const QList<store::ManagedObject *> &list) const
    {
        QStringList names;
        for (auto *o : list)
            names << nameOf(o);
        names.sort();
        return names.join(u' ');
    }

    void build(store::Context *context)
    {
        ctx = context;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto set = [](store::ManagedObject *o, const char *key, const QVariant &v) {
            o->setValue(QLatin1String(key), v);
        };

        auto *l1 = add(QStringLiteral("Location"), QStringLiteral("L1"));
        set(l1, "id", QStringLiteral("loc-1"));
        set(l1, "name", QStringLiteral("Alpha"));
        set(l1, "path", QStringLiteral("/srv/alpha"));
        auto *l2 = add(QStringLiteral("Location"), QStringLiteral("L2"));
        set(l2, "id", QStringLiteral("loc-2"));
        set(l2, "name", QStringLiteral("Beta"));
        set(l2, "path", QStringLiteral("/srv/beta"));

        auto *drama = add(QStringLiteral("Genre"), QStringLiteral("Drama"));
        set(drama, "id", QStringLiteral("18"));
        set(drama, "name", QStringLiteral("Drama"));
        auto *comedy = add(QStringLiteral("Genre"), QStringLiteral("Comedy"));
        set(comedy, "id", QStringLiteral("35"));
        set(comedy, "name", QStringLiteral("Comedy"));
        auto *unused = add(QStringLiteral("Genre"), QStringLiteral("Western"));
        set(unused, "id", QStringLiteral("37"));
        set(unused, "name", QStringLiteral("Western"));
        auto *us = add(QStringLiteral("Country"), QStringLiteral("US"));
        set(us, "iso_3166_1", QStringLiteral("US"));
        set(us, "name", QStringLiteral("United States"));
        auto *fr = add(QStringLiteral("Country"), QStringLiteral("FR"));
        set(fr, "iso_3166_1", QStringLiteral("FR"));
        set(fr, "name", QStringLiteral("France"));

        // M1: a watch-listed drama with two files (one HD) in Alpha.
        auto *m1 = add(QStringLiteral("Movie"), QStringLiteral("M1"));
        set(m1, "id", QStringLiteral("movie-1"));
        set(m1, "title", QStringLiteral("Heat, \"The\" Film"));
        set(m1, "rating", 8.3);
        set(m1, "votes", 1200);
        set(m1, "budget", qint64(60000000));
        set(m1, "director_name", QStringLiteral("Michael Mann"));
        set(m1, "imdb_id", QStringLiteral("tt0113277"));
        set(m1, "original_title", QStringLiteral("Heat"));
        set(m1, "tagline", QStringLiteral("=cmd|' /C calc'!A0"));
        set(m1, "trakt_listed_at", now);
        m1->addToMany(QStringLiteral("movie_genres"), drama);
        m1->addToMany(QStringLiteral("movie_countries"), us);
        m1->addToMany(QStringLiteral("movie_locations"), l1);

        // M2: an unsynced comedy, stereoscopic with HD audio, in Beta.
        auto *m2 = add(QStringLiteral("Movie"), QStringLiteral("M2"));
        set(m2, "id", QStringLiteral("movie-2"));
        set(m2, "title", QStringLiteral("Amelie"));
        set(m2, "rating", 7.0);
        set(m2, "trakt_sync_status", 11);
        m2->addToMany(QStringLiteral("movie_genres"), comedy);
        m2->addToMany(QStringLiteral("movie_countries"), fr);
        m2->addToMany(QStringLiteral("movie_locations"), l2);

        // E1: an unrated drama episode of show S1, season SE1, in Beta.
        auto *s1 = add(QStringLiteral("Show"), QStringLiteral("S1"));
        set(s1, "id", QStringLiteral("1399"));
        set(s1, "title", QStringLiteral("Thrones"));
        auto *se1 = add(QStringLiteral("Season"), QStringLiteral("SE1"));
        set(se1, "id", QStringLiteral("season-1"));
        set(se1, "number", 2);
        se1->setToOne(QStringLiteral("season_show"), s1);
        auto *e1 = add(QStringLiteral("Movie"), QStringLiteral("E1"));
        set(e1, "id", QStringLiteral("episode-1"));
        set(e1, "title", QStringLiteral("The Night Lands"));
        set(e1, "episode_number", 2);
        e1->setToOne(QStringLiteral("movie_season"), se1);
        e1->addToMany(QStringLiteral("movie_genres"), drama);
        e1->addToMany(QStringLiteral("movie_locations"), l2);

        auto file = [&](const QString &name, const QString &fileName, store::ManagedObject *loc,
                        store::ManagedObject *movie, const QDateTime &created) {
            auto *f = add(QStringLiteral("File"), name);
            set(f, "id", QStringLiteral("file-") + name);
            set(f, "name", fileName);
            set(f, "path",
                QStringLiteral("file:///srv/") + QString(fileName).replace(u' ', QStringLiteral("%20")));
            set(f, "created", created);
            f->setToOne(QStringLiteral("file_location"), loc);
            if (movie)
                f->setToOne(QStringLiteral("file_movie"), movie);
            return f;
        };
        auto *f1 = file(QStringLiteral("F1"), QStringLiteral("heat 1080p.mkv"), l1, m1, now.addSecs(-60));
        set(f1, "videoWidth", 1920);
        set(f1, "videoHeight", 1080);
        set(f1, "size", qint64(4000000000));
        set(f1, "generalDuration", qint64(5400000));
        set(f1, "generalFormat", QStringLiteral("Matroska"));
        auto *f2 = file(QStringLiteral("F2"), QStringLiteral("Heat sd.avi"), l1, m1, now.addDays(-400));
        set(f2, "videoWidth", 720);
        set(f2, "videoHeight", 576);
        auto *f3 = file(QStringLiteral("F3"), QStringLiteral("amelie 3d.mkv"), l2, m2, now.addDays(-100));
        set(f3, "videoWidth", 3840);
        set(f3, "videoHeight", 2160);
        set(f3, "videoMultiView_Count", 2);
        auto *a3 = add(QStringLiteral("Audio"), QStringLiteral("A3"));
        set(a3, "audioCodec", QStringLiteral("TrueHD"));
        a3->setToOne(QStringLiteral("audio_file"), f3);
        auto *a3b = add(QStringLiteral("Audio"), QStringLiteral("A3b"));
        set(a3b, "audioCodec", QStringLiteral("AC3"));
        a3b->setToOne(QStringLiteral("audio_file"), f3);
        auto *f4 = file(QStringLiteral("F4"), QStringLiteral("thrones s02e02.mkv"), l2, e1, now.addDays(-1));
        set(f4, "videoWidth", 1280);
        set(f4, "videoHeight", 720);
        file(QStringLiteral("F5"), QStringLiteral("-unknown.mkv"), l1, nullptr, now.addSecs(-30));

        auto *c1 = add(QStringLiteral("Company"), QStringLiteral("C1"));
        set(c1, "id", QStringLiteral("1"));
        set(c1, "name", QStringLiteral("Forward Pass"));
        c1->addToMany(QStringLiteral("company_movies"), m1);
        auto *c2 = add(QStringLiteral("Company"), QStringLiteral("C2"));
        set(c2, "id", QStringLiteral("2"));
        set(c2, "name", QStringLiteral("Claudie Ossard"));
        c2->addToMany(QStringLiteral("company_movies"), m2);

        auto person = [&](const QString &name, int id) {
            auto *p = add(QStringLiteral("Person"), name);
            set(p, "id", id);
            set(p, "name", name);
            return p;
        };
        auto *p1 = person(QStringLiteral("P1"), 1);
        auto *p2 = person(QStringLiteral("P2"), 2);
        auto *p3 = person(QStringLiteral("P3"), 3);
        auto *ca1 = add(QStringLiteral("Cast"), QStringLiteral("CA1"));
        ca1->setToOne(QStringLiteral("cast_person"), p1);
        ca1->setToOne(QStringLiteral("cast_movie"), m1);
        auto *ca2 = add(QStringLiteral("Cast"), QStringLiteral("CA2"));
        ca2->setToOne(QStringLiteral("cast_person"), p2);
        ca2->setToOne(QStringLiteral("cast_season"), se1);
        auto *cr1 = add(QStringLiteral("Crew"), QStringLiteral("CR1"));
        cr1->setToOne(QStringLiteral("crew_person"), p3);
        cr1->setToOne(QStringLiteral("crew_movie"), m2);
    }
};

#pragma once

// A small TV catalog for the TV Shows view's tests: a store in the temporary home with two shows,
// "Harbour Lights" (specials, season 1 and season 2) and "Night Shift" (season 1), their seasons and
// episodes, each episode with a File so the sidebar predicates find it.

#include "core/Entities.h"
#include "store/Context.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QtTest>

struct ShowCatalog {
    testsupport::TestCatalog db; // the store and its main context
    Show *harbour = nullptr;
    Show *night = nullptr;
    Season *specials = nullptr; // Harbour Lights, season 0: two episodes
    Season *harbour1 = nullptr; // three episodes
    Season *harbour2 = nullptr; // two episodes
    Season *night1 = nullptr;   // two episodes
    store::ManagedObject *locationA = nullptr;
    store::ManagedObject *locationB = nullptr;

    // Closes the catalog that is open, then makes a new one.
    bool open(const testsupport::TempHome &home)
    {
        if (!db.openIn(home, QStringLiteral("tv")))
            return false;
        locationA = location(QStringLiteral("A"));
        locationB = location(QStringLiteral("B"));
        harbour = show(QStringLiteral("Harbour Lights"), 81001);
        night = show(QStringLiteral("Night Shift"), 0);
        specials = season(harbour, 0, QStringLiteral("Specials"), 2, locationA);
        harbour1 = season(harbour, 1, QStringLiteral("Season 1"), 3, locationA);
        harbour2 = season(harbour, 2, QStringLiteral("Season 2"), 2, locationA);
        night1 = season(night, 1, QStringLiteral("Season 1"), 2, locationB);
        return db.save();
    }
    store::Context *context() const { return db.context(); }
    store::Coordinator *coordinator() const { return db.coordinator(); }
    QString path() const { return db.path(); } // the store file

    store::ManagedObject *location(const QString &name) { return db.location(name); }

    Show *show(const QString &title, qint64 tvdb)
    {
        Show *s = db.show(title);
        s->setClean_title(Movie::cleanTitle(title));
        if (tvdb)
            s->setTvdb_id(tvdb);
        return s;
    }

    Season *season(Show *owner, int number, const QString &title, int episodes, store::ManagedObject *where)
    {
        Season *s = db.season(owner, number);
        s->setTitle(title);
        for (int e = 1; e <= episodes; ++e) {
            Movie *m = db.episode(s, e, QStringLiteral("%1 %2x%3").arg(owner->title()).arg(number).arg(e));
            db.file(m->title() + QStringLiteral(".mkv"), m, static_cast<Location *>(where));
            m->addToMany(QStringLiteral("movie_locations"), where);
        }
        return s;
    }

    // The season's episodes by episode number.
    static QList<Movie *> episodes(const Season *season)
    {
        QList<Movie *> list = season->season_movies();
        std::sort(list.begin(), list.end(), [](const Movie *a, const Movie *b) {
            return a->episode_number().value_or(0) < b->episode_number().value_or(0);
        });
        return list;
    }
};

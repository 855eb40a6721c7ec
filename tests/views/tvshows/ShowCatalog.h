#pragma once

// A small TV catalog for the TV Shows view's tests: a store in the temporary home with two shows,
// "Harbour Lights" (specials, season 1 and season 2) and "Night Shift" (season 1), their seasons and
// episodes, each episode with a File so the sidebar predicates find it.

#include "core/CatalogModel.h"
#include "core/Entities.h"
#include "store/Context.h"
#include "store/Coordinator.h"
#include "tests/support/TempHome.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QUuid>
#include <QtTest>

#include <memory>

struct ShowCatalog {
    std::unique_ptr<store::Coordinator> coordinator;
    std::unique_ptr<store::Context> context;
    QString path; // the store file
    Show *harbour = nullptr;
    Show *night = nullptr;
    Season *specials = nullptr; // Harbour Lights, season 0: two episodes
    Season *harbour1 = nullptr; // three episodes
    Season *harbour2 = nullptr; // two episodes
    Season *night1 = nullptr;   // two episodes
    store::ManagedObject *locationA = nullptr;
    store::ManagedObject *locationB = nullptr;

    bool open(const testsupport::TempHome &home)
    {
        coordinator = std::make_unique<store::Coordinator>(catalogModel());
        path = home.filePath(QStringLiteral("tv-%1.db3").arg(QUuid::createUuid().toString(QUuid::Id128)));
        store::StoreError error;
        if (!coordinator->addStore(path, &error))
            return false;
        context = std::make_unique<store::Context>(store::Context::MainQueue, coordinator.get());
        locationA = location(QStringLiteral("A"));
        locationB = location(QStringLiteral("B"));
        harbour = show(QStringLiteral("Harbour Lights"), 81001);
        night = show(QStringLiteral("Night Shift"), 0);
        specials = season(harbour, 0, QStringLiteral("Specials"), 2, locationA);
        harbour1 = season(harbour, 1, QStringLiteral("Season 1"), 3, locationA);
        harbour2 = season(harbour, 2, QStringLiteral("Season 2"), 2, locationA);
        night1 = season(night, 1, QStringLiteral("Season 1"), 2, locationB);
        return context->save(&error);
    }

    store::ManagedObject *location(const QString &name) { return rows().location(name); }

    Show *show(const QString &title, qint64 tvdb)
    {
        Show *s = rows().show(title);
        s->setClean_title(Movie::cleanTitle(title));
        if (tvdb)
            s->setTvdb_id(tvdb);
        return s;
    }

    Season *season(Show *owner, int number, const QString &title, int episodes, store::ManagedObject *where)
    {
        Season *s = rows().season(owner, number);
        s->setTitle(title);
        for (int e = 1; e <= episodes; ++e) {
            Movie *m =
                rows().episode(s, e, QStringLiteral("%1 %2x%3").arg(owner->title()).arg(number).arg(e));
            rows().file(m->title() + QStringLiteral(".mkv"), m, static_cast<Location *>(where));
            m->addToMany(QStringLiteral("movie_locations"), where);
        }
        return s;
    }
    testsupport::CatalogBuilder rows() const { return testsupport::CatalogBuilder(context.get()); }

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

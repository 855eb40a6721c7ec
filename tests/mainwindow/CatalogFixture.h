// A small catalog for the main-window tests: two locations, two films, one TV episode, an
// unmatched file, genres, countries, studios and credits.
#pragma once

#include "store/Context.h"
#include "store/ManagedObject.h"
#include "tests/support/catalog/CatalogBuilder.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

// Call build() first: it sets the context that add() needs and fills rows. Tests then name rows by
// short keys such as M1 or F3, and compare results as text through nameOf() and namesOf(). The
// pointers belong to the context, so the fixture must not be used after that is gone.
struct CatalogFixture {
    store::Context *ctx = nullptr;
    QHash<QString, store::ManagedObject *> rows; // fixture name -> row

    // Inserts a bare row of the given entity, with no fields set. Reusing a name redirects it to
    // the new row; the old row stays in the catalog but nameOf() no longer knows it.
    store::ManagedObject *add(const QString &entity, const QString &name)
    {
        store::ManagedObject *o = ctx->insertNewObject(entity);
        rows.insert(name, o);
        return o;
    }
    // Gives null for a name that was never added.
    store::ManagedObject *operator[](const QString &name) const { return rows.value(name); }
    // Searches all entries, which is fine for a fixture of this size. A row that the fixture does
    // not know, or null, gives "?".
    QString nameOf(const store::ManagedObject *o) const
    {
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (it.value() == o)
                return it.key();
        return QStringLiteral("?");
    }
    // Sorted, so the result does not depend on the order of the list: M2 and M1 give "M1 M2".
    // Duplicates are kept, and each unknown row appears as "?". To test an order, call nameOf()
    // for each row instead.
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
        testsupport::CatalogBuilder b(context);
        // Read once, so that the distances between the dates below are exact.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Records a row under its fixture name and returns it with its own type, so the setters of
        // Movie, File and others can be called on the result.
        auto keep = [this](const QString &name, auto *row) {
            rows.insert(name, row);
            return row;
        };

        auto *l1 = keep(QStringLiteral("L1"), b.location(QStringLiteral("Alpha")));
        l1->setId(QStringLiteral("loc-1"));
        l1->setPath(QStringLiteral("/srv/alpha"));
        auto *l2 = keep(QStringLiteral("L2"), b.location(QStringLiteral("Beta")));
        l2->setId(QStringLiteral("loc-2"));
        l2->setPath(QStringLiteral("/srv/beta"));

        auto *drama = keep(QStringLiteral("Drama"), b.genre(QStringLiteral("Drama"), QStringLiteral("18")));
        auto *comedy =
            keep(QStringLiteral("Comedy"), b.genre(QStringLiteral("Comedy"), QStringLiteral("35")));
        // No title uses this genre, which makes it the empty case beside Drama and Comedy.
        keep(QStringLiteral("Western"), b.genre(QStringLiteral("Western"), QStringLiteral("37")));
        auto *us =
            keep(QStringLiteral("US"), b.country(QStringLiteral("US"), QStringLiteral("United States")));
        auto *fr = keep(QStringLiteral("FR"), b.country(QStringLiteral("FR"), QStringLiteral("France")));

        // M1: a watch-listed drama with two files (one HD) in Alpha.
        auto *m1 = keep(QStringLiteral("M1"), b.movie(QStringLiteral("Heat, \"The\" Film")));
        m1->setId(QStringLiteral("movie-1"));
        m1->setRating(8.3);
        m1->setVotes(1200);
        m1->setBudget(60000000);
        m1->setDirector_name(QStringLiteral("Michael Mann"));
        m1->setImdb_id(QStringLiteral("tt0113277"));
        m1->setOriginal_title(QStringLiteral("Heat"));
        // Starts with an equals sign like a spreadsheet formula, and the title holds a comma and
        // double quotes: text that a comma-separated export has to treat specially.
        m1->setTagline(QStringLiteral("=cmd|' /C calc'!A0"));
        m1->setTrakt_listed_at(now);
        m1->addMovie_genresObject(drama);
        m1->addMovie_countriesObject(us);
        m1->addMovie_locationsObject(l1);

        // M2: an unsynced comedy, stereoscopic with HD audio, in Beta.
        auto *m2 = keep(QStringLiteral("M2"), b.movie(QStringLiteral("Amelie")));
        m2->setId(QStringLiteral("movie-2"));
        m2->setRating(7.0);
        // Two pending changes at once: watched in the units digit, added to the watchlist in the
        // tens digit.
        m2->setTrakt_sync_status(11);
        m2->addMovie_genresObject(comedy);
        m2->addMovie_countriesObject(fr);
        m2->addMovie_locationsObject(l2);

        // E1: an unrated drama episode of show S1, season SE1, in Beta.
        auto *s1 = keep(QStringLiteral("S1"), b.show(QStringLiteral("Thrones")));
        s1->setId(QStringLiteral("1399"));
        auto *se1 = keep(QStringLiteral("SE1"), b.season(s1, 2, QStringLiteral("season-1")));
        auto *e1 = keep(QStringLiteral("E1"), b.episode(se1, 2, QStringLiteral("The Night Lands")));
        e1->setId(QStringLiteral("episode-1"));
        e1->addMovie_genresObject(drama);
        e1->addMovie_locationsObject(l2);

        auto file = [&](const QString &name, const QString &fileName, Location *loc, Movie *movie,
                        const QDateTime &created) {
            File *f = keep(name, b.file(fileName, movie, loc));
            f->setId(QStringLiteral("file-") + name);
            f->setPath(QStringLiteral("file:///srv/") +
                       QString(fileName).replace(u' ', QStringLiteral("%20")));
            f->setCreated(created);
            return f;
        };
        // The creation dates are spread so that sorting is unambiguous. From newest to oldest: F5
        // (30 seconds), F1 (60 seconds), F4 (1 day), F3 (100 days), F2 (400 days).
        auto *f1 = file(QStringLiteral("F1"), QStringLiteral("heat 1080p.mkv"), l1, m1, now.addSecs(-60));
        f1->setVideoWidth(1920);
        f1->setVideoHeight(1080);
        // Larger than a signed 32-bit number can hold (2147483647), so a size that is narrowed on
        // the way shows up.
        f1->setSize(4000000000);
        f1->setGeneralDuration(5400000);
        f1->setGeneralFormat(QStringLiteral("Matroska"));
        auto *f2 = file(QStringLiteral("F2"), QStringLiteral("Heat sd.avi"), l1, m1, now.addDays(-400));
        f2->setVideoWidth(720);
        f2->setVideoHeight(576);
        auto *f3 = file(QStringLiteral("F3"), QStringLiteral("amelie 3d.mkv"), l2, m2, now.addDays(-100));
        f3->setVideoWidth(3840);
        f3->setVideoHeight(2160);
        f3->setVideoMultiView_Count(2);
        // Two tracks on one file, of which TrueHD is the HD one: a search over audio tracks can
        // meet F3 twice or match just one of its tracks.
        for (const auto &[name, codec] : {std::pair(QStringLiteral("A3"), QStringLiteral("TrueHD")),
                                          std::pair(QStringLiteral("A3b"), QStringLiteral("AC3"))}) {
            auto *audio = keep(name, b.insert<Audio>());
            audio->setAudioCodec(codec);
            audio->setAudio_file(f3);
        }
        auto *f4 = file(QStringLiteral("F4"), QStringLiteral("thrones s02e02.mkv"), l2, e1, now.addDays(-1));
        f4->setVideoWidth(1280);
        f4->setVideoHeight(720);
        // Has no title, and its name begins with a hyphen.
        file(QStringLiteral("F5"), QStringLiteral("-unknown.mkv"), l1, nullptr, now.addSecs(-30));

        keep(QStringLiteral("C1"), b.company(QStringLiteral("1"), QStringLiteral("Forward Pass"), {m1}));
        keep(QStringLiteral("C2"), b.company(QStringLiteral("2"), QStringLiteral("Claudie Ossard"), {m2}));

        auto *p1 = keep(QStringLiteral("P1"), b.person(1, QStringLiteral("P1")));
        auto *p2 = keep(QStringLiteral("P2"), b.person(2, QStringLiteral("P2")));
        auto *p3 = keep(QStringLiteral("P3"), b.person(3, QStringLiteral("P3")));
        // Each person is credited in a different way: P1 as cast of a film, P2 as cast of a season
        // and not of its episode, P3 as crew of a film.
        keep(QStringLiteral("CA1"), b.cast(p1, m1));
        keep(QStringLiteral("CA2"), b.cast(p2, se1));
        // Inserted as a bare row, so person and film have to be linked by hand.
        Crew *cr1 = keep(QStringLiteral("CR1"), b.insert<Crew>());
        cr1->setCrew_person(p3);
        cr1->setCrew_movie(m2);
    }
};

#include "tests/support/catalog/TextCatalog.h"

#include "core/Entities.h"
#include "tests/support/catalog/CatalogBuilder.h"

namespace testsupport {

QString wordsText(const QString &lead, qsizetype length)
{
    QString text = lead + QLatin1Char(' ');
    text.reserve(length);
    while (text.size() < length)
        text += QStringLiteral("harbour lights in the winter of Wide Mountains ");
    text.truncate(length);
    return text;
}

bool fillWithTexts(store::Context *context, qsizetype length)
{
    CatalogBuilder b(context);
    if (!b.all<Movie>().isEmpty())
        return true;
    const auto text = [length](const QString &lead) { return wordsText(lead, length); };
    Location *location = b.location(QStringLiteral("Films"));
    QList<Movie *> titles;
    for (int i = 0; i < 3; ++i) {
        Movie *m = b.movie(text(QStringLiteral("Title %1").arg(i)));
        m->setOverview(text(QStringLiteral("Overview")));
        m->setReleased(QDateTime(QDate(2001 + i, 5, 3), QTime(12, 0)));
        m->setDirector_name(text(QStringLiteral("Director")));
        m->setDirector_id(900);
        m->setHomepage(text(QStringLiteral("https://example.org/")));
        b.file(text(QStringLiteral("File %1").arg(i)), m, location);
        titles << m;
    }
    Show *show = b.show(text(QStringLiteral("Show")));
    show->setOverview(text(QStringLiteral("Show overview")));
    show->setHomepage(text(QStringLiteral("https://example.org/")));
    Season *season = b.season(show, 1);
    season->setTitle(text(QStringLiteral("Season")));
    season->setOverview(text(QStringLiteral("Season overview")));
    for (int i = 1; i <= 2; ++i) {
        Movie *episode = b.episode(season, i, text(QStringLiteral("Episode %1").arg(i)));
        episode->setOverview(text(QStringLiteral("Episode overview")));
        b.file(text(QStringLiteral("Episode file %1").arg(i)), episode, location);
        titles << episode;
    }
    for (int i = 0; i < 4; ++i) {
        Person *p = b.person(100 + i, text(QStringLiteral("Person %1").arg(i)));
        p->setBiography(text(QStringLiteral("Biography")));
        p->setAlso_known_as(text(QStringLiteral("Known as")));
        p->setPlace_of_birth(text(QStringLiteral("Born in")));
        for (Movie *m : titles) {
            b.cast(p, m, 55 + 256 * i)->setCharacter(text(QStringLiteral("Character")));
            b.crew(p, m, text(QStringLiteral("Job %1").arg(i)));
        }
    }
    for (int i = 0; i < 2; ++i)
        b.company(QStringLiteral("C%1").arg(i), text(QStringLiteral("Studio %1").arg(i)), titles)
            ->setOverview(text(QStringLiteral("Studio overview")));
    return true;
}

} // namespace testsupport

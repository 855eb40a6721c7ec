/*
 * Fills a context with a small, fully linked catalog whose texts are stretched to a chosen length.
 * One local lambda wraps wordsText() with that length, and further lambdas add the parts that
 * films and episodes share. Titles are collected as they are made, so that the credits and studios
 * at the end can link to all of them. Nothing is saved here: the rows stay pending in the caller's
 * context.
 */
#include "tests/support/catalog/TextCatalog.h"

#include "core/Entities.h"
#include "tests/support/catalog/CatalogBuilder.h"

namespace testsupport {

// Appends the phrase until the text is long enough, then cuts it, possibly inside a word: "Genre
// 0" at 20 gives "Genre 0 harbour ligh". A length shorter than the lead cuts the lead itself, so
// numbered leads can become equal.
QString wordsText(const QString &lead, qsizetype length)
{
    QString text = lead + QLatin1Char(' ');
    text.reserve(length);
    while (text.size() < length)
        text += QStringLiteral("harbour lights in the winter of Wide Mountains ");
    text.truncate(length);
    return text;
}

QString repeatedText(const QString &unit, qsizetype length)
{
    // Integer division drops the remainder: a unit of two UTF-16 code units, such as many emoji,
    // at length 9 gives four repeats and 8 code units. The unit must not be empty, as its size is
    // the divisor.
    return unit.repeated(length / unit.size());
}

bool fillWithTexts(store::Context *context, qsizetype length)
{
    CatalogBuilder b(context);
    // Only Movie rows are looked at, and episodes are such rows too. One of them is enough to
    // leave the catalog as it is, so a second call adds nothing.
    if (!b.all<Movie>().isEmpty())
        return true;
    const auto text = [length](const QString &lead) { return wordsText(lead, length); };
    Location *location = b.location(text(QStringLiteral("Films")));
    // The prefix "/media/" takes 7 characters, so the rest is cut by 7 to keep the whole path at
    // the asked length.
    location->setPath(QStringLiteral("/media/") + text(QStringLiteral("Films folder")).left(length - 7));
    QList<Genre *> genres;
    QList<Country *> countries;
    for (int i = 0; i < 2; ++i) {
        genres << b.genre(text(QStringLiteral("Genre %1").arg(i)));
        countries << b.country(text(QStringLiteral("C%1").arg(i)), text(QStringLiteral("Country %1").arg(i)));
    }
    // A file whose every text, its folder and each of its two audio tracks' too, is long.
    const auto file = [&](const QString &lead, Movie *title) {
        File *f = b.file(text(lead), title, location);
        const QString name = QStringLiteral("/%1.mkv").arg(lead);
        // The scheme's 7 characters and the name come off the middle part, so the URL has exactly
        // the asked length and still ends in the file name. For "File 0" the name has 11
        // characters, so 200 splits into 7 + 182 + 11. The longest name here has 19, so lengths
        // under 26 do not fit: left() gets a negative count and returns the whole text.
        f->setPath(QStringLiteral("file://") +
                   text(QStringLiteral("/media/Films")).left(length - 7 - name.size()) + name);
        // Pointers to member functions, each called on the file with the same text. A braced list
        // needs one common type, so a setter with another signature has to be called separately.
        for (const auto &set :
             {&File::setGeneralFormat, &File::setGeneralFormat_Version,
              &File::setGeneralOverallBitRate__String, &File::setGeneralOverallBitRate_Mode,
              &File::setGeneralEncoded_Library, &File::setGeneralEncodedBy,
              &File::setGeneralVideo_Format_List, &File::setGeneralText_Language_List, &File::setVideoFormat,
              &File::setVideoLanguage, &File::setVideoDisplayAspectRatio__String,
              &File::setVideoBitRate__String, &File::setVideoFrameRate__String,
              &File::setVideoBitDepth__String, &File::setVideoMultiView_Layout})
            (f->*set)(text(QStringLiteral("Technical")));
        for (int track = 1; track <= 2; ++track) {
            auto *audio = b.insert<Audio>();
            audio->setAudioID(track);
            for (const auto &set :
                 {&Audio::setAudioFormat, &Audio::setAudioFormat_Profile, &Audio::setAudioCodec,
                  &Audio::setAudioChannels__String, &Audio::setAudioSamplingRate__String,
                  &Audio::setAudioBitRate__String, &Audio::setAudioBitDepth__String,
                  &Audio::setAudioBitRate_Mode, &Audio::setAudioLanguage__String})
                (audio->*set)(text(QStringLiteral("Audio")));
            audio->setAudio_file(f);
        }
    };
    // The part common to films and episodes; each title is linked to both genres and both
    // countries.
    const auto describe = [&](Movie *m) {
        m->setOriginal_title(text(QStringLiteral("Original title")));
        m->setTagline(text(QStringLiteral("Tagline")));
        m->setCertification(text(QStringLiteral("Certification")));
        for (Genre *g : std::as_const(genres))
            m->addMovie_genresObject(g);
        for (Country *c : std::as_const(countries))
            m->addMovie_countriesObject(c);
    };
    // Holds the three films first, then the two episodes.
    QList<Movie *> titles;
    for (int i = 0; i < 3; ++i) {
        Movie *m = b.movie(text(QStringLiteral("Title %1").arg(i)));
        m->setOverview(text(QStringLiteral("Overview")));
        m->setReleased(QDateTime(QDate(2001 + i, 5, 3), QTime(12, 0)));
        m->setDirector_name(text(QStringLiteral("Director")));
        m->setDirector_id(900);
        m->setHomepage(text(QStringLiteral("https://example.org/")));
        describe(m);
        file(QStringLiteral("File %1").arg(i), m);
        titles << m;
    }
    Show *show = b.show(text(QStringLiteral("Show")));
    show->setOverview(text(QStringLiteral("Show overview")));
    show->setHomepage(text(QStringLiteral("https://example.org/")));
    show->setOriginal_title(text(QStringLiteral("Original show title")));
    Season *season = b.season(show, 1);
    season->setTitle(text(QStringLiteral("Season")));
    season->setOverview(text(QStringLiteral("Season overview")));
    for (int i = 1; i <= 2; ++i) {
        Movie *episode = b.episode(season, i, text(QStringLiteral("Episode %1").arg(i)));
        episode->setOverview(text(QStringLiteral("Episode overview")));
        describe(episode);
        file(QStringLiteral("Episode file %1").arg(i), episode);
        titles << episode;
    }
    // Four persons times five titles make 20 cast and 20 crew credits. The job text depends on the
    // person alone and one builder serves the whole function, so its cache reuses a person's Job
    // row for every title.
    for (int i = 0; i < 4; ++i) {
        Person *p = b.person(100 + i, text(QStringLiteral("Person %1").arg(i)));
        p->setBiography(text(QStringLiteral("Biography")));
        p->setAlso_known_as(text(QStringLiteral("Known as")));
        p->setPlace_of_birth(text(QStringLiteral("Born in")));
        for (Movie *m : titles) {
            // The order depends on the person and not on the title: 55, 311, 567 and 823.
            b.cast(p, m, 55 + 256 * i)->setCharacter(text(QStringLiteral("Character")));
            b.crew(p, m, text(QStringLiteral("Job %1").arg(i)));
        }
    }
    // Each studio is linked to all five titles, so every title has two studios.
    for (int i = 0; i < 2; ++i)
        b.company(QStringLiteral("C%1").arg(i), text(QStringLiteral("Studio %1").arg(i)), titles)
            ->setOverview(text(QStringLiteral("Studio overview")));
    return true;
}

} // namespace testsupport

/*
 * Fills the inspector for one episode with texts about its season and show, the people in it and a
 * poster. The constructor builds the extra sections once; after that, a call with another episode
 * rewrites their contents, and a null episode empties them. Which sections are listed depends on
 * the tab, and the tab asked for last is remembered because it decides whether the people sections
 * may be shown or hidden. Season names come from the browser's header text, so both places name a
 * season the same way.
 */
#include "views/tvshows/QRVShowInspector.h"

#include "core/Cast.h"
#include "core/Crew.h"
#include "core/Movie.h"
#include "core/Season.h"
#include "core/Show.h"
#include "desktop/ShownText.h"
#include "platform/Dispatch.h"
#include "store/Context.h"
#include "tmdb/QRVCommonTMDb.h"
#include "views/controls/QRVDisclosureViewController.h"
#include "views/controls/QRVMovieInfoPoster.h"
#include "views/controls/QRVTextField.h"
#include "views/tvshows/QRVShowBrowserView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// The day is taken in local time, so a time stored as late evening UTC can show as the next day.
QString day(const QDateTime &when)
{
    return QLocale().toString(when.toLocalTime().date(), QLocale::ShortFormat);
}

} // namespace

QRVShowInspector::QRVShowInspector(QMenu *playWithMenu, QWidget *parentWindow, QObject *parent)
    : QRVMovieInspector(playWithMenu, parentWindow, parent)
{
    movieInfoDescription()->setTitle(QStringLiteral("Episode"));
    movieInfoDescription()->setObjectName(QStringLiteral("movieInfoEpisode"));

    m_subHeaderView = new QWidget;
    m_subHeaderView->setObjectName(QStringLiteral("subHeaderView"));
    m_subHeaderView->setFixedHeight(34);
    auto *row = new QHBoxLayout(m_subHeaderView);
    row->setContentsMargins(8, 0, 8, 0);
    m_subHeader = new QLabel(m_subHeaderView);
    m_subHeader->setObjectName(QStringLiteral("subHeader"));
    m_subHeader->setTextFormat(Qt::RichText);
    // Ignored lets the label be narrower than its text, so a long title doesn't widen the
    // inspector.
    m_subHeader->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont f = m_subHeader->font();
    f.setPointSizeF(f.pointSizeF() + 2);
    m_subHeader->setFont(f);
    row->addWidget(m_subHeader);

    const auto field = [](int lines) {
        auto *field = new QRVTextField;
        field->setMaximumLines(lines);
        return makeField(field);
    };
    m_seasonField = field(QRVTextField::OverviewLines);
    m_season = makeSection(QStringLiteral("Season"), m_seasonField);
    m_showField = field(QRVTextField::OverviewLines);
    m_show = makeSection(QStringLiteral("TV Show"), m_showField);
    m_overviewField = field(QRVTextField::OverviewLines);
    m_overview = makeSection(QStringLiteral("Overview"), m_overviewField);
    m_season->setObjectName(QStringLiteral("movieInfoSeason"));
    m_show->setObjectName(QStringLiteral("movieInfoShow"));
    m_overview->setObjectName(QStringLiteral("movieInfoOverview"));
    // Comes last because it writes to the fields made above.
    setMovie(nullptr);
}

QRVShowInspector::~QRVShowInspector()
{
    delete m_subHeaderView;
    delete m_season;
    delete m_show;
    delete m_overview;
}

QString QRVShowInspector::seasonText() const
{
    return m_seasonField->text();
}

QString QRVShowInspector::showText() const
{
    return m_showField->text();
}

QString QRVShowInspector::overviewText() const
{
    return m_overviewField->text();
}

// Tab 0 gets the poster, the details and the files, and tab 1 the details without poster or files.
// Other tabs get just the sub-header and the files.
QList<QRVMovieInspector::Section> QRVShowInspector::sectionsForTab(int tab) const
{
    // Kept for updatePeopleSections, which isn't told the tab.
    m_tab = tab;
    QList<Section> out{Section{m_subHeaderView, 0}};
    if (tab == 0)
        out << Section{movieInfoPoster(), 0};
    if (tab == 0 || tab == 1) {
        const int people = tab == 1 ? 152 : 76;
        out << Section{movieInfoHistory(), 0} << Section{movieInfoDescription(), 0}
            << Section{movieInfoSpecs(), 0} << Section{m_season, 0} << Section{m_show, 0}
            << Section{m_overview, 0} << Section{movieInfoCast(), people} << Section{movieInfoCrew(), people};
        if (tab == 1)
            return out;
    }
    out << Section{movieInfoFiles(), tab == 2 ? 700 : 346};
    return out;
}

QString QRVShowInspector::subHeaderHtml(const Season *season, const QFontMetrics &metrics)
{
    if (!season)
        return QStringLiteral("<span style=\"color:#aaaaaa\">No Selection</span>");
    QRVShowBrowserGroup g;
    // headerText only reads the season, so dropping const here has no effect on it.
    g.season = const_cast<Season *>(season);
    const QRVShowBrowserView::HeaderText t = QRVShowBrowserView::headerText(g, 0);
    // The label reads this as rich text, so the titles are escaped, or a less-than sign in one
    // could be taken for markup. The arg call with three values fills the places in one pass, so a
    // title that itself contains "%2" stays as it is.
    return QStringLiteral("<span style=\"color:#555555\">%1</span><span style=\"color:#aaaaaa\"> %2 </span>"
                          "<span style=\"color:#555555\">%3</span>")
        .arg(ShownText::forScreenLine(t.lead, metrics).toHtmlEscaped(), QString(QChar(0x25B8)),
             ShownText::forScreenLine(t.rest, metrics).toHtmlEscaped());
}

void QRVShowInspector::updatePeopleSections(bool hasCast, bool hasCrew)
{
    m_castShown = hasCast;
    m_crewShown = hasCrew;
    // Only the tabs that list people show or hide them; elsewhere they are not in the inspector.
    if (m_tab != 0 && m_tab != 1)
        return;
    // A widget without a parent would open as a window of its own when made visible, so a section
    // is touched only once it has been placed.
    if (movieInfoCast()->parentWidget())
        movieInfoCast()->setVisible(hasCast);
    if (movieInfoCrew()->parentWidget())
        movieInfoCrew()->setVisible(hasCrew);
}

void QRVShowInspector::setMovie(Movie *episode, bool withPoster)
{
    QRVMovieInspector::setMovie(episode, false);
    Season *season = episode ? episode->movie_season() : nullptr;
    Show *show = season ? season->season_show() : nullptr;
    m_subHeader->setText(subHeaderHtml(season, m_subHeader->fontMetrics()));
    m_subHeader->setToolTip(season ? QRVShowBrowserView::headerText({0, 0, season, false}, 0).lead
                                   : QString());

    // The season's poster comes first and the show's is the fallback; with neither, an empty name
    // is set. The base call above gets false whatever this flag says.
    if (withPoster) {
        QString poster = season ? season->poster() : QString();
        if (poster.isEmpty() && show)
            poster = show->poster();
        movieInfoPoster()->setPosterFileName(poster);
    }

    if (!episode) {
        m_seasonField->clear();
        m_showField->clear();
        m_overviewField->clear();
        updatePeopleSections(false, false);
        return;
    }

    // The season's regular people first, then the episode's own. A people section brought up lays
    // its pane out at once: before the texts below are set, so that the pane's layout that follows
    // lays them out once, at the width it gives.
    QList<Cast *> cast = season ? season->season_casts() : QList<Cast *>();
    // A missing order counts as 0 and so sorts ahead of positive ones; the stable sort leaves
    // people with equal orders in the sequence the season gave.
    std::stable_sort(cast.begin(), cast.end(), [](const Cast *a, const Cast *b) {
        return a->order().value_or(0) < b->order().value_or(0);
    });
    cast += episode->movie_casts();
    QList<Crew *> crew = season ? season->season_crews() : QList<Crew *>();
    // Someone already in the season's crew isn't added again and keeps the place from there.
    for (Crew *c : episode->movie_crews())
        if (!crew.contains(c))
            crew << c;
    setCast(cast);
    setCrew(crew);
    updatePeopleSections(!cast.isEmpty(), !crew.isEmpty());

    QStringList seasonLines;
    if (season) {
        seasonLines << QRVShowBrowserView::headerText({0, 0, season, false}, 0).rest;
        if (season->air_date().isValid())
            seasonLines << QStringLiteral("First aired: %1").arg(day(season->air_date()));
        seasonLines << QStringLiteral("Episodes in the catalog: %1").arg(season->season_movies().size());
        // The empty string makes a blank line before the overview.
        if (!season->overview().isEmpty())
            seasonLines << QString() << season->overview();
    }
    m_seasonField->setText(seasonLines.join(QLatin1Char('\n')));

    QStringList showLines;
    if (show) {
        showLines << show->title();
        if (show->first_air_date().isValid())
            showLines << QStringLiteral("First aired: %1").arg(day(show->first_air_date()));
        if (show->last_air_date().isValid())
            showLines << QStringLiteral("Last aired: %1").arg(day(show->last_air_date()));
        if (const auto n = show->number_of_seasons(); n && *n > 0)
            showLines << QStringLiteral("Seasons: %1").arg(*n);
        if (const auto n = show->number_of_episodes(); n && *n > 0)
            showLines << QStringLiteral("Episodes: %1").arg(*n);
        // As with the counts above, a missing or zero value gets no line; a rating of 7.46 shows
        // as 7.5.
        if (const auto r = show->rating(); r && *r > 0)
            showLines << QStringLiteral("Rating: %1").arg(*r, 0, 'f', 1);
    }
    m_showField->setText(showLines.join(QLatin1Char('\n')));
    m_overviewField->setText(show && !show->overview().isEmpty() ? show->overview()
                                                                 : QStringLiteral("No overview"));

    // A missing IMDb id is looked up once per episode.
    if (m_context && episode->imdb_id().isEmpty() && !episode->title().isEmpty() &&
        !m_imdbAsked.contains(episode->objectID().toString())) {
        // Recorded before the lookup runs, so showing the episode again in this inspector neither
        // queues a second lookup nor repeats one that found nothing.
        m_imdbAsked.insert(episode->objectID().toString());
        // The inspector or the episode may be gone by the time the block runs. It therefore
        // captures a guarded pointer and the object id in place of raw pointers, and checks both
        // before use.
        QPointer<QRVShowInspector> self(this);
        const store::ObjectID id = episode->objectID();
        dispatchMain([self, id] {
            if (!self || !self->m_context)
                return;
            if (auto *e = self->m_context->existingObjectWithID(id))
                QRVCommon::TMDb::updateEpisodeWithImdbData(e, self->m_context);
        });
    }
}

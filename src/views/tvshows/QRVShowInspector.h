#pragma once

#include "views/movies/QRVMovieInspector.h"

#include <QSet>

class QLabel;
class QFontMetrics;
class Season;
namespace store {
class Context;
}

// The TV inspector of the episode browser: the Movies view's sections for the episode, with
// "Episode" for its description, the Season, TV Show and Overview sections, a sub-header with the
// show and season, the poster of the season (or of the show), and the people of the season with
// the episode's own. The Cast and Crew sections show only when there are such people.
class QRVShowInspector : public QRVMovieInspector {
    Q_OBJECT
public:
    QRVShowInspector(QMenu *playWithMenu, QWidget *parentWindow, QObject *parent = nullptr);
    ~QRVShowInspector() override;

    // The context an episode's missing IMDb id is stored in.
    void setContext(store::Context *context) { m_context = context; }

    void setMovie(Movie *episode, bool withPoster = true) override;
    QList<Section> sectionsForTab(int tab) const override;

    QRVDisclosureViewController *movieInfoSeason() const { return m_season; }
    QRVDisclosureViewController *movieInfoShow() const { return m_show; }
    QRVDisclosureViewController *movieInfoOverview() const { return m_overview; }
    QLabel *subHeader() const { return m_subHeader; }
    QString seasonText() const;
    QString showText() const;
    QString overviewText() const;
    // Whether the Cast and Crew sections are in the inspector now.
    bool castShown() const { return m_castShown; }
    bool crewShown() const { return m_crewShown; }

    // The sub-header's text for a season ("No Selection" without one), coloured as rich text; each
    // part as far as a line across the screen shows it in the font of `metrics`.
    static QString subHeaderHtml(const Season *season, const QFontMetrics &metrics);

private:
    void updatePeopleSections(bool hasCast, bool hasCrew);

    QLabel *m_subHeader = nullptr;
    QWidget *m_subHeaderView = nullptr;
    QRVDisclosureViewController *m_season = nullptr;
    QRVDisclosureViewController *m_show = nullptr;
    QRVDisclosureViewController *m_overview = nullptr;
    QLabel *m_seasonField = nullptr;
    QLabel *m_showField = nullptr;
    QLabel *m_overviewField = nullptr;
    store::Context *m_context = nullptr;
    QSet<QString> m_imdbAsked;
    mutable int m_tab = 0;
    bool m_castShown = true;
    bool m_crewShown = true;
};

#pragma once

#include "views/movies/QRVBrowserViewCell.h"
#include "views/movies/QRVMovieBrowserView.h"
#include "views/tvshows/QRVShowSeasonItem.h"

#include <vector>

class Movie;
class QPainter;

// Paints an episode cell: the poster cell of the Movies view with the TV foreground: the corner
// mark of unwatched, partly watched and listed episodes, and the episode-number badge.
class QRVShowBrowserViewCell : public QRVBrowserViewCell {
    Q_OBJECT
public:
    using QRVBrowserViewCell::QRVBrowserViewCell;

    // The badge's frame for an image frame.
    static QRectF badgeFrame(const QRectF &image);
    // The corner mark's colour for an episode (invalid: no mark): purple while listed, blue before
    // the first minute, grey while partly watched, none once watched and off the watchlist.
    static QColor markColor(const Movie *episode);

protected:
    void paintForeground(QPainter *painter, const QRVMovieItem *item, const QRectF &cell,
                         const QRectF &image) const override;
};

// The episode browser: the poster grid laid out in groups, one per season (or one for the
// watchlist), each under a header band with the show and season title.
class QRVShowBrowserView : public QRVMovieBrowserView {
    Q_OBJECT
public:
    explicit QRVShowBrowserView(QWidget *parent = nullptr);
    ~QRVShowBrowserView() override;

    QRVShowBrowserViewCell *showCell() const;

    // The groups in browser order; items no group covers follow in a group without a header.
    // Ranges reaching past the items are clamped.
    void setGroups(const QList<QRVShowBrowserGroup> &groups);
    QList<QRVShowBrowserGroup> groups() const { return m_groups; }
    // The header band's height (50 with a banner above the browser, 40 without).
    void setHeaderHeight(int height);
    int headerHeight() const { return m_headerHeight; }
    // The header's rectangle of group `i` in viewport coordinates (empty when it has none).
    QRect headerRect(int i) const;
    // The header text: the show title, the arrow, the season title ("Watchlist ▸ 3 episodes").
    struct HeaderText {
        QString lead;
        QString rest;
    };
    static HeaderText headerText(const QRVShowBrowserGroup &group, int arrangedCount);

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

protected:
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Laid {
        int start = 0;
        int length = 0;
        int top = 0;      // content y of the header (or of the first row without one)
        int itemsTop = 0; // content y of the first row
        int rows = 0;
        bool header = true;
        QRVShowBrowserGroup group;
    };
    void layoutGroups();
    int columns() const;
    int laidIndexOfRow(int row) const;
    QRect contentRect(int row) const; // in content coordinates
    void paintHeader(QPainter *p, const QRect &rect, const QRVShowBrowserGroup &group) const;

    QList<QRVShowBrowserGroup> m_groups;
    std::vector<Laid> m_laid;
    int m_headerHeight = 40;
    int m_contentHeight = 0;
    int m_columns = 1;
};

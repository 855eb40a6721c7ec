#pragma once

#include <QListView>

class QLabel;
class QRVBrowserViewCell;

// The poster browser: an icon grid over the view controller's arranged items, a dark look of its
// own, single-letter keys for the actions on the selected title and a corner that opens the
// view options.
class QRVMovieBrowserView : public QListView {
    Q_OBJECT
public:
    // What a key asks of the view controller.
    enum Action {
        OpenInfo,
        OpenGallery,
        SearchSubtitleAutomatically,
        SearchSubtitlesManually,
        SetWatched,
        SetUnwatched,
        AddToWatchlist,
        RemoveFromWatchlist,
        OpenTMDb,
        OpenIMDb,
        DeleteMovie,
        HandleDoubleClick,
    };
    Q_ENUM(Action)

    explicit QRVMovieBrowserView(QWidget *parent = nullptr);
    ~QRVMovieBrowserView() override;

    QRVBrowserViewCell *cell() const { return m_cell; }
    void setCellSize(const QSizeF &size);
    QSizeF cellSize() const;
    void setIntercellSpacing(const QSizeF &spacing);
    void setCellsStyleMask(int mask);
    int cellsStyleMask() const;

    // The text over the browser (empty catalog, unreadable catalog); empty hides it.
    void setForegroundText(const QString &text);
    QString foregroundText() const;

    // The header shown above the cells, across the cells' width (null: none); the browser takes it.
    void setGroupHeader(QWidget *header);
    QWidget *groupHeader() const { return m_groupHeader; }

    // Asks for the view-options popover (settingsPopoverRequested). The gear and the corner are
    // enabled only while something is connected to that signal.
    void showSettingsPopover();
    bool viewOptionsAvailable() const;
    // Whether a click at `pos` (browser coordinates) is in the top-right corner that holds the
    // gear: less than 30 from the top and from the right edge of the cells' area.
    bool isSettingsCorner(const QPoint &pos) const;

signals:
    void actionRequested(QRVMovieBrowserView::Action action);
    void settingsPopoverRequested();
    void contextMenuRequestedAt(const QPoint &globalPos);

protected:
    // A browser whose cells `cell` paints (the view takes it).
    QRVMovieBrowserView(QRVBrowserViewCell *cell, QWidget *parent);
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    void applyGrid();
    // Shrinks the cells, keeping their proportions, so that one fits the view's width; answers
    // whether it laid the grid out again.
    bool fitCellToWidth();
    int cellsAreaWidth() const;
    void layoutGroupHeader();
    void updateGearEnabled();
    QRVBrowserViewCell *m_cell;
    QLabel *m_foreground = nullptr;
    QSizeF m_requestedCellSize; // as the thumbnail size asks; the cell may be narrower
    QWidget *m_groupHeader = nullptr;
};

/*
 * Shows the movie cells as a wrapping icon grid and turns keys, double clicks and corner clicks
 * into signals, leaving the actions themselves to whoever is connected. The cell delegate holds
 * the current size and spacing; the view keeps the size that was asked for, shrinks it when the
 * viewport is too narrow and lays the grid out again. An optional header sits in a top margin
 * above the viewport, and a label over the viewport carries a message. Resizing ties these
 * together: it refits the cells, then the label, then the header.
 */
#include "views/movies/QRVMovieBrowserView.h"

#include "views/movies/QRVBrowserViewCell.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QScrollBar>

QRVMovieBrowserView::QRVMovieBrowserView(QWidget *parent)
    : QRVMovieBrowserView(new QRVBrowserViewCell, parent)
{
}

QRVMovieBrowserView::QRVMovieBrowserView(QRVBrowserViewCell *cell, QWidget *parent)
    : QListView(parent), m_cell(cell)
{
    // setItemDelegate() does not take ownership, so parenting the delegate here is what gets it
    // destroyed with the view.
    m_cell->setParent(this);
    setObjectName(QStringLiteral("imageBrowser"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    // Holds because the delegate gives every cell the same item rectangle; it spares the layout
    // from asking for each row's size.
    setUniformItemSizes(true);
    setSpacing(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(m_cell);
    setMouseTracking(false);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, QRVBrowserViewHelper::backgroundColor());
    pal.setColor(QPalette::Window, QRVBrowserViewHelper::backgroundColor());
    pal.setColor(QPalette::Highlight, QRVBrowserViewHelper::selectionColor());
    pal.setColor(QPalette::Text, QRVBrowserViewHelper::titleColor());
    pal.setColor(QPalette::HighlightedText, QRVBrowserViewHelper::highlightedTitleColor());
    setPalette(pal);
    viewport()->setAutoFillBackground(true);

    m_foreground = new QLabel(viewport());
    m_foreground->setObjectName(QStringLiteral("noDataLabel"));
    m_foreground->setAlignment(Qt::AlignCenter);
    m_foreground->setWordWrap(true);
    QFont f = m_foreground->font();
    f.setPointSizeF(f.pointSizeF() + 4);
    m_foreground->setFont(f);
    // A style sheet, not a palette: an ancestor's style sheet would otherwise put its own text
    // colour on the label.
    m_foreground->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                                    .arg(QRVBrowserViewHelper::noDataColor().name()));
    // Lets clicks and wheel turns over the message reach the viewport beneath it.
    m_foreground->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_foreground->hide();
    applyGrid();
}

QRVMovieBrowserView::~QRVMovieBrowserView() = default;

// Copies the delegate's item size into the grid. It has to run after any change to cell size or
// spacing, since the view does not notice changes made inside the delegate.
void QRVMovieBrowserView::applyGrid()
{
    setGridSize(m_cell->itemSize());
    doItemsLayout();
    viewport()->update();
}

void QRVMovieBrowserView::setCellSize(const QSizeF &size)
{
    // Kept apart from the fitted size so that widening the view later can grow the cells back to
    // what was asked for.
    m_requestedCellSize = size;
    // A true result means the fit has already applied the grid, so this avoids a second layout.
    if (!fitCellToWidth())
        applyGrid();
}

int QRVMovieBrowserView::cellsAreaWidth() const
{
    // The width beside a vertical scroll bar, whether or not one shows, so that a scroll bar
    // appearing does not change the fit and lay the cells out again.
    return width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
}

// Shrinks the requested size, keeping its proportions, until one cell and its spacing fit the
// width; it never enlarges beyond the request. A 140 x 200 request with spacing 5 in a 110 wide
// area leaves 105, a factor of 0.75, giving 105 x 150. Returns true only when the cell size
// changed and the grid was applied.
bool QRVMovieBrowserView::fitCellToWidth()
{
    if (m_requestedCellSize.isEmpty())
        return false;
    QSizeF size = m_requestedCellSize;
    const qreal available = cellsAreaWidth() - m_cell->intercellSpacing().width();
    if (available > 1 && size.width() > available)
        size *= available / size.width();
    // Stops resizes that do not affect the fit from laying out every cell again.
    if (size == m_cell->cellSize())
        return false;
    m_cell->setCellSize(size);
    applyGrid();
    return true;
}

QSizeF QRVMovieBrowserView::cellSize() const
{
    return m_cell->cellSize();
}

void QRVMovieBrowserView::setIntercellSpacing(const QSizeF &spacing)
{
    if (spacing == m_cell->intercellSpacing())
        return;
    m_cell->setIntercellSpacing(spacing);
    // Spacing counts in the available width, so the cell may need refitting; if its size stays the
    // same, the grid must still take up the new spacing.
    if (!fitCellToWidth())
        applyGrid();
}

void QRVMovieBrowserView::setCellsStyleMask(int mask)
{
    m_cell->setStyleMask(mask);
    viewport()->update();
}

int QRVMovieBrowserView::cellsStyleMask() const
{
    return m_cell->styleMask();
}

void QRVMovieBrowserView::setForegroundText(const QString &text)
{
    m_foreground->setText(text);
    m_foreground->setGeometry(viewport()->rect().adjusted(20, 0, -20, 0));
    m_foreground->setVisible(!text.isEmpty());
}

QString QRVMovieBrowserView::foregroundText() const
{
    // isHidden() reports only an explicit hide, so the text is returned even while the window
    // itself is not on screen yet.
    return m_foreground->isHidden() ? QString() : m_foreground->text();
}

void QRVMovieBrowserView::showSettingsPopover()
{
    if (viewOptionsAvailable())
        emit settingsPopoverRequested();
}

bool QRVMovieBrowserView::viewOptionsAvailable() const
{
    // The connection itself is the switch: without a receiver the gear is greyed and a click on it
    // emits nothing.
    return isSignalConnected(QMetaMethod::fromSignal(&QRVMovieBrowserView::settingsPopoverRequested));
}

void QRVMovieBrowserView::connectNotify(const QMetaMethod &signal)
{
    // Queued so that the gear is updated from the event loop in the view's own thread, after the
    // connect call has finished, rather than in the middle of it.
    if (signal == QMetaMethod::fromSignal(&QRVMovieBrowserView::settingsPopoverRequested))
        QMetaObject::invokeMethod(this, &QRVMovieBrowserView::updateGearEnabled, Qt::QueuedConnection);
}

void QRVMovieBrowserView::disconnectNotify(const QMetaMethod &signal)
{
    // Also sent with an invalid method when a receiver goes away.
    if (!signal.isValid() ||
        signal == QMetaMethod::fromSignal(&QRVMovieBrowserView::settingsPopoverRequested))
        QMetaObject::invokeMethod(this, &QRVMovieBrowserView::updateGearEnabled, Qt::QueuedConnection);
}

void QRVMovieBrowserView::updateGearEnabled()
{
    if (!m_groupHeader)
        return;
    // A disabled label draws its picture greyed.
    if (QWidget *gear = m_groupHeader->findChild<QWidget *>(QStringLiteral("gear")))
        gear->setEnabled(viewOptionsAvailable());
}

// Takes ownership of the header and deletes the previous one, so callers must not keep using the
// old pointer. Null removes the header and gives its strip back to the cells.
void QRVMovieBrowserView::setGroupHeader(QWidget *header)
{
    if (header == m_groupHeader)
        return;
    delete m_groupHeader;
    m_groupHeader = header;
    if (header) {
        header->setParent(this);
        header->installEventFilter(this);
        header->show();
        // The header can be taller than its strip: a 14 high gear placed 10 down ends at 24, past
        // the 22 margin, so it must lie above the viewport.
        header->raise();
        updateGearEnabled();
    }
    // The margins move the viewport, and the header takes its position and width from the
    // viewport, so this comes before the layout call.
    setViewportMargins(0, header ? QRVBrowserViewHelper::GroupHeaderHeight : 0, 0, 0);
    layoutGroupHeader();
}

void QRVMovieBrowserView::layoutGroupHeader()
{
    if (!m_groupHeader)
        return;
    // Above the cells only: the vertical scroll bar keeps the full height beside it.
    const QRect vp = viewport()->geometry();
    m_groupHeader->setGeometry(vp.x(), 0, vp.width(), m_groupHeader->height());
}

bool QRVMovieBrowserView::isSettingsCorner(const QPoint &pos) const
{
    const QRect vp = viewport()->geometry();
    // Takes view coordinates and measures from the viewport's right edge, leaving out the scroll
    // bar. With a viewport 800 wide at x 0, x 771 counts and 770 does not; y runs up to 29. That
    // reaches below the 22 high strip, which is why both the header filter and the viewport's
    // mouse press test it.
    return pos.y() < 30 && vp.x() + vp.width() - pos.x() < 30;
}

void QRVMovieBrowserView::resizeEvent(QResizeEvent *event)
{
    // The base class goes first so that the steps below work with the updated layout.
    QListView::resizeEvent(event);
    fitCellToWidth();
    m_foreground->setGeometry(viewport()->rect().adjusted(20, 0, -20, 0));
    // Also sent for the viewport, which narrows when the scroll bar appears; the header follows.
    layoutGroupHeader();
}

bool QRVMovieBrowserView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_groupHeader && event->type() == QEvent::MouseButtonPress) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton &&
            isSettingsCorner(m_groupHeader->mapTo(this, me->position().toPoint()))) {
            // Returning true consumes the press; presses elsewhere on the header go on as usual.
            showSettingsPopover();
            return true;
        }
    }
    return QListView::eventFilter(watched, event);
}

void QRVMovieBrowserView::keyPressEvent(QKeyEvent *event)
{
    // A held key must not repeat an action such as deleting, but held arrow keys should keep
    // moving the selection, so repeats go to the base class only.
    if (event->isAutoRepeat()) {
        QListView::keyPressEvent(event);
        return;
    }
    // Letters by key, not text: offscreen key events carry lower-case text even with Shift.
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Accepting the event keeps the key from travelling on to parent widgets. Keys without an
    // action fall through to the list view's own navigation.
    auto act = [this, event](Action a) {
        emit actionRequested(a);
        event->accept();
    };
    switch (key) {
    case Qt::Key_I:
        return act(OpenInfo);
    case Qt::Key_G:
        return act(OpenGallery);
    case Qt::Key_Space:
        return act(OpenInfo);
    case Qt::Key_A:
        return act(SearchSubtitleAutomatically);
    case Qt::Key_S:
        return act(SearchSubtitlesManually);
    case Qt::Key_W:
        return act(SetWatched);
    case Qt::Key_U:
        return act(SetUnwatched);
    case Qt::Key_L:
        return act(AddToWatchlist);
    case Qt::Key_R:
        return act(RemoveFromWatchlist);
    case Qt::Key_D: {
        // Any modifier, or an upper-case D typed with Caps Lock, asks for TMDb.
        const bool upper = event->text() == QLatin1String("D");
        return act((mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier |
                            Qt::KeypadModifier)) ||
                           upper
                       ? OpenTMDb
                       : OpenIMDb);
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return act(DeleteMovie);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return act(HandleDoubleClick);
    }
    QListView::keyPressEvent(event);
}

void QRVMovieBrowserView::mousePressEvent(QMouseEvent *event)
{
    // The top-right corner, where the header's gear is, opens the view options.
    if (event->button() == Qt::LeftButton &&
        isSettingsCorner(viewport()->mapTo(this, event->position().toPoint()))) {
        // The base class is skipped here, so opening the options leaves the selection as it was.
        showSettingsPopover();
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void QRVMovieBrowserView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListView::mouseDoubleClickEvent(event);
    // A double click on empty space emits nothing.
    if (indexAt(event->position().toPoint()).isValid())
        emit actionRequested(HandleDoubleClick);
}

void QRVMovieBrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    // A cell outside the selection becomes the only selected one, while a cell already inside
    // keeps the whole selection, so a menu can act on several titles.
    if (index.isValid() && !selectionModel()->isSelected(index))
        selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // Sent for empty space too, in screen coordinates ready for placing a menu.
    emit contextMenuRequestedAt(event->globalPos());
    event->accept();
}

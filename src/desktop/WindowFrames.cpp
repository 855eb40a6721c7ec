/*
 * Computes where a window's outer frame may lie and applies that to live widgets. fitted() is the
 * pure geometry; restore() and placeOver() measure the frame with its decorations, pass it through
 * fitted() and move the window. Decorations are known only for a visible window, so both also
 * leave a Placement on the window that fits it once more at its next show. The same Placement, a
 * child of the window, writes the frame to the user defaults once keep() has given it a key.
 */
#include "desktop/WindowFrames.h"

#include "desktop/DesktopLog.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowFrames {

namespace {

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect i = a.intersected(b);
    // Widened before the multiplication, so the area of a large frame cannot overflow an int.
    return i.isEmpty() ? 0 : qint64(i.width()) * i.height();
}

qint64 distance(const QRect &area, const QPoint &p)
{
    // Zero while the coordinate is within the area's span, else the gap to the nearer edge: for an
    // area from 0 to 1919, x = 2000 gives max(-2000, 0, 81) = 81.
    const int dx = std::max({area.left() - p.x(), 0, p.x() - area.right()});
    const int dy = std::max({area.top() - p.y(), 0, p.y() - area.bottom()});
    return qint64(dx) * dx + qint64(dy) * dy;
}

// The window manager's decorations: those of a shown window, else the last ones seen on any.
QMargins decorationOf(const QWidget *w)
{
    // Shared by all windows: a window not shown yet borrows the margins of another one. They are
    // zero until a visible window has been measured.
    static QMargins lastSeen;
    if (w->isVisible()) {
        const QRect outer = w->frameGeometry(), inner = w->geometry();
        lastSeen = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                            outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    return lastSeen;
}

// The window's frame as the user sees it, decorations included.
QRect outerFrame(const QWidget *w)
{
    return w->geometry().marginsAdded(decorationOf(w));
}

// Moves and sizes the window so that its outer frame becomes `frame`.
void setOuterFrame(QWidget *w, const QRect &frame)
{
    const QRect inner = w->geometry();
    // resize() takes the size without decorations, so they come off first. The minimum size wins
    // over `frame`, so the result can be larger than asked for.
    const QRect target = frame.marginsRemoved(decorationOf(w));
    if (target.size() != inner.size())
        w->resize(target.size().expandedTo(w->minimumSize()));
    if (target.topLeft() != inner.topLeft())
        w->move(frame.topLeft()); // move() places the outer frame
}

void fitOntoScreen(QWidget *w)
{
    const QRect outer = outerFrame(w);
    const QRect fit = fitted(outer, availableAreas());
    if (fit != outer)
        setOuterFrame(w, fit);
}

// Watches one window: fits it onto a screen again once it shows with its decorations, and keeps
// its frame under a user default (when given one) whenever it hides and when the application quits.
class Placement : public QObject {
public:
    // The window is both parent and target, so the filter and the quit connection end with it.
    explicit Placement(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this, &Placement::saveIfShown);
    }
    static Placement *find(const QWidget *window)
    {
        // The class has no Q_OBJECT macro, so dynamic_cast and not qobject_cast tells it from the
        // window's other children.
        for (QObject *child : window->children())
            if (auto *p = dynamic_cast<Placement *>(child))
                return p;
        return nullptr;
    }
    static Placement *of(QWidget *window)
    {
        Placement *p = find(window);
        return p ? p : new Placement(window);
    }
    void saveIfShown()
    {
        // An empty key means that keep() was not called for this window: it is fitted at its show
        // but its frame is not stored.
        if (m_window && m_window->isVisible() && !m_window->isMinimized() && !m_key.isEmpty())
            save(m_window, m_key);
    }
    void keepUnder(const QString &key) { m_key = key; }
    void fitWhenShown() { m_fitWhenShown = true; }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Show && m_fitWhenShown) {
            // Cleared before the fit: only the first show after a placement corrects the frame,
            // and later shows leave the window where the user put it.
            m_fitWhenShown = false;
            fitOntoScreen(m_window);
        } else if (event->type() == QEvent::Hide && !m_key.isEmpty() && !m_window->isMinimized()) {
            save(m_window, m_key);
        }
        // False in every case: the filter only watches, and the window still handles its events.
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QString m_key;
    bool m_fitWhenShown = false;
};

} // namespace

QRect fitted(const QRect &frame, const QList<QRect> &available)
{
    if (available.isEmpty() || frame.isEmpty())
        return frame;
    const QRect *best = nullptr;
    qint64 bestOverlap = 0;
    // The strict comparison lets the first area win a tie, and an area without overlap is not
    // taken here.
    for (const QRect &area : available)
        if (const qint64 o = overlap(frame, area); o > bestOverlap) {
            bestOverlap = o;
            best = &area;
        }
    if (!best) {
        const QPoint centre = frame.center();
        best = &*std::min_element(available.begin(), available.end(), [&](const QRect &a, const QRect &b) {
            return distance(a, centre) < distance(b, centre);
        });
    }
    const QRect &area = *best;
    // The size is bounded first, so the edges can be pulled in one after the other without pushing
    // the opposite one out. A frame at x = 1800, 800 wide, on an area from 0 to 1919 ends at 2599;
    // moving its right edge to 1919 puts its left at 1120.
    QRect fit(frame.topLeft(), frame.size().boundedTo(area.size()));
    if (fit.right() > area.right())
        fit.moveRight(area.right());
    if (fit.bottom() > area.bottom())
        fit.moveBottom(area.bottom());
    if (fit.left() < area.left())
        fit.moveLeft(area.left());
    if (fit.top() < area.top())
        fit.moveTop(area.top());
    return fit;
}

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *s : screens)
        areas << s->availableGeometry();
    return areas;
}

bool restore(QWidget *window, const QString &key)
{
    const QByteArray state = QByteArray::fromBase64(UserDefaults::standard()->stringForKey(key).toLatin1());
    if (!window || state.isEmpty())
        return false;
    if (!window->restoreGeometry(state)) {
        qCWarning(lcDesktop).noquote() << "The window frame kept under" << key << "cannot be read";
        return false;
    }
    fitOntoScreen(window);
    // This fit may have used borrowed or zero margins; the one at the next show uses the window's
    // own.
    Placement::of(window)->fitWhenShown();
    return true;
}

void save(QWidget *window, const QString &key)
{
    if (window)
        UserDefaults::standard()->setString(key, QString::fromLatin1(window->saveGeometry().toBase64()));
}

bool keep(QWidget *window, const QString &key)
{
    if (!window)
        return false;
    // The key is set before the restore, so a window with nothing stored yet is still kept from
    // now on.
    Placement::of(window)->keepUnder(key);
    return restore(window, key);
}

void saveKeptFrames()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows)
        if (Placement *p = Placement::find(w))
            p->saveIfShown();
}

void placeOver(QWidget *window, const QWidget *anchor)
{
    if (!window)
        return;
    // The size it will show at: its layout's least size applied.
    window->ensurePolished();
    // Applies pending layout changes now; without it the size centred below could differ from the
    // size shown.
    if (QLayout *layout = window->layout())
        layout->activate();
    const QRect outer = outerFrame(window);
    QRect target(QPoint(), outer.size());
    QList<QRect> areas;
    if (anchor && anchor->window()) {
        const QWidget *a = anchor->window();
        target.moveCenter(outerFrame(a).center());
        if (const QScreen *s = a->screen())
            areas << s->availableGeometry();
    } else if (const QScreen *s = QGuiApplication::primaryScreen()) {
        target.moveCenter(s->availableGeometry().center());
        areas << s->availableGeometry();
    }
    // With an anchor only its screen is offered, so a window larger than the anchor is not moved
    // to a neighbouring screen that it overlaps more.
    setOuterFrame(window, fitted(target, areas.isEmpty() ? availableAreas() : areas));
    Placement::of(window)->fitWhenShown();
}

void placeOverOnce(QWidget *window, const QWidget *anchor)
{
    // Qt sets WA_Moved once a widget has been given an explicit position, so it stands for "placed
    // before".
    if (window && !window->testAttribute(Qt::WA_Moved))
        placeOver(window, anchor);
}

void showOver(QWidget *window, const QWidget *anchor)
{
    if (!window)
        return;
    placeOverOnce(window, anchor);
    window->show();
    // Only the minimized flag is taken out, so a maximized window comes back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

} // namespace WindowFrames

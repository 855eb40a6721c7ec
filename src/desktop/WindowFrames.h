#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// Where top-level windows go: a kept frame comes back on a screen that exists now, and a window
// opened for the first time sits over the window it belongs to, whole on one screen.
namespace WindowFrames {

// `frame` moved (and shrunk where it must) so that it lies whole within one of the available
// screen areas: the one it overlaps most, else the nearest. Unchanged when it already does, or
// when there is no screen.
QRect fitted(const QRect &frame, const QList<QRect> &available);
// The available areas of the current screens.
QList<QRect> availableAreas();

// Gives the window the frame kept under the user default `key` (a saveGeometry() state in base64),
// fitted onto a current screen; false (nothing changed) when none is kept or it cannot be read.
bool restore(QWidget *window, const QString &key);
// Keeps the window's frame under `key`.
void save(QWidget *window, const QString &key);
// Restores the window's frame, then keeps it whenever the window hides and when the application
// quits.
bool keep(QWidget *window, const QString &key);
// Keeps the frame of every window kept by keep() that shows now (every way out calls it, then
// writes the user defaults to disk).
void saveKeptFrames();

// Centres the window over `anchor` (its frame as it is, or as it will be shown) and fits it onto
// the anchor's screen. Without an anchor the window is centred on the primary screen.
void placeOver(QWidget *window, const QWidget *anchor);
// placeOver() for a window that was never placed (by a kept frame or an earlier opening); a window
// placed before stays where it is.
void placeOverOnce(QWidget *window, const QWidget *anchor);
// Shows the window (placed over `anchor` the first time), raised and active.
void showOver(QWidget *window, const QWidget *anchor);

} // namespace WindowFrames

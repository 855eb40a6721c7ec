/*
 * Draws the icons of the main window in code and hands them out by name. named() looks in a cache,
 * strips the name's suffixes, of which On selects the colour, takes two icons from the desktop
 * style and has draw() paint the others with one pen on a 32-pixel canvas. draw() also derives a
 * white copy for selected items. badge() paints short texts on its own and caches nothing. The
 * cache has no lock and pixmaps belong to the GUI thread, so both have to be called there.
 */
#include "mainwindow/QRVIcons.h"

#include "desktop/ShownText.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyle>

namespace {

// The coordinates below are written for 32; changing only this number would leave the shapes at
// their old size.
constexpr int S = 32; // drawn at 2x of 16

QColor ink(bool on)
{
    return on ? QColor(0x2A, 0x7A, 0xE2) : QColor(0x55, 0x5A, 0x62);
}

QPixmap canvas()
{
    QPixmap pm(S, S);
    // A new pixmap holds undefined pixels, and the white copy in draw() relies on untouched ones
    // having zero alpha.
    pm.fill(Qt::transparent);
    return pm;
}

QIcon draw(const QString &base, bool on)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(ink(on), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Shapes are outlines unless a branch sets a brush. Where only a part is filled, the brush is
    // set after the outline is drawn, or the outline would be filled as well.
    p.setBrush(Qt::NoBrush);
    auto text = [&](const QString &t, int px) {
        QFont f = QApplication::font();
        f.setBold(true);
        f.setPixelSize(px);
        p.setFont(f);
        p.drawText(QRect(0, 0, S, S), Qt::AlignCenter, t);
    };
    if (base == u"harddisk") {
        p.drawRoundedRect(QRectF(3, 9, 26, 14), 3, 3);
        p.setBrush(ink(on));
        p.drawEllipse(QPointF(23, 16), 1.6, 1.6);
    } else if (base == u"clock") {
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.drawLine(QPointF(16, 16), QPointF(16, 8));
        p.drawLine(QPointF(16, 16), QPointF(22, 19));
    } else if (base == u"watchlist") {
        QPainterPath path;
        path.moveTo(8, 4);
        path.lineTo(24, 4);
        path.lineTo(24, 28);
        path.lineTo(16, 21);
        path.lineTo(8, 28);
        path.closeSubpath();
        p.drawPath(path);
    } else if (base == u"unsynced") {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock;
        // the second number is the length. These arcs cover 30 to 180 and 210 to 360 degrees,
        // leaving two gaps of 30.
        p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 150 * 16);
        p.drawArc(QRectF(5, 5, 22, 22), 210 * 16, 150 * 16);
        p.drawLine(QPointF(6, 26), QPointF(26, 6));
    } else if (base == u"sync") {
        p.drawArc(QRectF(5, 5, 22, 22), 40 * 16, 140 * 16);
        p.drawArc(QRectF(5, 5, 22, 22), 220 * 16, 140 * 16);
        // The arrowheads sit where the arcs start: centre 16, radius 11 and 40 degrees give x = 16
        // + 8.4 and y = 16 - 7.1, close to (24.4, 9.0); the other one lies opposite.
        p.drawLine(QPointF(24.4, 9.0), QPointF(24.4, 3.5));
        p.drawLine(QPointF(24.4, 9.0), QPointF(19.0, 9.0));
        p.drawLine(QPointF(7.6, 23.0), QPointF(7.6, 28.5));
        p.drawLine(QPointF(7.6, 23.0), QPointF(13.0, 23.0));
    } else if (base == u"hd") {
        p.drawRoundedRect(QRectF(2, 7, 28, 18), 3, 3);
        text(QStringLiteral("HD"), 12);
    } else if (base == u"3d") {
        p.drawRoundedRect(QRectF(2, 7, 28, 18), 3, 3);
        text(QStringLiteral("3D"), 12);
    } else if (base == u"speaker") {
        QPainterPath path;
        path.moveTo(4, 12);
        path.lineTo(10, 12);
        path.lineTo(17, 5);
        path.lineTo(17, 27);
        path.lineTo(10, 20);
        path.lineTo(4, 20);
        path.closeSubpath();
        p.drawPath(path);
        p.drawArc(QRectF(13, 9, 10, 14), -60 * 16, 120 * 16);
        p.drawArc(QRectF(12, 4, 17, 24), -60 * 16, 120 * 16);
    } else if (base == u"duplicate") {
        p.drawRoundedRect(QRectF(4, 4, 16, 18), 2, 2);
        p.drawRoundedRect(QRectF(12, 10, 16, 18), 2, 2);
    } else if (base == u"plus") {
        p.drawLine(QPointF(16, 7), QPointF(16, 25));
        p.drawLine(QPointF(7, 16), QPointF(25, 16));
    } else if (base == u"minus") {
        p.drawLine(QPointF(7, 16), QPointF(25, 16));
    } else if (base == u"refresh") {
        // Starts at the top and runs 270 degrees counter-clockwise past the left side; the
        // arrowhead is at the start, (16, 6).
        p.drawArc(QRectF(6, 6, 20, 20), 90 * 16, 270 * 16);
        p.drawLine(QPointF(16, 6), QPointF(21, 2));
        p.drawLine(QPointF(16, 6), QPointF(21, 10));
    } else if (base == u"action") {
        p.drawLine(QPointF(7, 10), QPointF(25, 10));
        p.drawLine(QPointF(7, 16), QPointF(25, 16));
        p.drawLine(QPointF(7, 22), QPointF(25, 22));
    } else if (base == u"info") {
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.drawLine(QPointF(16, 14), QPointF(16, 23));
        p.setBrush(ink(on));
        p.drawEllipse(QPointF(16, 9.5), 1.4, 1.4);
    } else if (base == u"gallery") {
        p.drawRoundedRect(QRectF(4, 6, 24, 20), 2, 2);
        p.drawPolyline(
            QPolygonF({QPointF(6, 24), QPointF(13, 15), QPointF(18, 21), QPointF(21, 18), QPointF(27, 24)}));
    } else if (base == u"play") {
        p.setBrush(ink(on));
        p.drawPolygon(QPolygonF({QPointF(10, 6), QPointF(26, 16), QPointF(10, 26)}));
    } else if (base == u"filter") {
        p.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(28, 6), QPointF(18, 17), QPointF(18, 26),
                                 QPointF(14, 24), QPointF(14, 17)}));
    } else if (base == u"watched") {
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.drawPolyline(QPolygonF({QPointF(10, 16.5), QPointF(14.5, 21), QPointF(22.5, 11.5)}));
    } else if (base == u"unwatched") {
        p.drawEllipse(QPointF(16, 16), 12, 12);
    } else if (base == u"playing") {
        p.drawEllipse(QPointF(16, 16), 12, 12);
        p.setBrush(ink(on));
        // A negative length runs clockwise, here from the top to the bottom, which fills the right
        // half.
        p.drawPie(QRectF(4, 4, 24, 24), 90 * 16, -180 * 16);
    } else if (base == u"checkmark") {
        p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(13, 23), QPointF(25, 9)}));
    } else if (base == u"inspectorDetails") {
        p.drawRoundedRect(QRectF(5, 4, 22, 24), 2, 2);
        p.drawLine(QPointF(9, 11), QPointF(23, 11));
        p.drawLine(QPointF(9, 16), QPointF(23, 16));
        p.drawLine(QPointF(9, 21), QPointF(19, 21));
    } else if (base == u"inspectorFiles") {
        p.drawRoundedRect(QRectF(3, 8, 26, 18), 2, 2);
        p.drawLine(QPointF(3, 12), QPointF(29, 12));
        p.drawLine(QPointF(6, 8), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(16, 4));
    } else if (base == u"inspectorPeople") {
        p.drawEllipse(QPointF(16, 11), 5, 5);
        p.drawArc(QRectF(6, 17, 20, 16), 0, 180 * 16);
    } else {
        // An unknown name ends as a null icon, which named() caches like the others.
        return QIcon();
    }
    p.end();
    // Like a template image, the icon turns white on a highlighted background.
    QPixmap white = canvas();
    QPainter w(&white);
    w.drawPixmap(0, 0, pm);
    // SourceIn takes the colour from the fill and the alpha from what is already on the canvas, so
    // strokes with their soft edges turn white and the empty area stays transparent.
    w.setCompositionMode(QPainter::CompositionMode_SourceIn);
    w.fillRect(white.rect(), Qt::white);
    w.end();
    QIcon icon(pm);
    icon.addPixmap(white, QIcon::Selected);
    return icon;
}

} // namespace

QIcon QRVIcons::named(const QString &name)
{
    static QHash<QString, QIcon> cache;
    // The key is the full name, so clock and clockTemplate are two entries with the same drawing.
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    QString base = name;
    bool on = false;
    // On is tested first because it stands last: clockTemplateOn gives clock in the on colour,
    // whereas clockOnTemplate leaves clockOn, which draw() does not know. The test heeds case, so
    // action keeps its ending.
    if (base.endsWith(QStringLiteral("On"))) {
        base.chop(2);
        on = true;
    }
    if (base.endsWith(QStringLiteral("Template")))
        base.chop(8);
    QIcon icon;
    if (base == u"folder")
        icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    else if (base == u"server")
        icon = QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
    else
        icon = draw(base, on);
    cache.insert(name, icon);
    return icon;
}

QIcon QRVIcons::badge(const QString &text, bool colour)
{
    QFont f = QApplication::font();
    f.setBold(true);
    // The size has to be set before the text is measured below: up to two characters get 13
    // pixels, three or more get 10.
    f.setPixelSize(text.size() > 2 ? 10 : 13);
    // A stored code may be 64 KiB long: only what the badge's width can show is drawn.
    const QString shown = ShownText::head(text, ShownText::lineCapacity(QFontMetrics(f), S));
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The remainder keeps the hue within 0 to 359, and equal texts get the same colour. The hash
    // is taken before upper-casing, so us and US are drawn with the same letters but can differ in
    // colour.
    const QColor fill =
        colour ? QColor::fromHsv(int(qHash(shown) % 360), 120, 200) : QColor(0x9A, 0x9E, 0xA4);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 5, 30, 22), 4, 4);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 5, S, 22), Qt::AlignCenter, shown.toUpper());
    p.end();
    return QIcon(pm);
}

/*
 * Renders SVG resources and theme icons into images ready to draw. The two image functions share
 * renderSvg, which answers a null image when the SVG cannot be loaded; one recolours the result,
 * the other paints a substitute tag. Each public function looks in its own static cache first and
 * stores what it made, so a repeated request costs one hash lookup. The caches have no lock and
 * are not emptied here.
 */
#include "views/controls/QRVInspectorImages.h"

#include "resources/Resources.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QImage renderSvg(const QString &resource, const QSize &size, qreal dpr)
{
    resources::init();
    QSvgRenderer renderer(resource);
    if (!renderer.isValid())
        return QImage();
    // The buffer is in device pixels: 16 x 16 at a ratio of 2 gives 32 x 32. The ratio is set only
    // after rendering, so the SVG is painted in raw pixels.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(dpr);
    return image;
}

} // namespace

namespace QRVInspectorImages {

QImage templateImage(const QString &name, const QColor &colour, int size, qreal dpr)
{
    static QHash<QString, QImage> cache;
    const QString key =
        QStringLiteral("%1/%2/%3/%4")
            .arg(name, colour.name(QColor::HexArgb), QString::number(size), QString::number(dpr));
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QImage image = renderSvg(QStringLiteral(":/%1.svg").arg(name), QSize(size, size), dpr);
    if (!image.isNull()) {
        QPainter painter(&image);
        // SourceIn keeps the alpha already in the image and replaces its colour, so the SVG serves
        // purely as a mask.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(0, 0, size, size), colour);
    }
    // A null image is stored too, so an unknown name is not looked up in the resources again.
    cache.insert(key, image);
    return image;
}

QImage flagImage(const QString &countryID, qreal dpr)
{
    static QHash<QString, QImage> cache;
    const QString key = countryID + QLatin1Char('/') + QString::number(dpr);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const QString resource = QStringLiteral(":/flags/%1.svg").arg(countryID);
    QImage image = QFile::exists(resource) ? renderSvg(resource, QSize(16, 16), dpr) : QImage();
    if (image.isNull()) {
        image = QImage(QSize(16, 16) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The modulo keeps the hue within 0 to 359, and the same code gets the same colour at each
        // ratio.
        const QColor fill = QColor::fromHsv(int(qHash(countryID) % 360), 170, 175);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(0, 2, 16, 12), 2, 2);
        QFont font;
        font.setPixelSize(8);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(0, 2, 16, 12), Qt::AlignCenter, countryID.left(2).toUpper());
    }
    cache.insert(key, image);
    return image;
}

QIcon fileTypeIcon(const QString &extension)
{
    static QHash<QString, QIcon> cache;
    const QString key = extension.toLower();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    resources::init();
    static const QIcon fallback(QStringLiteral(":/videoFile.svg"));
    // MatchExtension judges by the name alone, so no file called "file.<extension>" has to exist.
    const QMimeType mime =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + key, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), fallback));
    if (icon.isNull())
        icon = fallback;
    cache.insert(key, icon);
    return icon;
}

} // namespace QRVInspectorImages

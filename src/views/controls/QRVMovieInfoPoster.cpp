/*
 * Keeps the poster path, then either hands it to the inherited section with the small movie image
 * directory or clears the image already shown.
 */
#include "views/controls/QRVMovieInfoPoster.h"

#include "core/QRVCommonImages.h"
#include "views/controls/QRVImageView.h"

QRVMovieInfoPoster::QRVMovieInfoPoster(QWidget *parent) : QRVImageSection(parent) {}

void QRVMovieInfoPoster::setPosterFileName(const QString &name)
{
    // A null stored path never counts as a repeat, so a first empty name still reaches the
    // clearing branch.
    if (!m_posterFileName.isNull() && name == m_posterFileName)
        return;
    m_posterFileName = name;
    if (name.isEmpty()) {
        if (imageView())
            imageView()->setImage(QImage());
        return;
    }
    showImagePath(name, QRVCommon::Images::getCacheDirectorySmallMovieImages());
}

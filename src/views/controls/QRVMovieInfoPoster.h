#pragma once

#include "views/controls/QRVImageSection.h"

// The poster section of the Movies and TV Shows inspectors: the full-size poster from the image
// cache, or the browser's thumbnail while the full size downloads. Without a poster path it is a
// plain section (the Sidekick and the TV inspector also use it so). GUI thread only.
class QRVMovieInfoPoster : public QRVImageSection {
    Q_OBJECT
public:
    explicit QRVMovieInfoPoster(QWidget *parent = nullptr);

    // Shows the poster of a TMDb path ("/abc.jpg"); the same path again does nothing; null or empty
    // clears the image at once. The section keeps its own copy of the path.
    void setPosterFileName(const QString &name);
    QString posterFileName() const { return m_posterFileName; }

protected:
    QString currentImagePath() const override { return m_posterFileName; }

private:
    QString m_posterFileName;
};

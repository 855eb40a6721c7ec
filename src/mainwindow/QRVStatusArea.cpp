/*
 * Drives a status label, two progress bars and a stop button that are handed in by the caller,
 * showing and hiding the last three together and passing the button's click on as a signal.
 */
#include "mainwindow/QRVStatusArea.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

QRVStatusArea::QRVStatusArea(QLabel *text, QProgressBar *progress, QProgressBar *busy, QToolButton *stop,
                             QObject *parent)
    : QObject(parent), m_text(text), m_progress(progress), m_busy(busy), m_stop(stop)
{
    m_progress->hide();
    m_busy->hide();
    m_stop->hide();
    connect(m_stop, &QToolButton::clicked, this, &QRVStatusArea::stopRequested);
}

void QRVStatusArea::setText(const QString &text)
{
    m_text->setText(text);
}

QString QRVStatusArea::text() const
{
    return m_text->text();
}

void QRVStatusArea::showProgress()
{
    m_busy->show();
    m_progress->setValue(0);
    m_progress->show();
    m_stop->show();
}

void QRVStatusArea::hideProgress()
{
    m_progress->hide();
    m_stop->hide();
    m_busy->hide();
}

void QRVStatusArea::setProgressValue(double value)
{
    // The fraction is cut off, not rounded: 41.9 shows as 41.
    m_progress->setValue(int(value));
}

void QRVStatusArea::setProgressMaximum(double value)
{
    m_progress->setMaximum(int(value));
}

bool QRVStatusArea::progressShown() const
{
    // Asked relative to the window, since isVisible() would be false whenever the window itself is
    // hidden.
    return m_progress->isVisibleTo(m_progress->window());
}

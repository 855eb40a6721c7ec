#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QProgressBar;
class QToolButton;

// The window's status line and the progress under it: the text, the progress bar, the busy
// indicator and the stop control that shows with them. A scan and a Trakt sync share it.
class QRVStatusArea : public QObject {
    Q_OBJECT
public:
    QRVStatusArea(QLabel *text, QProgressBar *progress, QProgressBar *busy, QToolButton *stop,
                  QObject *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    // The progress bar from 0, the busy indicator and the stop control show.
    void showProgress();
    void hideProgress();
    void setProgressValue(double value);
    void setProgressMaximum(double value);
    // The progress shows (when its window does).
    bool progressShown() const;

signals:
    // The stop control was clicked.
    void stopRequested();

private:
    QLabel *m_text;
    QProgressBar *m_progress;
    QProgressBar *m_busy;
    QToolButton *m_stop;
};

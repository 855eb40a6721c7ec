#pragma once

#include <QObject>
#include <QString>

// Tells when TMDb makes a request wait (an answer 429 with Retry-After), so that the window can say
// so. The signals come from the waiting thread; one process-wide instance.
class TMDbWaits : public QObject {
    Q_OBJECT
public:
    // The longest one wait lasts, whatever TMDb asked; the request then counts as failed.
    static constexpr int maxWaitSeconds = 300;

    static TMDbWaits *shared();
    // "TMDb asked to wait 30 seconds", "TMDb asked to wait 1 hour: waiting 5 minutes".
    static QString statusText(qint64 askedSeconds, int waitSeconds);

signals:
    void waitStarted(qint64 askedSeconds, int waitSeconds);
    void waitEnded();
};

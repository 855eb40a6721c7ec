#pragma once

#include <QObject>

class QSocketNotifier;

// The requests to end that come as signals (SIGTERM from a session's log-out or `kill`, SIGINT,
// SIGHUP) turned into a Qt signal on the thread that made the object: the handler only writes the
// signal's number into a pipe, and a QSocketNotifier reads it there. One object at a time; its
// destruction gives the signals back their default handling.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are in place (false, logged, when the pipe could not be made).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    // One of the signals came (its number); the program should end as by its Quit command.
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaEnum>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Watches the events that mean work on screen (paints, layout requests, geometry and visibility
// changes) that widgets receive: an idle window receives none, and a layout pass that feeds
// itself shows at once.
class ScreenWork : public QObject {
public:
    // Lets the event loop run until no such work has been seen for `quietMs`; empty when that
    // happened within `timeoutMs`, else what kept coming.
    static QString settles(int quietMs = 1000, int timeoutMs = 8000)
    {
        ScreenWork watch;
        qApp->installEventFilter(&watch);
        QElapsedTimer total;
        total.start();
        watch.m_sinceWork.start();
        while (watch.m_sinceWork.elapsed() < quietMs && total.elapsed() < timeoutMs && !watch.m_runaway) {
            watch.m_sinceReturn = 0;
            QTest::qWait(50);
        }
        qApp->removeEventFilter(&watch);
        if (!watch.m_runaway && watch.m_sinceWork.elapsed() >= quietMs)
            return QString();
        return (watch.m_runaway ? QStringLiteral("endless work: ") : QStringLiteral("still working: ")) +
               watch.m_recent.join(QStringLiteral(", "));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::LayoutRequest:
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType())
            return false;
        m_sinceWork.restart();
        m_recent << QStringLiteral("%1 to %2 \"%3\"")
                        .arg(QString::fromLatin1(
                                 QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type())),
                             QString::fromLatin1(watched->metaObject()->className()), watched->objectName());
        if (m_recent.size() > 12)
            m_recent.removeFirst();
        // Work that feeds itself keeps the event loop from ever returning to the wait: past a
        // while it is swallowed, so the wait ends and the test says what it saw.
        if (++m_sinceReturn > 5000)
            m_runaway = true;
        return m_runaway;
    }

private:
    QElapsedTimer m_sinceWork;
    int m_sinceReturn = 0; // work events since the wait last got control
    bool m_runaway = false;
    QStringList m_recent;
};

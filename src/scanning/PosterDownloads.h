#pragma once

#include <QObject>

// The owner of the poster downloads' signal: a small poster has landed in a thumbnail cache
// folder. Lives on the GUI thread; the downloads emit from their pooled threads, so a receiver on
// the GUI thread gets it queued.
class PosterDownloads : public QObject {
    Q_OBJECT
public:
    static PosterDownloads *shared();

signals:
    // A poster file is in place: the views waiting for posters draw again.
    void posterStored();

private:
    PosterDownloads() = default;
};

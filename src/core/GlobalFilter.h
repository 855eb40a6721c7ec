#pragma once

#include <QObject>

// The owner of the global filter's change signal (the filter itself: QRVCommon::Filter::setGlobalFilter).
class GlobalFilter : public QObject {
    Q_OBJECT
public:
    // The process-wide one, living on the GUI thread.
    static GlobalFilter *shared();

signals:
    // After each QRVCommon::Filter::setGlobalFilter, also one that keeps the filter as it was.
    void changed(int filter);

private:
    GlobalFilter() = default;
};

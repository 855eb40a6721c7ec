/*
 * Holds process-wide flags in atomics, so threads can read and write them without a lock, and one
 * identity string behind a mutex because a QString cannot be accessed atomically. Each flag stands
 * alone; nothing keeps two of them in step.
 */
#include "core/QRVCommonState.h"
#include "core/QRVCommonAlerts.h"

#include <QMutex>
#include <QUuid>

#include <atomic>

namespace {

std::atomic<bool> s_touchBarAvailable{false};
std::atomic<bool> s_scanningIsBusy{false};
std::atomic<bool> s_connected{false};
std::atomic<bool> s_showEpisodeNumber{true};
std::atomic<int> s_thumbnailType{0};

QMutex s_uidLock;
QString s_imageBrowserUID;

} // namespace

namespace QRVCommon::State {

void setTouchBarAvailable(bool available)
{
    s_touchBarAvailable = available;
}

bool touchBarAvailable()
{
    return s_touchBarAvailable;
}

void setScanningIsBusy(bool busy)
{
    s_scanningIsBusy = busy;
}

bool scanningIsBusy()
{
    return s_scanningIsBusy;
}

void setConnected(bool connected)
{
    s_connected = connected;
    // The flag is stored first, so code run by the ending sheets already sees the connection as
    // up.
    if (connected)
        QRVCommon::Alerts::endLostNetworkSheets();
}

bool isConnected()
{
    return s_connected;
}

bool setShowEpisodeNumber(bool show)
{
    // The exchange stores the value and returns the old one in a single step, so concurrent
    // setters cannot both report the same change.
    return s_showEpisodeNumber.exchange(show) != show;
}

bool showEpisodeNumber()
{
    return s_showEpisodeNumber;
}

bool setThumbnailType(int type)
{
    return s_thumbnailType.exchange(type) != type;
}

int thumbnailType()
{
    return s_thumbnailType;
}

void setImageBrowserUID()
{
    QMutexLocker lock(&s_uidLock);
    s_imageBrowserUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString getImageBrowserUID()
{
    QMutexLocker lock(&s_uidLock);
    return s_imageBrowserUID;
}

} // namespace QRVCommon::State

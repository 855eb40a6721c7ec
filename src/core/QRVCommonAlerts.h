#pragma once

#include "platform/Alert.h"

#include <QString>

class QWidget;

// Alerts and the lost-network sheets of the QRVCommon toolbox.
namespace QRVCommon::Alerts {

// The buttons in the order default, alternate, other, null titles skipped; they answer 1000, 1001,
// 1002 in the order added. Warning style; callers set another style and run it.
Alert alertWithMessageText(const QString &message, const QString &defaultButton,
                           const QString &alternateButton, const QString &otherButton,
                           const QString &informativeText);
Alert lostNetworkConnectionWarningAlert();
// At most one of each kind is shown at a time; both end when setConnected(true) runs.
void showLostNetworkConnectionWarning(QWidget *window);              // main thread
void showLostNetworkConnectionWarningForSideWindow(QWidget *window); // any thread
// Whether the lost-network sheet of each kind is currently shown.
bool isLostNetworkWarningShown();
bool isLostNetworkWarningForSideWindowShown();
// Ends the lost-network sheets that are shown; State::setConnected(true) calls it. Main thread only.
void endLostNetworkSheets();

} // namespace QRVCommon::Alerts

/*
 * Builds plain alerts and runs the two lost-network sheets, one for the main window and one for
 * the side window. Each kind has a static record of whether it is up, and both go through the same
 * pair of helpers. A sheet ends in one of two ways: the user answers it and its completion clears
 * the record, or endLostNetworkSheets clears the record and then dismisses it.
 */
#include "core/QRVCommonAlerts.h"

#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/WindowPointer.h"

#include <QPointer>

namespace {

const QString kLostNetworkMessage = QStringLiteral("No network connection available");

// One lost-network sheet per window kind; the generation tells a stale completion from a newer sheet.
struct LostNetworkSheet {
    bool shown = false;
    // Goes up on show and on end. Shown as 1, ended (2), shown again as 3: a late completion still
    // carrying 1 no longer matches and leaves the new sheet marked as shown.
    quint64 generation = 0;
    WindowPointer window;
};
LostNetworkSheet s_mainSheet;
LostNetworkSheet s_sideSheet;

void showLostNetworkSheet(LostNetworkSheet &sheet, QWidget *window)
{
    if (sheet.shown)
        return;
    // Set before the sheet runs, so a second request meanwhile returns at the check above.
    sheet.shown = true;
    sheet.window = window;
    const quint64 generation = ++sheet.generation;
    AlertPresenter::current()->runSheet(QRVCommon::Alerts::lostNetworkConnectionWarningAlert(), window,
                                        [&sheet, generation](int) {
                                            if (sheet.generation == generation)
                                                sheet.shown = false;
                                        });
}

void endLostNetworkSheet(LostNetworkSheet &sheet)
{
    if (!sheet.shown)
        return;
    // The record is cleared before the dismissal, so a completion set off by it finds another
    // generation and changes nothing.
    sheet.shown = false;
    ++sheet.generation;
    AlertPresenter::current()->dismissSheets(kLostNetworkMessage, sheet.window);
}

} // namespace

namespace QRVCommon::Alerts {

Alert alertWithMessageText(const QString &message, const QString &defaultButton,
                           const QString &alternateButton, const QString &otherButton,
                           const QString &informativeText)
{
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informativeText.isNull() ? QStringLiteral("") : informativeText;
    for (const QString *title : {&defaultButton, &alternateButton, &otherButton}) {
        // Null skips a button, but an empty title that is not null still adds one. With a null
        // alternate, the other button moves up and answers 1001.
        if (!title->isNull())
            alert.buttons.append(*title);
    }
    alert.style = Alert::Style::Warning;
    return alert;
}

Alert lostNetworkConnectionWarningAlert()
{
    Alert alert = alertWithMessageText(
        kLostNetworkMessage, QStringLiteral("OK"), QString(), QString(),
        QStringLiteral(
            "A working internet connection is needed for data retrieval and synchronisation. Please "
            "check your network settings and retry again."));
    alert.style = Alert::Style::Critical;
    return alert;
}

void showLostNetworkConnectionWarning(QWidget *window)
{
    showLostNetworkSheet(s_mainSheet, window);
}

void showLostNetworkConnectionWarningForSideWindow(QWidget *window)
{
    WindowPointer target(window);
    // hadWindow tells a call made without a window, which still shows the sheet, from one whose
    // window closed before the main thread got here, which is dropped.
    dispatchMain([target, hadWindow = window != nullptr] {
        if (hadWindow && !target)
            return;
        showLostNetworkSheet(s_sideSheet, target);
    });
}

bool isLostNetworkWarningShown()
{
    return s_mainSheet.shown;
}

bool isLostNetworkWarningForSideWindowShown()
{
    return s_sideSheet.shown;
}

void endLostNetworkSheets()
{
    endLostNetworkSheet(s_mainSheet);
    endLostNetworkSheet(s_sideSheet);
}

} // namespace QRVCommon::Alerts

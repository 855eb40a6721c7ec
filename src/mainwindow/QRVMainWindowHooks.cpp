/*
 * Adapts the Trakt manager and the Sidekick controller to the interfaces the main window calls,
 * and collects these adapters, the content views, the sign-in check and the telemetry into one set
 * of functions. standard() builds no feature itself: its functions make an adapter when they are
 * called. An adapter holds its manager or controller by value, so destroying the hook destroys
 * that too.
 */
#include "mainwindow/QRVMainWindowHooks.h"

#include "core/QRVCommonAlerts.h"
#include "mainwindow/QRVContentViews.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/Telemetry.h"
#include "sidekick/QRVSidekickController.h"
#include "sidekick/QRVSidekickWindow.h"
#include "store/Context.h"
#include "trakt/QRVTraktManager.h"
#include "trakt/QRVUpdateShowWatchlistOperation.h"
#include "traktsheets/TraktSheetWindows.h"

QRVTraktHook::~QRVTraktHook() = default;
QRVSidekickHook::~QRVSidekickHook() = default;

void QRVTraktHook::cancelSync(std::function<void()> ended)
{
    // Posted rather than called here, so `ended` runs after this call has returned, as it does for
    // a hook that has a real sync to cancel.
    dispatchMain(std::move(ended)); // nothing of its own writes the catalog
}

namespace {

// The Trakt manager as the main window drives it.
class TraktManagerHook : public QRVTraktHook {
public:
    TraktManagerHook(QRVTraktSyncDelegate *delegate, QWidget *window, store::Context *context)
        : m_delegate(delegate), m_window(window), m_context(context), m_manager(context)
    {
        // The manager gets the address of a member, so this object must stay where it was built;
        // its owner holds it through a unique_ptr.
        m_manager.setSheets(&m_sheets);
    }
    bool isSyncing() const override { return m_manager.isSyncing(); }
    void syncWithTrakt(QWidget *parentWindow) override
    {
        m_manager.setDelegate(m_delegate);
        m_manager.syncWithParentWindow(parentWindow);
    }
    void showTraktInfo(QWidget *parentWindow) override { m_manager.showTraktInfo(parentWindow); }
    void signOutFromTrakt(QWidget *parentWindow) override
    {
        // A static call that leaves m_manager alone; forgetting the sheets' sign-in data is handed
        // in as a function.
        QRVTraktManager::signOutFromTrakt(parentWindow, &TraktSheetWindows::clearSignInData);
    }
    void updateShowWatchlist() override
    {
        QRVUpdateShowWatchlistOperation op(m_context);
        op.start();
        // The error text is read straight after start(), so the operation has to be finished when
        // start() returns. An empty text ends here without an alert.
        if (op.errorText().isEmpty())
            return;
        Alert a = QRVCommon::Alerts::alertWithMessageText(
            QStringLiteral("The watchlist could not be updated"), QStringLiteral("OK"), QString(), QString(),
            op.errorText());
        a.iconName = QStringLiteral("trakt");
        AlertPresenter::current()->runSheet(a, m_window, {});
    }
    void cancelSync(std::function<void()> ended) override { m_manager.cancelSync(std::move(ended)); }

private:
    QRVTraktSyncDelegate *m_delegate;
    QWidget *m_window;
    store::Context *m_context;
    TraktSheetWindows m_sheets; // outlives the manager
    QRVTraktManager m_manager;
};

// The Sidekick window, reading the store of the main context.
class SidekickHook : public QRVSidekickHook {
public:
    // Dereferences `mainContext` at once, so it must not be null; makeSidekick checks that
    // beforehand.
    explicit SidekickHook(store::Context *mainContext) : m_controller(mainContext->coordinator())
    {
        m_controller.setMainContext(mainContext);
    }
    QWidget *window() override { return m_controller.window(); }
    void setManagedObjectID(const store::ObjectID &id) override { m_controller.setManagedObjectID(id); }
    void setContent(const QString &contentType) override { m_controller.setContent(contentType); }
    void showWindow() override { m_controller.showWindow(); }

private:
    QRVSidekickController m_controller;
};

} // namespace

QRVMainWindowHooks QRVMainWindowHooks::standard()
{
    QRVMainWindowHooks hooks;
    hooks.makeContentView = &makeOwnContentView;
    hooks.makeTraktManager = [](QRVTraktSyncDelegate *delegate, QWidget *window, store::Context *context) {
        return std::unique_ptr<QRVTraktHook>(std::make_unique<TraktManagerHook>(delegate, window, context));
    };
    hooks.makeSidekick = [](store::Context *context) -> std::unique_ptr<QRVSidekickHook> {
        // Without a coordinator the controller has no store to read, so the result is null. The
        // written return type lets nullptr and the adapter come out of one lambda.
        if (!context || !context->coordinator())
            return nullptr;
        return std::make_unique<SidekickHook>(context);
    };
    hooks.traktSignedIn = [](QObject *receiver, std::function<void(bool)> answer) {
        QRVTraktManager::checkSignedIn(receiver, std::move(answer));
    };
    hooks.usageEvent = [](const QString &event) { Telemetry::trackEvent(event); };
    return hooks;
}

/*
 * Lets the main window drive the Sidekick through its hook interface: the factory builds an
 * adapter that owns the controller and forwards each call to it unchanged.
 */
#include "mainwindow/QRVSidekickAdapter.h"

#include "sidekick/QRVSidekickController.h"
#include "sidekick/QRVSidekickWindow.h"
#include "store/Context.h"

namespace {

class SidekickHook : public QRVSidekickHook {
public:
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

std::unique_ptr<QRVSidekickHook> makeSidekickController(store::Context *mainContext)
{
    // The adapter's constructor reads the coordinator through the context, so both are checked
    // first; callers must expect a null result.
    if (!mainContext || !mainContext->coordinator())
        return nullptr;
    return std::make_unique<SidekickHook>(mainContext);
}

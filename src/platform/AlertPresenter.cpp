#include "platform/AlertPresenter.h"

#include "platform/PlatformLog.h"
#include "resources/Resources.h"

#include <QFile>
#include <QIcon>

#include <algorithm>
#include <atomic>

namespace {

// Without the desktop's presenter (a program without widgets) an alert goes to the log: a sheet
// stays unanswered, as one nobody has answered yet, and a modal alert answers its last button, the
// cancelling one where there is a choice.
class LoggingAlertPresenter : public AlertPresenter {
public:
    void runSheet(const Alert &alert, QWidget *, std::function<void(int)>) override { log(alert); }
    int runModal(const Alert &alert) override
    {
        log(alert);
        return Alert::FirstButtonReturn + int(std::max<qsizetype>(alert.buttons.size(), 1)) - 1;
    }

private:
    static void log(const Alert &alert)
    {
        qCInfo(lcPlatform).noquote() << "Alert without a window:" << alert.messageText
                                     << alert.informativeText;
    }
};

LoggingAlertPresenter g_logging;
std::atomic<AlertPresenter *> g_default{nullptr};
std::atomic<AlertPresenter *> g_current{nullptr};
} // namespace

AlertPresenter::~AlertPresenter() = default;

void AlertPresenter::runSuppressibleSheet(const Alert &alert, QWidget *parent,
                                          std::function<void(int, bool)> completion)
{
    runSheet(alert, parent, [completion](int answer) {
        if (completion)
            completion(answer, false);
    });
}

void AlertPresenter::dismissSheets(const QString &, QWidget *) {}

AlertPresenter *AlertPresenter::current()
{
    if (AlertPresenter *p = g_current.load())
        return p;
    AlertPresenter *d = g_default.load();
    return d ? d : &g_logging;
}

void AlertPresenter::setDefault(AlertPresenter *presenter)
{
    g_default.store(presenter);
}

void AlertPresenter::setCurrent(AlertPresenter *presenter)
{
    g_current.store(presenter);
}

QIcon AlertPresenter::iconNamed(const QString &name)
{
    if (name.isEmpty())
        return QIcon();
    const QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull())
        return themed;
    resources::init();
    const QString own = QStringLiteral(":/icons/%1.svg").arg(name);
    return QFile::exists(own) ? QIcon(own) : QIcon();
}

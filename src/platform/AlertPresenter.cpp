#include "platform/AlertPresenter.h"

#include "resources/Resources.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <atomic>

namespace {
QMessageBox *makeBox(const Alert &alert, QWidget *parent, QList<QAbstractButton *> *buttons)
{
    auto *box = new QMessageBox(parent);
    switch (alert.style) {
    case Alert::Style::Critical:
        box->setIcon(QMessageBox::Critical);
        break;
    case Alert::Style::Informational:
        box->setIcon(QMessageBox::Information);
        break;
    case Alert::Style::Warning:
        box->setIcon(QMessageBox::Warning);
        break;
    }
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    QStringList titles = alert.buttons;
    if (titles.isEmpty())
        titles << QStringLiteral("OK");
    for (int i = 0; i < titles.size(); ++i) {
        // The first button is the default (Return); a "Cancel" button answers Escape.
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        QAbstractButton *b = box->addButton(titles.at(i), role);
        buttons->append(b);
        if (i == 0)
            box->setDefaultButton(qobject_cast<QPushButton *>(b));
        if (titles.at(i).compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0)
            box->setEscapeButton(b);
    }
    if (titles.size() == 1)
        box->setEscapeButton(buttons->first());
    if (!alert.suppressionButtonTitle.isEmpty())
        box->setCheckBox(new QCheckBox(alert.suppressionButtonTitle, box));
    if (alert.help) {
        // The help button answers nothing: the box's own handling of it is taken away.
        QAbstractButton *help = box->addButton(QMessageBox::Help);
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QAbstractButton::clicked, box, alert.help);
    }
    if (!alert.iconName.isEmpty()) {
        const QPixmap pixmap = AlertPresenter::iconNamed(alert.iconName).pixmap(64, 64);
        if (!pixmap.isNull())
            box->setIconPixmap(pixmap);
    }
    return box;
}

// QMessageBox::exec answers an index for custom buttons; the program wants 1000 + index.
int answerOf(QMessageBox *box, const QList<QAbstractButton *> &buttons)
{
    const int index = int(buttons.indexOf(box->clickedButton()));
    return Alert::FirstButtonReturn + (index < 0 ? buttons.size() - 1 : index);
}

class MessageBoxAlertPresenter : public AlertPresenter {
public:
    void runSheet(const Alert &alert, QWidget *parent, std::function<void(int)> completion) override
    {
        runSuppressibleSheet(alert, parent, [completion](int answer, bool) {
            if (completion)
                completion(answer);
        });
    }

    void runSuppressibleSheet(const Alert &alert, QWidget *parent,
                              std::function<void(int, bool)> completion) override
    {
        QList<QAbstractButton *> buttons;
        QMessageBox *box = makeBox(alert, parent, &buttons);
        box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QMessageBox::finished, box, [box, buttons, completion] {
            if (completion)
                completion(answerOf(box, buttons), box->checkBox() && box->checkBox()->isChecked());
        });
        box->open();
    }

    int runModal(const Alert &alert) override
    {
        QList<QAbstractButton *> buttons;
        QMessageBox *box = makeBox(alert, nullptr, &buttons);
        box->setWindowModality(Qt::ApplicationModal);
        box->exec();
        const int answer = answerOf(box, buttons);
        delete box;
        return answer;
    }
};

MessageBoxAlertPresenter g_default;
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

AlertPresenter *AlertPresenter::current()
{
    AlertPresenter *p = g_current.load();
    return p ? p : &g_default;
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

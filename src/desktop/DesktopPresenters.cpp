#include "desktop/DesktopPresenters.h"

#include "desktop/ShownText.h"

#include "platform/AlertPresenter.h"
#include "platform/FileDialogPresenter.h"
#include "platform/FolderIcon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace {

// The message text of the alert a box shows, as the alert gave it.
const char *const MessageTextProperty = "alertMessageText";

// The text an alert shows with each path in it (a run without white space that holds a "/") kept
// on one line. A line may break after a "/" that a letter follows, so a wrapped alert would show
// “/ at a line's end and the rest of the path on the next. A word joiner after each slash keeps a
// path that fits in `lineWidth` whole; a longer one still breaks at its inner slashes, never after
// its first. Nothing a person reads changes.
QString withPathsKept(const QString &text, const QFontMetrics &metrics, int lineWidth)
{
    if (!text.contains(u'/'))
        return text;
    const QChar joiner(0x2060);
    QString shown;
    shown.reserve(text.size() + text.count(u'/'));
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QStringView run = QStringView(text).mid(start, end - start);
        const qsizetype first = run.indexOf(u'/');
        // No character is narrower than a pixel: a longer run is not measured.
        const bool whole =
            first >= 0 && run.size() <= lineWidth && metrics.horizontalAdvance(run.toString()) <= lineWidth;
        for (qsizetype i = 0; i < run.size(); ++i) {
            shown += run.at(i);
            if (run.at(i) == u'/' && i + 1 < run.size() && (whole || i == first))
                shown += joiner;
        }
        while (end < text.size() && text.at(end).isSpace())
            shown += text.at(end++);
        start = end;
    }
    return shown;
}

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
    // A message box widens to show a word as wide as half the screen (up to 500 pixels) on one line.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int lineWidth = screen ? qMin(screen->availableGeometry().width() / 2, 500) : 500;
    // Each text shows on at most a quarter of the screen's height, each of its words on a line:
    // whatever names it carries, the box and its buttons fit on the screen.
    const QFontMetrics metrics = box->fontMetrics();
    const int lines = std::max(4, (screen ? screen->availableGeometry().height() : 768) / 4 /
                                      std::max(metrics.lineSpacing(), 1));
    const auto shown = [&](const QString &text) {
        return withPathsKept(ShownText::wrapped(text, metrics, lineWidth, lines), metrics, lineWidth);
    };
    box->setText(shown(alert.messageText));
    box->setInformativeText(shown(alert.informativeText));
    box->setProperty(MessageTextProperty, alert.messageText);
    // An alert's texts carry names from disk and the web: a "<b>" in a file name is shown, never
    // taken for markup.
    box->setTextFormat(Qt::PlainText);
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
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
        // Above the program's other windows, also where no window manager stacks it there.
        box->raise();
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

    void dismissSheets(const QString &messageText, QWidget *window) override
    {
        QList<QMessageBox *> boxes;
        if (window)
            boxes = window->window()->findChildren<QMessageBox *>();
        else
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    boxes.append(box);
        for (QMessageBox *box : boxes) {
            if (box->isVisible() && box->property(MessageTextProperty).toString() == messageText)
                box->done(Alert::FirstButtonReturn);
        }
    }
};

QFileDialog *makeOpenDialog(const OpenPanelOptions &o, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, o.title, o.directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (o.canChooseDirectories && !o.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(o.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
    }
    if (!o.nameFilters.isEmpty())
        dialog->setNameFilters(o.nameFilters);
    if (!o.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, o.prompt);
    if (!o.canCreateDirectories)
        dialog->setOption(QFileDialog::ReadOnly, true);
    if (!o.message.isEmpty())
        dialog->setToolTip(o.message);
    return dialog;
}

QFileDialog *makeSaveDialog(const SavePanelOptions &o, QWidget *parent)
{
    auto *dialog = new QFileDialog(parent, o.title, o.directory);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!o.nameFilters.isEmpty())
        dialog->setNameFilters(o.nameFilters);
    if (!o.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, o.prompt);
    if (!o.defaultName.isEmpty())
        dialog->selectFile(o.defaultName);
    if (!o.message.isEmpty())
        dialog->setToolTip(o.message);
    return dialog;
}

class QtFileDialogPresenter : public FileDialogPresenter {
public:
    void runOpenSheet(const OpenPanelOptions &options, QWidget *parent,
                      std::function<void(const QStringList &)> completion) override
    {
        QFileDialog *dialog = makeOpenDialog(options, parent);
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
            if (completion)
                completion(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        });
        dialog->open();
        dialog->raise();
    }

    QStringList runOpenModal(const OpenPanelOptions &options) override
    {
        QFileDialog *dialog = makeOpenDialog(options, nullptr);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        const QStringList paths = accepted ? dialog->selectedFiles() : QStringList();
        delete dialog;
        return paths;
    }

    void runSaveSheet(const SavePanelOptions &options, QWidget *parent,
                      std::function<void(const QString &)> completion) override
    {
        QFileDialog *dialog = makeSaveDialog(options, parent);
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
            const QStringList files = dialog->selectedFiles();
            if (completion)
                completion(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
        });
        dialog->open();
        dialog->raise();
    }

    QString runSaveModal(const SavePanelOptions &options) override
    {
        QFileDialog *dialog = makeSaveDialog(options, nullptr);
        const bool accepted = dialog->exec() == QDialog::Accepted;
        const QStringList files = dialog->selectedFiles();
        delete dialog;
        return accepted && !files.isEmpty() ? files.first() : QString();
    }
};

MessageBoxAlertPresenter g_alerts;
QtFileDialogPresenter g_fileDialogs;

} // namespace

void installDesktopPresenters()
{
    AlertPresenter::setDefault(&g_alerts);
    FileDialogPresenter::setDefault(&g_fileDialogs);
    FolderIcon::setProvider([](const QString &path, int size) {
        return QFileIconProvider().icon(QFileInfo(path)).pixmap(size, size).toImage();
    });
}

#include "platform/FileDialogPresenter.h"

#include <QFileDialog>

#include <atomic>

namespace {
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

QtFileDialogPresenter g_default;
std::atomic<FileDialogPresenter *> g_current{nullptr};
} // namespace

FileDialogPresenter::~FileDialogPresenter() = default;

FileDialogPresenter *FileDialogPresenter::current()
{
    FileDialogPresenter *p = g_current.load();
    return p ? p : &g_default;
}

void FileDialogPresenter::setCurrent(FileDialogPresenter *presenter)
{
    g_current.store(presenter);
}

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What an open panel asks for.
struct OpenPanelOptions {
    QString title;
    QString prompt;  // the accept button's text
    QString message; // shown as the dialog's label where possible
    QString directory;
    QStringList nameFilters; // e.g. "Backups (*.zip)"; empty = all files
    bool canChooseFiles = false;
    bool canChooseDirectories = true;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = true;
};

// What a save panel asks for.
struct SavePanelOptions {
    QString title;
    QString prompt;
    QString message;
    QString directory;
    QString defaultName;
    QStringList nameFilters;
};

// Shows file dialogs. The desktop's presenter (installDesktopPresenters) uses QFileDialog; tests
// install a scripted one. Without either, no panel shows.
// Answers are absolute paths; an empty answer means the user cancelled.
class FileDialogPresenter {
public:
    virtual ~FileDialogPresenter();

    // Window-modal on `parent`; `completion` runs on the main thread.
    virtual void runOpenSheet(const OpenPanelOptions &options, QWidget *parent,
                              std::function<void(const QStringList &paths)> completion) = 0;
    virtual QStringList runOpenModal(const OpenPanelOptions &options) = 0;
    virtual void runSaveSheet(const SavePanelOptions &options, QWidget *parent,
                              std::function<void(const QString &path)> completion) = 0;
    virtual QString runSaveModal(const SavePanelOptions &options) = 0;

    static FileDialogPresenter *current();
    // Not owned; nullptr restores the default presenter.
    static void setCurrent(FileDialogPresenter *presenter);
    // The default presenter (not owned), set once by the desktop layer.
    static void setDefault(FileDialogPresenter *presenter);
};

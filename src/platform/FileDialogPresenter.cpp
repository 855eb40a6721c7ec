/*
 * Keeps the process-wide choice of file dialog presenter. current() tries the one from
 * setCurrent() first, then the desktop's default, then a static fallback that shows nothing, so it
 * never returns null.
 */
#include "platform/FileDialogPresenter.h"

#include <atomic>

namespace {

// Without the desktop's presenter (a program without widgets) no panel shows: a sheet stays
// unanswered and a modal panel answers as cancelled.
class CancellingFileDialogPresenter : public FileDialogPresenter {
public:
    // The completion is dropped without being called, so a caller cannot count on an answer to
    // finish its work.
    void runOpenSheet(const OpenPanelOptions &, QWidget *, std::function<void(const QStringList &)>) override
    {
    }
    QStringList runOpenModal(const OpenPanelOptions &) override { return {}; }
    void runSaveSheet(const SavePanelOptions &, QWidget *, std::function<void(const QString &)>) override {}
    QString runSaveModal(const SavePanelOptions &) override { return {}; }
};

CancellingFileDialogPresenter g_cancelling;
std::atomic<FileDialogPresenter *> g_default{nullptr};
std::atomic<FileDialogPresenter *> g_current{nullptr};
} // namespace

FileDialogPresenter::~FileDialogPresenter() = default;

FileDialogPresenter *FileDialogPresenter::current()
{
    if (FileDialogPresenter *p = g_current.load())
        return p;
    // The default has its own slot, so clearing the override brings it back.
    FileDialogPresenter *d = g_default.load();
    return d ? d : &g_cancelling;
}

void FileDialogPresenter::setDefault(FileDialogPresenter *presenter)
{
    g_default.store(presenter);
}

void FileDialogPresenter::setCurrent(FileDialogPresenter *presenter)
{
    g_current.store(presenter);
}

#include "views/sheets/QRVSheet.h"

QRVSheet::QRVSheet(QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    connect(this, &QDialog::finished, this, [this](int code) {
        if (auto completion = std::exchange(m_completion, nullptr))
            completion(code);
    });
}

void QRVSheet::setParentWindow(QWidget *window)
{
    m_parentWindow = window;
}

void QRVSheet::beginSheet(std::function<void(int)> completion)
{
    QWidget *window = m_parentWindow ? m_parentWindow->window() : nullptr;
    if (parentWidget() != window)
        setParent(window, windowFlags() | Qt::Dialog);
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_completion = std::move(completion);
    open();
    // Above every other window of the program: without a window manager a window keeps its place
    // in the stack, and a sheet made before a later window (the Sidekick) would open under it.
    raise();
}

void QRVSheet::endSheet(int code)
{
    if (isVisible())
        done(code);
}

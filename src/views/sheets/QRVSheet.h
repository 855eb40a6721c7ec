#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

// A window-modal sheet that reports how it ended: the openers read its end code (1 after the
// sheet did its work, 0 when the user cancelled) and act on 1. The sheet is kept and shown again
// for later openings; each opening sets the parent window and begins the sheet anew.
class QRVSheet : public QDialog {
    Q_OBJECT
public:
    explicit QRVSheet(QWidget *parent = nullptr);

    // The window the sheet is attached to (not owned).
    void setParentWindow(QWidget *window);
    QWidget *parentWindow() const { return m_parentWindow; }

    // Shows the sheet on parentWindow(); completion runs once with the end code when it ends.
    void beginSheet(std::function<void(int)> completion = {});
    // Ends the sheet with the code (no-op while it is not shown).
    void endSheet(int code);

private:
    QPointer<QWidget> m_parentWindow;
    std::function<void(int)> m_completion;
};

#pragma once

#include <QPointer>

class QWidget;

// A window as code without widgets keeps it for a later alert or panel: like QPointer<QWidget>, it
// reads null once the window is destroyed, and it needs no widget code. (A QWidget's QObject is
// its first base, so the window's address is its QObject's.)
class WindowPointer {
public:
    WindowPointer() = default;
    WindowPointer(QWidget *window) // NOLINT: converts like the pointer it stands for
        : m_object(reinterpret_cast<QObject *>(window)), m_window(window)
    {
    }

    QWidget *data() const { return m_object ? m_window : nullptr; }
    operator QWidget *() const { return data(); }
    explicit operator bool() const { return data() != nullptr; }
    bool operator!() const { return data() == nullptr; }

private:
    QPointer<QObject> m_object;
    QWidget *m_window = nullptr;
};

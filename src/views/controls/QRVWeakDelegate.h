#pragma once

#include <QObject>
#include <QPointer>

// A non-owning reference to a delegate interface implemented by a QObject: it reads null as soon
// as that object is destroyed, so an event arriving after the owner went away reaches nothing.
template <typename Interface> class QRVWeakDelegate {
public:
    void set(Interface *delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject *>(delegate);
        Q_ASSERT_X(!delegate || m_object, "QRVWeakDelegate", "the delegate must be a QObject");
    }
    Interface *get() const { return m_object ? m_delegate : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

private:
    Interface *m_delegate = nullptr;
    QPointer<QObject> m_object;
};

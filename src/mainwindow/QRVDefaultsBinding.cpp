/*
 * Couples check boxes, spin boxes and combo boxes to stored defaults in both directions. Each bind
 * function first lets follow() show the stored value and listen for changes to it, then connects
 * the widget's own signal to the write. That order matters: the first showing happens before the
 * write is connected, so it stores nothing and does not run the callback.
 */
#include "mainwindow/QRVDefaultsBinding.h"

#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// Shows the value now and whenever the default changes, without echoing it back.
template <class W> void follow(W *widget, const QString &key, std::function<void(W *)> show)
{
    widget->setObjectName(key);
    show(widget);
    // The widget is the connection's context, so the link ends when the widget is destroyed.
    QObject::connect(UserDefaults::standard(), &UserDefaults::changed, widget,
                     [widget, key, show](const QString &k) {
                         if (k != key)
                             return;
                         // Without the block, toggled or valueChanged would write the value back
                         // and run the callback as if the user had acted.
                         const QSignalBlocker block(widget);
                         show(widget);
                     });
}

} // namespace

void QRVDefaultsBinding::bindCheckBox(QCheckBox *box, const QString &key, std::function<void()> changed)
{
    follow<QCheckBox>(box, key,
                      [key](QCheckBox *b) { b->setChecked(UserDefaults::standard()->boolForKey(key)); });
    QObject::connect(box, &QCheckBox::toggled, box, [key, changed](bool on) {
        UserDefaults::standard()->setBool(key, on);
        if (changed)
            changed();
    });
}

void QRVDefaultsBinding::bindSpinBox(QSpinBox *box, const QString &key, std::function<void()> changed)
{
    follow<QSpinBox>(box, key,
                     [key](QSpinBox *b) { b->setValue(UserDefaults::standard()->integerForKey(key)); });
    QObject::connect(box, &QSpinBox::valueChanged, box, [key, changed](int v) {
        UserDefaults::standard()->setInteger(key, v);
        if (changed)
            changed();
    });
}

void QRVDefaultsBinding::bindComboBox(QComboBox *box, const QString &key, std::function<void()> changed)
{
    follow<QComboBox>(box, key, [key](QComboBox *b) {
        const QVariant stored = UserDefaults::standard()->objectForKey(key);
        // Values are compared as text, so a stored number 2 finds an item whose data is "2"; the
        // first match wins.
        for (int i = 0; i < b->count(); ++i)
            if (b->itemData(i).toString() == stored.toString()) {
                b->setCurrentIndex(i);
                return;
            }
        b->setCurrentIndex(-1);
    });
    // Emitted for a choice by the user, not for setCurrentIndex(), so showing a value does not
    // reach this write.
    QObject::connect(box, &QComboBox::activated, box, [box, key, changed](int index) {
        UserDefaults::standard()->setObject(key, box->itemData(index));
        if (changed)
            changed();
    });
}

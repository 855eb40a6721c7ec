#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

class QCheckBox;
class QComboBox;
class QSpinBox;

// Ties a control to one user default: the control shows the stored value (or its registered
// default), writes every change of the user's back at once, and follows changes made elsewhere.
// `changed` (may be empty) runs after each change the user makes. The control's object name
// becomes the key.
namespace QRVDefaultsBinding {
void bindCheckBox(QCheckBox *box, const QString &key, std::function<void()> changed = {});
void bindSpinBox(QSpinBox *box, const QString &key, std::function<void()> changed = {});
// The combo box's item data are the values stored under the key.
void bindComboBox(QComboBox *box, const QString &key, std::function<void()> changed = {});
} // namespace QRVDefaultsBinding

#pragma once

#include <QListWidget>

#include <functional>

namespace store {
class Context;
}

// The catalog's genres or countries that have titles, sorted by name, each with a check box: a
// checked row shows in the sidebar, an unchecked one is hidden there (its `hide` attribute). A
// change is saved at once; a save that fails is undone and said. A row shows only what a line
// across the screens shows of its name, cut again to its cell's width as it is drawn
// (QRVLineItemDelegate), so a long name costs what shows; the whole name is the row's NameRole.
class QRVSidebarHideList : public QListWidget {
    Q_OBJECT
public:
    // The item data role of a row's whole name.
    static constexpr int NameRole = Qt::UserRole + 1;

    // entity: "Genre" or "Country".
    explicit QRVSidebarHideList(const QString &entity, QWidget *parent = nullptr);

    void setManagedObjectContext(store::Context *context);
    // Lists the rows again from the context.
    void reload();
    // Runs after each change that was saved.
    std::function<void()> changed;

private:
    void toggled(QListWidgetItem *item);
    QString m_entity;
    store::Context *m_context = nullptr;
};

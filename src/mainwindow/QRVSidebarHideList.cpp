/*
 * Fills a check list from one catalog entity and writes each tick back to the row's hide
 * attribute. reload reads the rows from the context; a tick reaches toggled through itemChanged,
 * which finds the row again by its stored id, saves it and calls changed. If that fails, the list
 * is read again so its boxes match the catalog, and an alert follows.
 */
#include "mainwindow/QRVSidebarHideList.h"

#include "core/QRVCommonAlerts.h"
#include "desktop/QRVLineItemDelegate.h"
#include "desktop/ShownText.h"
#include "mainwindow/QRVMainWindowLog.h"
#include "platform/AlertPresenter.h"
#include "store/Context.h"
#include "store/FetchRequest.h"
#include "store/ManagedObject.h"

#include <QSignalBlocker>

namespace {

// Has to differ from NameRole, which is Qt::UserRole + 1, as both are stored on the same item.
const int IdRole = Qt::UserRole;

} // namespace

QRVSidebarHideList::QRVSidebarHideList(const QString &entity, QWidget *parent)
    : QListWidget(parent), m_entity(entity)
{
    setObjectName(entity + QStringLiteral("HideList"));
    setUniformItemSizes(true);
    setItemDelegate(new QRVLineItemDelegate(this));
    connect(this, &QListWidget::itemChanged, this, &QRVSidebarHideList::toggled);
}

// The context is borrowed, not owned. Null empties the list.
void QRVSidebarHideList::setManagedObjectContext(store::Context *context)
{
    m_context = context;
    reload();
}

void QRVSidebarHideList::reload()
{
    // Filling the items would emit itemChanged, and toggled would then save each row while it is
    // being listed.
    const QSignalBlocker block(this);
    clear();
    if (!m_context)
        return;
    // The rows the sidebar would show were they not hidden.
    store::FetchRequest request(m_entity);
    // An entity other than "Genre" gets the country condition, which also leaves out rows without
    // a name.
    request.predicate = store::Predicate::format(
        m_entity == QLatin1String("Genre") ? QStringLiteral("ANY genre_movies != nil")
                                           : QStringLiteral("ANY country_movies != nil AND name != nil"));
    request.sortDescriptors = {{QStringLiteral("name"), true, true}};
    store::StoreError error;
    const QList<store::ManagedObject *> rows = m_context->executeFetchRequest(request, &error);
    if (!error.isNull())
        qCWarning(lcMainWindow).noquote() << "Error listing" << m_entity << "rows:" << error.description;
    for (store::ManagedObject *row : rows) {
        const QString name = row->value(QStringLiteral("name")).toString();
        auto *item = new QListWidgetItem(ShownText::forScreenLine(name, fontMetrics(), this), this);
        item->setData(NameRole, name);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The box is the reverse of the attribute: hide false gives a checked row.
        item->setCheckState(row->value(QStringLiteral("hide")).toBool() ? Qt::Unchecked : Qt::Checked);
        item->setData(IdRole, QVariant::fromValue(row->objectID()));
    }
}

void QRVSidebarHideList::toggled(QListWidgetItem *item)
{
    if (!m_context)
        return;
    const bool hide = item->checkState() != Qt::Checked;
    // Copied now because reload, on the failure path, deletes the item.
    const QString name = item->data(NameRole).toString();
    store::StoreError error;
    store::ManagedObject *row =
        m_context->existingObjectWithID(item->data(IdRole).value<store::ObjectID>(), &error);
    // The row may have been deleted since it was listed; null then takes the same path as a failed
    // save.
    if (row) {
        row->setValue(QStringLiteral("hide"), hide);
        if (m_context->save(&error)) {
            if (changed)
                changed();
            return;
        }
        // Takes the unsaved change back out of the context, so that a later save does not write it
        // after all.
        m_context->rollback();
    }
    qCWarning(lcMainWindow).noquote()
        << "Error storing whether" << name << "shows in the sidebar:" << error.description;
    // Comes before the alert, so the list already shows the stored state behind the sheet.
    reload();
    Alert alert = QRVCommon::Alerts::alertWithMessageText(
        QStringLiteral("“%1” could not be %2 in the sidebar")
            .arg(name, hide ? QStringLiteral("hidden") : QStringLiteral("shown")),
        QStringLiteral("OK"), QString(), QString(),
        error.description.isEmpty() ? QStringLiteral("The row is no longer in the catalog.")
                                    : error.description);
    alert.style = Alert::Style::Critical;
    AlertPresenter::current()->runSheet(alert, window(), {});
}

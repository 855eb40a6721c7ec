#include "views/people/QRVGenericListModel.h"

#include "store/Context.h"
#include "store/ManagedObject.h"
#include "views/controls/QRVShownRows.h"

#include <algorithm>

QRVGenericListModel::QRVGenericListModel(store::Context *context, QString imageKey, QObject *parent)
    : QAbstractListModel(parent), m_context(context), m_shown(new QRVShownRows(context, this)),
      m_imageKey(std::move(imageKey))
{
}

QList<store::ObjectID> QRVGenericListModel::arrange(const QList<store::ManagedObject *> &content,
                                                    const store::Predicate &search,
                                                    const QList<store::SortDescriptor> &sort)
{
    QList<store::ManagedObject *> rows;
    rows.reserve(content.size());
    const bool filtering = !search.isNull();
    for (store::ManagedObject *o : content)
        if (o && (!filtering || search.evaluate(o)))
            rows << o;
    // One key per row and descriptor, read once (names compare folded when asked).
    if (!sort.isEmpty()) {
        struct Keyed {
            QList<QVariant> keys;
            store::ManagedObject *object;
        };
        QList<Keyed> keyed;
        keyed.reserve(rows.size());
        for (store::ManagedObject *o : rows) {
            Keyed k{{}, o};
            for (const store::SortDescriptor &sd : sort) {
                QVariant v = o->valueForKeyPath(sd.keyPath);
                if (sd.caseInsensitive && v.typeId() == QMetaType::QString)
                    v = v.toString().toCaseFolded();
                k.keys << v;
            }
            keyed << k;
        }
        std::stable_sort(keyed.begin(), keyed.end(), [&sort](const Keyed &a, const Keyed &b) {
            for (int i = 0; i < sort.size(); ++i) {
                const QVariant &x = a.keys[i], &y = b.keys[i];
                int c = 0;
                if (!x.isValid() || !y.isValid())
                    c = x.isValid() ? 1 : (y.isValid() ? -1 : 0);
                else if (x.typeId() == QMetaType::QString)
                    c = x.toString().compare(y.toString());
                else
                    c = QVariant::compare(x, y) == QPartialOrdering::Less      ? -1
                        : QVariant::compare(x, y) == QPartialOrdering::Greater ? 1
                                                                               : 0;
                if (c != 0)
                    return sort[i].ascending ? c < 0 : c > 0;
            }
            return false;
        });
        rows.clear();
        for (const Keyed &k : std::as_const(keyed))
            rows << k.object;
    }
    QList<store::ObjectID> ids;
    ids.reserve(rows.size());
    for (const store::ManagedObject *o : std::as_const(rows))
        ids << o->objectID();
    return ids;
}

void QRVGenericListModel::setObjectIDs(const QList<store::ObjectID> &ids)
{
    beginResetModel();
    m_ids = ids;
    endResetModel();
    emit arranged();
}

store::ManagedObject *QRVGenericListModel::objectAt(int row) const
{
    if (row < 0 || row >= m_ids.size() || !m_context)
        return nullptr;
    store::ManagedObject *o = m_context->existingObjectWithID(m_ids.at(row));
    return o && !o->isDeleted() ? o : nullptr;
}

int QRVGenericListModel::rowOf(const store::ObjectID &id) const
{
    return id.isNull() ? -1 : int(m_ids.indexOf(id));
}

QList<store::ManagedObject *> QRVGenericListModel::arrangedObjects() const
{
    QList<store::ManagedObject *> out;
    out.reserve(m_ids.size());
    for (int row = 0; row < m_ids.size(); ++row)
        if (store::ManagedObject *o = objectAt(row))
            out << o;
    return out;
}

int QRVGenericListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant QRVGenericListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.column() != 0)
        return QVariant();
    if (role == ObjectRole) {
        store::ManagedObject *o = objectAt(index.row());
        return o ? QVariant::fromValue(o) : QVariant();
    }
    if (index.row() >= m_ids.size())
        return QVariant();
    store::ManagedObject *o = m_shown->object(m_ids.at(index.row()));
    if (!o || o->isDeleted())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return o->value(QStringLiteral("name"));
    case ImagePathRole:
        return o->value(m_imageKey);
    default:
        return QVariant();
    }
}

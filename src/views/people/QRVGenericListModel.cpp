#include "views/people/QRVGenericListModel.h"

#include "store/ManagedObject.h"

#include <algorithm>

QRVGenericListModel::QRVGenericListModel(QString imageKey, QObject *parent)
    : QAbstractListModel(parent), m_imageKey(std::move(imageKey))
{
}

void QRVGenericListModel::setContent(const QList<store::ManagedObject *> &content)
{
    m_content = content;
    rearrange();
}

void QRVGenericListModel::setSearchPredicate(const store::Predicate &predicate)
{
    m_search = predicate;
    rearrange();
}

void QRVGenericListModel::setSortDescriptors(const QList<store::SortDescriptor> &sort)
{
    m_sort = sort;
    rearrange();
}

void QRVGenericListModel::rearrange()
{
    QList<store::ManagedObject *> rows;
    rows.reserve(m_content.size());
    const bool filtering = !m_search.isNull();
    for (store::ManagedObject *o : std::as_const(m_content))
        if (o && (!filtering || m_search.evaluate(o)))
            rows << o;
    // One key per row and descriptor, read once (names compare folded when asked).
    if (!m_sort.isEmpty()) {
        struct Keyed {
            QList<QVariant> keys;
            store::ManagedObject *object;
        };
        QList<Keyed> keyed;
        keyed.reserve(rows.size());
        for (store::ManagedObject *o : rows) {
            Keyed k{{}, o};
            for (const store::SortDescriptor &sd : std::as_const(m_sort)) {
                QVariant v = o->valueForKeyPath(sd.keyPath);
                if (sd.caseInsensitive && v.typeId() == QMetaType::QString)
                    v = v.toString().toCaseFolded();
                k.keys << v;
            }
            keyed << k;
        }
        std::stable_sort(keyed.begin(), keyed.end(), [this](const Keyed &a, const Keyed &b) {
            for (int i = 0; i < m_sort.size(); ++i) {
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
                    return m_sort[i].ascending ? c < 0 : c > 0;
            }
            return false;
        });
        rows.clear();
        for (const Keyed &k : std::as_const(keyed))
            rows << k.object;
    }
    beginResetModel();
    m_arranged = rows;
    endResetModel();
    emit arranged();
}

store::ManagedObject *QRVGenericListModel::objectAt(int row) const
{
    return row >= 0 && row < m_arranged.size() ? m_arranged.at(row) : nullptr;
}

int QRVGenericListModel::rowOf(const store::ObjectID &id) const
{
    if (id.isNull())
        return -1;
    for (int i = 0; i < m_arranged.size(); ++i)
        if (m_arranged.at(i)->objectID() == id)
            return i;
    return -1;
}

int QRVGenericListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_arranged.size());
}

QVariant QRVGenericListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.column() != 0)
        return QVariant();
    store::ManagedObject *o = objectAt(index.row());
    if (!o)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return o->value(QStringLiteral("name"));
    case ObjectRole:
        return QVariant::fromValue(o);
    case ImagePathRole:
        return o->value(m_imageKey);
    default:
        return QVariant();
    }
}

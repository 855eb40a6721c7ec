#include "views/people/QRVGenericListModel.h"

#include "core/CatalogChanges.h"
#include "store/Context.h"
#include "store/ManagedObject.h"
#include "views/people/QRVPeopleLogging.h"

#include <algorithm>

namespace {

// The rows whose shown values are kept: more than a screen of rows shows at once.
constexpr qsizetype KeptRows = 512;
// The characters of the kept names and paths: more than a screen of rows of the longest names.
constexpr qsizetype KeptCharacters = qsizetype(4) << 20;

qsizetype charactersOf(const QVariant &value)
{
    return value.typeId() == QMetaType::QString ? value.toString().size() : 0;
}

} // namespace

QRVGenericListModel::QRVGenericListModel(store::Context *context, QString imageKey, QObject *parent)
    : QAbstractListModel(parent), m_context(context), m_imageKey(std::move(imageKey))
{
    // What changed in the main context shows from the next read of a row on: its own saves and
    // changes, and the saves of other contexts once merged, also of rows it holds no object of.
    if (!m_context)
        return;
    connect(m_context, &store::Context::objectsDidChange, this, &QRVGenericListModel::forgetShownValues);
    connect(m_context, &store::Context::didSave, this, &QRVGenericListModel::forgetShownValues);
    if (CatalogChanges *changes = CatalogChanges::of(m_context))
        connect(changes, &CatalogChanges::changed, this, &QRVGenericListModel::forgetShownValues);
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
    forgetShownValues();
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
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != ImagePathRole)
        return QVariant();
    const ShownValues *shown = shownValues(index.row());
    if (!shown)
        return QVariant();
    return role == ImagePathRole ? shown->image : shown->name;
}

void QRVGenericListModel::forgetShownValues() const
{
    m_kept.clear();
    m_keptCharacters = 0;
}

const QRVGenericListModel::ShownValues *QRVGenericListModel::shownValues(int row) const
{
    if (row < 0 || row >= m_ids.size() || !m_context)
        return nullptr;
    // While the main context holds unsaved changes, which may yet be rolled back, the cell shows
    // them as they stand from its object: nothing is kept.
    if (m_context->hasChanges()) {
        forgetShownValues();
        const store::ManagedObject *o = objectAt(row);
        if (!o)
            return nullptr;
        m_unsaved = {o->value(QStringLiteral("name")), o->value(m_imageKey)};
        return &m_unsaved;
    }
    const store::ObjectID &id = m_ids.at(row);
    if (const auto kept = m_kept.constFind(id); kept != m_kept.cend())
        return &*kept;
    if (id.isTemporaryID())
        return nullptr;
    // A row gone from the store, or that could not be read (logged once), shows nothing until the
    // main context changes.
    ShownValues values = readValues(id);
    const qsizetype characters = charactersOf(values.name) + charactersOf(values.image);
    if (m_kept.size() >= KeptRows || m_keptCharacters + characters > KeptCharacters)
        forgetShownValues();
    m_keptCharacters += characters;
    return &*m_kept.insert(id, std::move(values));
}

QRVGenericListModel::ShownValues QRVGenericListModel::readValues(const store::ObjectID &id) const
{
    store::FetchRequest request(id.entityName());
    request.predicate = store::Predicate::format(QStringLiteral("self == %@"), {QVariant::fromValue(id)});
    store::StoreError error;
    const QList<QVariantList> rows =
        m_context->fetchValues(request, {QStringLiteral("name"), m_imageKey}, &error);
    if (!error.isNull())
        qCWarning(lcPeople).noquote() << QStringLiteral("A row of the %1 list could not be read: %2")
                                             .arg(id.entityName(), error.description);
    if (rows.size() != 1)
        return {};
    const QVariantList &row = rows.first(); // its key, then the keys' values
    return {row.value(1), row.value(2)};
}

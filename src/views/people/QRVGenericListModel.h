#pragma once

#include "store/FetchRequest.h"
#include "store/ObjectID.h"
#include "store/Predicate.h"

#include <QAbstractListModel>
#include <QList>

namespace store {
class Context;
class ManagedObject;
} // namespace store

// The rows of the person and studio lists, as the ids of their Person or Company rows in display
// order; a row's object is taken when the row is asked for: what its cell shows through
// QRVShownRows, which keeps no object for the rows scrolled past, the row's object (ObjectRole,
// objectAt()) from the main context. Main thread only, except arrange().
class QRVShownRows;

class QRVGenericListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        ObjectRole = Qt::UserRole + 1, // the row (store::ManagedObject *)
        ImagePathRole,                 // the TMDb image path of the row's picture (null for none)
    };

    // imageKey: the attribute holding the picture's path ("profile_path", "logo_path").
    QRVGenericListModel(store::Context *context, QString imageKey, QObject *parent = nullptr);

    // The ids of `content` that pass `search` (evaluated in memory on each row; null keeps every
    // row), ordered by `sort` (names compare folded when asked; rows with equal keys keep their
    // order in `content`). Runs on the thread of the content's context.
    static QList<store::ObjectID> arrange(const QList<store::ManagedObject *> &content,
                                          const store::Predicate &search,
                                          const QList<store::SortDescriptor> &sort);

    // The rows, in order, replace the listed ones.
    void setObjectIDs(const QList<store::ObjectID> &ids);
    const QList<store::ObjectID> &objectIDs() const { return m_ids; }

    // The row's object in the main context; null when the row is gone from the catalog.
    store::ManagedObject *objectAt(int row) const;
    int rowOf(const store::ObjectID &id) const;
    // Every row's object (each one loaded).
    QList<store::ManagedObject *> arrangedObjects() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // Emitted after every new set of rows.
    void arranged();

private:
    store::Context *m_context;
    QRVShownRows *m_shown; // the rows' objects as their cells show them
    QString m_imageKey;
    QList<store::ObjectID> m_ids;
};

#pragma once

#include "store/FetchRequest.h"
#include "store/ObjectID.h"
#include "store/Predicate.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

namespace store {
class Context;
class ManagedObject;
} // namespace store

// The rows of the person and studio lists, as the ids of their Person or Company rows in display
// order. What a row's cell shows, its name and its picture's path, is read from the store when the
// row is first asked for, those two columns only, without making the object and its long texts
// (a biography, an overview), and kept for the rows last shown until the main context changes;
// while the main context holds unsaved changes, the cell shows them as they stand from its objects,
// and nothing is kept. The row's object (ObjectRole, objectAt()) is the main context's, for the
// selection and the inspector. Main thread only, except arrange().
class QRVGenericListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        ObjectRole = Qt::UserRole + 1, // the row (store::ManagedObject *)
        ImagePathRole,                 // the TMDb image path of the row's picture (null for none)
    };

    // imageKey: the attribute holding the picture's path ("profile_path", "logo_path").
    QRVGenericListModel(store::Context *context, QString imageKey, QObject *parent = nullptr);

    // The attributes a list is searched and sorted by (its search field matches names, and it is
    // sorted by name): a read of the list's rows fetches these alone (FetchRequest's
    // propertiesToFetch), and a row whose search or sort uses another reads its whole row then.
    static QStringList listedProperties() { return {QStringLiteral("name")}; }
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
    // What a row's cell shows: its name (display and tool tip) and its picture's path.
    struct ShownValues {
        QVariant name, image;
    };
    // The row's shown values (null past the rows), read at its first use since the main context
    // last changed.
    const ShownValues *shownValues(int row) const;
    // The row's shown values read from the store; none when it is gone or could not be read (then
    // logged).
    ShownValues readValues(const store::ObjectID &id) const;
    void forgetShownValues() const;

    store::Context *m_context;
    QString m_imageKey;
    QList<store::ObjectID> m_ids;
    mutable QHash<store::ObjectID, ShownValues> m_kept; // of the rows last shown
    mutable qsizetype m_keptCharacters = 0;             // the characters of their names and paths
    mutable ShownValues m_unsaved; // the last row read while the main context held changes
};

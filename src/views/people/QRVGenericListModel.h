#pragma once

#include "store/FetchRequest.h"
#include "store/ObjectID.h"
#include "store/Predicate.h"

#include <QAbstractListModel>
#include <QList>

namespace store {
class ManagedObject;
}

// The rows of the person and studio lists: the content (Person or Company rows of the main
// context), narrowed by the search predicate and ordered by the list's sort descriptors.
// Main thread only.
class QRVGenericListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        ObjectRole = Qt::UserRole + 1, // the row (store::ManagedObject *)
        ImagePathRole,                 // the TMDb image path of the row's picture (null for none)
    };

    // imageKey: the attribute holding the picture's path ("profile_path", "logo_path").
    explicit QRVGenericListModel(QString imageKey, QObject *parent = nullptr);

    void setContent(const QList<store::ManagedObject *> &content);
    QList<store::ManagedObject *> content() const { return m_content; }
    // Evaluated in memory on each row; null keeps every row.
    void setSearchPredicate(const store::Predicate &predicate);
    store::Predicate searchPredicate() const { return m_search; }
    void setSortDescriptors(const QList<store::SortDescriptor> &sort);
    QList<store::SortDescriptor> sortDescriptors() const { return m_sort; }

    store::ManagedObject *objectAt(int row) const;
    int rowOf(const store::ObjectID &id) const;
    QList<store::ManagedObject *> arrangedObjects() const { return m_arranged; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // Emitted after every rearrangement (content, search or order changed).
    void arranged();

private:
    void rearrange();

    QString m_imageKey;
    QList<store::ManagedObject *> m_content;
    QList<store::ManagedObject *> m_arranged;
    store::Predicate m_search;
    QList<store::SortDescriptor> m_sort;
};

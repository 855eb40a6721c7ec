#pragma once

#include <QAbstractListModel>
#include <QList>

class File;

// A list of File rows in the order given (the inspector's file table). The files belong to their
// context; the owner sets a new list before any of them goes away. GUI thread only.
class QRVFileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QRVFileListModel(QObject *parent = nullptr);

    void setFiles(const QList<File *> &files);
    const QList<File *> &files() const { return m_files; }
    File *fileAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the file's name; ToolTipRole: the name and the folder.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<File *> m_files;
};

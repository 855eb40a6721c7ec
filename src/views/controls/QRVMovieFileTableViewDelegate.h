#pragma once

#include "views/controls/QRVMovieFileCellContent.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

class File;

class QRVFileListModel;
class QRVMovieFileTableViewDelegate;
class QRVTableView;

// Draws one row of the inspector's file list: the rounded selection, the file type's icon, the
// name, the technical badges, the subtitle flags (embedded in grey, external in colour) with the
// "more" icon, and the fading separator. Badges, flags and the "more" icon carry tool tips.
class QRVMovieFileTableCellView : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    explicit QRVMovieFileTableCellView(QRVMovieFileTableViewDelegate *owner);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where each badge, flag and the "more" icon go in a row rectangle, with their tool tips.
    struct Spot {
        QRect rect;
        QString toolTip;
    };
    static QList<Spot> spots(const QRect &row, const QRVMovieFileCellContent &content);
    // The width of the badge and flag strip in a row rectangle.
    static int stripWidth(const QRect &row);

private:
    QRVMovieFileTableViewDelegate *m_owner;
};

// The inspector's file list: fills each row of the table from the file list model, keeps the
// subtitle preferences, and follows the selection for the Open With menu. GUI thread only.
//
// Use: make it once with the model of the title's File rows, the Open With menu and the window for
// error sheets; setTableView() installs it on the table; call updateSettings() at start and
// whenever the subtitle preferences change. With exactly one file selected, selectedFileChanged()
// tells the owner to fill the Open With menu (QRVLauncher), whose items call
// openFileWithSpecialApp() with the application's desktop-file id.
class QRVMovieFileTableViewDelegate : public QObject {
    Q_OBJECT
public:
    QRVMovieFileTableViewDelegate(QRVFileListModel *fileController, QMenu *playWithMenu,
                                  QWidget *parentWindow, QObject *parent = nullptr);

    // Shows the model in the table with this delegate's rows (row height, no grid, no header).
    void setTableView(QRVTableView *table);
    QRVTableView *tableView() const { return m_table; }
    QRVFileListModel *fileController() const { return m_fileController; }
    QMenu *playWithMenu() const { return m_playWithMenu; }

    // Re-reads the subtitle preferences; rows drawn afterwards use them.
    void updateSettings();
    QRVSubtitleSettings settings() const { return m_settings; }

    // What a row shows in a table `width` pixels wide (the flags that find no room there go into
    // the "more" list); a negative width: as much as the rule allows.
    QRVMovieFileCellContent contentForRow(int row, int width = -1) const;

    // The one selected file; null with none or several selected.
    File *selectedFile() const;
    // Opens the selected file with an application (a desktop-file id or name); errors become
    // sheets on the window. Nothing unless exactly one file is selected.
    void openFileWithSpecialApp(const QString &application);

signals:
    // Exactly one file is now selected (not sent for none or several).
    void selectedFileChanged(File *file);

private:
    void tableViewSelectionDidChange();

    QRVFileListModel *m_fileController;
    QPointer<QMenu> m_playWithMenu;
    QPointer<QWidget> m_parentWindow;
    QPointer<QRVTableView> m_table;
    QRVSubtitleSettings m_settings;
};

#include "core/QRVCommon.h"

#include "core/QRVTableHeaderCell.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>

namespace {

const QString kLostNetworkMessage = QStringLiteral("No network connection available");

// One lost-network sheet per window kind; the generation tells a stale completion from a newer sheet.
struct LostNetworkSheet {
    bool shown = false;
    quint64 generation = 0;
    QPointer<QWidget> window;
};
LostNetworkSheet s_mainSheet;
LostNetworkSheet s_sideSheet;

void showLostNetworkSheet(LostNetworkSheet &sheet, QWidget *window)
{
    if (sheet.shown)
        return;
    sheet.shown = true;
    sheet.window = window;
    const quint64 generation = ++sheet.generation;
    AlertPresenter::current()->runSheet(QRVCommon::lostNetworkConnectionWarningAlert(), window,
                                        [&sheet, generation](int) {
                                            if (sheet.generation == generation)
                                                sheet.shown = false;
                                        });
}

void endLostNetworkSheet(LostNetworkSheet &sheet)
{
    if (!sheet.shown)
        return;
    sheet.shown = false;
    ++sheet.generation;
    // The presenter shows sheets as window-modal message boxes; close the one on this window.
    QList<QMessageBox *> boxes;
    if (sheet.window)
        boxes = sheet.window->window()->findChildren<QMessageBox *>();
    else
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w))
                boxes.append(box);
    for (QMessageBox *box : boxes) {
        if (box->isVisible() && box->text() == kLostNetworkMessage)
            box->done(Alert::FirstButtonReturn);
    }
}

QTableView *tableOf(const QAction *item)
{
    return qobject_cast<QTableView *>(item ? item->property("qrvTable").value<QObject *>() : nullptr);
}

} // namespace

namespace QRVCommon {

Alert alertWithMessageText(const QString &message, const QString &defaultButton,
                           const QString &alternateButton, const QString &otherButton,
                           const QString &informativeText)
{
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informativeText.isNull() ? QStringLiteral("") : informativeText;
    for (const QString *title : {&defaultButton, &alternateButton, &otherButton}) {
        if (!title->isNull())
            alert.buttons.append(*title);
    }
    alert.style = Alert::Style::Warning;
    return alert;
}

Alert lostNetworkConnectionWarningAlert()
{
    Alert alert = alertWithMessageText(
        kLostNetworkMessage, QStringLiteral("OK"), QString(), QString(),
        QStringLiteral(
            "A working internet connection is needed for data retrieval and synchronisation. Please "
            "check your network settings and retry again."));
    alert.style = Alert::Style::Critical;
    return alert;
}

void showLostNetworkConnectionWarning(QWidget *window)
{
    showLostNetworkSheet(s_mainSheet, window);
}

void showLostNetworkConnectionWarningForSideWindow(QWidget *window)
{
    QPointer<QWidget> target(window);
    dispatchMain([target, hadWindow = window != nullptr] {
        if (hadWindow && !target)
            return;
        showLostNetworkSheet(s_sideSheet, target);
    });
}

bool isLostNetworkWarningShown()
{
    return s_mainSheet.shown;
}

bool isLostNetworkWarningForSideWindowShown()
{
    return s_sideSheet.shown;
}

// Called by setConnected(true), on the main thread.
void endLostNetworkSheets()
{
    endLostNetworkSheet(s_mainSheet);
    endLostNetworkSheet(s_sideSheet);
}

QWidget *sheetParent(QWidget *view)
{
    if (!view)
        return nullptr;
    QWidget *own = view->window();
    if (own->windowModality() != Qt::WindowModal || !own->parentWidget())
        return nullptr;
    QWidget *holder = own->parentWidget()->window();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w != own && w == holder)
            return w;
    }
    return nullptr;
}

void initializeTableView(QTableView *table, int firstColumn, const QString &settingName)
{
    if (!table)
        return;
    UserDefaults *defaults = UserDefaults::standard();
    if (!defaults->boolForKey(settingName)) {
        initializeTableViewSetHidden(table, firstColumn, false);
        defaults->setBool(settingName, true);
    }
    initTableViewHeaders(table);
}

void initializeTableViewSetHidden(QTableView *table, int firstColumn, bool hidden)
{
    if (!table)
        return;
    for (int c = firstColumn; c < firstColumn + 3; ++c)
        table->setColumnHidden(c, hidden);
}

void initTableViewHeaders(QTableView *table)
{
    if (!table || !table->model())
        return;
    QHeaderView *old = table->horizontalHeader();
    const int n = table->model()->columnCount();

    // The new header starts from defaults: carry over what the old one knew.
    QList<int> sizes;
    QList<bool> hidden;
    for (int c = 0; c < n; ++c) {
        sizes.append(old->sectionSize(c));
        hidden.append(old->isSectionHidden(c));
    }
    auto *header = new QRVTableHeaderCell(Qt::Horizontal, table);
    header->setSectionsClickable(old->sectionsClickable());
    header->setSectionsMovable(old->sectionsMovable());
    header->setStretchLastSection(old->stretchLastSection());
    header->setSortIndicatorShown(old->isSortIndicatorShown());
    header->setSortIndicator(old->sortIndicatorSection(), old->sortIndicatorOrder());
    table->setHorizontalHeader(header);
    header->setFixedHeight(23);
    for (int c = 0; c < n; ++c) {
        header->resizeSection(c, sizes.at(c));
        header->setSectionHidden(c, hidden.at(c));
    }

    auto *menu = new QMenu(header);
    for (int visual = 0; visual < n; ++visual) {
        const int column = header->logicalIndex(visual);
        const QString identifier =
            table->model()->headerData(column, Qt::Horizontal, ColumnIdentifierRole).toString();
        const QString text = table->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (identifier == QLatin1String("icon"))
            continue;
        if (identifier == QLatin1String("title")) {
            QAction *item = menu->addAction(text.trimmed());
            item->setCheckable(true);
            item->setChecked(true);
            item->setEnabled(false);
            continue;
        }
        QAction *item = menu->addAction(text);
        item->setCheckable(true);
        item->setChecked(!table->isColumnHidden(column));
        item->setData(column);
        item->setProperty("qrvTable", QVariant::fromValue<QObject *>(table));
        QObject::connect(item, &QAction::triggered, item, [item] { toggleColumnVisibility(item); });
    }
    menu->addSeparator();
    QAction *showAll = menu->addAction(QStringLiteral("Show all"));
    showAll->setProperty("qrvTable", QVariant::fromValue<QObject *>(table));
    QObject::connect(showAll, &QAction::triggered, showAll, [showAll] { restoreDefaults(showAll); });
    header->setHeaderMenu(menu);
}

void toggleColumnVisibility(QAction *item)
{
    QTableView *table = tableOf(item);
    if (!table)
        return;
    const int column = item->data().toInt();
    table->setColumnHidden(column, !table->isColumnHidden(column));
    item->setChecked(!table->isColumnHidden(column));
}

void restoreDefaults(QAction *item)
{
    QTableView *table = tableOf(item);
    if (!table || !table->model())
        return;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        table->setColumnHidden(c, false);
    auto *menu = qobject_cast<QMenu *>(item->parent());
    if (!menu)
        return;
    for (QAction *other : menu->actions()) {
        if (other != item && other->isCheckable())
            other->setChecked(true);
    }
}

} // namespace QRVCommon

// The global-filter popover.
#include "mainwindow/QRVMainFormController.h"

#include "core/QRVCommonFilter.h"
#include "mainwindow/QRVIcons.h"
#include "mainwindow/QRVPopoverMenu.h"
#include "platform/Dispatch.h"

#include <QPointer>

// Lets the user pick one global filter from a popover and brings the window in line with it. The
// choices are built as property maps, with All Files marked as both the selected and the reset
// entry. showFilterPopover makes the popover on its first call and after that only toggles it. On
// closing, the popover hands back the map of the chosen row, which supplies the filter tag as well
// as the button's icon and tooltip.
QVariantList QRVMainFormController::globalFilterMenuItems()
{
    namespace Key = QRVPopoverMenuKey;
    const auto item = [](const char *title, const char *toolTip, const char *image, int tag, bool selected) {
        return QVariantMap{{Key::Title, QString::fromUtf8(title)},
                           {Key::ToolTip, QString::fromUtf8(toolTip)},
                           {Key::Image, QRVIcons::named(QString::fromLatin1(image))},
                           {Key::Selected, selected ? 1 : 0},
                           {Key::Reset, selected ? 1 : 0},
                           {Key::Tag, tag}};
    };
    return {
        item("Watched Files", "Show only watched items", "watchedTemplate", QRVGlobalFilterWatched, false),
        item("Paused Files", "Show only paused items", "playingTemplate", QRVGlobalFilterInProgress, false),
        item("Unwatched Files", "Show only unwatched items", "unwatchedTemplate", QRVGlobalFilterUnwatched,
             false),
        item("Watchlist", "Show watchlist items", "watchlistTemplate", QRVGlobalFilterWatchlist, false),
        item("All Files", "Show all items", "harddiskTemplate", QRVGlobalFilterAllItems, true)};
}

void QRVMainFormController::showFilterPopover()
{
    if (!m_popoverMenuViewController) {
        m_popoverMenuViewController = std::make_unique<QRVPopoverMenuViewController>();
        QPointer<QRVMainFormController> self(this);
        m_popoverMenuViewController->setPopopCloseBlock([self](const QVariantMap &chosen) {
            // The work is queued, so the controller is tested when it runs and not when the
            // popover closes.
            dispatchMain([self, chosen] {
                namespace Key = QRVPopoverMenuKey;
                // No row chosen leaves the filter as it is.
                if (!self || chosen.isEmpty())
                    return;
                const int v = chosen.value(Key::Tag).toInt();
                // Choosing the filter already in force would only cause a needless reload.
                if (v == QRVCommon::Filter::globalFilter())
                    return;
                // Set before updateLocalData, so that the refresh runs with the new filter in
                // place.
                QRVCommon::Filter::setGlobalFilter(v);
                self->updateLocalData();
                // Tag 0 counts as no filter: the button goes back to its plain icon, while other
                // tags show the icon of their row.
                self->m_filterButton->setFilterState(v != 0);
                self->m_filterButton->setIcon(v != 0 ? chosen.value(Key::Image).value<QIcon>()
                                                     : QRVIcons::named(QStringLiteral("filterTemplate")));
                self->m_filterButton->setToolTip(chosen.value(Key::Title).toString());
            });
        });
        m_popoverMenuViewController->setMenuItems(globalFilterMenuItems());
    }
    if (m_popoverMenuViewController->isShown())
        m_popoverMenuViewController->close();
    else
        m_popoverMenuViewController->showRelativeTo(m_filterButton);
}

/*
 * Finds the window a sheet is attached to, starting from any widget inside the sheet.
 */
#include "desktop/QRVSheetParent.h"

#include <QApplication>
#include <QWidget>

namespace QRVCommon::Sheets {

QWidget *sheetParent(QWidget *view)
{
    if (!view)
        return nullptr;
    QWidget *own = view->window();
    if (own->windowModality() != Qt::WindowModal || !own->parentWidget())
        return nullptr;
    // The sheet's parent may be a widget deep inside the holder, so that widget's window is
    // compared.
    QWidget *holder = own->parentWidget()->window();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w != own && w == holder)
            return w;
    }
    return nullptr;
}

} // namespace QRVCommon::Sheets

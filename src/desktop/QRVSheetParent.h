#pragma once

class QWidget;

namespace QRVCommon::Sheets {

// The window that holds `view`'s window as a sheet (a window-modal child window); nullptr if none.
QWidget *sheetParent(QWidget *view);

} // namespace QRVCommon::Sheets

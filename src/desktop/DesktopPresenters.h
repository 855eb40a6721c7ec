#pragma once

// Makes the desktop's widgets the default presenters of alerts (QMessageBox) and file panels
// (QFileDialog) and the source of folder icons. Called once a QApplication exists, before the
// first window opens; a test may still set its own presenters over them.
void installDesktopPresenters();

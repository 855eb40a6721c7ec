#pragma once

#include <QString>

class QWidget;
class File;
class Movie;

// Opening files, revealing them and file information (QRVCommon toolbox).
namespace QRVCommon::Files {

// Opens the file with its default application, or with `application` (a desktop-file id such as
// "org.videolan.VLC.desktop", or an application's name). Errors become sheets on `parentWindow`
// unless suppressed. Answers whether it opened.
bool openFile(File *file, QWidget *parentWindow, bool suppressError, const QString &application = QString());
// Opens the first of the title's files (sorted by name) that opens; a sheet when none does.
void openMovie(Movie *movie, QWidget *parentWindow, const QString &application = QString());
// Selects the file in a file-manager window (the folder opens when no file manager answers; an
// alert on parentWindow when nothing can open it either).
void showFileInFinder(File *file, QWidget *parentWindow);
// Shows the file manager's properties window for the file (the folder opens as a fallback, as
// above).
void getFileInfo(File *file, QWidget *parentWindow);
// Selects a file or folder in a file-manager window, without waiting for the file manager; its
// folder opens when none answers, and an alert on parentWindow says when nothing can show it.
void showInFileManager(const QString &path, QWidget *parentWindow);
void showFileCouldNotBeOpenedError(QWidget *parentWindow);
void showFileDoesNotHaveDefaultAppError(QWidget *parentWindow); // nothing without a window

} // namespace QRVCommon::Files

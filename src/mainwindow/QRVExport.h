#pragma once

#include <QChar>
#include <QString>

class QWidget;
namespace store {
class Context;
class ManagedObject;
} // namespace store

// Writes every catalogued file of one Location, with its technical data and its title, into a
// CSV file the user names. Made per export; deletes itself when the save dialog has been answered.
class QRVExport {
public:
    QRVExport() = default;

    // Asks for the file on `parentWindow` and writes it; failures are shown as sheets there.
    void exportLocation(store::ManagedObject *location, QWidget *parentWindow, store::Context *context);

    // nil for a null string; otherwise the text with every double quote doubled, between quotes.
    static QString stringByAddingQuatationsMarks(const QString &string);

    // ";" where the decimal separator of the current locale is ",", else ",".
    static QChar separatorForCurrentLocale();

    // The whole file for the Location's files; false (and no text) when the files cannot be read.
    static bool csvForLocation(store::Context *context, store::ManagedObject *location, QChar separator,
                               QString *csv, QString *errorText = nullptr);

    // Writes `csv` to `path` (symbolic links resolved) in one step, replacing an older file.
    static bool writeFile(const QString &path, const QString &csv, QString *errorText = nullptr);
};

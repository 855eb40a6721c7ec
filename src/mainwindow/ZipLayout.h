#pragma once

// Where the entries of a zip archive lie in it, read from its central directory: a small, fixed
// structure (the end-of-central-directory record, with its zip64 form, then one header per entry)
// read here with every length checked against the file, so that a restore can refuse entries that
// share their bytes, which the zip library reading the archive does not tell.

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace ZipLayout {

struct Entry {
    QByteArray name;  // as recorded, undecoded
    qint64 begin = 0; // its local header
    qint64 end = 0;   // one past the last byte of its data as stored
};

// Reads the entries of the archive on `device` (open for reading, random access), at most
// maxEntries of them. False, with *problem set to a clause, when the directory cannot be read,
// holds more entries, or does not hold together.
bool read(QIODevice *device, qint64 maxEntries, QList<Entry> *entries, QString *problem);

// The two entries whose local headers and data share bytes, as a clause; empty when none do.
QString overlap(QList<Entry> entries);

} // namespace ZipLayout

#pragma once

#include "mediadata/QRVAVAsset.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QIODevice;

// One item of an MP4 'ilst' tag list (moov/udta/meta/ilst or moov/meta/ilst), with its first 'data'
// value. Cover art ('covr') is skipped.
struct Mp4TagItem {
    QString key;          // the atom type, Latin-1 decoded ("©too", "tvsh"); "----" items: "----:mean:name"
    quint32 dataType = 0; // the 'data' atom's well-known type (1 UTF-8, 2 UTF-16, 21 signed integer, ...)
    QByteArray data;      // the value's bytes

    // "itsk/" followed by the key, the identifier form the collect operation compares.
    QString identifier() const { return QStringLiteral("itsk/") + key; }
    QString stringValue() const;               // text types (and numbers as text); empty otherwise
    std::optional<qint64> numberValue() const; // integer types (and text that is a whole number)
    QDateTime dateValue() const;               // a text value that reads as an ISO 8601 date
};

// A small, bounded reader of MP4/M4V/MOV tag atoms. It reads only box headers on the way to the
// tag list and never trusts a size: every box must lie inside its parent and the file, nesting
// is limited, and oversized values are skipped.
class Mp4TagReader {
public:
    // Answers false (with errorString()) when the file cannot be read or is not an ISO media file,
    // or when the way to the tag list is corrupt. A file without tags answers true and no items.
    bool read(const QString &path);
    bool readData(const QByteArray &bytes); // the same over bytes in memory

    const QList<Mp4TagItem> &items() const { return m_items; }
    const Mp4TagItem *item(const QString &key) const;
    QString errorString() const { return m_error; }

    static constexpr int maxDepth = 12;
    static constexpr int maxItems = QRVAVAsset::maxITunesItems;
    static constexpr qint64 maxValueSize = 1 << 20;

private:
    bool readFrom(QIODevice &device);
    bool walk(QIODevice &device, qint64 begin, qint64 end, int depth, const QByteArray &parent);
    bool readList(QIODevice &device, qint64 begin, qint64 end, int depth);
    bool readItem(QIODevice &device, const QByteArray &type, qint64 begin, qint64 end, int depth);

    QList<Mp4TagItem> m_items;
    QString m_error;
    bool m_sawMovie = false;
};

/*
 * Looks headers up by scanning the received list in order, ignoring case, so repeated names keep
 * their sequence.
 */
#include "platform/UrlResponse.h"

QByteArray UrlResponse::header(const QByteArray &name) const
{
    QByteArray value;
    bool found = false;
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A flag, not the text so far, decides the separator: values "" and "b" give ", b".
        if (found)
            value += ", ";
        value += h.second;
        found = true;
    }
    return value;
}

bool UrlResponse::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

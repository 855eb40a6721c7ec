#include "mediadata/LoggedName.h"

namespace {

// The length of the valid UTF-8 sequence at data[i], 0 when none starts there.
int sequenceLength(const unsigned char *data, qsizetype i, qsizetype size)
{
    const unsigned char lead = data[i];
    if (lead < 0x80)
        return 1;
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > size || data[i + 1] < low || data[i + 1] > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (data[i + k] < 0x80 || data[i + k] > 0xBF)
            return 0;
    }
    return length;
}

// A control character: C0, DEL, or C1 (U+0080 to U+009F, encoded as 0xC2 0x80 to 0xC2 0x9F); or a
// bidirectional control, which reorders what a terminal shows after it: U+061C (0xD8 0x9C), U+200E
// and U+200F (0xE2 0x80 0x8E/0x8F), U+202A to U+202E (0xE2 0x80 0xAA to 0xAE) and U+2066 to U+2069
// (0xE2 0x81 0xA6 to 0xA9).
bool isControl(const unsigned char *data, qsizetype i, int length)
{
    switch (length) {
    case 1:
        return data[i] < 0x20 || data[i] == 0x7F;
    case 2:
        return (data[i] == 0xC2 && data[i + 1] <= 0x9F) || (data[i] == 0xD8 && data[i + 1] == 0x9C);
    case 3: {
        if (data[i] != 0xE2)
            return false;
        const unsigned char second = data[i + 1], third = data[i + 2];
        return (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
               (second == 0x81 && third >= 0xA6 && third <= 0xA9);
    }
    default:
        return false;
    }
}

void appendEscaped(QByteArray &out, unsigned char byte)
{
    out += "\\x" + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
}

} // namespace

namespace loggedname {

QString escaped(const QByteArray &name, bool *valid)
{
    const auto *data = reinterpret_cast<const unsigned char *>(name.constData());
    QByteArray out;
    out.reserve(name.size());
    bool clean = true;
    for (qsizetype i = 0; i < name.size();) {
        const int length = sequenceLength(data, i, name.size());
        if (length == 0) {
            appendEscaped(out, data[i]);
            clean = false;
            ++i;
        } else if (isControl(data, i, length)) {
            for (int k = 0; k < length; ++k)
                appendEscaped(out, data[i + k]);
            i += length;
        } else {
            out.append(name.constData() + i, length);
            i += length;
        }
    }
    if (valid)
        *valid = clean;
    return QString::fromUtf8(out);
}

} // namespace loggedname

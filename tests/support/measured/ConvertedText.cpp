#include "tests/support/measured/ConvertedText.h"

#include <QString>

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<bool> counting{false};
std::atomic<qsizetype> counted{0};

} // namespace

namespace ConvertedText {

void start()
{
    counted = 0;
    counting = true;
}

qsizetype stop()
{
    counting = false;
    return counted.load();
}

} // namespace ConvertedText

// Takes the place of Qt Core's for the test program: notes the text's length and calls Qt's own,
// found as the next definition of the same symbol.
QString QString::fromUtf8(QByteArrayView utf8)
{
    using Function = QString (*)(QByteArrayView);
    static const auto qt =
        reinterpret_cast<Function>(dlsym(RTLD_NEXT, "_ZN7QString8fromUtf8E14QByteArrayView"));
    if (!qt)
        qFatal("ConvertedText: Qt's QString::fromUtf8 is not found");
    if (counting)
        counted += utf8.size();
    return qt(utf8);
}

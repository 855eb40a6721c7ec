/*
 * Keeps one replaceable icon callback in a function-local static, made on first use, and returns a
 * null image while it is empty.
 */
#include "platform/FolderIcon.h"

namespace {
FolderIcon::Provider &provider()
{
    static FolderIcon::Provider p;
    return p;
}
} // namespace

namespace FolderIcon {

void setProvider(Provider p)
{
    provider() = std::move(p);
}

bool isAvailable()
{
    return bool(provider());
}

QImage image(const QString &path, int size)
{
    return provider() ? provider()(path, size) : QImage();
}

} // namespace FolderIcon

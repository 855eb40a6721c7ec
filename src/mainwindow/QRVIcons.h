#pragma once

#include <QIcon>
#include <QString>

// The main window's template images, drawn in code so they look the same on every desktop
// theme (and offscreen, where icon themes are empty). Unknown names give a null icon.
namespace QRVIcons {
QIcon named(const QString &name);
// A small badge with a short text (country codes, genre initials).
QIcon badge(const QString &text, bool colour);
} // namespace QRVIcons

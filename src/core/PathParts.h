#pragma once

// The parts of a path as a text, read from the string alone (the disk is not asked), in time that
// follows its length: what QFileInfo's fileName(), suffix() and path() answer for an ordinary path,
// and the right parts of one of any length (a stored name or path may be 64 KiB long, and
// QFileInfo's answers are wrong for one longer than 32,767 characters). Each part is a view into
// the path given (or a constant), valid while that is.
#include <QStringView>

namespace PathParts {

// What follows the last "/" ("" for a path that ends with one); the whole path when there is none.
QStringView fileName(QStringView path);

// What follows the last "." of the file name ("gz" of "a.tar.gz", "hidden" of ".hidden"); null
// when the name has no ".", empty when it ends with one (and for an empty path).
QStringView suffix(QStringView path);

// The folder: what precedes the last "/", "/" when that is the first character, "." when there is
// none; empty for an empty path.
QStringView folder(QStringView path);

// Whether `suffix` can be a file's on this system: a file name, of at most NAME_MAX bytes in
// UTF-8, holds it after a ".". A longer text names no type a file can have. Its cost is bounded,
// however long the text.
bool canBeFileSuffix(QStringView suffix);

} // namespace PathParts

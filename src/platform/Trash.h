#pragma once

#include <QString>

// Moves files and folders to the desktop Trash through GIO.
class Trash {
public:
    // Returns true on success; on failure sets *error (when given) to a readable message.
    static bool moveToTrash(const QString &path, QString *error = nullptr);
};

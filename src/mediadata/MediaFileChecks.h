#pragma once

class QString;

// True only for a regular file (following symbolic links): folders, pipes and devices would make a
// media parser fail or block.
bool isRegularMediaFile(const QString &path);

#pragma once

#include <QString>

// The launcher badge: com.canonical.Unity.LauncherEntry "Update" with count and count-visible.
// Without a session bus it logs once and does nothing.
class DockBadge {
public:
    virtual ~DockBadge();

    // Empty label hides the badge; a number shows it as the count.
    virtual void setBadgeLabel(const QString &label) = 0;

    static DockBadge *current();
    // Not owned; nullptr restores the D-Bus implementation.
    static void setCurrent(DockBadge *badge);
};

#pragma once

#include <QString>

#include <optional>

namespace testsupport {

// Runs this test executable again inside a session bus of its own (dbus-run-session) with a
// temporary HOME, XDG data, config and runtime folders, so that it needs no desktop session and
// never touches the user's. `prelude` is a shell command run inside first (a daemon to start).
// Answers the child's exit code; nullopt when this process already is that child (marked by the
// environment variable `marker`).
std::optional<int> rerunInPrivateSessionBus(int argc, char **argv, const char *marker,
                                            const QString &prelude = QString());

} // namespace testsupport

#pragma once

#include "mainwindow/QRVMainWindowHooks.h"

// The Sidekick window as the main window drives it, reading the store of `mainContext`.
std::unique_ptr<QRVSidekickHook> makeSidekickController(store::Context *mainContext);

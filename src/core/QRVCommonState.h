#pragma once

#include <QString>

// The process-wide flags of the QRVCommon toolbox: touch bar, scanning busy, connected, the image
// browser's identity and the TV Shows view settings. Flags are atomic (read from worker threads).
namespace QRVCommon::State {

// Linux has no touch bar: stays false unless set, and no touch-bar buttons are ever built.
void setTouchBarAvailable(bool available);
bool touchBarAvailable();
void setScanningIsBusy(bool busy);
bool scanningIsBusy();
// Stores the flag; true also ends the visible lost-network sheets. Main thread only.
void setConnected(bool connected);
bool isConnected();

// TV Shows view settings; the setters answer whether the value changed.
bool setShowEpisodeNumber(bool show);
bool showEpisodeNumber();
bool setThumbnailType(int type);
int thumbnailType();

// A fresh identity for browser thumbnails (a new UUID string).
void setImageBrowserUID();
QString getImageBrowserUID();

} // namespace QRVCommon::State

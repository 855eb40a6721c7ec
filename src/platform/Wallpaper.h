#pragma once

#include <QString>

#include <functional>

// Sets the desktop picture through the desktop portal's wallpaper interface over D-Bus
// (org.freedesktop.portal.Wallpaper). Every call is asynchronous: answers arrive on the main thread
// and nothing waits on the bus. Where no portal answers, available() answers false.
class Wallpaper {
public:
    using Answer = std::function<void(bool ok, const QString &error)>;

    virtual ~Wallpaper();

    // Asks whether a portal offers the interface; `answer` runs on the main thread (error empty).
    virtual void probe(std::function<void(bool available)> answer) = 0;
    // Asks the portal to make the image file the desktop background. Main thread.
    virtual void setWallpaperFile(const QString &filePath, Answer answer) = 0;

    // The process-wide implementation (the portal unless a test set another).
    static Wallpaper *current();
    // Not owned; nullptr restores the portal implementation.
    static void setCurrent(Wallpaper *wallpaper);
};

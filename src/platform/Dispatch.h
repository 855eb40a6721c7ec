#pragma once

#include <functional>

// Main-queue and global-queue dispatch. The main thread is the thread of QCoreApplication.

// Runs fn later on the main thread (always queued, even when called there).
void dispatchMain(std::function<void()> fn);
// Runs fn on the main thread after `ms` milliseconds.
void dispatchMainAfter(int ms, std::function<void()> fn);
// Runs fn on the main thread and waits for it; runs it at once when already there.
void dispatchMainSync(const std::function<void()> &fn);
// Runs fn on a pooled background thread (QThreadPool::globalInstance()).
void dispatchGlobal(std::function<void()> fn);
bool isMainThread();

class QObject;
// Gives a process-wide object made on any thread to the main thread (its signals' home).
void moveToMainThread(QObject *object);
template <class T> T *onMainThread(T *object)
{
    moveToMainThread(object);
    return object;
}

/*
 * Sounds the system beep only when the application object is a QApplication, so console runs stay
 * silent.
 */
#include "platform/SystemSound.h"

#include <QApplication>

void SystemSound::playComplete()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
}

#pragma once

#include "platform/Utf8Locale.h"

#include <QApplication>
#include <QTest>

// The main() of a test program that runs the application as its entry point does: a UTF-8
// LC_CTYPE for the media readers (file names such as "Amélie (2001).mkv"), then the application's
// names, then the test class `TestClass`.
#define CINETROVE_ENTRY_POINT_TEST_MAIN(TestClass)                                                           \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        ensureUtf8Locale();                                                                                  \
        QApplication application(argc, argv);                                                                \
        QApplication::setApplicationName(QStringLiteral("Cinetrove"));                                       \
        QApplication::setOrganizationName(QStringLiteral("quillfen"));                                       \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }

#pragma once

#include <QApplication>

#include <gtest/gtest.h>

// The one QApplication of a GUI test program. It is destroyed after the last
// test, before the program's exit handlers: a static application outlives the
// toolkit's own statics and crashes there once a window has been shown.
inline QApplication &TestApp()
{
    static QApplication *app = nullptr;
    if (!app) {
        static int argc = 1;
        static char name[] = "wek-test";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        struct TAppEnvironment : ::testing::Environment
        {
            explicit TAppEnvironment(QApplication *&app) : App(app) {}
            void TearDown() override
            {
                delete App;
                App = nullptr;
            }
            QApplication *&App;
        };
        ::testing::AddGlobalTestEnvironment(new TAppEnvironment(app));
    }
    return *app;
}

// The widget tests need one application object; they draw off screen unless told otherwise
// (CTest sets the platform too, but test discovery runs the program without it).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "ui/translations.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the desktop remembers (settings, drafts) goes to a folder of this run's own.
    const QByteArray home =
        QDir::temp()
            .filePath(QStringLiteral("trq05-ui-tests-%1").arg(QCoreApplication::applicationPid()))
            .toUtf8();
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    QApplication application(argc, argv);
    // The widgets speak as a clerk sees them.
    (void)ui::install_translations();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir(QString::fromUtf8(home)).removeRecursively();
    return result;
}

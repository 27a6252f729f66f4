// chronoscope [document] [-N] [--screenshots DIR]
//
// Without a mode the main window opens; with -1, -2, -4 or -5 only that
// analysis window opens for the capture the settings name. --screenshots
// writes PNGs of the main window and the event buffer window into DIR and
// ends (for the offscreen platform).

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <string>
#include <vector>

#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/gui_thread_notifier.h"
#include "viewer/app/ui/main_frame.h"
#include "viewer/app/ui/screenshots.h"
#include "viewer/link/link_thread.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chronoscope"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tracelens"));

    std::vector<std::string> args;
    std::string screenshotFolder;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshots" && i + 1 < argc) {
            screenshotFolder = argv[++i];
            continue;
        }
        args.push_back(arg);
    }

    kvo::GuiThreadNotifier linkNotifier;
    kvo::SetLinkNotifier(&linkNotifier);

    kvo::AppServices services;
    services.startLink = screenshotFolder.empty();
    int exitCode = 0;
    {
        kvo::ChronoscopeApp app(services);
        QObject::connect(&app, &kvo::ChronoscopeApp::EndRequested, &qapp,
                         [](int code) { QCoreApplication::exit(code); });
        if (!screenshotFolder.empty()) {
            exitCode = kvo::WriteScreenshots(app, args, screenshotFolder) ? 0 : 1;
        } else if (app.Start(args)) {
            exitCode = QApplication::exec();
        } else {
            exitCode = app.ExitCode();
        }
        kvo::StopLink();
    }
    kvo::SetLinkNotifier(nullptr);
    return exitCode;
}

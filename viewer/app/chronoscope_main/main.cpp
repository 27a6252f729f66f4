// chronoscope [FILE.kvo] [-N] [--screenshots DIR] | --help | --version
//
// Without a mode the main window opens; with -1, -2, -4 or -5 only that
// analysis window opens, for FILE.kvo or else the capture the settings
// name. --screenshots writes PNGs of the main window and the event buffer
// window into DIR and ends (for the offscreen platform). --help and
// --version need no display.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "kvo_version.h"
#include "viewer/app/chronoscope_command_line.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/command_line_start.h"
#include "viewer/app/ui/gui_thread_notifier.h"
#include "viewer/app/ui/main_frame.h"
#include "viewer/app/ui/screenshots.h"
#include "viewer/app/window_kinds.h"
#include "viewer/link/link_thread.h"

namespace {

kvo::ChronoscopeCommandLine Parse(int argc, char** argv) {
    return kvo::ParseChronoscopeCommandLine(std::vector<std::string>(argv, argv + argc));
}

}  // namespace

int main(int argc, char** argv) {
    // --help and --version before anything needs a display.
    const kvo::ChronoscopeCommandLine early = Parse(argc, argv);
    if (early.version) {
        std::printf("chronoscope %s (window version %s)\n", kKvoVersion,
                    kvo::ProgramVersionText().c_str());
        return 0;
    }
    if (early.help) {
        std::fputs(kvo::ChronoscopeUsage().c_str(), stdout);
        return 0;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Chronoscope"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tracelens"));
    // Qt has taken its own options (-platform, -style, ...) out of argv.
    const kvo::ChronoscopeCommandLine commandLine = Parse(argc, argv);
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "chronoscope: %s\n\n%s", commandLine.error.c_str(),
                     kvo::ChronoscopeUsage().c_str());
        return 2;
    }

    kvo::GuiThreadNotifier linkNotifier;
    kvo::SetLinkNotifier(&linkNotifier);

    const std::string& screenshotFolder = commandLine.screenshotFolder;
    kvo::AppServices services;
    services.startLink = screenshotFolder.empty();
    int exitCode = 0;
    {
        kvo::ChronoscopeApp app(services);
        QObject::connect(&app, &kvo::ChronoscopeApp::EndRequested, &qapp,
                         [](int code) { QCoreApplication::exit(code); });
        if (!screenshotFolder.empty()) {
            exitCode = kvo::WriteScreenshots(app, commandLine.startArgs, screenshotFolder) ? 0 : 1;
        } else if (kvo::StartFromCommandLine(app, commandLine)) {
            exitCode = QApplication::exec();
        } else {
            exitCode = app.Ended() ? app.ExitCode() : 1;
        }
        kvo::StopLink();
    }
    kvo::SetLinkNotifier(nullptr);
    return exitCode;
}

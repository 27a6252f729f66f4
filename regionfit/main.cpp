// Regionfit: with arguments it runs headless, without them the dialog opens.

#include <iostream>
#include <string>
#include <vector>

#include <QApplication>

#include "regionfit/command_line.h"
#include "regionfit/ui/app_icon.h"
#include "regionfit/ui/dialog_services.h"
#include "regionfit/ui/regionfit_app.h"

int main(int argc, char** argv) {
    // Any argument at all selects the headless path, so no QApplication is built there. argv[0] is
    // dropped before parsing.
    if (argc > 1) {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return regionfit::RunCommandLine(args, std::cout, std::cerr);
    }
    // The organisation name, application name and icon are set before the dialog object is built.
    // Run's result becomes the exit status.
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("kvo"));
    QApplication::setApplicationName(QStringLiteral("Regionfit"));
    QApplication::setWindowIcon(regionfit::RegionfitIcon());
    regionfit::QtDialogServices services;
    regionfit::CRegionfitApp app(services);
    return app.Run();
}

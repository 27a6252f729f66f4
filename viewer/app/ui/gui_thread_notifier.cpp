/*
 * Show queues a lambda on the application object, so a fresh QtNotifier shows the text later on
 * the GUI thread; with no application the text is dropped.
 */
#include "viewer/app/ui/gui_thread_notifier.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "viewer/platform/ui/qt_notifier.h"

namespace kvo {

void GuiThreadNotifier::Show(const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [text] { QtNotifier().Show(text); }, Qt::QueuedConnection);
}

}  // namespace kvo

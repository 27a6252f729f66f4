#include "viewer/platform/ui/qt_window_bus_listener.h"

#include <QPointer>

namespace kvo {

QtWindowBusListener::QtWindowBusListener(std::unique_ptr<BusWindow> window, QObject* parent)
    : QObject(parent), window_(std::move(window)) {
    if (!window_)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(window_->Fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QtWindowBusListener::ReadPending);
}

// The notifier goes before the socket it watches.
QtWindowBusListener::~QtWindowBusListener() {
    notifier_.reset();
}

void QtWindowBusListener::ReadPending() {
    // A bounded batch; the notifier fires again while more is waiting.
    if (!window_)
        return;
    // A receiver may delete this listener (a window closing on a message).
    const QPointer<QtWindowBusListener> alive(this);
    for (const BusMessage& message : window_->ReadPending()) {
        emit MessagePosted(message.message, message.wParam, message.lParam);
        if (!alive)
            return;
    }
}

}  // namespace kvo

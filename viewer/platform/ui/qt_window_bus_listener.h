#pragma once
// Delivers the messages posted to a bus window in the GUI thread, as a Qt
// signal, whenever its socket has datagrams waiting.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

#include "viewer/platform/window_bus.h"

namespace kvo {

class QtWindowBusListener : public QObject {
    Q_OBJECT

  public:
    // Takes the window over; it stays findable until the listener goes. A
    // null window gives a listener that never signals.
    explicit QtWindowBusListener(std::unique_ptr<BusWindow> window, QObject* parent = nullptr);
    ~QtWindowBusListener() override;

    // The window listened to; null when none was given.
    BusWindow* Window() const { return window_.get(); }

  signals:
    void MessagePosted(quint32 message, quint64 wParam, qint64 lParam);

  private slots:
    void ReadPending();

  private:
    std::unique_ptr<BusWindow> window_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kvo

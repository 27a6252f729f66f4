/*
 * Tests QtWindowBusListener, which holds a window registered on a WindowBus and reports each
 * message posted to it as the Qt signal MessagePosted. The signal carries the message number and
 * two values. Delivery goes through the event loop, so the tests spin it while waiting. Destroying
 * the listener takes the window off the bus. A receiver may delete the listener inside its slot,
 * after which the second queued message is never delivered.
 */
#include "viewer/platform/ui/qt_window_bus_listener.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace kvo {
namespace {

TEST(QtWindowBusListener, SignalsPostedMessagesInTheGuiThread) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    MessageRegistry registry;
    const uint32_t refresh =
        registry.Register("UWM_REFRESH-{4E7F6EC1-6ADC-11d3-BC36-006067709675}");
    // The bus folder lies inside a temporary folder, so the test registers nothing in the user's
    // real bus folder.
    WindowBus bus((root.path() + "/tracelens-windows").toStdString(), registry);

    // The listener takes the registered window. After it is destroyed, the window can no longer be
    // found.
    auto listener =
        std::make_unique<QtWindowBusListener>(bus.RegisterWindow("Tracelens Event Buffer"));
    ASSERT_NE(listener->Window(), nullptr);
    QSignalSpy spy(listener.get(), &QtWindowBusListener::MessagePosted);

    // A title is matched by any part of it, so "Event Buffer" reaches the registered window.
    ASSERT_TRUE(bus.PostToTitle("Event Buffer", {refresh, 1, 0}));
    ASSERT_TRUE(bus.PostToTitle("Event Buffer", {1034, 0, 0}));
    // Waits at most 100 × 100 ms while the event loop runs, since the signals are only emitted
    // from that loop.
    for (int i = 0; i < 100 && spy.count() < 2; ++i)
        spy.wait(100);
    ASSERT_EQ(spy.count(), 2);
    // The first argument is the message number. The second carries the post's first value (1
    // here), and messages arrive in the order they were posted.
    EXPECT_EQ(spy[0][0].value<quint32>(), refresh);
    EXPECT_EQ(spy[0][1].value<quint64>(), 1u);
    EXPECT_EQ(spy[1][0].value<quint32>(), 1034u);

    // Gone with its listener.
    listener.reset();
    EXPECT_FALSE(bus.FindWindow("Event Buffer"));
}

TEST(QtWindowBusListener, AReceiverMayDeleteTheListener) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    MessageRegistry registry;
    WindowBus bus((root.path() + "/tracelens-windows").toStdString(), registry);
    auto* listener = new QtWindowBusListener(bus.RegisterWindow("Memory Map Overview"));
    int received = 0;
    // The slot deletes the listener on its first message. So only one of the two posts below is
    // counted, and the window is unregistered.
    QObject::connect(listener, &QtWindowBusListener::MessagePosted, [&](quint32, quint64, qint64) {
        ++received;
        delete listener;
    });
    ASSERT_TRUE(bus.PostToTitle("Memory Map", {1034, 0, 0}));
    ASSERT_TRUE(bus.PostToTitle("Memory Map", {1034, 1, 0}));
    for (int i = 0; i < 100 && received == 0; ++i)
        QTest::qWait(20);
    EXPECT_EQ(received, 1);
    EXPECT_FALSE(bus.FindWindow("Memory Map"));
}

TEST(QtWindowBusListener, WithoutAWindowNothingHappens) {
    // A null window is accepted and leaves a listener that does nothing.
    QtWindowBusListener listener(nullptr);
    EXPECT_EQ(listener.Window(), nullptr);
}

}  // namespace
}  // namespace kvo

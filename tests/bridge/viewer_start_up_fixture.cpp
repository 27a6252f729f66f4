/*
 * Runs the viewer's kernel-model start-up against a target reached over a named client channel. It
 * also makes channel names that no other process or call shares. The link is torn down after every
 * start-up, so each call leaves no running link behind.
 */
#include "viewer_start_up_fixture.h"

#include <unistd.h>

#include <atomic>
#include <utility>

#include "link/link_starting_session.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/link/channel_target_port.h"
#include "viewer/link/link_thread.h"

namespace kvo::test {

std::string UniqueSuffix(const std::string& stem) {
    static std::atomic<int> counter{0};
    // The process id keeps processes apart, and the atomic counter keeps calls and threads apart.
    // For example, stem "ch" in process 42 gives "ch42x1", then "ch42x2".
    return stem + std::to_string(getpid()) + "x" + std::to_string(++counter);
}

ChannelOptions ClientOptions(const std::string& suffix, Notifier* notifier) {
    ChannelOptions o;
    o.suffix = suffix;
    o.mutexName = suffix + "Lock";
    o.role = LinkRole::kClient;
    o.notifier = notifier;
    return o;
}

StartUpResult ViewerStartUp(const std::string& suffix) {
    RecordingNotifier linkMessages;
    ChannelTargetPort port;
    LinkStartingSession session(ClientOptions(suffix, &linkMessages), port);
    StartUpResult result;
    result.record.ResetCaptureFields();
    RecordingNotifier modelMessages;
    {
        // The model lives in its own block, so it is destroyed before StopLink runs, while the
        // session and port it uses still exist.
        KernelModel model(result.record, modelMessages, session);
        result.ok = model.CheckTarget();
        result.kernelVersion = model.kernelVersion();
    }
    StopLink();
    return result;
}

}  // namespace kvo::test

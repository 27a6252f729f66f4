// Start-up against a simulated target and name look-ups in a full handle table.

#include <benchmark/benchmark.h>

#include <memory>

#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/platform/notifier.h"

namespace {

void BM_StartUpAndControlBlocks(benchmark::State& state) {
    kvo::SimulatedTargetConfig config;
    // The argument sets the kernel version of the simulated target: 0x410, 0x441 or 0x520.
    config.kernelVersion = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        // Building the image, record, model and port is untimed, so only the target check and the
        // control block refresh are measured.
        state.PauseTiming();
        kvo::SimulatedTarget target;
        kvo::TargetImageBuilder(config).Build(target);
        kvo::KernelConfigRecord record;
        record.ResetCaptureFields();
        kvo::RecordingNotifier notifier;
        kvo::KernelModel model(record, notifier);
        model.SetPort(&target);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.CheckTarget());
        benchmark::DoNotOptimize(model.RefreshControlBlocks());
    }
}
BENCHMARK(BM_StartUpAndControlBlocks)->Arg(0x410)->Arg(0x441)->Arg(0x520);

void BM_HandleNameFullTable(benchmark::State& state) {
    kvo::KernelConfigRecord record;
    kvo::HandleTable table(record);
    kvo::CaptureTables tables;
    // Fills all kMaxHandles slots with addresses 16 apart, each named "obj".
    for (uint32_t i = 0; i < kvo::HandleTable::kMaxHandles; ++i) {
        tables.handlePairs.push_back({0x20000000 + i * 16, 0x30000000 + i * 16});
        tables.handleNames.push_back({'o', 'b', 'j'});
    }
    table.LoadFromCapture(tables);
    uint32_t i = 0;
    for (auto _ : state) {
        // Cycles through 2200 addresses from the first loaded one: iteration 2201 looks up
        // 0x20000010.
        benchmark::DoNotOptimize(table.DisplayName(0x20000000 + (i++ % 2200) * 16));
    }
}
BENCHMARK(BM_HandleNameFullTable);

}  // namespace

// Damaged region tables and random pointer work must never crash the map or
// push the magnifier out of its band.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "viewer/memmap/memmap_view.h"
#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// Builds `count` encoded records of kRecordSize bytes. Case 0 allows start above end, case 1 ends
// at 0xFFFFFFFF, and cases 2 and 3 fall in a 4 MiB RAM area. Names are 0 to 49 random bytes.
std::vector<uint8_t> RandomTable(std::mt19937& rng, std::size_t count) {
    std::vector<uint8_t> bytes(count * MemoryRegion::kRecordSize);
    std::uniform_int_distribution<int> byte(0, 255);
    const uint32_t types[] = {0x200000,  0x100000,  0x20000,  0x400001,  0x41000,
                              0x8000001, 0x8000002, 0x800000, 0x4000000, 0};
    for (std::size_t i = 0; i < count; ++i) {
        MemoryRegion r;
        switch (rng() % 4) {
            case 0:  // anything at all
                r.start = rng();
                r.end = rng();
                break;
            case 1:  // near the top of memory
                r.start = 0xFFFFFFFF - (rng() % 0x100000);
                r.end = 0xFFFFFFFF;
                break;
            default:  // a plausible area in RAM
                r.start = 0x20000000 + (rng() % 0x400000);
                r.end = r.start + (rng() % 0x8000);
                break;
        }
        r.size = rng();
        r.value = rng();
        r.type = types[rng() % std::size(types)];
        for (char& c : r.name = std::string(rng() % 50, 'x'))
            c = static_cast<char>(byte(rng));
        const auto rec = EncodeMemoryRegion(r);
        std::copy(rec.begin(), rec.end(), bytes.begin() + i * MemoryRegion::kRecordSize);
    }
    return bytes;
}

// The fixed seed 1234 makes every round repeat exactly, so a failure can be reproduced.
TEST(MemMapRobustness, RandomTablesAndPointerWork) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        MemoryMapModel model;
        const std::size_t count = rng() % 60;
        const auto table = RandomTable(rng, count);
        // Claims 0 to 2 records more than the table holds.
        model.LoadRegions(table, count + (rng() % 3));  // sometimes claims more than it has
        model.SetAllRam(rng() % 2);
        model.Rebuild(rng() % 2);
        ASSERT_GE(model.Segments().size(), 1u);
        ASSERT_LE(model.Segments().size(), 25u);
        // Holds even though case 0 can encode a start above its end.
        for (const DisplayEntry& e : model.DisplayList())
            ASSERT_LE(e.region.start, e.region.end);

        MemMapView view(model);
        view.SetClientSize(200 + static_cast<int>(rng() % 1400), 760);
        RecordingCanvas canvas;
        for (int step = 0; step < 60; ++step) {
            // x runs from -50 to 1649, past either edge of any client width set above.
            const int x = static_cast<int>(rng() % 1700) - 50;
            const int y = static_cast<int>(rng() % 760);
            switch (rng() % 8) {
                case 0:
                    view.ButtonDown(x, y);
                    break;
                case 1:
                    view.MouseMove(x, y, true);
                    break;
                case 2:
                    view.ButtonUp();
                    view.MouseMove(x, y, false);
                    break;
                case 3:
                    view.SetReference(x, y);
                    break;
                case 4:
                    view.Wheel(x, y, (rng() % 2) ? 120 : -120);
                    break;
                case 5:
                    (rng() % 2) ? view.ZoomInButton() : view.ZoomOutButton();
                    break;
                case 6: {
                    int32_t length = static_cast<int32_t>(rng());
                    // The random length can be negative or huge; the returned request must still
                    // fit its buffer and stay within 4100 bytes.
                    if (const auto open = view.DoubleClick(x, y, length, nullptr)) {
                        ASSERT_GE(open->request.buffer.size(), open->request.size);
                        ASSERT_LE(open->request.size, 4096u + 4u);
                        MemoryDump dump;
                        dump.SetData(open->request);
                        dump.SetUnit(static_cast<DumpUnit>(rng() % 5));
                        dump.ReadUp(nullptr);
                        dump.ReadDown(nullptr);
                        ASSERT_FALSE(dump.Lines().empty());
                    }
                    break;
                }
                default:
                    view.DetailText(x, y);
                    view.Paint(canvas);
                    canvas.Clear();
                    break;
            }
            // After every step the magnifier must lie inside the upper band, with 1e-6 allowed for
            // floating-point rounding, and the range and scale must stay finite.
            const Rect band = view.UpperBand();
            ASSERT_GE(view.MagnifierLeft(), band.left - 1e-6);
            ASSERT_LE(view.MagnifierRight(), band.right + 1e-6);
            ASSERT_LE(view.MagnifierLeft(), view.MagnifierRight());
            ASSERT_TRUE(std::isfinite(view.RangeStart()) && std::isfinite(view.RangeEnd()));
            ASSERT_TRUE(std::isfinite(view.LowerBytesPerPixel()));
        }
    }
}

}  // namespace
}  // namespace kvo

// The GDB remote-protocol client and the target port over it, against the
// fake server: framing, the handshake, split reads and writes, and every
// fault ending in a failure (never in made-up bytes) within its time-out.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fake_gdb_server_fixture.h"
#include "tools/kvotool/bridge/gdb_packet.h"
#include "tools/kvotool/bridge/gdb_remote_client.h"
#include "tools/kvotool/bridge/gdb_target_port.h"

namespace kvo::bridge {
namespace {

using test::FakeGdbBehaviour;
using test::FakeGdbServer;

constexpr uint32_t kBase = 0x20000000;
constexpr uint32_t kSize = 0x4000;

// The parser gets one byte at a time, then returns every item it finished, in order.
std::vector<PacketParser::Item> ParseAll(const std::string& stream, std::size_t max = 64) {
    PacketParser parser(max);
    // Byte by byte: a packet split across reads must come out whole.
    for (const char c : stream) {
        const uint8_t b = static_cast<uint8_t>(c);
        parser.Feed(std::span<const uint8_t>(&b, 1));
    }
    std::vector<PacketParser::Item> items;
    while (std::optional<PacketParser::Item> item = parser.Next())
        items.push_back(*item);
    return items;
}

// The checksum is the byte sum mod 256 of everything between '$' and '#', escapes included.
// Example: 'm' 0x6d + '0' 0x30 + ',' 0x2c + '4' 0x34 = 0xfd. For "a#b", 0x61 + '}' 0x7d + 0x03 +
// 0x62 = 0x143, which gives 0x43.
TEST(GdbPacket, FramesWithChecksumAndEscapes) {
    const struct {
        std::string payload, framed;
    } cases[] = {
        {"m0,4", "$m0,4#fd"},
        {"OK", "$OK#9a"},
        {"", "$#00"},
        {"a#b",
         "$a}\x03"
         "b#43"},  // '#' ^ 0x20 = 0x03
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FramePacket(c.payload), c.framed) << c.payload;
        const std::vector<PacketParser::Item> items = ParseAll(c.framed);
        ASSERT_EQ(items.size(), 1u) << c.payload;
        EXPECT_TRUE(items[0].checksumOk) << c.payload;
        EXPECT_EQ(items[0].payload, c.payload);
    }
}

// Expected items: ack, nak, interrupt, the expanded run, "OK" under a wrong checksum, 100 'x' over
// the limit of 64, and "E01". The run's checksum is '0' 0x30 + '*' 0x2a + ' ' 0x20 = 0x7a.
TEST(GdbPacket, ParserSeparatesAcksInterruptsRunsAndBadPackets) {
    // "0* " is '0' and three repeats (' ' - 29 = 3).
    const std::string stream = std::string("+-\x03$0* #7a") + "$OK#00" +
                               FramePacket(std::string(100, 'x')) + FramePacket("E01");
    const std::vector<PacketParser::Item> items = ParseAll(stream);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].kind, PacketParser::Item::kAck);
    EXPECT_EQ(items[1].kind, PacketParser::Item::kNak);
    EXPECT_EQ(items[2].kind, PacketParser::Item::kInterrupt);
    EXPECT_EQ(items[3].payload, "0000");
    EXPECT_TRUE(items[3].checksumOk);
    EXPECT_FALSE(items[4].checksumOk) << "a wrong checksum is reported, not trusted";
    EXPECT_EQ(items[5].kind, PacketParser::Item::kOverlong) << "longer than the parser allows";
    EXPECT_EQ(items[6].payload, "E01") << "the stream goes on after an overlong packet";

    std::vector<uint8_t> bytes;
    // Mixed case is accepted and ToHex writes lower case; an odd length or a non-hex digit fails.
    // HexNumber drops leading zeros.
    EXPECT_TRUE(FromHex("00fFa5", &bytes));
    EXPECT_EQ(ToHex(bytes), "00ffa5");
    EXPECT_FALSE(FromHex("abc", &bytes));
    EXPECT_FALSE(FromHex("zz", &bytes));
    EXPECT_EQ(HexNumber(0x20000000), "20000000");
    EXPECT_EQ(HexNumber(0), "0");
}

class GdbClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(memory_.AddMemory(kBase, kSize));
        std::vector<uint8_t> pattern(kSize);
        for (uint32_t i = 0; i < kSize; ++i)
            pattern[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        ASSERT_TRUE(memory_.Poke(kBase, pattern));
    }

    // Replacing the unique_ptr destroys any previous server, which stops it before the new one
    // listens.
    bool StartServer(const FakeGdbBehaviour& behaviour) {
        server_ = std::make_unique<FakeGdbServer>(memory_, behaviour);
        return server_->Start();
    }

    // Reads the same SimulatedTarget the server serves, so the client's writes show here.
    std::vector<uint8_t> Expected(uint32_t address, uint32_t size) const {
        std::vector<uint8_t> bytes(size);
        memory_.Peek(address, bytes);
        return bytes;
    }

    SimulatedTarget memory_;
    std::unique_ptr<FakeGdbServer> server_;
    GdbRemoteClient client_;
};

TEST_F(GdbClientTest, HandshakeThenReadsAndWritesSplitToThePacketSize) {
    const struct {
        uint32_t packetSize;
        bool noAck;
        std::size_t minReads;  // 'm' packets a 1000-byte read needs at least
        bool stopNotice;
    } cases[] = {{0x1000, true, 1, false}, {0x20, false, 63, true}, {0, true, 8, true}};
    for (const auto& c : cases) {
        FakeGdbBehaviour b;
        b.packetSize = c.packetSize;
        b.offerNoAck = c.noAck;
        // The unasked "T02" comes before any request, so the client must not take it as the reply
        // to one.
        b.stopNoticeOnConnect = c.stopNotice;
        ASSERT_TRUE(StartServer(b));
        ASSERT_EQ(client_.Connect("127.0.0.1", server_->Port(), Deadline(2000)), "");
        EXPECT_EQ(client_.NoAckMode(), c.noAck);
        EXPECT_EQ(client_.PacketSize(),
                  c.packetSize ? c.packetSize : GdbRemoteClient::kDefaultPacketSize);
        EXPECT_TRUE(client_.Halted());

        std::vector<uint8_t> bytes(1000);
        // The start address kBase + 3 is not aligned and the length is not a multiple of any chunk
        // size, so the last, shorter chunk is exercised too.
        ASSERT_EQ(client_.ReadMemory(kBase + 3, bytes, Deadline(2000)), GdbStatus::kOk);
        EXPECT_EQ(bytes, Expected(kBase + 3, 1000));
        EXPECT_GE(server_->Count('m'), c.minReads);

        // The last three bytes are the protocol's framing characters; they must reach memory
        // unchanged.
        const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, '#', '$', '}'};
        ASSERT_EQ(client_.WriteMemory(kBase + 0x100, data, Deadline(2000)), GdbStatus::kOk);
        EXPECT_EQ(Expected(kBase + 0x100, static_cast<uint32_t>(data.size())), data);
        EXPECT_EQ(server_->Violations(), 0u) << "no packet beyond the packet size";
        client_.Close();
        server_->Stop();
    }
}

TEST_F(GdbClientTest, ErrorRepliesAndBadChecksumsFailWithoutData) {
    FakeGdbBehaviour b;
    b.offerNoAck = false;
    // The error range is 4 bytes at 0x200. The 8-byte read from 0x1FE covers [0x1FE, 0x206) and
    // overlaps it; the 1-byte write at 0x202 lies inside it.
    b.errorFrom = kBase + 0x200;
    b.errorTo = kBase + 0x204;
    ASSERT_TRUE(StartServer(b));
    ASSERT_EQ(client_.Connect("127.0.0.1", server_->Port(), Deadline(2000)), "");

    std::array<uint8_t, 8> bytes{};
    EXPECT_EQ(client_.ReadMemory(kBase + 0x1FE, bytes, Deadline(1000)), GdbStatus::kRefused);
    EXPECT_EQ(client_.WriteMemory(kBase + 0x202, std::array<uint8_t, 1>{9}, Deadline(1000)),
              GdbStatus::kRefused);
    // 0x10000 is past the 0x4000 bytes added in SetUp.
    EXPECT_EQ(client_.ReadMemory(kBase + 0x10000, bytes, Deadline(1000)), GdbStatus::kRefused)
        << "outside the target's memory";
    EXPECT_TRUE(client_.Connected()) << "an error reply keeps the connection";

    // With acknowledgements a corrupted reply is asked for again.
    b.corruptReplies = 2;
    server_->SetBehaviour(b);
    // Each of the two corrupt replies is answered with a nak and sent again, so the third copy
    // gives the data within the deadline.
    ASSERT_EQ(client_.ReadMemory(kBase, bytes, Deadline(1000)), GdbStatus::kOk);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), Expected(kBase, 8));
    client_.Close();
    server_->Stop();

    // Without them it cannot be: the read fails and the client drops the
    // connection to get back in step.
    b.offerNoAck = true;
    b.corruptReplies = 0;
    ASSERT_TRUE(StartServer(b));
    ASSERT_EQ(client_.Connect("127.0.0.1", server_->Port(), Deadline(2000)), "");
    ASSERT_TRUE(client_.NoAckMode());
    // Corruption is set only after Connect, so the handshake itself stays clean.
    b.corruptReplies = 1;
    server_->SetBehaviour(b);
    EXPECT_EQ(client_.ReadMemory(kBase, bytes, Deadline(1000)), GdbStatus::kBadReply);
    EXPECT_FALSE(client_.Connected());
}

TEST_F(GdbClientTest, SlowAndDroppedRepliesEndByTheDeadline) {
    FakeGdbBehaviour b;
    b.replyDelayMs = 400;
    ASSERT_TRUE(StartServer(b));
    ASSERT_EQ(client_.Connect("127.0.0.1", server_->Port(), Deadline(2000)), "");
    std::array<uint8_t, 4> bytes{};
    // The 400 ms reply delay is far past this 50 ms deadline.
    EXPECT_EQ(client_.ReadMemory(kBase, bytes, Deadline(50)), GdbStatus::kTimeout);
    EXPECT_FALSE(client_.Connected()) << "a late reply would be taken for the next one";

    ASSERT_EQ(client_.Connect("127.0.0.1", server_->Port(), Deadline(2000)), "");
    // The same 400 ms delay now fits in the 3000 ms deadline.
    EXPECT_EQ(client_.ReadMemory(kBase, bytes, Deadline(3000)), GdbStatus::kOk)
        << "slow is fine within the deadline";

    b.replyDelayMs = 0;
    // Zero closes the connection on the next packet, the read request itself.
    b.dropAfterPackets = 0;
    server_->SetBehaviour(b);
    EXPECT_EQ(client_.ReadMemory(kBase, bytes, Deadline(2000)), GdbStatus::kLost);
    EXPECT_FALSE(client_.Connected());
    // After a loss ReadMemory does not reconnect by itself; it keeps failing until Connect is
    // called.
    EXPECT_EQ(client_.ReadMemory(kBase, bytes, Deadline(2000)), GdbStatus::kLost);
    EXPECT_NE(client_.Connect("127.0.0.1", 1, Deadline(1000)), "") << "nobody listens there";
}

TEST_F(GdbClientTest, PortReconnectsWhenTheServerIsBack) {
    ASSERT_TRUE(StartServer({}));
    const uint16_t port = server_->Port();
    ElfSymbolTable noSymbols;
    std::vector<std::string> log;
    // The third field is off here and on in HaltForReadsInterruptsReadsAndResumes, where the
    // server counts interrupts and 'c' packets.
    GdbTargetPort target({"127.0.0.1", port, false}, noSymbols,
                         [&log](const std::string& line) { log.push_back(line); });
    std::array<uint8_t, 4> bytes{};
    ASSERT_TRUE(target.Read(kBase + 8, bytes, 0, 1000));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), Expected(kBase + 8, 4));
    EXPECT_FALSE(target.Read(kBase, bytes, 1, 1000)) << "there is no alternate memory space";
    EXPECT_FALSE(target.Write(kBase, std::array<uint8_t, 5>{}, 200));
    // The symbol table is empty, so no name can be found.
    EXPECT_FALSE(target.LookUp("kvo_Version", 200).has_value());

    server_->Stop();
    // The first read after Stop finds the connection gone; the second one checks that a failed
    // reconnect also fails, and does not hang, while nothing listens.
    EXPECT_FALSE(target.Read(kBase, bytes, 0, 1000));
    EXPECT_FALSE(target.IsUp());
    EXPECT_FALSE(target.Read(kBase, bytes, 0, 1000));

    // Default behaviour on the old port; ListenLoopback's SO_REUSEADDR lets the bind succeed right
    // after Stop.
    server_ = std::make_unique<FakeGdbServer>(memory_);
    ASSERT_TRUE(server_->Start(port));
    bool back = false;
    // The loop retries about 40 times with 50 ms pauses, which gives the port time to notice the
    // server is back and reconnect.
    for (int i = 0; i < 40 && !back; ++i) {
        back = target.Read(kBase + 8, bytes, 0, 1000);
        if (!back)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(back);
    EXPECT_EQ(server_->Count('c'), 0u) << "without halt-for-reads the target is left as found";
    // At least three lines are needed: the first connect, the loss and the reconnect.
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(log.front().find("gdb: connected to 127.0.0.1"), std::string::npos) << log.front();
    EXPECT_NE(std::find(log.begin(), log.end(), "gdb: connection lost"), log.end());
}

TEST_F(GdbClientTest, HaltForReadsInterruptsReadsAndResumes) {
    ASSERT_TRUE(StartServer({}));
    ElfSymbolTable noSymbols;
    GdbTargetPort target({"127.0.0.1", server_->Port(), true}, noSymbols);
    ASSERT_TRUE(target.Connect(1000));
    std::array<uint8_t, 16> bytes{};
    ASSERT_TRUE(target.Read(kBase, bytes, 0, 1000));
    // The reply to the read shows that everything before it was seen.
    EXPECT_GE(server_->Count('c'), 1u) << "the bridge lets the target run after attaching";
    // One interrupt per request: the read makes the first, the write below the second.
    EXPECT_EQ(server_->Interrupts(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), Expected(kBase, 16));
    ASSERT_TRUE(target.Write(kBase + 0x40, std::array<uint8_t, 2>{0xAB, 0xCD}, 200));
    // The bytes are little-endian, so 0xAB at the lower address makes 0xCDAB.
    EXPECT_EQ(memory_.PeekU16(kBase + 0x40), 0xCDABu);
    EXPECT_EQ(server_->Interrupts(), 2u);
    EXPECT_GE(server_->Count('c'), 2u);
    EXPECT_EQ(server_->Violations(), 0u) << "memory is only asked for while halted";
}

}  // namespace
}  // namespace kvo::bridge

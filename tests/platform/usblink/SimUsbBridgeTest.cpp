// The simulated USB bridge library: the factory's choice, handles across unplugging, the claim
// that keeps a dongle to one handle across processes, reads on the virtual clock, and the trace
// of what the host did.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/clock/Clock.h"
#include "platform/usblink/UsbBridgeFactory.h"
#include "platform/usblink/sim/SimUsbBridge.h"
#include "tests/sim/RecordingTarget.h"
#include "tests/support/TempDir.h"

namespace {

// Each test runs on a virtual clock, with its own temporary folder, a state-file path inside it,
// and a log the recording targets fill.
class SimUsbBridge : public testing::Test {
protected:
    void SetUp() override { InstallClock(&clock); }
    void TearDown() override { InstallClock(nullptr); }

    // Bytes cross the simulated wire bitwise inverted, so a test expects ~c where the device sent
    // c; for example, 0x00 becomes 0xFF.
    std::uint8_t Inverted(char c) { return static_cast<std::uint8_t>(~c); }

    // The clock starts at 7000000 microseconds. Trace times still begin at 0, then 3 after a
    // 3000-microsecond advance, so they count milliseconds from that start.
    CVirtualClock clock{7000000};
    CTempDir temp;
    // temp is declared before path, so the folder exists before File is called on it.
    std::string path = temp.File("state.json");
    std::shared_ptr<TargetLog> log = std::make_shared<TargetLog>();
};

TEST_F(SimUsbBridge, FactoryChoosesTheSimulatorByEnvironment) {
    CTempDir::Write(path, R"({"dongles":[{},{}]})");
    // The last argument, 1, overwrites any value the variable already has.
    setenv("BRAMLET_SIMULATOR", path.c_str(), 1);
    const std::unique_ptr<IUsbBridgeLibrary> simulated = CreateUsbBridgeLibrary();
    unsetenv("BRAMLET_SIMULATOR");
    const std::unique_ptr<IUsbBridgeLibrary> real = CreateUsbBridgeLibrary();
    std::uint32_t found = 99;
    ASSERT_EQ(simulated->GetNumDevices(&found), BRIDGE_SUCCESS);
    // Two entries with no fields at all still count as two devices.
    EXPECT_EQ(found, 2u);
    // Without the variable the real devices are asked, whatever is plugged into this machine.
    EXPECT_EQ(dynamic_cast<CSimUsbBridge*>(real.get()), nullptr);
}

// CP2102 boards (no GPIO) before and after a Bramlet, and an entry not plugged in: only the
// Bramlet is a device, the survey names every bridge plugged in by its place in the file.
TEST_F(SimUsbBridge, OnlyDonglesThatCanBeABramletAreDevices) {
    // A and C have part number 2, X is unplugged, and B has part number 3. The checks below show
    // that only B is a device.
    CTempDir::Write(path, R"({"dongles":[{"serial":"A","part_number":2},
                                         {"serial":"X","attached":false},
                                         {"serial":"B","part_number":3},
                                         {"serial":"C","part_number":2,"pid":60001}]})");
    CSimUsbBridge library(path, "", RecordingTargets(log));
    std::uint32_t count = 0;
    ASSERT_EQ(library.GetNumDevices(&count), BRIDGE_SUCCESS);
    EXPECT_EQ(count, 1u);
    char text[BRIDGE_PRODUCT_STRING_SIZE] = {};
    // Device 0 is B, the first entry that qualifies. Its link name uses its 1-based place in the
    // file, 3.
    ASSERT_EQ(library.GetProductString(0, text, BRIDGE_SERIAL_NUMBER), BRIDGE_SUCCESS);
    EXPECT_STREQ(text, "B");
    ASSERT_EQ(library.GetProductString(0, text, BRIDGE_LINK_NAME), BRIDGE_SUCCESS);
    EXPECT_STREQ(text, "sim:3");
    EXPECT_EQ(library.GetProductString(1, text, BRIDGE_SERIAL_NUMBER), BRIDGE_DEVICE_NOT_FOUND);

    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    ASSERT_EQ(library.WriteLatch(handle, 0x08, 0x00), BRIDGE_SUCCESS);
    // Dongle(1) is B, so this index skips the unplugged X, and Dongle(0) is A.
    EXPECT_EQ(library.Bramlet().Dongle(1).Config().serial, "B");
    // A mask of 0x08 with value 0x00 clears bit 3 and leaves every other bit as it was.
    EXPECT_EQ(library.Bramlet().Dongle(1).Link().Latch(), SIM_INITIAL_LATCH & ~0x08);
    EXPECT_EQ(library.Bramlet().Dongle(0).Link().Latch(), SIM_INITIAL_LATCH) << "CP2102 untouched";
    BridgeHandle other = NO_BRIDGE_HANDLE;
    EXPECT_EQ(library.Open(1, &other), BRIDGE_DEVICE_NOT_FOUND);

    std::vector<BridgeSighting> bridges;
    ASSERT_EQ(library.SurveyBridges(&bridges), BRIDGE_SUCCESS);
    ASSERT_EQ(bridges.size(), 3u);
    // The survey lists every attached entry whatever its part number and leaves out place 2 (X).
    // C's pid of 60001 shows as 0xEA61.
    const BridgeSighting expected[] = {{"sim:1", 0x10C4, 0xEA60, 0x02},
                                       {"sim:3", 0x10C4, 0xEA60, 0x03},
                                       {"sim:4", 0x10C4, 0xEA61, 0x02}};
    for (std::size_t i = 0; i < bridges.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bridges[i].location, expected[i].location);
        EXPECT_EQ(bridges[i].vid, expected[i].vid);
        EXPECT_EQ(bridges[i].pid, expected[i].pid);
        EXPECT_EQ(bridges[i].partNumber, expected[i].partNumber);
    }
    EXPECT_EQ(library.Close(handle), BRIDGE_SUCCESS);
}

TEST_F(SimUsbBridge, HandleOfAReplacedDongleFailsAndCloseReleasesIt) {
    CTempDir::Write(path, R"({"dongles":[{"serial":"A"}]})");
    CSimUsbBridge library(path, "", RecordingTargets(log));
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    BridgeHandle second = NO_BRIDGE_HANDLE;
    EXPECT_NE(library.Open(0, &second), BRIDGE_SUCCESS) << "one handle per device";

    // A different serial at the same place counts as a new dongle, so the old handle's reads fail.
    CTempDir::Write(path, R"({"dongles":[{"serial":"B"}]})");
    std::uint8_t latch = 0;
    EXPECT_NE(library.ReadLatch(handle, &latch), BRIDGE_SUCCESS);
    // This first Close reports failure yet still frees the handle, which the invalid-handle result
    // on the next Close shows.
    EXPECT_NE(library.Close(handle), BRIDGE_SUCCESS);
    EXPECT_EQ(library.Close(handle), BRIDGE_INVALID_HANDLE);
    ASSERT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    ASSERT_EQ(library.ReadLatch(handle, &latch), BRIDGE_SUCCESS);
    EXPECT_EQ(latch, SIM_INITIAL_LATCH) << "a new dongle has a fresh latch";
}

// Two library objects on one state file: their claims conflict as two processes' do, since
// flock locks belong to the open file description.
class SimUsbBridgeClaim : public SimUsbBridge {
protected:
    // These objects are built before each test writes the state file, and the tests rewrite the
    // file between calls, so each call acts on the file as it is then.
    CSimUsbBridge first{path, "", RecordingTargets(log)};
    CSimUsbBridge second{path, "", RecordingTargets(log)};
    BridgeHandle held = NO_BRIDGE_HANDLE;
    BridgeHandle other = NO_BRIDGE_HANDLE;
    std::uint8_t latch = 0;
};

TEST_F(SimUsbBridgeClaim, DongleHeldByOneLibraryIsRefusedToAnotherUntilClosed) {
    CTempDir::Write(path, R"({"dongles":[{"serial":"A"},{"serial":"B"}]})");
    ASSERT_EQ(first.Open(0, &held), BRIDGE_SUCCESS);
    // The lock file is named after the state file plus ".dongle", the dongle's 1-based place, and
    // ".lock".
    EXPECT_TRUE(std::filesystem::exists(path + ".dongle1.lock"));
    BridgeHandle refused = NO_BRIDGE_HANDLE;
    // A dongle claimed by another holder is refused with DEVICE_IO_FAILED.
    EXPECT_EQ(second.Open(0, &refused), BRIDGE_DEVICE_IO_FAILED);
    ASSERT_EQ(second.Open(1, &other), BRIDGE_SUCCESS) << "the other dongle is free meanwhile";
    EXPECT_EQ(first.ReadLatch(held, &latch), BRIDGE_SUCCESS);

    ASSERT_EQ(first.Close(held), BRIDGE_SUCCESS);
    EXPECT_EQ(second.Open(0, &refused), BRIDGE_SUCCESS);
}

TEST_F(SimUsbBridgeClaim, LibraryThatEndsReleasesItsClaims) {
    CTempDir::Write(path, R"({"dongles":[{}]})");
    {
        // The library is destroyed without calling Close, and its claim still ends with it.
        CSimUsbBridge ending(path, "", RecordingTargets(log));
        ASSERT_EQ(ending.Open(0, &held), BRIDGE_SUCCESS);
        ASSERT_EQ(first.Open(0, &other), BRIDGE_DEVICE_IO_FAILED);
    }
    EXPECT_EQ(first.Open(0, &other), BRIDGE_SUCCESS);
}

TEST_F(SimUsbBridgeClaim, UnpluggedDongleReleasesItsClaimOnceTheHolderNotices) {
    CTempDir::Write(path, R"({"dongles":[{"serial":"A"}]})");
    ASSERT_EQ(first.Open(0, &held), BRIDGE_SUCCESS);
    CTempDir::Write(path, R"({"dongles":[{"serial":"A","attached":false}]})");
    std::uint32_t count = 9;
    // Counting devices is how the holder notices the unplug and drops its claim, which lets second
    // open the replugged dongle below.
    ASSERT_EQ(first.GetNumDevices(&count), BRIDGE_SUCCESS);
    EXPECT_EQ(count, 0u);

    CTempDir::Write(path, R"({"dongles":[{"serial":"A","note":"replugged"}]})");
    ASSERT_EQ(second.Open(0, &other), BRIDGE_SUCCESS) << "the stale handle waits for its Close";
    EXPECT_EQ(first.ReadLatch(held, &latch), BRIDGE_DEVICE_IO_FAILED);
    EXPECT_EQ(first.Close(held), BRIDGE_DEVICE_IO_FAILED);
    // Second now holds the dongle, so first cannot take it back.
    EXPECT_EQ(first.Open(0, &held), BRIDGE_DEVICE_IO_FAILED) << "the stale Close left it held";
    EXPECT_EQ(second.ReadLatch(other, &latch), BRIDGE_SUCCESS);
}

TEST_F(SimUsbBridgeClaim, ClaimFollowsItsDongleToANewPlaceInTheFile) {
    CTempDir::Write(path, R"({"dongles":[{"serial":"A"},{"serial":"B"}]})");
    ASSERT_EQ(first.Open(1, &held), BRIDGE_SUCCESS);
    CTempDir::Write(path, R"({"dongles":[{"serial":"B"}]})");
    // B moved from place 2 to place 1, and the open handle still reaches it; its claim now guards
    // place 1 against second.
    ASSERT_EQ(first.ReadLatch(held, &latch), BRIDGE_SUCCESS) << "the same dongle, now first";
    EXPECT_EQ(second.Open(0, &other), BRIDGE_DEVICE_IO_FAILED);
}

TEST_F(SimUsbBridgeClaim, HandleWhoseClaimCannotFollowItsDongleDies) {
    CTempDir::Write(path, R"({"dongles":[{"serial":"A"},{"serial":"B"}]})");
    ASSERT_EQ(first.Open(1, &held), BRIDGE_SUCCESS);
    ASSERT_EQ(second.Open(0, &other), BRIDGE_SUCCESS);
    CTempDir::Write(path, R"({"dongles":[{"serial":"B"}]})");
    // B moves to the first place, whose lock the second library holds until it notices A gone.
    EXPECT_EQ(first.ReadLatch(held, &latch), BRIDGE_DEVICE_IO_FAILED);
    std::uint32_t count = 0;
    ASSERT_EQ(second.GetNumDevices(&count), BRIDGE_SUCCESS);
    EXPECT_EQ(first.ReadLatch(held, &latch), BRIDGE_DEVICE_IO_FAILED) << "dead for good";
    EXPECT_EQ(first.Close(held), BRIDGE_DEVICE_IO_FAILED);
    // Second gave up A's claim when it counted the devices, and first's dead handle holds nothing,
    // so place 1 is free.
    EXPECT_EQ(first.Open(0, &held), BRIDGE_SUCCESS);
}

// The lock file is private to its user, and a link in its place is never followed: the open then
// fails rather than lock (or create) the file the link points to.
TEST_F(SimUsbBridge, ClaimsLockFileIsPrivateAndNeverALink) {
    CTempDir::Write(path, R"({"dongles":[{}, {}]})");
    CSimUsbBridge library(path, "", RecordingTargets(log));
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    // Owner read and write only (0600).
    EXPECT_EQ(std::filesystem::status(path + ".dongle1.lock").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::string victim = path + ".victim";
    // A dangling link where the lock file for place 2 would go.
    std::filesystem::create_symlink(victim, path + ".dongle2.lock");
    BridgeHandle linked = NO_BRIDGE_HANDLE;
    EXPECT_EQ(library.Open(1, &linked), BRIDGE_DEVICE_IO_FAILED);
    EXPECT_FALSE(std::filesystem::exists(victim));
}

TEST_F(SimUsbBridge, OpenFailsWhenTheClaimsLockFileCannotBeMade) {
    CTempDir::Write(path, R"({"dongles":[{}]})");
    // A folder sits where the lock file must be created, so creating it fails.
    std::filesystem::create_directory(path + ".dongle1.lock");
    CSimUsbBridge library(path, "", RecordingTargets(log));
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    EXPECT_EQ(library.Open(0, &handle), BRIDGE_DEVICE_IO_FAILED);
    // A failed Open leaves the handle as NO_BRIDGE_HANDLE.
    EXPECT_EQ(handle, NO_BRIDGE_HANDLE);
}

TEST_F(SimUsbBridge, ClaimHoldsAcrossProcessesUntilTheHolderExits) {
    CTempDir::Write(path, R"({"dongles":[{}]})");
    int ready[2];
    int finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    // The child holds the claim in a separate process. The ready pipe tells the parent whether its
    // open worked, and the finish pipe tells the child when to exit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the dongle until told to exit, and exits without closing it.
        CSimUsbBridge holder(path);
        BridgeHandle handle = NO_BRIDGE_HANDLE;
        const char opened = holder.Open(0, &handle) == BRIDGE_SUCCESS ? 'y' : 'n';
        char go = 0;
        const bool talked = write(ready[1], &opened, 1) == 1 && read(finish[0], &go, 1) == 1;
        // _exit skips destructors and gtest's exit handlers, so the claim is never closed and ends
        // only with the process.
        _exit(talked ? 0 : 1);
    }
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y');
    CSimUsbBridge library(path, "", RecordingTargets(log));
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    EXPECT_EQ(library.Open(0, &handle), BRIDGE_DEVICE_IO_FAILED);
    // The refusal names the process that holds the dongle.
    const std::optional<std::string> holder = library.OpenRefusedInUse();
    ASSERT_TRUE(holder.has_value());
    EXPECT_TRUE(holder->starts_with("in use by ")) << *holder;
    EXPECT_TRUE(holder->ends_with(" (process " + std::to_string(child) + ")")) << *holder;

    ASSERT_EQ(write(finish[1], "x", 1), 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Status 0 means the child both sent its byte and received the go.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    EXPECT_EQ(library.OpenRefusedInUse(), std::nullopt);
    for (const int fd : {ready[0], ready[1], finish[0], finish[1]}) {
        close(fd);
    }
}

TEST_F(SimUsbBridge, ReadOfAnEmptyQueueWaitsForTheNextMessageOrTheTimeout) {
    CTempDir::Write(path, R"({"dongles":[{}]})");
    CSimUsbBridge library(path, "", RecordingTargets(log));
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    // The empty read at the end waits exactly 500 ms (500000 µs), which ties this timeout to
    // reads.
    ASSERT_EQ(library.SetTimeouts(500, 500), BRIDGE_SUCCESS);
    const std::int64_t start = clock.NowMicros();
    library.Bramlet().Dongle(0).Link().Send("ok", start + 1000);

    std::uint32_t waiting = 9;
    std::uint32_t status = 9;
    // The message is due 1000 µs from now, so the queue is still empty.
    ASSERT_EQ(library.CheckRxQueue(handle, &waiting, &status), BRIDGE_SUCCESS);
    EXPECT_EQ(waiting, 0u);
    EXPECT_EQ(status, BRIDGE_RX_EMPTY);

    std::uint8_t buffer[8] = {};
    std::uint32_t got = 0;
    // The read advances the clock until the whole two-byte message has arrived, which is 1000 µs
    // plus the wire time of 2 bytes, and returns the first byte, inverted.
    ASSERT_EQ(library.Read(handle, buffer, 1, &got), BRIDGE_SUCCESS);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], Inverted('o'));
    EXPECT_EQ(clock.NowMicros(), start + 1000 + SimWireMicros(2));
    ASSERT_EQ(library.CheckRxQueue(handle, &waiting, &status), BRIDGE_SUCCESS);
    EXPECT_EQ(waiting, 1u);
    EXPECT_EQ(status, BRIDGE_RX_READY);
    ASSERT_EQ(library.Read(handle, buffer, 8, &got), BRIDGE_SUCCESS);
    EXPECT_EQ(got, 1u);

    const std::int64_t before = clock.NowMicros();
    // With nothing queued, the read waits out the whole timeout and fails.
    EXPECT_EQ(library.Read(handle, buffer, 8, &got), BRIDGE_READ_TIMED_OUT);
    EXPECT_EQ(clock.NowMicros(), before + 500000);
}

TEST_F(SimUsbBridge, TraceRecordsWhatTheHostDid) {
    CTempDir::Write(path, R"({"dongles":[{}]})");
    const std::string tracePath = temp.File("trace.txt");
    CSimUsbBridge library(path, tracePath, RecordingTargets(log));
    BridgeHandle handle = NO_BRIDGE_HANDLE;
    ASSERT_EQ(library.Open(0, &handle), BRIDGE_SUCCESS);
    clock.Advance(3000);
    ASSERT_EQ(library.WriteLatch(handle, 0x08, 0x00), BRIDGE_SUCCESS);
    const std::uint8_t wire[] = {Inverted('['), Inverted('\n'), Inverted('\\'), 0x00};
    std::uint32_t count = 0;
    // The trace and the target both see the written bytes inverted back, so 0x00 shows as \xFF.
    ASSERT_EQ(library.Write(handle, wire, 4, &count), BRIDGE_SUCCESS);
    // Raw bytes reach the host as they are, so the trace shows each one's inverse: 0x00 as \xFF,
    // and 0xA2 as 0x5D, which is "]".
    library.Bramlet().Dongle(0).Link().SendRaw(std::string("\x00\xA2", 2), clock.NowMicros());
    // Advancing 10 ms lets the raw bytes arrive before the Read, so the rx line carries time 13.
    clock.Advance(10000);
    std::uint8_t buffer[4] = {};
    ASSERT_EQ(library.Read(handle, buffer, 4, &count), BRIDGE_SUCCESS);
    ASSERT_EQ(library.FlushBuffers(handle, 1, 1), BRIDGE_SUCCESS);
    ASSERT_EQ(library.Close(handle), BRIDGE_SUCCESS);
    EXPECT_EQ(CTempDir::Read(tracePath),
              "0 open 0\n"
              "3 latch 08 00\n"
              "3 tx [\\n\\\\\\xFF\n"
              "13 rx \\xFF]\n"
              "13 flush\n"
              "13 close\n");
    // The target received the four written bytes, inverted back from the wire.
    EXPECT_EQ(log->bytes, std::string("[\n\\\xFF", 4));
}

}  // namespace

// ION allocator: requests and flags, the shared mapping, every failure path with its message,
// release order, and that nothing is left behind (descriptors, handles, mappings).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ion_device.h"
#include "platform/standin/ion_device_standin.h"
#include "tests/support/call_wrap.h"
#include "tests/support/log_capture.h"
#include "wdn.h"

// Wrappers around the allocator's platform calls: each forwards to the real call and, while a
// recording is on, notes the call with the role of the descriptor it was given.
namespace {
// Log of the allocator's platform calls. The hooks append to it while on is set; a test then
// performs an allocation or a release and compares events with the sequence it expects. device and
// share hold the descriptors seen last, so that events can name a role instead of a number that
// varies between runs. With two allocations live, the descriptors of the older one would appear as
// "other fd".
struct Recorder {
    bool on = false;
    int device = -1;
    int share = -1;
    std::vector<std::string> events;
    std::vector<size_t> unmapped;

    std::string role(int fd) const {
        if (fd == device) return "device";
        if (fd == share) return "share";
        return "other fd " + std::to_string(fd);
    }
};
// Defined ahead of install: objects of one source file are constructed in order, so the recorder
// is ready before the hooks are registered.
Recorder rec;
}  // namespace

// The hooks on the wrapped calls, recording while rec.on.
namespace {

namespace wrap = wdn_test::wrap;

int hook_ion_device_open(void) {
    const int fd = wrap::real_ion_device_open();
    if (rec.on) {
        rec.events.push_back(fd < 0 ? "open failed" : "open");
        // Remembered so that later ioctl and close events on this descriptor can be labelled. A
        // failed open leaves the previous value in place.
        if (fd >= 0) rec.device = fd;
    }
    return fd;
}

int hook_ion_device_ioctl(int fd, uint32_t request, void* arg) {
    const int rc = wrap::real_ion_device_ioctl(fd, request, arg);
    if (rec.on) {
        const char* name = request == ION_IOC_ALLOC ? "alloc" : request == ION_IOC_SHARE ? "share"
                         : request == ION_IOC_FREE  ? "free" : "unknown request";
        // Noted after the real call, because the text depends on its result.
        rec.events.push_back(std::string(name) + " on " + rec.role(fd) + (rc < 0 ? " failed" : ""));
        // A successful share request returns the new descriptor in its argument, so it can be read
        // only at this point. From here on, mmap and close of that number are labelled "share".
        if (request == ION_IOC_SHARE && rc >= 0) rec.share = static_cast<IonFdData*>(arg)->fd;
    }
    return rc;
}

void* hook_mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset) {
    void* p = wrap::real_mmap(addr, len, prot, flags, fd, offset);
    if (rec.on) rec.events.push_back("mmap " + rec.role(fd) + (p == MAP_FAILED ? " failed" : ""));
    return p;
}

int hook_munmap(void* addr, size_t len) {
    // Noted before the real call and without its outcome. The length goes into a list of its own,
    // so tests of the call order need not know any sizes.
    if (rec.on) {
        rec.events.push_back("munmap");
        rec.unmapped.push_back(len);
    }
    return wrap::real_munmap(addr, len);
}

int hook_close(int fd) {
    // The roles outlast the close: device and share keep their numbers until a later open or share
    // replaces them or start_recording resets them.
    if (rec.on) rec.events.push_back("close " + rec.role(fd));
    return wrap::real_close(fd);
}

// Constructing this object registers the five hooks. The instance below does so during static
// initialisation, before the tests run, and the hooks then stay in place; switching a recording on
// or off changes rec.on alone.
struct Install {
    Install() {
        wrap::on_ion_device_open(&hook_ion_device_open);
        wrap::on_ion_device_ioctl(&hook_ion_device_ioctl);
        wrap::on_mmap(&hook_mmap);
        wrap::on_munmap(&hook_munmap);
        wrap::on_close(&hook_close);
    }
};
const Install install;

}  // namespace

namespace {

using Events = std::vector<std::string>;

// Number of open descriptors of this process, or -1 if the directory cannot be read, which SetUp
// rejects. The directory stream's own descriptor is part of each count, so it cancels out when two
// counts are compared.
int open_fd_count() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int n = 0;
    while (const dirent* e = readdir(dir))
        if (e->d_name[0] != '.') n++;
    closedir(dir);
    return n;
}

// True while addr lies in a mapping of this process, as /proc/self/maps lists them.
bool is_mapped(const void* addr) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    FILE* maps = std::fopen("/proc/self/maps", "r");
    // Without the list the address is reported as mapped, so the checks that memory is gone fail
    // instead of passing unnoticed.
    if (!maps) return true;
    bool found = false;
    unsigned long long lo = 0, hi = 0;
    char line[512];
    // Each line begins with a hexadecimal range whose end is exclusive: an address equal to hi is
    // outside this mapping.
    while (!found && std::fgets(line, sizeof line, maps))
        found = std::sscanf(line, "%llx-%llx", &lo, &hi) == 2 && a >= lo && a < hi;
    std::fclose(maps);
    return found;
}

class IonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ion_device_standin_reset();
        ion_device_standin_enable(1);
        // Taken while no allocation is live, since expect_nothing_held compares later totals with
        // this number.
        baseline_fds_ = open_fd_count();
        ASSERT_GT(baseline_fds_, 0);
        start_recording();
    }
    void TearDown() override {
        // Switched off first, so that nothing the reset does enters the log.
        rec.on = false;
        ion_device_standin_reset();
    }
    // Replaces the whole recorder, device and share included. To check a release after its
    // allocation, clear events alone, or the roles would be lost.
    static void start_recording() {
        rec = Recorder{};
        rec.on = true;
    }
    // Nothing of any allocation is still held: descriptors, handles.
    void expect_nothing_held() const {
        const IonStandinStats s = ion_device_standin_stats();
        EXPECT_EQ(s.live_handles, 0);
        EXPECT_EQ(s.live_device_fds, 0);
        EXPECT_EQ(s.live_share_fds, 0);
        EXPECT_EQ(open_fd_count(), baseline_fds_);
    }
    int baseline_fds_ = 0;
};

// The suite's name as the test runner lists it.
using ion = IonTest;

// Signature shared by the cached and uncached allocators: the caller sets len in the record, and
// the results come back in the same record.
typedef void (*AllocFn)(IonBuffer*, uint32_t);

struct FlagCase {
    const char* variant;
    AllocFn alloc;
    uint32_t heap_mask;
    uint32_t flags;
};

TEST_F(ion, FlagsFollowTheHeapMask) {
    // The top bit is set when the heap mask equals 0x100, not when it merely contains that bit, as
    // 0x101, 0x1100 and 0xffffffff show. The cached variant adds bit 0 in each case, so 0x100
    // gives 0x80000001 cached and 0x80000000 uncached.
    const FlagCase cases[] = {
        {"cached", apr_pmem_alloc_ion_cached, 0x100, 0x80000001u},
        {"cached", apr_pmem_alloc_ion_cached, 0x400000, 1},
        {"cached", apr_pmem_alloc_ion_cached, 0, 1},
        {"cached", apr_pmem_alloc_ion_cached, 0x101, 1},
        {"cached", apr_pmem_alloc_ion_cached, 0x80000000u, 1},
        {"uncached", apr_pmem_alloc_ion_uncached, 0x100, 0x80000000u},
        {"uncached", apr_pmem_alloc_ion_uncached, 0x400000, 0},
        {"uncached", apr_pmem_alloc_ion_uncached, 0x1100, 0},
        {"uncached", apr_pmem_alloc_ion_uncached, 0xffffffffu, 0},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(std::string(c.variant) + " heap mask " + std::to_string(c.heap_mask));
        IonBuffer buf = {};
        // Not a multiple of 4096, so the check of last_len shows that the length is passed on
        // unrounded while the alignment is requested separately.
        buf.len = 12345;
        c.alloc(&buf, c.heap_mask);
        ASSERT_NE(buf.vaddr, nullptr);
        const IonStandinStats s = ion_device_standin_stats();
        EXPECT_EQ(s.last_len, 12345u);
        EXPECT_EQ(s.last_align, 4096u);
        EXPECT_EQ(s.last_heap_mask, c.heap_mask);
        EXPECT_EQ(s.last_flags, c.flags);
        apr_pmem_free_ion(buf);
        expect_nothing_held();
    }
}

TEST_F(ion, AllocationIsSharedMemoryAndFreeGivesEverythingBack) {
    const struct {
        const char* variant;
        AllocFn alloc;
    } variants[] = {{"cached", apr_pmem_alloc_ion_cached}, {"uncached", apr_pmem_alloc_ion_uncached}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.variant);
        // The second variant must not see the events or descriptor numbers of the first.
        start_recording();
        wdn_test::LogCapture log;
        IonBuffer buf = {};
        buf.len = 0x784000;
        // A marker in a field that the allocator has to leave as it was.
        buf.reserved = 0xdeadbeefu;
        v.alloc(&buf, 0x400000);
        ASSERT_NE(buf.vaddr, nullptr);
        EXPECT_EQ(rec.events, (Events{"open", "alloc on device", "share on device", "mmap share"}));
        EXPECT_EQ(buf.ionFd, rec.device);
        EXPECT_EQ(buf.shareFd, rec.share);
        EXPECT_NE(buf.ionFd, buf.shareFd);
        EXPECT_EQ(buf.len, 0x784000u);
        EXPECT_EQ(buf.reserved, 0xdeadbeefu);

        IonStandinStats s = ion_device_standin_stats();
        EXPECT_EQ(s.live_handles, 1);
        EXPECT_EQ(s.live_device_fds, 1);
        EXPECT_EQ(s.live_share_fds, 1);
        // The device and the share descriptor, and the stand-in's own descriptor of the buffer.
        EXPECT_EQ(open_fd_count(), baseline_fds_ + 3);

        // The mapping is the device's buffer itself, over its whole length.
        uint8_t* p = static_cast<uint8_t*>(buf.vaddr);
        // The first and last byte of the buffer and both sides of the first page border. The
        // pattern gives 3 at 0 and 4096 and 252 at 4095 and 0x783fff, so the neighbours across the
        // border differ.
        const uint32_t offsets[] = {0, 4095, 4096, 0x783fff};
        for (uint32_t off : offsets) p[off] = static_cast<uint8_t>(off * 7 + 3);
        for (uint32_t off : offsets)
            EXPECT_EQ(ion_device_standin_peek(buf.handle, off), static_cast<uint8_t>(off * 7 + 3)) << off;

        // The message prints the address as an unsigned number, so on a 64-bit platform the upper
        // half is dropped; the cast here does the same. The descriptor shown is the share one, not
        // the device.
        const std::string expected = "\n Ion allocation success virtaddr : " +
                                     std::to_string(static_cast<unsigned>(reinterpret_cast<uintptr_t>(buf.vaddr))) +
                                     " fd " + std::to_string(buf.shareFd);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].text, expected);
        EXPECT_EQ(log.lines()[0].tag, "orvix");
        EXPECT_EQ(log.lines()[0].prio, 6);

        // Shows that the last byte is mapped now; without this the check after the release could
        // hold for the wrong reason.
        ASSERT_TRUE(is_mapped(p + 0x783fff));
        // Clears the events alone, so that the release can still be labelled with the roles
        // learned during the allocation.
        rec.events.clear();
        apr_pmem_free_ion(buf);
        // The handle is freed through the device descriptor, which is why that descriptor has to
        // be closed last.
        EXPECT_EQ(rec.events, (Events{"munmap", "close share", "free on device", "close device"}));
        EXPECT_EQ(ion_device_standin_stats().last_freed_handle, buf.handle);
        EXPECT_FALSE(is_mapped(buf.vaddr));
        EXPECT_EQ(ion_device_standin_stats().bad_requests, 0);
        EXPECT_EQ(log.lines().size(), 1u) << "release logs nothing";
        expect_nothing_held();
    }
}

TEST_F(ion, UnmapCoversWholePages) {
    // Lengths are rounded up to a multiple of 4096: 4097 becomes 8192 and 0x784001 becomes
    // 0x785000, while exact multiples such as 4096 stay as they are.
    const struct {
        uint32_t len;
        size_t unmapped;
    } cases[] = {{1, 4096}, {4095, 4096}, {4096, 4096}, {4097, 8192}, {0x784000, 0x784000}, {0x784001, 0x785000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        IonBuffer buf = {};
        buf.len = c.len;
        apr_pmem_alloc_ion_cached(&buf, 0x400000);
        ASSERT_NE(buf.vaddr, nullptr);
        ASSERT_TRUE(is_mapped(static_cast<uint8_t*>(buf.vaddr) + c.len - 1));
        // Drops the lengths of earlier cases, so the list compared below holds this release alone.
        rec.unmapped.clear();
        apr_pmem_free_ion(buf);
        EXPECT_EQ(rec.unmapped, std::vector<size_t>{c.unmapped});
        // Probes the end of the rounded length, which lies beyond the requested bytes unless len
        // is a whole number of pages.
        EXPECT_FALSE(is_mapped(static_cast<uint8_t*>(buf.vaddr) + c.unmapped - 1));
        expect_nothing_held();
    }
}

// One way for an allocation to fail, with the log line and the calls it must produce for both
// variants.
struct FailureCase {
    const char* name;
    int failing_step; // an IonStandinStep, or -1 for a machine without the device
    std::string message;
    Events events; // what the allocation does, clean-up included
};

TEST_F(ion, EveryFailedStepLeavesNothingAndFreeIgnoresTheRecord) {
    // Each event list ends by undoing what had succeeded, newest first: after a failed mmap the
    // share descriptor is closed, the handle freed and the device closed. In the alloc message, -1
    // is the result of the call and 8193 the length requested below.
    const FailureCase cases[] = {
        {"no device", -1, "\n apr_pmem_alloc_ion : Open ion device failed", {"open failed"}},
        {"open", ION_STANDIN_OPEN, "\n apr_pmem_alloc_ion : Open ion device failed", {"open failed"}},
        {"alloc", ION_STANDIN_ALLOC, "\n apr_pmem_alloc_ion : ION alloc length -1 8193",
         {"open", "alloc on device failed", "close device"}},
        {"share", ION_STANDIN_SHARE, "\n apr_pmem_alloc_ion : ION map call failed -1",
         {"open", "alloc on device", "share on device failed", "free on device", "close device"}},
        {"mmap", ION_STANDIN_MAP, "\n apr_pmem_alloc_ion : mmap call failed -1",
         {"open", "alloc on device", "share on device", "mmap share failed", "close share", "free on device",
          "close device"}},
    };
    const AllocFn variants[] = {apr_pmem_alloc_ion_cached, apr_pmem_alloc_ion_uncached};
    for (const FailureCase& c : cases) {
        for (AllocFn alloc : variants) {
            SCOPED_TRACE(std::string(c.name) + (alloc == apr_pmem_alloc_ion_cached ? " cached" : " uncached"));
            // This also undoes the enabling done in SetUp, so the "no device" case, which skips
            // the branch below, runs without a device.
            ion_device_standin_reset();
            if (c.failing_step >= 0) {
                ion_device_standin_enable(1);
                ion_device_standin_fail(static_cast<IonStandinStep>(c.failing_step), 1);
            }
            start_recording();
            wdn_test::LogCapture log;
            IonBuffer buf = {};
            buf.vaddr = &buf; // must come back null
            buf.len = 8193;
            alloc(&buf, 0x100);
            EXPECT_EQ(buf.vaddr, nullptr);
            EXPECT_EQ(rec.events, c.events);
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].text, c.message);
            EXPECT_EQ(log.lines()[0].tag, "orvix");
            EXPECT_EQ(log.lines()[0].prio, 6);
            // Taken after the allocation's own clean-up, which has already freed a handle in the
            // share and mmap cases; the release that follows must not add to that count.
            const IonStandinStats before = ion_device_standin_stats();
            EXPECT_EQ(before.bad_requests, 0);
            expect_nothing_held();

            // The failed record, with whatever descriptor numbers it carries, is left alone.
            rec.events.clear();
            apr_pmem_free_ion(buf);
            EXPECT_EQ(rec.events, Events{});
            EXPECT_EQ(ion_device_standin_stats().frees, before.frees);
            EXPECT_EQ(log.lines().size(), 1u);
        }
    }
}

TEST_F(ion, FreeOfANullRecordTouchesNoDescriptor) {
    // A pipe supplies two descriptors that are really open, so fcntl below would return -1 if the
    // release had closed them.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    IonBuffer buf = {};
    buf.ionFd = fds[0];
    buf.shareFd = fds[1];
    buf.handle = 1;
    buf.len = 4096;
    // vaddr is null from the initialiser, and that alone must stop the release, although the
    // descriptors, handle and length look usable.
    apr_pmem_free_ion(buf);
    EXPECT_EQ(rec.events, Events{});
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    EXPECT_NE(fcntl(fds[1], F_GETFD), -1);
    // Keeps the test's own closes out of the recording.
    rec.on = false;
    close(fds[0]);
    close(fds[1]);
}

// Two allocations at once are independent: freeing one leaves the other mapped and usable.
TEST_F(ion, AllocationsAreIndependent) {
    IonBuffer a = {};
    IonBuffer b = {};
    a.len = 8192;
    b.len = 4096;
    apr_pmem_alloc_ion_cached(&a, 0x400000);
    apr_pmem_alloc_ion_uncached(&b, 0x400000);
    ASSERT_NE(a.vaddr, nullptr);
    ASSERT_NE(b.vaddr, nullptr);
    EXPECT_NE(a.handle, b.handle);
    // The older allocation is released first, so a release that worked on the most recent handle
    // or descriptors would damage b.
    apr_pmem_free_ion(a);
    // Written through the mapping and read back through the handle, so both ways to reach b must
    // have survived the release of a.
    static_cast<uint8_t*>(b.vaddr)[4095] = 0x5a;
    EXPECT_EQ(ion_device_standin_peek(b.handle, 4095), 0x5a);
    EXPECT_EQ(ion_device_standin_stats().live_handles, 1);
    EXPECT_EQ(ion_device_standin_stats().bad_requests, 0);
    apr_pmem_free_ion(b);
    expect_nothing_held();
}

}  // namespace

// The work queue: init's checks, add's limits, the reads and the reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "partition/worker.h"
#include "tests/partition/partition_fixture.h"
#include "tests/support/kernel_check.h"
#include "tests/support/log_capture.h"
#include "wdn.h"

namespace sched = wdn_test::sched;

namespace {

using sched::partition;

// Each row runs init on a partition whose fields hold marker values. A refused init has to leave
// them alone and a successful one has to replace them, so the asserts tell the two outcomes apart
// by more than the result.
TEST_F(partition, init_checks_size_and_queue) {
    SegmentWorkItem* slots[31] = {};
    struct Case {
        uint32_t queueSize;
        bool withQueue;
        int result;
        const char* message;
    };
    // The accepted range is 1 to 30, both ends included. 0 and 31 sit just outside it, and the
    // largest uint32_t is refused with the same message. A missing queue is tried with a valid
    // size, so that only the pointer check can refuse it.
    const Case cases[] = {
        {0, true, 0, "Work parameter queue size should be >0 and < 30 \n"},
        {31, true, 0, "Work parameter queue size should be >0 and < 30 \n"},
        {0xFFFFFFFFu, true, 0, "Work parameter queue size should be >0 and < 30 \n"},
        {1, true, 1, nullptr},
        {30, true, 1, nullptr},
        {5, false, 0, "Work parameter queue cannot be NULL \n"},
    };
    for (const Case& c : cases) {
        wdn_test::LogCapture log;
        WorkPartition wp = {};
        wp.queueSize = c.queueSize;
        wp.ptopofQueue = c.withQueue ? slots : nullptr;
        // A failed init changes nothing; a successful one empties the queue.
        wp.actualSize = 7;
        // Slot 3 and the size 7 differ from what a successful init writes, the top of the queue
        // and 0, so a reset that did not happen would show.
        wp.preadPos = wp.pwritePos = reinterpret_cast<SegmentWorkItem**>(&slots[3]);
        EXPECT_EQ(dynamic_work_partition_init(&wp), c.result) << "queueSize " << c.queueSize;
        if (c.result == 1) {
            EXPECT_EQ(wp.actualSize, 0u);
            EXPECT_EQ(wp.preadPos, wp.ptopofQueue);
            EXPECT_EQ(wp.pwritePos, wp.ptopofQueue);
            EXPECT_TRUE(log.lines().empty());
        } else {
            EXPECT_EQ(wp.actualSize, 7u);
            EXPECT_EQ(wp.pwritePos, &slots[3]);
            // message is null only in the rows with result 1, and those take the other branch.
            EXPECT_EQ(log.count(c.message), 1) << "queueSize " << c.queueSize;
        }
    }
    wdn_test::LogCapture log;
    EXPECT_EQ(dynamic_work_partition_init(nullptr), 0);
    EXPECT_EQ(log.count("Work parameter cannot be NULL \n"), 1);
}

// add writes at most min(queueSize, 30) entries: the caller's array ends at a guard page, so a
// write past it would fault.
TEST_F(partition, add_stays_inside_the_declared_queue) {
    struct Case {
        uint32_t declared;  // queueSize at init
        uint32_t atAdd;     // queueSize while adding (the caller may change it)
        uint32_t accepted;
    };
    // The last row raises queueSize to 45 after init. add still stops at min(45, 30) = 30, so the
    // limit of 30 is applied at each add and not only by init.
    const Case cases[] = {{30, 30, 30}, {1, 1, 1}, {5, 5, 5}, {29, 29, 29}, {30, 45, 30}};
    for (const Case& c : cases) {
        wdn_test::PageEndBuffer<SegmentWorkItem*> slots(c.accepted);
        // One item more than the queue accepts; the extra one is for the add that must be refused.
        std::vector<SegmentWorkItem> items(c.accepted + 1);
        WorkPartition wp = {};
        wp.queueSize = c.declared;
        wp.ptopofQueue = slots.data();
        ASSERT_EQ(dynamic_work_partition_init(&wp), 1);
        wp.queueSize = c.atAdd;
        for (uint32_t i = 0; i < c.accepted; i++) ASSERT_EQ(dynamic_work_partition_add(&wp, &items[i]), 1) << i;
        wdn_test::LogCapture log;
        EXPECT_EQ(dynamic_work_partition_add(&wp, &items[c.accepted]), 0) << "queueSize " << c.declared;
        // Both numbers are the accepted count: with five slots the sixth add logs "Number of
        // Writes 5 exceeded max size 5".
        const std::string message = "Number of Writes " + std::to_string(c.accepted) + " exceeded max size " +
                                    std::to_string(c.accepted) + " \n";
        EXPECT_EQ(log.count(message), 1) << message;
        // The refused add must not move the count or the write position, nor replace an entry
        // already stored.
        EXPECT_EQ(wp.actualSize, c.accepted);
        EXPECT_EQ(wp.pwritePos, slots.data() + c.accepted);
        for (uint32_t i = 0; i < c.accepted; i++) EXPECT_EQ(slots[i], &items[i]);
    }
}

// A read can refuse for two reasons, each with its own message: nothing was ever added, or the
// read position has caught up with the write position. Reading does not lower actualSize, which is
// why the second refusal is not reported as an empty queue.
TEST_F(partition, queue_reads_in_order_then_refuses) {
    SegmentWorkItem items[3];
    SegmentWorkItem* slots[3] = {};
    WorkPartition wp = {};
    wp.queueSize = 3;
    wp.ptopofQueue = slots;
    ASSERT_EQ(dynamic_work_partition_init(&wp), 1);
    {
        wdn_test::LogCapture log;
        EXPECT_EQ(queue_read(&wp), nullptr);
        EXPECT_EQ(log.count("Queue actual size is 0 \n"), 1);
    }
    for (auto& item : items) ASSERT_EQ(dynamic_work_partition_add(&wp, &item), 1);
    for (auto& item : items) EXPECT_EQ(queue_read(&wp), &item);
    wdn_test::LogCapture log;
    EXPECT_EQ(queue_read(&wp), nullptr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "orvix");
    EXPECT_EQ(lines[0].prio, 6);
    // The message prints positions as int, so the expected value is narrowed the same way. After
    // three adds and three reads both positions are one past the last slot, hence the same number
    // twice.
    const int end = static_cast<int>(reinterpret_cast<uintptr_t>(&slots[3]));
    EXPECT_EQ(lines[0].text, "Read " + std::to_string(end) + " exceeded write " + std::to_string(end) + " \n");
}

TEST_F(partition, deinit_empties_the_queue_for_a_new_cycle) {
    SegmentWorkItem items[4];
    SegmentWorkItem* slots[4] = {};
    WorkPartition wp = {};
    wp.queueSize = 4;
    wp.ptopofQueue = slots;
    ASSERT_EQ(dynamic_work_partition_init(&wp), 1);
    for (int i = 0; i < 3; i++) ASSERT_EQ(dynamic_work_partition_add(&wp, &items[i]), 1);
    // One read out of three adds leaves the read position at slot 1 and the write position at slot
    // 3, so deinit has both to bring back.
    ASSERT_EQ(queue_read(&wp), &items[0]);
    EXPECT_EQ(dynamic_work_partition_deinit(&wp), 1);
    EXPECT_EQ(wp.actualSize, 0u);
    EXPECT_EQ(wp.preadPos, slots);
    EXPECT_EQ(wp.pwritePos, slots);
    // The new entry must land in slot 0 over items[0], and the next read must return it rather
    // than items[1], which the old cycle left unread.
    ASSERT_EQ(dynamic_work_partition_add(&wp, &items[3]), 1);
    EXPECT_EQ(slots[0], &items[3]);
    EXPECT_EQ(queue_read(&wp), &items[3]);
}

}  // namespace

// What the work partition costs per frame, beside the work it spreads over its three workers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "platform/standin/log_standin.h"
#include "wdn.h"

namespace {

std::chrono::microseconds itemCost{0};

int fixed_cost_item(SegmentWorkItem*) {
    const auto until = std::chrono::steady_clock::now() + itemCost;
    while (std::chrono::steady_clock::now() < until) {
    }
    return 1;
}

// One frame's cycle, as the manager runs it: init, one add per item, execute, deinit.
void run_frame(std::vector<SegmentWorkItem>& items, std::vector<SegmentWorkItem*>& queue, benchmark::State& state) {
    WorkPartition wp = {};
    wp.queueSize = static_cast<uint32_t>(queue.size());
    wp.ptopofQueue = queue.data();
    wp.armSegmentFn = wp.dspSegmentFn = wp.gpuSegmentFn = fixed_cost_item;
    dynamic_work_partition_init(&wp);
    for (auto& item : items) dynamic_work_partition_add(&wp, &item);
    if (dynamic_work_partition_execute(&wp) != 1) state.SkipWithError("execution failed");
    dynamic_work_partition_deinit(&wp);
}

void BM_partition_frame(benchmark::State& state) {
    itemCost = std::chrono::microseconds(state.range(1));
    std::vector<SegmentWorkItem> items(static_cast<size_t>(state.range(0)));
    std::vector<SegmentWorkItem*> queue(items.size());
    for (auto _ : state) run_frame(items, queue, state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same items run in a row on the caller's thread: the figure the partition divides by three.
void BM_caller_thread_in_a_row(benchmark::State& state) {
    itemCost = std::chrono::microseconds(state.range(1));
    std::vector<SegmentWorkItem> items(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        for (auto& item : items) benchmark::DoNotOptimize(fixed_cost_item(&item));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 20 items: the most a frame queues; 0 us: the scheduler's own cost; 500 us: a light segment.
BENCHMARK(BM_partition_frame)->Args({20, 0})->Args({20, 500})->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_caller_thread_in_a_row)->Args({20, 0})->Args({20, 500})->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    log_standin_set_stderr(0);  // the partition logs every frame
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The hooks behind fault_injection.h, on the wrapped pthread calls for the whole run. Only
// atomics here: a lock inside a hook would itself go through the wrapper.
#include "tests/partition/fault_injection.h"

#include <atomic>

#include "tests/support/call_wrap.h"


namespace wdn_test::fault {
namespace {

constexpr int kRules = 8;
constexpr int kCounted = 16;
constexpr int kCreates = 32;

struct Rule {
    std::atomic<bool> armed{false};
    std::atomic<int> call{0};
    std::atomic<const void*> object{nullptr};
    std::atomic<bool> fromCaller{true};
    std::atomic<pthread_t> caller{};
    std::atomic<int> countdown{0};
    std::atomic<int> error{0};
};

struct Counter {
    std::atomic<const void*> object{nullptr};
    std::atomic<int> call{-1};
    std::atomic<int> calls{0};
};

Rule rules[kRules];
Counter counters[kCounted];
std::atomic<const void*> creates[kCreates];
std::atomic<int> createCount{0};

std::atomic<WaitHook> hook{nullptr};
std::atomic<const void*> hookCond{nullptr};
std::atomic<const void*> hookMutex{nullptr};
std::atomic<pthread_t> hookCaller{};

void note(Call call, const void* object) {
    const int c = static_cast<int>(call);
    for (Counter& counter : counters)
        if (counter.call.load() == c && counter.object.load() == object) counter.calls++;
}

// True (with the error) when this call is the one a rule picked to fail.
bool fails(Call call, const void* object, int* error) {
    note(call, object);
    for (Rule& rule : rules) {
        if (!rule.armed.load() || rule.call.load() != static_cast<int>(call)) continue;
        const void* wanted = rule.object.load();
        if (wanted != nullptr && wanted != object) continue;
        const bool fromCaller = pthread_equal(pthread_self(), rule.caller.load()) != 0;
        if (fromCaller != rule.fromCaller.load()) continue;
        if (rule.countdown.fetch_sub(1) != 1) continue;
        rule.armed.store(false);
        *error = rule.error.load();
        return true;
    }
    return false;
}

}  // namespace

void fail(Call call, const void* object, From from, int nth, int error) {
    for (Rule& rule : rules) {
        if (rule.armed.load()) continue;
        rule.call.store(static_cast<int>(call));
        rule.object.store(object);
        rule.fromCaller.store(from == From::Caller);
        rule.caller.store(pthread_self());
        rule.countdown.store(nth);
        rule.error.store(error);
        rule.armed.store(true);
        return;
    }
}

void replace_next_wait(const void* cond, const void* mutex, WaitHook h) {
    hookCond.store(cond);
    hookMutex.store(mutex);
    hookCaller.store(pthread_self());
    hook.store(h);
}

void clear() {
    for (Rule& rule : rules) rule.armed.store(false);
    hook.store(nullptr);
    for (Counter& counter : counters) {
        counter.calls.store(0);
        counter.object.store(nullptr);
        counter.call.store(-1);
    }
    createCount.store(0);
}

void watch(Call call, const void* object) {
    for (Counter& counter : counters) {
        int expected = -1;
        if (counter.call.load() == -1 && counter.call.compare_exchange_strong(expected, -2)) {
            counter.calls.store(0);
            counter.object.store(object);
            counter.call.store(static_cast<int>(call));
            return;
        }
    }
}

int count(Call call, const void* object) {
    for (Counter& counter : counters)
        if (counter.call.load() == static_cast<int>(call) && counter.object.load() == object) return counter.calls.load();
    return 0;
}

std::vector<const void*> created_args() {
    std::vector<const void*> args;
    const int n = createCount.load() < kCreates ? createCount.load() : kCreates;
    for (int i = 0; i < n; i++) args.push_back(creates[i].load());
    return args;
}

int real_mutex_lock(pthread_mutex_t* mutex) { return wdn_test::wrap::real_pthread_mutex_lock(mutex); }
int real_mutex_unlock(pthread_mutex_t* mutex) { return wdn_test::wrap::real_pthread_mutex_unlock(mutex); }

}  // namespace wdn_test::fault

using wdn_test::fault::Call;

namespace {

namespace wrap = wdn_test::wrap;
namespace fault = wdn_test::fault;

int hook_pthread_mutex_lock(pthread_mutex_t* mutex) {
    int error = 0;
    if (fault::fails(Call::MutexLock, mutex, &error)) return error;
    return wrap::real_pthread_mutex_lock(mutex);
}

int hook_pthread_mutex_unlock(pthread_mutex_t* mutex) {
    int error = 0;
    const bool failing = fault::fails(Call::MutexUnlock, mutex, &error);
    const int rc = wrap::real_pthread_mutex_unlock(mutex);
    return failing ? error : rc;
}

int hook_pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    int error = 0;
    if (fault::fails(Call::CondWait, cond, &error)) return error;
    return wrap::real_pthread_cond_wait(cond, mutex);
}

int hook_pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const timespec* deadline) {
    fault::WaitHook h = fault::hook.load();
    if (h != nullptr && fault::hookCond.load() == cond && fault::hookMutex.load() == mutex &&
        pthread_equal(pthread_self(), fault::hookCaller.load()) && fault::hook.compare_exchange_strong(h, nullptr)) {
        return h(cond, mutex, deadline);
    }
    int error = 0;
    if (fault::fails(Call::CondTimedWait, cond, &error)) return error;
    return wrap::real_pthread_cond_timedwait(cond, mutex, deadline);
}

int hook_pthread_cond_signal(pthread_cond_t* cond) {
    int error = 0;
    if (fault::fails(Call::CondSignal, cond, &error)) return error;
    return wrap::real_pthread_cond_signal(cond);
}

int hook_pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr) {
    fault::note(Call::CondInit, cond);
    return wrap::real_pthread_cond_init(cond, attr);
}

int hook_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    const int slot = fault::createCount.fetch_add(1);
    if (slot < fault::kCreates) fault::creates[slot].store(arg);
    int error = 0;
    if (fault::fails(Call::Create, nullptr, &error)) return error;
    return wrap::real_pthread_create(thread, attr, start, arg);
}

struct Install {
    Install() {
        wrap::on_pthread_mutex_lock(&hook_pthread_mutex_lock);
        wrap::on_pthread_mutex_unlock(&hook_pthread_mutex_unlock);
        wrap::on_pthread_cond_wait(&hook_pthread_cond_wait);
        wrap::on_pthread_cond_timedwait(&hook_pthread_cond_timedwait);
        wrap::on_pthread_cond_signal(&hook_pthread_cond_signal);
        wrap::on_pthread_cond_init(&hook_pthread_cond_init);
        wrap::on_pthread_create(&hook_pthread_create);
    }
};
const Install install;

}  // namespace

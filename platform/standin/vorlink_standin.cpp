// Host stand-in for the DSP remote-call library: serves the module "adsp_denoise" in-process,
// keeps to its call protocol and lets tests inject failures and read back the calls.
#include "platform/standin/vorlink_standin.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/remote.h"
#include "platform/standin/adsp_module.h"

// Answers open, invoke and close calls from one process-wide Standin object that holds the
// sessions, failure rules, delays and call log. An invoke sits out its delay, takes the mutex, is
// recorded, finds its session and goes through serve, which checks the descriptor, the failure
// rule and the session state before adsp_module_se runs. A handle must be opened and method 1
// invoked on it before method 2 is accepted; method 3 ends that state. The control functions
// change the rules or copy the records out under the same mutex, while the rendezvous of opens has
// a mutex of its own.
#define WDN_STANDIN_EXPORT __attribute__((visibility("default")))

namespace {

// Results of refused calls; injected failures return the value the test chose.
enum : int {
    // The codes start at 0x101, clear of the results 0 to 4 that adsp_module_se returns through
    // the same path, so a test can tell who refused a call.
    kUnknownModule = 0x101,
    kBadArgument = 0x102,
    kUnknownHandle = 0x103,
    kUnknownMethod = 0x104,
    kBadBuffers = 0x105,
    kNotInitialised = 0x106,
};

constexpr uint32_t kMethodCount = 4;
constexpr uint32_t kSeMethod = 2;
constexpr uint32_t kSePrimaryBytes = 36;

struct FailRule {
    bool active = false;
    bool always = false;
    uint32_t countdown = 0;  // calls until the failing one, that one included
    int result = 0;

    void set(VorlinkFailMode mode, uint32_t n, int failure) {
        active = true;
        always = mode == VORLINK_FAIL_ALWAYS;
        // An n of 0 counts as 1, the next call. With n = 3 fires brings the countdown to 2, 1 and
        // then 0, so two calls pass and the third fails.
        countdown = mode == VORLINK_FAIL_NTH ? (n == 0 ? 1 : n) : 1;
        result = failure;
    }
    // Counts one call; true when it is to fail.
    bool fires() {
        if (!active) return false;
        if (always) return true;
        if (--countdown > 0) return false;
        active = false;
        return true;
    }
};

struct Session {
    bool initialised = false;
};

struct Standin {
    std::mutex mutex;
    std::map<uint32_t, Session> sessions;
    // Not put back by vorlink_standin_reset, so a handle opened after a reset does not reuse the
    // number of one still open.
    uint32_t nextHandle = 0x1000;
    FailRule methodRules[kMethodCount];
    uint32_t methodDelayMs[kMethodCount] = {};
    FailRule openRule;
    std::vector<VorlinkCall> calls;
    uint32_t opens = 0;
    std::vector<uint32_t> closed;

    std::mutex rendezvousMutex;
    std::condition_variable rendezvousCond;
    uint32_t rendezvousCount = 0;
    uint32_t rendezvousArrived = 0;

    // Room for the calls of many frames, so that recording a call allocates nothing in the
    // middle of a frame whose allocations a test counts.
    Standin() { calls.reserve(4096); }
};

Standin& standin() {
    static Standin* instance = new Standin;  // never destroyed: threads may call at exit
    return *instance;
}

// Holds the calling open until rendezvousCount opens have arrived. Arrivals are not counted back
// down, so once the count is reached later opens pass straight through. A lone open under a count
// of 2 stops waiting after five seconds and goes on.
void rendezvous(Standin& s) {
    std::unique_lock<std::mutex> lock(s.rendezvousMutex);
    if (s.rendezvousCount <= 1) return;
    s.rendezvousArrived++;
    s.rendezvousCond.notify_all();
    s.rendezvousCond.wait_for(lock, std::chrono::seconds(5),
                              [&] { return s.rendezvousArrived >= s.rendezvousCount; });
}

VorlinkCall record_of(remote_handle handle, uint32_t descriptor, const RemoteArg* args) {
    VorlinkCall call;
    std::memset(&call, 0, sizeof call);
    call.handle = handle;
    call.descriptor = descriptor;
    call.method = (descriptor >> 24) & 0x1F;
    // A descriptor of 0x02020100 means method 2 with two inputs and one output, so three entries
    // are read below. args must hold as many entries as the descriptor claims, up to three.
    const uint32_t buffers = ((descriptor >> 16) & 0xFF) + ((descriptor >> 8) & 0xFF);
    if (args != nullptr) {
        for (uint32_t i = 0; i < buffers && i < 3; i++) {
            call.bufferPtr[i] = args[i].buf.ptr;
            call.bufferLen[i] = args[i].buf.len;
        }
        // A length of 36 gives 9 words and 8 gives 2; 40 is cut to 9, and 10, not a multiple of 4,
        // records none.
        if (buffers > 0 && args[0].buf.ptr != nullptr && args[0].buf.len % 4 == 0) {
            call.primaryWords = args[0].buf.len / 4 < 9 ? args[0].buf.len / 4 : 9;
            std::memcpy(call.primary, args[0].buf.ptr, call.primaryWords * 4);
        }
    }
    return call;
}

// The protocol of the module; holding the stand-in's mutex.
int serve(Standin& s, Session& session, uint32_t descriptor, RemoteArg* args) {
    const uint32_t method = (descriptor >> 24) & 0x1F;
    const uint32_t inputs = (descriptor >> 16) & 0xFF;
    const uint32_t outputs = (descriptor >> 8) & 0xFF;
    if (method >= kMethodCount) return kUnknownMethod;
    if (method != kSeMethod) {
        if (inputs != 0 || outputs != 0) return kBadBuffers;
    } else if (inputs != 2 || outputs != 1 || args == nullptr) {
        return kBadBuffers;
    }
    // The rule is asked after the buffer counts have passed, so a call refused above does not use
    // up a countdown. An injected failure leaves the session as it was: a failed method 1 does not
    // initialise it and a failed method 3 does not end it.
    if (s.methodRules[method].fires()) return s.methodRules[method].result;
    switch (method) {
        case 0:
            return 0;
        case 1:
            session.initialised = true;
            return 0;
        case 3:
            session.initialised = false;
            return 0;
        default:
            break;
    }
    if (!session.initialised) return kNotInitialised;
    // One shared buffer, passed as the input and as the output.
    if (args[0].buf.ptr == nullptr || args[0].buf.len != kSePrimaryBytes) return kBadBuffers;
    if (args[1].buf.ptr != args[2].buf.ptr || args[1].buf.len != args[2].buf.len) return kBadBuffers;
    uint32_t primary[kSePrimaryBytes / 4];
    std::memcpy(primary, args[0].buf.ptr, sizeof primary);
    return adsp_module_se(static_cast<uint8_t*>(args[2].buf.ptr), args[2].buf.len, primary, kSePrimaryBytes / 4);
}

}  // namespace

extern "C" {

WDN_STANDIN_EXPORT int remote_handle_open(const char* name, remote_handle* handle) {
    Standin& s = standin();
    if (name == nullptr || handle == nullptr) return kBadArgument;
    // Comes before the mutex is taken: if an open waited here with it held, the next open could
    // not arrive and the wait would run its full five seconds.
    rendezvous(s);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.openRule.fires()) return s.openRule.result;
    if (std::strcmp(name, "adsp_denoise") != 0) return kUnknownModule;
    *handle = s.nextHandle++;
    s.sessions[*handle] = Session{};
    s.opens++;
    return 0;
}

WDN_STANDIN_EXPORT int remote_handle_invoke(remote_handle handle, uint32_t descriptor, RemoteArg* args) {
    Standin& s = standin();
    // A slow module: the delay passes before the call is served, outside the lock, as a remote
    // call would block only its caller.
    uint32_t delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const uint32_t method = (descriptor >> 24) & 0x1F;
        if (method < kMethodCount) delayMs = s.methodDelayMs[method];
    }
    if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    // Taken afresh after the sleep, so a handle closed during the delay is answered with
    // kUnknownHandle.
    std::lock_guard<std::mutex> lock(s.mutex);
    VorlinkCall call = record_of(handle, descriptor, args);
    auto session = s.sessions.find(handle);
    call.result = session == s.sessions.end() ? kUnknownHandle : serve(s, session->second, descriptor, args);
    s.calls.push_back(call);
    return call.result;
}

WDN_STANDIN_EXPORT int remote_handle_close(remote_handle handle) {
    Standin& s = standin();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.sessions.erase(handle) == 0) return kUnknownHandle;
    s.closed.push_back(handle);
    return 0;
}

WDN_STANDIN_EXPORT void vorlink_standin_fail_method(uint32_t method, VorlinkFailMode mode, uint32_t n, int result) {
    Standin& s = standin();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (method < kMethodCount) s.methodRules[method].set(mode, n, result);
}

WDN_STANDIN_EXPORT void vorlink_standin_delay_method(uint32_t method, uint32_t ms) {
    Standin& s = standin();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (method < kMethodCount) s.methodDelayMs[method] = ms;
}

WDN_STANDIN_EXPORT void vorlink_standin_fail_open(VorlinkFailMode mode, uint32_t n, int result) {
    Standin& s = standin();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.openRule.set(mode, n, result);
}

WDN_STANDIN_EXPORT void vorlink_standin_open_rendezvous(uint32_t count) {
    Standin& s = standin();
    std::lock_guard<std::mutex> lock(s.rendezvousMutex);
    s.rendezvousCount = count;
    s.rendezvousArrived = 0;
}

WDN_STANDIN_EXPORT size_t vorlink_standin_calls(VorlinkCall* out, size_t max) {
    Standin& s = standin();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = 0; i < s.calls.size() && i < max; i++) out[i] = s.calls[i];
    return s.calls.size();
}

WDN_STANDIN_EXPORT uint32_t vorlink_standin_open_count(void) {
    Standin& s = standin();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.opens;
}

WDN_STANDIN_EXPORT size_t vorlink_standin_closed(uint32_t* closed, size_t max) {
    Standin& s = standin();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (size_t i = 0; i < s.closed.size() && i < max; i++) closed[i] = s.closed[i];
    return s.closed.size();
}

WDN_STANDIN_EXPORT void vorlink_standin_reset(void) {
    Standin& s = standin();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (FailRule& rule : s.methodRules) rule = FailRule{};
        for (uint32_t& ms : s.methodDelayMs) ms = 0;
        s.openRule = FailRule{};
        // clear keeps the vector's capacity, so the room reserved in the constructor is still
        // there after a reset.
        s.calls.clear();
        s.opens = 0;
        s.closed.clear();
    }
    // The first lock has been released by now. No function here holds both mutexes at once, so
    // there is no lock order to keep.
    std::lock_guard<std::mutex> lock(s.rendezvousMutex);
    s.rendezvousCount = 0;
    s.rendezvousArrived = 0;
}

}  // extern "C"

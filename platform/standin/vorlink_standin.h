// Control of the host stand-in for the DSP remote-call library, for tests: failures on demand
// and a record of the calls made.
#ifndef WDN_PLATFORM_STANDIN_VORLINK_STANDIN_H
#define WDN_PLATFORM_STANDIN_VORLINK_STANDIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// One invoke as the stand-in received it.
typedef struct VorlinkCall {
    uint32_t handle;
    uint32_t descriptor;
    uint32_t method;          // bits 24..28 of the descriptor
    uint32_t primaryWords;    // words of buffer 0 recorded below (0 when there is no buffer 0)
    uint32_t primary[9];
    void* bufferPtr[3];       // buffers 0..2 as passed (null when absent)
    uint32_t bufferLen[3];
    int result;
} VorlinkCall;

typedef enum VorlinkFailMode {
    VORLINK_FAIL_ONCE = 0,   // the next call fails
    VORLINK_FAIL_ALWAYS = 1, // every call fails until reset
    VORLINK_FAIL_NTH = 2,    // the n-th call from now (1 = the next) fails
} VorlinkFailMode;

// Makes calls of one method index (0..3) fail with `result` (non-zero) instead of being served.
void vorlink_standin_fail_method(uint32_t method, VorlinkFailMode mode, uint32_t n, int result);
// Makes every call of one method index (0..3) take `ms` milliseconds longer (0: no delay).
void vorlink_standin_delay_method(uint32_t method, uint32_t ms);
// Makes remote_handle_open fail with `result` in the same way.
void vorlink_standin_fail_open(VorlinkFailMode mode, uint32_t n, int result);
// Holds every open until `count` opens are in progress at once (or five seconds have passed), so that
// tests can make concurrent opens overlap; 0 or 1 turns it off.
void vorlink_standin_open_rendezvous(uint32_t count);

// Copies up to `max` recorded invokes, oldest first; returns how many were recorded.
size_t vorlink_standin_calls(VorlinkCall* out, size_t max);
// Opens and closes served since the last reset; the handles closed are copied to `closed`.
uint32_t vorlink_standin_open_count(void);
size_t vorlink_standin_closed(uint32_t* closed, size_t max);
// Forgets the failures, the delays, the rendezvous and the records. Open handles and their session state stay
// valid (the library keeps its handle for the process).
void vorlink_standin_reset(void);

#ifdef __cplusplus
}
#endif

#endif

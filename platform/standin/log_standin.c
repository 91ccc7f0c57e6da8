// Host stand-in for __android_log_print.
#include "platform/standin/log_standin.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>

// Formats each message into a fixed buffer and, under sink_mutex, passes it to the installed sink,
// or to stderr when there is none and that output is enabled. The setters take the same mutex, so
// a sink and its context change together, and a sink must not log or call a setter itself.
#define WDN_STANDIN_EXPORT __attribute__((visibility("default")))

static pthread_mutex_t sink_mutex = PTHREAD_MUTEX_INITIALIZER;
static log_standin_sink current_sink;
static void* current_context;
static int stderr_enabled = 1;

WDN_STANDIN_EXPORT void log_standin_set_sink(log_standin_sink sink, void* context) {
    pthread_mutex_lock(&sink_mutex);
    current_sink = sink;
    current_context = context;
    pthread_mutex_unlock(&sink_mutex);
}

WDN_STANDIN_EXPORT void log_standin_set_stderr(int enabled) {
    pthread_mutex_lock(&sink_mutex);
    stderr_enabled = enabled;
    pthread_mutex_unlock(&sink_mutex);
}

WDN_STANDIN_EXPORT int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    char message[1024];
    va_list args;
    va_start(args, fmt);
    int length = vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    if (length < 0) return length;

    // The sink runs under the mutex so that it cannot be swapped out while a message is delivered.
    pthread_mutex_lock(&sink_mutex);
    if (current_sink) {
        current_sink(prio, tag ? tag : "", message, current_context);
    } else if (stderr_enabled) {
        // vsnprintf returns the untruncated length: for 2000 the buffer holds 1023 characters, so
        // the newline test looks at message[1022].
        size_t used = (size_t)length < sizeof message ? (size_t)length : sizeof message - 1;
        int has_newline = used > 0 && message[used - 1] == '\n';
        fprintf(stderr, "%s: %s%s", tag ? tag : "", message, has_newline ? "" : "\n");
    }
    pthread_mutex_unlock(&sink_mutex);
    return length;
}

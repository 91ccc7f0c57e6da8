// Host stand-in for Android logging: formats each message and hands it to a sink (stderr unless set).
#ifndef WDN_PLATFORM_STANDIN_LOG_STANDIN_H
#define WDN_PLATFORM_STANDIN_LOG_STANDIN_H

#ifdef __cplusplus
extern "C" {
#endif
typedef void (*log_standin_sink)(int prio, const char* tag, const char* message, void* context);
// Routes every message to sink (NULL restores the default). Safe while other threads log.
void log_standin_set_sink(log_standin_sink sink, void* context);
// The default sink: 1 writes "tag: message" to stderr, 0 drops messages.
void log_standin_set_stderr(int enabled);
#ifdef __cplusplus
}
#endif

#endif

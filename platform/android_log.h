// Android logging as the library uses it: one printf-style call with a priority and a tag.
#ifndef WDN_PLATFORM_ANDROID_LOG_H
#define WDN_PLATFORM_ANDROID_LOG_H

#if defined(__ANDROID__)
#include <android/log.h>
#else
#ifdef __cplusplus
extern "C" {
#endif
enum { ANDROID_LOG_ERROR = 6 };
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
#ifdef __cplusplus
}
#endif
#endif

// Every message of the library is logged at error priority.
#define WDN_TAG_DENOISE "orvix-DENOISE"
#define WDN_TAG_PARTITION "orvix"
#define WDN_LOG(tag, ...) __android_log_print(ANDROID_LOG_ERROR, (tag), __VA_ARGS__)

#endif

// The DSP remote-call library as the library uses it: open a module by name, invoke its methods.
#ifndef WDN_PLATFORM_REMOTE_H
#define WDN_PLATFORM_REMOTE_H

#include <stdint.h>

#include "wdn.h"

#ifdef __cplusplus
extern "C" {
#endif
typedef uint32_t remote_handle;
#define REMOTE_HANDLE_INVALID 0xFFFFFFFFu

// Opens the named module; 0 on success, with the handle in *handle.
int remote_handle_open(const char* name, remote_handle* handle);
// Calls a method: descriptor = method << 24 | inputs << 16 | outputs << 8; 0 on success.
int remote_handle_invoke(remote_handle handle, uint32_t descriptor, RemoteArg* args);
// Closes a handle returned by remote_handle_open.
int remote_handle_close(remote_handle handle);
#ifdef __cplusplus
}
#endif

#endif

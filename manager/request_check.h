// Checks a request beyond its subsampling code and plane format: everything the planner, the
// staging copies and the kernels rely on, before anything is allocated.
#ifndef WDN_MANAGER_REQUEST_CHECK_H
#define WDN_MANAGER_REQUEST_CHECK_H

#include <stdint.h>

#include "wdn.h"

// 1 when the request can be processed safely; otherwise logs the first field at fault, with its
// value, and returns 0. Wc and Hc are the chroma sizes the subsampling code gives.
int wdn_request_acceptable(const DenoiseRequest* request, uint32_t wc, uint32_t hc);

// 1 when luma is denoised: processFlags with bit 1 cleared is 0.
static inline int wdn_luma_processed(uint32_t processFlags) { return (processFlags & ~2u) == 0; }

#endif

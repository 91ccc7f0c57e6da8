// NEON intrinsics: native on ARM, through SIMDe elsewhere (same names, same values).
#ifndef WDN_TRANSFORM_NEON_H
#define WDN_TRANSFORM_NEON_H

#if defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

#endif

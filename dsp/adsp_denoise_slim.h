// The remote-call library's description of an interface, as exported in adsp_denoise_slim. All
// fields are 32-bit words on the 32-bit target; on a 64-bit host the pointers are pointers.
#ifndef WDN_DSP_ADSP_DENOISE_SLIM_H
#define WDN_DSP_ADSP_DENOISE_SLIM_H

#include <stddef.h>
#include <stdint.h>

#include "wdn.h"

#ifdef __cplusplus
extern "C" {
#endif

// A parameter (or element) type: size, two type-dependent words, then four bytes.
typedef struct RemoteParam {
    uint32_t size;
    const struct RemoteParam* elementType; // sequences: the element type; otherwise null
    uint32_t typeWord;                     // integers: 1; otherwise 0
    uint8_t typeCode;                      // 2 integer, 3 enumerated, 9 sequence
    uint8_t alignment;
    uint8_t mode;                          // 0 input, 3 output filled by the callee
    uint8_t notNull;
} RemoteParam;

// A method: its descriptor word without the method index, primary record sizes, arguments.
typedef struct RemoteMethod {
    uint32_t descriptor;
    uint32_t primaryInSize;
    uint32_t primaryOutSize;
    uint32_t argumentCount;
    uint32_t parameterCount;
    const RemoteParam* const* parameters;
    uint8_t primaryInAlignment;
    uint8_t primaryOutAlignment;
    uint8_t reserved[2];
} RemoteMethod;

struct RemoteInterface {
    uint32_t methodCount;
    const RemoteMethod* const* methods;  // by method index
    uint32_t idCount;
    const uint32_t* ids;
    const uint16_t* methodNameIndex;     // by method index: entry of nameOffsets
    const uint16_t* nameOffsets;         // offsets into names
    const char* names;
};

#define ADSP_DENOISE_NAMES_SIZE 139u

#if defined(__arm__) && !defined(__aarch64__)
#ifdef __cplusplus
static_assert(sizeof(RemoteParam) == 16, "RemoteParam size");
static_assert(sizeof(RemoteMethod) == 28, "RemoteMethod size");
static_assert(offsetof(RemoteMethod, primaryInAlignment) == 24, "RemoteMethod alignments");
static_assert(sizeof(RemoteInterface) == 28, "RemoteInterface size");
#endif
#endif

#ifdef __cplusplus
}
#endif

#endif

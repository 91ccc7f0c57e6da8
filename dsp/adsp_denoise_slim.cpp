// Constant description of the "adsp_denoise" interface in the remote-call library's format.
#include "dsp/adsp_denoise_slim.h"

namespace {

constexpr RemoteParam kByteType = {1, nullptr, 0, 2, 1, 0, 0};
constexpr RemoteParam kInteger = {4, nullptr, 1, 2, 4, 0, 0};
constexpr RemoteParam kEnumerated = {4, nullptr, 0, 3, 4, 0, 0};
constexpr RemoteParam kInputSequence = {8, &kByteType, 0, 9, 4, 0, 0};
constexpr RemoteParam kOutputSequence = {8, &kByteType, 0, 9, 4, 3, 0};

// "se" in parameter order: inputWidth, inputHeight, input, output, scratchbufferoffset,
// parameterbufferoffset, lumaChromaType, complexity, useionheap.
constexpr const RemoteParam* kSeParameters[9] = {
    &kInteger,       &kInteger, &kInputSequence, &kOutputSequence, &kInteger,
    &kInteger,       &kEnumerated, &kEnumerated, &kInteger,
};

constexpr RemoteMethod kNoArguments = {0, 0, 0, 0, 0, nullptr, 0, 0, {0, 0}};
constexpr RemoteMethod kSe = {0x00020100u, 36, 0, 12, 9, kSeParameters, 4, 1, {0, 0}};

constexpr const RemoteMethod* kMethods[4] = {&kNoArguments, &kNoArguments, &kSe, &kNoArguments};

// Entry of kNameOffsets naming each method; the nine parameter names of "se" follow its entry.
constexpr uint16_t kMethodNameIndex[4] = {12, 11, 0, 10};

// "se", its nine parameters in order, "deinit", "init", "zipcall_start".
constexpr uint16_t kNameOffsets[13] = {136, 105, 71, 130, 123, 22, 0, 42, 94, 83, 116, 118, 57};

// Every name ends with a zero byte; "init" is the tail of "deinit".
constexpr char kNames[ADSP_DENOISE_NAMES_SIZE] =
    "parameterbufferoffset\0scratchbufferoffset\0lumaChromaType\0zipcall_start\0inputHeight\0"
    "useionheap\0complexity\0inputWidth\0deinit\0output\0input\0se";

}  // namespace

extern "C" const RemoteInterface adsp_denoise_slim = {
    4, kMethods, 0, nullptr, kMethodNameIndex, kNameOffsets, kNames,
};

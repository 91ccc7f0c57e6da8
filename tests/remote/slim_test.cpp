// The exported interface descriptor, table by table, value by value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsp/adsp_denoise_slim.h"
#include "tests/remote/remote_fixture.h"

namespace {

using wdn_test::remote;

// Expected fields of one parameter record. byteElements stands in for the elementType pointer:
// true means a one-byte element record must hang off it, false means the pointer must be null.
struct ParamWant {
    uint32_t size;
    bool byteElements;
    uint32_t typeWord;
    uint8_t typeCode, alignment, mode, notNull;
};

// Being a void helper, a failed ASSERT here leaves only this call; the caller's loop goes on to
// the next parameter, so what has to name the parameter that failed.
void expect_param(const RemoteParam* p, const ParamWant& want, const std::string& what) {
    ASSERT_NE(p, nullptr) << what;
    EXPECT_EQ(p->size, want.size) << what;
    EXPECT_EQ(p->typeWord, want.typeWord) << what;
    EXPECT_EQ(p->typeCode, want.typeCode) << what;
    EXPECT_EQ(p->alignment, want.alignment) << what;
    EXPECT_EQ(p->mode, want.mode) << what;
    EXPECT_EQ(p->notNull, want.notNull) << what;
    // Plain values end here; going on would dereference their null elementType.
    if (!want.byteElements) {
        EXPECT_EQ(p->elementType, nullptr) << what;
        return;
    }
    // The element record must itself have no elementType, so the description is one level deep.
    const RemoteParam* byte = p->elementType;
    ASSERT_NE(byte, nullptr) << what;
    EXPECT_EQ(byte->size, 1u);
    EXPECT_EQ(byte->elementType, nullptr);
    EXPECT_EQ(byte->typeWord, 0u);
    EXPECT_EQ(byte->typeCode, 2);
    EXPECT_EQ(byte->alignment, 1);
    EXPECT_EQ(byte->mode, 0);
    EXPECT_EQ(byte->notNull, 0);
}

TEST_F(remote, slim_descriptor_tables) {
    const RemoteInterface& slim = adsp_denoise_slim;
    EXPECT_EQ(slim.methodCount, 4u);
    EXPECT_EQ(slim.idCount, 0u);
    EXPECT_EQ(slim.ids, nullptr);
    // Fatal, because the lines below read through this pointer.
    ASSERT_NE(slim.methods, nullptr);

    // Methods 0, 1 and 3 share one record without arguments.
    EXPECT_EQ(slim.methods[0], slim.methods[1]);
    EXPECT_EQ(slim.methods[0], slim.methods[3]);
    EXPECT_NE(slim.methods[0], slim.methods[2]);
    const RemoteMethod& none = *slim.methods[0];
    EXPECT_EQ(none.descriptor, 0u);
    EXPECT_EQ(none.primaryInSize, 0u);
    EXPECT_EQ(none.primaryOutSize, 0u);
    EXPECT_EQ(none.argumentCount, 0u);
    EXPECT_EQ(none.parameterCount, 0u);
    EXPECT_EQ(none.parameters, nullptr);
    EXPECT_EQ(none.primaryInAlignment, 0);
    EXPECT_EQ(none.primaryOutAlignment, 0);
    EXPECT_EQ(none.reserved[0] | none.reserved[1], 0);

    const RemoteMethod& se = *slim.methods[2];
    EXPECT_EQ(se.descriptor, 0x00020100u);
    EXPECT_EQ(se.primaryInSize, 36u);
    EXPECT_EQ(se.primaryOutSize, 0u);
    EXPECT_EQ(se.argumentCount, 12u);
    EXPECT_EQ(se.parameterCount, 9u);
    EXPECT_EQ(se.primaryInAlignment, 4);
    EXPECT_EQ(se.primaryOutAlignment, 1);
    EXPECT_EQ(se.reserved[0] | se.reserved[1], 0);
    ASSERT_NE(se.parameters, nullptr);

    // Values follow the field order of ParamWant. Input and output differ only in mode, 0 against
    // 3; integer and enumerated differ in typeWord and typeCode.
    const ParamWant integer = {4, false, 1, 2, 4, 0, 0};
    const ParamWant enumerated = {4, false, 0, 3, 4, 0, 0};
    const ParamWant input = {8, true, 0, 9, 4, 0, 0};
    const ParamWant output = {8, true, 0, 9, 4, 3, 0};
    const ParamWant* wants[9] = {&integer, &integer, &input, &output, &integer, &integer, &enumerated, &enumerated, &integer};
    for (int k = 0; k < 9; k++) expect_param(se.parameters[k], *wants[k], "parameter " + std::to_string(k));
    // Four shared records: parameters of one kind point at the same one.
    for (int k : {1, 4, 5, 8}) EXPECT_EQ(se.parameters[k], se.parameters[0]) << k;
    EXPECT_EQ(se.parameters[7], se.parameters[6]);
    // The two buffer kinds have records of their own but share the one-byte element record.
    EXPECT_EQ(se.parameters[2]->elementType, se.parameters[3]->elementType);

    // Two steps lead to a name: methodNameIndex gives an entry of nameOffsets, and that gives a
    // byte offset into names. Method 2 has entry 0, offset 136, which is "se"; method 1 has entry
    // 11, offset 118, which is "init".
    const uint16_t nameIndex[4] = {12, 11, 0, 10};
    const uint16_t offsets[13] = {136, 105, 71, 130, 123, 22, 0, 42, 94, 83, 116, 118, 57};
    for (int m = 0; m < 4; m++) EXPECT_EQ(slim.methodNameIndex[m], nameIndex[m]) << m;
    for (int k = 0; k < 13; k++) EXPECT_EQ(slim.nameOffsets[k], offsets[k]) << k;

    // Names resolved through the two tables.
    auto name = [&](int entry) { return std::string(slim.names + slim.nameOffsets[entry]); };
    const char* methods[4] = {"zipcall_start", "init", "se", "deinit"};
    for (int m = 0; m < 4; m++) EXPECT_EQ(name(slim.methodNameIndex[m]), methods[m]) << m;
    const char* params[9] = {"inputWidth", "inputHeight", "input", "output", "scratchbufferoffset",
                             "parameterbufferoffset", "lumaChromaType", "complexity", "useionheap"};
    // Parameter names take the entries right after their method's: "se" is entry 0, so its nine
    // parameters are entries 1 to 9.
    for (int k = 0; k < 9; k++) EXPECT_EQ(name(slim.methodNameIndex[2] + 1 + k), params[k]) << k;

    // The name block: 139 bytes, every name ended by a zero byte, "init" inside "deinit".
    const char block[] =
        "parameterbufferoffset\0scratchbufferoffset\0lumaChromaType\0zipcall_start\0inputHeight\0"
        "useionheap\0complexity\0inputWidth\0deinit\0output\0input\0se";
    // The literal's implicit terminator is the zero byte that ends "se", so sizeof gives 138 + 1 =
    // 139 and no extra zero may be written at the end.
    static_assert(sizeof block == ADSP_DENOISE_NAMES_SIZE, "name block size");
    EXPECT_EQ(std::memcmp(slim.names, block, sizeof block), 0);
    EXPECT_EQ(slim.names[138], '\0');
    // "deinit" starts at 116, so skipping its first two letters gives 118; "init" needs no bytes
    // of its own.
    EXPECT_EQ(slim.names + 118, slim.names + slim.nameOffsets[11]);
}

#if defined(__arm__) && !defined(__aarch64__)
// Built for 32-bit ARM only, since the sizes depend on 4-byte pointers: in RemoteMethod the
// parameters pointer at 20 ends at 24, which leaves four bytes for the alignments and reserved
// fields.
TEST_F(remote, slim_records_have_the_32_bit_layout) {
    EXPECT_EQ(sizeof(RemoteInterface), 28u);
    EXPECT_EQ(sizeof(RemoteMethod), 28u);
    EXPECT_EQ(sizeof(RemoteParam), 16u);
    EXPECT_EQ(offsetof(RemoteMethod, parameters), 20u);
    EXPECT_EQ(offsetof(RemoteParam, typeCode), 12u);
    EXPECT_EQ(offsetof(RemoteInterface, names), 24u);
}
#endif

}  // namespace

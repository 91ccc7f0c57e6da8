// One check over every kernel family: each table's every entry is a function, and the table in
// use is the scalar one under wdn_cpu_force_scalar(1) and the vector one otherwise. A family
// added to the tree is added to kFamilies below.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/cpu_select.h"
#include "denoise/denoise_kernels.h"
#include "manager/chroma_kernels.h"
#include "transform/dwt53_kernels.h"
#include "transform/haar_kernels.h"
#include "transform/haar_rot_kernels.h"

namespace {

using AnyFn = void (*)(void);

struct Family {
    const char* name;
    size_t bytes;
    const void* (*in_use)();
    const void* (*scalar)();
    const void* (*vector)();
};

template <class T, const T* (*InUse)(void), const T* (*Scalar)(void), const T* (*Vector)(void)>
Family family(const char* name) {
    return {name, sizeof(T), [] { return static_cast<const void*>(InUse()); },
            [] { return static_cast<const void*>(Scalar()); }, [] { return static_cast<const void*>(Vector()); }};
}

const std::vector<Family>& families() {
    static const std::vector<Family> all = {
        family<HaarKernels, haar_kernels, haar_kernels_c, haar_kernels_neon>("haar"),
        family<Dwt53Kernels, dwt53_kernels, dwt53_kernels_c, dwt53_kernels_neon>("dwt53"),
        family<HaarRotKernels, haar_rot_kernels, haar_rot_kernels_c, haar_rot_kernels_neon>("haar_rot"),
        family<DenoiseKernels, denoise_kernels, denoise_kernels_c, denoise_kernels_neon>("denoise"),
        family<ChromaKernels, chroma_kernels, chroma_kernels_c, chroma_kernels_neon>("chroma"),
    };
    return all;
}

// The entries of a table as function pointers (every field of a kernel record is one).
std::vector<AnyFn> entries(const void* table, size_t bytes) {
    std::vector<AnyFn> out(bytes / sizeof(AnyFn));
    std::memcpy(out.data(), table, out.size() * sizeof(AnyFn));
    return out;
}

TEST(kernel_tables, every_entry_is_filled) {
    for (const Family& f : families()) {
        ASSERT_EQ(f.bytes % sizeof(AnyFn), 0u) << f.name;
        for (const auto& [which, table] : {std::pair{"scalar", f.scalar()}, std::pair{"vector", f.vector()}}) {
            ASSERT_NE(table, nullptr) << f.name << " " << which;
            const std::vector<AnyFn> e = entries(table, f.bytes);
            for (size_t i = 0; i < e.size(); i++) EXPECT_NE(e[i], nullptr) << f.name << " " << which << " entry " << i;
        }
    }
}

TEST(kernel_tables, table_in_use_follows_the_cpu_switch) {
    const int was_vector = wdn_cpu_use_vector();
    for (const Family& f : families()) {
        wdn_cpu_force_scalar(1);
        EXPECT_EQ(f.in_use(), f.scalar()) << f.name;
        wdn_cpu_force_scalar(0);
        EXPECT_EQ(f.in_use(), f.vector()) << f.name;
#if defined(WDN_HAVE_NEON)
        // At least one vector kernel of each family is not its scalar reference.
        EXPECT_NE(entries(f.scalar(), f.bytes), entries(f.vector(), f.bytes)) << f.name;
#else
        EXPECT_EQ(f.vector(), f.scalar()) << f.name;
#endif
    }
    wdn_cpu_force_scalar(was_vector ? 0 : 1);
}

}  // namespace

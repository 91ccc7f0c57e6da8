// One pattern for every kernel family: a table of function pointers filled with the scalar
// references, a second filled with the vector kernels (the references again where NEON is not
// built), and a selector that follows the process-wide switch in cpu_select.h.
//
// In the family's header:   WDN_DECLARE_KERNEL_TABLES(HaarKernels, haar_kernels)
// declares haar_kernels() (the table in use), haar_kernels_c() and haar_kernels_neon().
// In its table source:      WDN_DEFINE_KERNEL_TABLES(HaarKernels, haar_kernels,
//                                                    (fwd_c, inv_c), (fwd_neon, inv_neon))
// defines all three; the lists are in the order of the record's fields. The NEON list is only
// compiled with NEON built, so it may name kernels that exist only then. A list with fewer
// entries than the record has fields fails to compile (aggregate initialisation would leave the
// rest null).
#ifndef WDN_COMMON_KERNEL_TABLE_H
#define WDN_COMMON_KERNEL_TABLE_H

#ifdef __cplusplus
#define WDN_KERNEL_TABLES_EXTERN_C extern "C"
#else
#define WDN_KERNEL_TABLES_EXTERN_C
#endif

#define WDN_DECLARE_KERNEL_TABLES(Type, name)            \
    /* The table in use: vector kernels unless wdn_cpu_force_scalar(1) or NEON is not built. */ \
    WDN_KERNEL_TABLES_EXTERN_C const Type* name(void);       \
    /* The scalar references. */                          \
    WDN_KERNEL_TABLES_EXTERN_C const Type* name##_c(void);   \
    /* The vector kernels, or the scalar references when NEON is not built. */ \
    WDN_KERNEL_TABLES_EXTERN_C const Type* name##_neon(void)

#ifdef __cplusplus
#include <tuple>

#include "common/cpu_select.h"

#define WDN_KERNEL_LIST(...) __VA_ARGS__

// Every field of a kernel record is one function pointer.
#define WDN_KERNEL_FIELDS(Type) (sizeof(Type) / sizeof(void (*)(void)))

#define WDN_KERNEL_TABLE_COMPLETE(Type, name, which, entries)                                         \
    static_assert(std::tuple_size<decltype(std::make_tuple(WDN_KERNEL_LIST entries))>::value ==       \
                      WDN_KERNEL_FIELDS(Type),                                                        \
                  #name ": one " which " entry per field")

// Without NEON the vector table is the scalar one itself.
#if defined(WDN_HAVE_NEON)
#define WDN_KERNEL_NEON_TABLE(Type, name, neon_entries)                   \
    WDN_KERNEL_TABLE_COMPLETE(Type, name, "vector", neon_entries);        \
    namespace {                                                           \
    const Type name##_table_neon = {WDN_KERNEL_LIST neon_entries};        \
    }                                                                     \
    extern "C" const Type* name##_neon(void) { return &name##_table_neon; }
#else
#define WDN_KERNEL_NEON_TABLE(Type, name, neon_entries) \
    extern "C" const Type* name##_neon(void) { return name##_c(); }
#endif

#define WDN_DEFINE_KERNEL_TABLES(Type, name, c_entries, neon_entries)                                 \
    static_assert(sizeof(Type) % sizeof(void (*)(void)) == 0, #Type " holds only function pointers"); \
    WDN_KERNEL_TABLE_COMPLETE(Type, name, "scalar", c_entries);                                       \
    namespace {                                                                                       \
    const Type name##_table_c = {WDN_KERNEL_LIST c_entries};                                          \
    }                                                                                                 \
    extern "C" const Type* name##_c(void) { return &name##_table_c; }                                 \
    WDN_KERNEL_NEON_TABLE(Type, name, neon_entries)                                                   \
    extern "C" const Type* name(void) { return wdn_cpu_use_vector() ? name##_neon() : name##_c(); }
#endif

#endif

// Choice between the vector kernels and their scalar references, for all kernel families.
#ifndef WDN_COMMON_CPU_SELECT_H
#define WDN_COMMON_CPU_SELECT_H

#ifdef __cplusplus
extern "C" {
#endif
// 1: every kernel table hands out the scalar references; 0: the vector kernels where built.
void wdn_cpu_force_scalar(int force);
// 1 when the kernel tables hand out the vector kernels.
int wdn_cpu_use_vector(void);
#ifdef __cplusplus
}
#endif

#endif

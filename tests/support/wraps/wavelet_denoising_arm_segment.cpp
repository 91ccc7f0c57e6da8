// The wrapper of wavelet_denoising_arm_segment (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, wavelet_denoising_arm_segment, (SegmentWorkItem* item), (item))

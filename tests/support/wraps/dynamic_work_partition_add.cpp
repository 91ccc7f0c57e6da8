// The wrapper of dynamic_work_partition_add (see call_wrap.h).
#include "tests/support/wraps/define_wrap.h"

WDN_TEST_WRAP_DEFINE(int, dynamic_work_partition_add, (WorkPartition* wp, SegmentWorkItem* item), (wp, item))

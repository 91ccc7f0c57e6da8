/* The public header under the path integrators have included since the first release: the whole
 * interface lives in include/wdn.h, which this forwards to. New code may include either. */
#ifndef WDN_MANAGER_WDN_H
#define WDN_MANAGER_WDN_H
#include "../include/wdn.h"
#endif

// The host's DSP is emulated behind the ION device stand-in: until it is switched on, the device
// cannot be opened, the DSP buffer cannot be allocated and every segment runs on the CPU. The
// library keeps its DSP buffer between calls, so switching off gives that buffer back as well.
#include "tools/dsp_switch.h"

#include "wdn.h"

#if defined(WDN_TOOL_HAVE_ION_STANDIN)
#include "platform/standin/ion_device_standin.h"
#endif

namespace wdn_tool {

bool set_emulated_dsp(bool on) {
#if defined(WDN_TOOL_HAVE_ION_STANDIN)
    if (!on) wdn_release_held_memory();
    ion_device_standin_enable(on ? 1 : 0);
    return true;
#else
    return !on;
#endif
}

} // namespace wdn_tool

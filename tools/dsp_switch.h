// The host's emulated DSP, switched on for --dsp.
#ifndef WDN_TOOLS_DSP_SWITCH_H
#define WDN_TOOLS_DSP_SWITCH_H

namespace wdn_tool {

// Switches the emulated DSP on or off; false when it is asked for and this build has none.
bool set_emulated_dsp(bool on);

} // namespace wdn_tool

#endif

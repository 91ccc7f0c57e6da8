// The wdn command as a function, so that tests run it in-process.
#ifndef WDN_TOOLS_CLI_H
#define WDN_TOOLS_CLI_H

#include <cstdio>

namespace wdn_tool {

// Runs one command line: figures and results go to `out`, errors and the progress bar to `err`.
// Returns the exit status (ExitCode).
int run_wdn(int argc, char** argv, FILE* out, FILE* err);

} // namespace wdn_tool

#endif

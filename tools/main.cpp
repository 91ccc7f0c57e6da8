// wdn: the denoiser's command-line tool.
#include <cstdio>

#include "tools/cli.h"
#include "tools/signals.h"

int main(int argc, char** argv) {
    wdn_tool::install_cleanup_handlers();
    // Line by line even into a pipe or a file, so that results on stdout and errors on stderr
    // stay in the order they happened in a log that takes both.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return wdn_tool::run_wdn(argc, argv, stdout, stderr);
}

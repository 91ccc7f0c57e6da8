// wdn: the denoiser's command-line tool.
#include <cstdio>

#include "tools/cli.h"

int main(int argc, char** argv) { return wdn_tool::run_wdn(argc, argv, stdout, stderr); }

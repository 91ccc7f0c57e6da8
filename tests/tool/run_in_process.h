// The wdn command run in this process, its output and errors caught in memory.
#ifndef WDN_TESTS_TOOL_RUN_IN_PROCESS_H
#define WDN_TESTS_TOOL_RUN_IN_PROCESS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/cli.h"

namespace wdn_test {

struct WdnResult {
    int code;
    std::string out, err;
};

// Runs `wdn args...` as the command line would.
inline WdnResult run_wdn_in_process(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("wdn")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char *outBuf = nullptr, *errBuf = nullptr;
    size_t outLen = 0, errLen = 0;
    FILE* out = open_memstream(&outBuf, &outLen);
    FILE* err = open_memstream(&errBuf, &errLen);
    int code = wdn_tool::run_wdn(int(argv.size()) - 1, argv.data(), out, err);
    std::fclose(out);
    std::fclose(err);
    WdnResult r{code, outBuf ? outBuf : "", errBuf ? errBuf : ""};
    std::free(outBuf);
    std::free(errBuf);
    return r;
}

} // namespace wdn_test

#endif

// MD5 digest (RFC 1321) of output bytes, for comparing runs by checksum.
#ifndef WDN_TOOLS_MD5_H
#define WDN_TOOLS_MD5_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace wdn_tool {

class Md5 {
public:
    Md5();
    void update(const uint8_t* data, size_t n);
    // Lower-case hex digest; the object must not be updated afterwards.
    std::string hex();

private:
    void block(const uint8_t* p);
    uint32_t h_[4];
    uint8_t buf_[64];
    uint64_t total_ = 0;
};

} // namespace wdn_tool

#endif

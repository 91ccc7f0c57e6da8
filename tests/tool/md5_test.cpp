// MD5 against the reference digests, fed whole and in uneven pieces.
#include <gtest/gtest.h>

#include <string>

#include "tools/md5.h"

using wdn_tool::Md5;

// Feeds each text to a fresh Md5 in pieces of one size after another; the hex digest must not
// depend on where the cuts fall.
TEST(ToolMd5, ReferenceDigestsInAnyChunking) {
    struct Case { std::string text; const char* digest; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases) {
        // MD5 works on 64-byte blocks, so 63, 64 and 65 fall just under, on and just over one
        // block.
        for (size_t piece : {size_t(1), size_t(63), size_t(64), size_t(65), size_t(4096)}) {
            Md5 m;
            // The 80-byte text at 63 goes in as 63 and 17; the empty text makes no update call.
            for (size_t i = 0; i < c.text.size(); i += piece)
                m.update(reinterpret_cast<const uint8_t*>(c.text.data()) + i, std::min(piece, c.text.size() - i));
            EXPECT_EQ(m.hex(), c.digest) << "length " << c.text.size() << " in pieces of " << piece;
            if (c.text.size() > 100000) break; // the long text once is enough
        }
    }
}

#include "core/support/Sha256.h"

#include <gtest/gtest.h>
#include <string>

namespace tidewell {
namespace {

TEST(Sha256Test, DigestsMatchThePublishedExamples) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
        // Fed in uneven pieces, as a file is read, the digest is the same.
        Sha256 hash;
        for (std::size_t at = 0, piece = 1; at < c.message.size();
             at += piece, piece = piece * 3 + 1) {
            hash.update(std::string_view(c.message).substr(at, piece));
        }
        const auto digest = hash.finish();
        EXPECT_EQ(hexLower(digest.data(), digest.size()), c.digest) << c.message.size() << " bytes";
    }
}

} // namespace
} // namespace tidewell

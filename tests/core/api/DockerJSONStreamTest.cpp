#include "core/api/DockerJSONStream.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using Pieces = std::vector<std::string>;

TEST(DockerJSONStreamTest, CutsTopLevelObjectsWhateverSeparatesThem) {
    struct Case {
        std::string bytes;
        Pieces expected;
    };
    const Case cases[] = {
        {"{\"status\":\"a\"}\r\n{\"status\":\"b\"}\r\n",
         {R"({"status":"a"})", R"({"status":"b"})"}},
        {R"([{"status":"a"}, {"status":"b"}])", {R"({"status":"a"})", R"({"status":"b"})"}},
        {R"({"a":{"b":{"c":1}}}{"d":2})", {R"({"a":{"b":{"c":1}}})", R"({"d":2})"}},
        {R"({"status":"a"}{"status":"b")", {R"({"status":"a"})"}},
        {R"({"s":"}{"} {"s":"\"}"})", {R"({"s":"}{"})", R"({"s":"\"}"})"}},
        {R"({"s":"back\\"}{"t":1})", {R"({"s":"back\\"})", R"({"t":1})"}},
        {"}}{\"a\":1}", {R"({"a":1})"}},
        // A stray quote between objects opens a string that hides the braces up to the next one.
        {R"({"a":1} " {"b":2} " {"c":3})", {R"({"a":1})", R"({"c":3})"}},
        {R"({"a":"unterminated})", {}},
        {"", {}},
        {"\n\n  ,[]", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerJSONStream::objects(c.bytes), c.expected) << c.bytes;
    }
}

} // namespace
} // namespace tidewell

#include "core/api/DockerAPIError.h"
#include "core/api/DockerContainerSummary.h"
#include "core/api/DockerImageSummary.h"
#include "core/api/DockerJSONStream.h"
#include "core/api/DockerJson.h"
#include "core/api/DockerJsonStreamReaders.h"
#include "core/api/DockerNetworkSummary.h"
#include "core/api/DockerPullEvent.h"
#include "core/support/StrictJsonReader.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

// The streaming readers against the tree readers they stand in for: whatever the streaming reader
// accepts, the tree reader accepts with the same records, and the decoding callers use judges
// every input exactly as the tree reader does.
namespace tidewell {
namespace {

using Containers = std::vector<DockerContainerSummary>;
using Images = std::vector<DockerImageSummary>;
using Networks = std::vector<DockerNetworkSummary>;

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

template <typename T> std::optional<T> tree(std::string_view body) {
    try {
        return decodeDockerJsonTree<T>(body);
    } catch (const DockerAPIError&) {
        return std::nullopt;
    }
}

template <typename T> std::optional<T> decoded(std::string_view body) {
    try {
        return decodeDockerJson<T>(body);
    } catch (const DockerAPIError&) {
        return std::nullopt;
    }
}

// Returns whether the streaming reader took the input itself.
template <typename T> bool judgedAlike(std::string_view body) {
    const std::optional<T> byTree = tree<T>(body);
    const std::optional<T> streamed = DockerJsonStreamReader<T>::read(body);
    if (streamed) {
        EXPECT_EQ(streamed, byTree) << body;
    }
    EXPECT_EQ(decoded<T>(body), byTree) << body;
    return streamed.has_value();
}

bool pullEventsAlike(std::string_view body) {
    bool allStreamed = true;
    for (const std::string& piece : DockerJSONStream::objects(body)) {
        const auto byTree = treePullEvent(piece);
        const auto streamed = streamedPullEvent(piece);
        if (streamed) {
            EXPECT_EQ(streamed, byTree) << piece;
        }
        allStreamed = allStreamed && streamed.has_value();
        EXPECT_EQ(DockerPullEvent::fromStreamObject(piece), byTree) << piece;
    }
    return allStreamed;
}

// For a list without a streaming reader: read element by element, as the tree reads it whole.
template <typename T> void decodedAlike(std::string_view body) {
    EXPECT_EQ(decoded<T>(body), tree<T>(body)) << body;
}

void checkEverywhere(std::string_view bytes) {
    judgedAlike<Containers>(bytes);
    judgedAlike<Images>(bytes);
    decodedAlike<Networks>(bytes);
    pullEventsAlike(bytes);
}

TEST(DockerJsonDecodersTest, FixturesAndFuzzSeedsAreJudgedAlike) {
    std::vector<std::filesystem::path> folders = {
        std::filesystem::path(TIDEWELL_FIXTURES_DIR) / "api",
        std::filesystem::path(TIDEWELL_SOURCE_DIR) / "tests/fuzz/corpus/DockerJsonDecoders",
        std::filesystem::path(TIDEWELL_SOURCE_DIR) / "tests/fuzz/corpus/DockerHTTPResponseParser"};
    std::size_t files = 0;
    for (const auto& folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string bytes = contents(entry.path());
            checkEverywhere(bytes);
            // The fuzz seeds carry a leading byte that picks the reader.
            if (!bytes.empty()) {
                checkEverywhere(std::string_view(bytes).substr(1));
            }
            ++files;
        }
    }
    EXPECT_GT(files, 10u);
}

TEST(DockerJsonDecodersTest, EngineShapedAnswersAreReadWithoutATree) {
    // The fast path must actually carry the answers it exists for.
    EXPECT_TRUE(judgedAlike<Containers>(
        contents(std::filesystem::path(TIDEWELL_FIXTURES_DIR) / "api/containers-edge-cases.json")));
    EXPECT_TRUE(judgedAlike<Images>(
        R"([{"Id":"sha256:1","RepoTags":["a:1","b:2"],"Size":123,"Created":1700000000,)"
        R"("Architecture":"amd64","Os":"linux","Labels":{"x":"y"},"Digests":[],"VirtualSize":1.5e3}])"));
    EXPECT_TRUE(pullEventsAlike(
        contents(std::filesystem::path(TIDEWELL_FIXTURES_DIR) / "api/podman-pull-offline.json")));
    EXPECT_TRUE(pullEventsAlike(contents(std::filesystem::path(TIDEWELL_FIXTURES_DIR) /
                                         "api/docker-pull-error-detail-only.jsonl")));
}

// Inputs where a streaming reader most easily strays from the tree: syntax the parser leaves to
// the reader, escapes, numbers at the edges, keys given twice, and what follows the document.
TEST(DockerJsonDecodersTest, EdgeInputsAreJudgedAlike) {
    const std::string deep = std::string(400, '[') + std::string(400, ']');
    const std::vector<std::string> containerBodies = {
        R"([])",
        R"( [ {"Id" : "a"} ] )",
        "\xEF\xBB\xBF[{\"Id\":\"a\"}]",
        R"([{"Id":"a"}] x)",
        R"([{"Id":"a"}]])",
        R"([{"Id":"a"},])",
        R"([{"Id":"a",}])",
        R"([{"Id":"a"} {"Id":"b"}])",
        R"([{"Id" "a"}])",
        R"([{"Id":"a"})",
        R"({"Id":"a"})",
        R"([{"Id":null}])",
        R"([{"Id":"a","Id":null}])",
        R"([{"Id":5,"Id":"a"}])",
        R"([{"Id":"a","Id":"b"}])",
        R"([{"Id":"a","Labels":{"k":"1","k":"2"}}])",
        R"([{"Id":"a","Labels":{"k":1,"k":"2"}}])",
        R"([{"Id":"a","Labels":{"k":"1","k":2}}])",
        R"([{"Id":"a","Ports":[{"PrivatePort":80}],"Ports":null}])",
        R"([{"I\u0064":"a"}])",
        R"([{"Id":"a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00"}])",
        R"([{"Id":"\ud83d"}])",
        R"([{"Id":"\ude00"}])",
        R"([{"Id":"\ud83dx"}])",
        R"([{"Id":"\ud83d\u0041"}])",
        R"([{"Id":"\x"}])",
        R"([{"Id":"\u12"}])",
        "[{\"Id\":\"a\x01\"}]",
        "[{\"Id\":\"a\xC3\"}]",
        "[{\"Id\":\"\xED\xA0\x80\"}]",
        "[{\"Id\":\"a\",\"X\":\"b\x1F\"}]",
        R"([{"Id":"a","Created":-0}])",
        R"([{"Id":"a","Created":1.0}])",
        R"([{"Id":"a","Created":1e2}])",
        R"([{"Id":"a","Created":9223372036854775807}])",
        R"([{"Id":"a","Created":9223372036854775808}])",
        R"([{"Id":"a","Created":-9223372036854775808}])",
        R"([{"Id":"a","Created":-9223372036854775809}])",
        R"([{"Id":"a","Created":01}])",
        R"([{"Id":"a","Created":+1}])",
        R"([{"Id":"a","Created":"1"}])",
        R"([{"Id":"a","X":18446744073709551615}])",
        R"([{"Id":"a","X":18446744073709551616}])",
        R"([{"Id":"a","X":1e400}])",
        R"([{"Id":"a","X":-1e400}])",
        R"([{"Id":"a","X":1e-400}])",
        R"([{"Id":"a","X":1.}])",
        R"([{"Id":"a","X":.5}])",
        R"([{"Id":"a","X":-}])",
        R"([{"Id":"a","X":1e}])",
        R"([{"Id":"a","X":tru}])",
        R"([{"Id":"a","X":truex}])",
        R"([{"Id":"a","X":nul}])",
        R"([{"Id":"a","X":NaN}])",
        R"([{"Id":"a","X":[1,,2]}])",
        R"([{"Id":"a","X":{"y":}}])",
        R"([{"Id":"a","X":{"y" 1}}])",
        R"([{"Id":"a","X":{1:2}}])",
        R"([{"Id":"a","X":'s'}])",
        R"([{"Id":"a","X":"a""b"}])",
        R"([{"Id":"a","X":"a"x}])",
        R"([{"Id":"a","X":[}])",
        R"([{"Id":"a","Image":"b": null}])",
        R"([{"Id":"a": 1}])",
        R"([{"Id":"a","Created":1: 2}])",
        R"([{"Id":"a","X":true: 2}])",
        R"([{"Id":"a","X":null: 2,"Y":1}])",
        R"([{"Id":"a","Names":["b": "c"]}])",
        R"([{"Id":"a"}: 1])",
        R"([{"Id":"a","NetworkSettings":{"Networks":{"n":{"deep":)" + deep + "}}}}]",
        R"([{"Id":"a","NetworkSettings":{"Networks":{"n":1,"n":[]}}}])",
        R"([{"Id":"a","NetworkSettings":{"Networks":[]}}])",
        R"([{"Id":"a","NetworkSettings":null,"Names":["/x",null]}])",
        R"([{"Id":"a","Ports":[{"PrivatePort":80,"Type":"tcp"},5]}])",
        "[{\"Id\":\"a\"}]\x00",
        "",
        " ",
        "[",
        "[1]",
        "null",
    };
    for (const std::string& body : containerBodies) {
        judgedAlike<Containers>(body);
        judgedAlike<Images>(body);
        decodedAlike<Networks>(body);
    }
    const std::vector<std::string> imageBodies = {
        R"([{"Id":"a","Size":-1.5}])",
        R"([{"Id":"a","Size":null,"RepoTags":null,"Os":"linux"}])",
        R"([{"Id":"a","RepoTags":["x",1]}])",
        R"([{"Id":"a","Architecture":["amd64"]}])",
    };
    for (const std::string& body : imageBodies) {
        judgedAlike<Images>(body);
    }
    const std::vector<std::string> pullPieces = {
        R"({"status":"Pulling","id":"a","progress":"[=>  ]"})",
        R"({"error":"boom","errorDetail":{"message":"other"}})",
        R"({"errorDetail":{"message":"detail"}})",
        R"({"errorDetail":{"message":"one","message":2}})",
        R"({"errorDetail":{"message":"one"},"errorDetail":"text"})",
        R"({"errorDetail":[1],"error":null})",
        R"({"error":5})",
        R"({"status":"a","status":null})",
        R"({"status":tru})",
    };
    for (const std::string& piece : pullPieces) {
        pullEventsAlike(piece);
    }
}

// A list the streaming reader refuses is read element by element: the array around the elements
// must be judged as the tree judges it. The first element of each body is one the streaming
// reader refuses (a key given again after a value of the wrong type), so these go that way.
TEST(DockerJsonDecodersTest, ListsReadElementByElementAreJudgedAlike) {
    using namespace std::string_literals;
    const std::string refused = R"({"Id":5,"Id":"a","Name":"n"})";
    // One escaped quote: an element's string ends at its closing quote, not at the escaped one.
    const std::string quotedCommand = R"({"Id":"b","Command":"sh -c \"exit 1"})";
    const std::vector<std::string> bodies = {
        "[" + refused + "]",
        "\xEF\xBB\xBF [" + refused + "]",
        "\xEF\xBB[" + refused + "]",
        "[\xEF\xBB\xBF" + refused + "]",
        " [ " + refused + " , " + refused + " ] ",
        "[" + refused + "]\x00"s + "anything",
        "[" + refused + "] \x00"s,
        "[" + refused + "\x00]"s,
        "\x00["s + refused + "]",
        "[" + refused + "] [",
        "[" + refused + "]]",
        "[" + refused + ",]",
        "[" + refused + "}]",
        "[" + refused + " " + refused + "]",
        "[" + refused + ",tru]",
        "[" + refused + ",1 2]",
        "[" + refused + ",\"x\\\"]\"]",
        "[" + refused + "," + quotedCommand + "]",
        "[" + refused + ",[]]",
        "[" + refused + R"(,{"Id":"b","Name":"m","X":"}]{["}])",
        "[" + refused + R"(,{"Id":"b","Name":"m","X":[1,{"y":"]"}]}])",
        "[" + refused + R"(,{"Id":"b","Name":"m","X":[1}]})",
        "[" + refused + R"(,{"Id":"\ud83d"}])",
        "[" + refused + R"(,{"Id":"b","Name":"m")",
        "[" + refused + ",",
        "[" + refused,
        "[",
        "[]",
        " [ ] \x00"s,
        "[]x",
    };
    for (const std::string& body : bodies) {
        judgedAlike<Containers>(body);
        judgedAlike<Images>(body);
        decodedAlike<Networks>(body);
    }
    EXPECT_EQ(decoded<Containers>(" [ " + refused + " , " + refused + " ] ")->size(), 2u);
    const auto quoted = decoded<Containers>("[" + refused + "," + quotedCommand + "]");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->back().command, "sh -c \"exit 1");
}

// A body whose first bytes are given and whose rest can't be read: a reader that goes on past
// what it needs ends the program. Some spaces between the two leave room for a reader that looks
// a few bytes ahead.
class GuardedBody {
public:
    explicit GuardedBody(std::string_view bytes) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t readable = bytes.size() + slack;
        size_ = (readable / page + 2) * page;
        void* mapping =
            ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(mapping, MAP_FAILED);
        base_ = static_cast<char*>(mapping);
        char* guard = base_ + size_ - page;
        start_ = guard - readable;
        std::memcpy(start_, bytes.data(), bytes.size());
        std::memset(start_ + bytes.size(), ' ', slack);
        EXPECT_EQ(::mprotect(guard, page, PROT_NONE), 0);
        length_ = readable + page;
    }
    ~GuardedBody() { ::munmap(base_, size_); }
    GuardedBody(const GuardedBody&) = delete;
    GuardedBody& operator=(const GuardedBody&) = delete;

    std::string_view view() const { return {start_, length_}; }

private:
    static constexpr std::size_t slack = 64;
    char* base_ = nullptr;
    std::size_t size_ = 0;
    char* start_ = nullptr;
    std::size_t length_ = 0;
};

// A listing is never read into one tree whole, which takes many times its size (a 240 MB listing
// of numbers took gigabytes): it fails at its first element that is not a record, whatever
// follows, which is not even looked at.
TEST(DockerJsonDecodersTest, AListingFailsAtItsFirstElementThatIsNotARecord) {
    const std::vector<std::string> starts = {
        "[0,",
        R"( ["x",)",
        R"([{"Id":"a","Name":"n"},[],)",
        R"([{"Id":5,"Id":"a","Name":"n"},0,)",
    };
    for (const std::string& start : starts) {
        const GuardedBody body(start);
        EXPECT_FALSE(decoded<Containers>(body.view())) << start;
        EXPECT_FALSE(decoded<Images>(body.view())) << start;
        EXPECT_FALSE(decoded<Networks>(body.view())) << start;
    }
}

// Where the usual layout (no whitespace, plain strings, short integers, sorted labels) is read
// on a shorter path, every input just off that layout must still be judged as the tree judges it.
TEST(DockerJsonDecodersTest, InputsJustOffTheUsualLayoutAreJudgedAlike) {
    const std::vector<std::string> containerBodies = {
        R"([{"Id":"a","Image":"b","Command":"c"}])",
        R"([{"Id":"a" ,"Image":"b"}])",
        R"([{"Id":"a", "Image":"b"}])",
        R"([{"Id":"a","Image" :"b"}])",
        R"([{"Id":"a","Image":"b","Imag\u0065":"c"}])",
        R"([{"Id":"a","Image":"b\u0041"}])",
        R"([{"Id":"a","Image":"caf\u00e9","Status":"d\u00e9j\u00e0"}])",
        "[{\"Id\":\"a\",\"Image\":\"caf\xc3\xa9\"}]",
        "[{\"Id\":\"a\",\"Image\":\"caf\xc3\"}]",
        "[{\"Id\":\"a\",\"Image\":\"b\tc\"}]",
        R"([{"Id":"a","Image":"b)",
        R"([{"Id":"a","Image":"b")",
        R"([{"Id":"a",")",
        R"([{"Id":"a","Image)",
        R"([{"Id":"a","Image")",
        R"([{"Id":"a","Labels":{"b":"1","a":"2"}}])",
        R"([{"Id":"a","Labels":{"a":"1","b":"2","a":"3"}}])",
        R"([{"Id":"a","Labels":{"a":"1","a":"2"}}])",
        R"([{"Id":"a","Labels":{"a":"1","b":null}}])",
        R"([{"Id":"a","Labels":{"a":"1","\u0062":"\u0032"}}])",
        R"([{"Id":"a","Labels":{"a":"1","":""}}])",
        R"([{"Id":"a","Created":123456789012345678}])",
        R"([{"Id":"a","Created":-123456789012345678}])",
        R"([{"Id":"a","Created":1234567890123456789}])",
        R"([{"Id":"a","Created":0}])",
        R"([{"Id":"a","Created":00}])",
        R"([{"Id":"a","Created":-01}])",
        R"([{"Id":"a","Created":1-2}])",
        R"([{"Id":"a","Created":12a}])",
        R"([{"Id":"a","Created":12 }])",
        R"([{"Id":"a","Created":12)",
        R"([{"Id":"a","Created":-)",
        R"([{"Id":"a","X":{"y":1,"z":[true,false,null,"s",-2,0.5]},"Y":[]}])",
        R"([{"Id":"a","X":{"y":1 ,"z":2}}])",
        R"([{"Id":"a","X":{"y":1,"z":2,}}])",
        R"([{"Id":"a","X":{"y":12x}}])",
        R"([{"Id":"a","X":{"y":nullx}}])",
        R"([{"Id":"a","X":{"y":"\u00e9","\u007a":"w"}}])",
        R"([{"Id":"a","X":[[[]],{}]}])",
        R"([{"Id":"a","X":[1 2]}])",
        R"([{"Id":"a","X":{"y":1)",
        R"([{"Id":"a","X":nu)",
    };
    for (const std::string& body : containerBodies) {
        judgedAlike<Containers>(body);
        judgedAlike<Images>(body);
    }
    // The usual layout is still carried by the shorter path.
    EXPECT_TRUE(judgedAlike<Containers>(
        R"([{"Id":"a","Labels":{"a":"1","b":"2"},"Created":-123456789012345678,)"
        R"("X":{"y":[true,false,null,-2,0.5]}}])"));
}

} // namespace
} // namespace tidewell

namespace tidewell {
namespace {

// The reader keeps no state between documents: one read while another is half read, a refused
// one and a large one each read their own bytes.
TEST(DockerJsonDecodersTest, DocumentsReadWhileAnotherIsOpenOrAfterARefusalReadTheirOwnBytes) {
    const auto idsOf = [](std::string_view bytes) {
        std::vector<std::string> ids;
        json::stream::Cursor cursor(bytes);
        json::stream::forEachElement(cursor, [&](json::stream::Cursor& element) {
            json::stream::forEachField(element, [&](std::string_view, json::stream::Cursor& id) {
                ids.push_back(json::stream::readString(id));
            });
        });
        cursor.requireEnd();
        return ids;
    };
    const std::string outer = R"([{"Id":"outer-1"},{"Id":"outer-2"}])";
    std::string large = "[";
    while (large.size() <= 4 * 1024 * 1024) {
        large += R"({"Id":"large"},)";
    }
    large.back() = ']';

    json::stream::Cursor first(outer);
    std::vector<std::string> outerIds;
    json::stream::forEachElement(first, [&](json::stream::Cursor& element) {
        json::stream::forEachField(element, [&](std::string_view, json::stream::Cursor& id) {
            outerIds.push_back(json::stream::readString(id));
            EXPECT_EQ(idsOf(R"([{"Id":"inner"}])"), std::vector<std::string>{"inner"});
        });
    });
    first.requireEnd();
    EXPECT_EQ(outerIds, (std::vector<std::string>{"outer-1", "outer-2"}));

    const auto bigIds = idsOf(large);
    EXPECT_GT(bigIds.size(), 1000u);
    EXPECT_EQ(bigIds.front(), "large");

    EXPECT_FALSE(DockerJsonStreamReader<Containers>::read(R"([{"Id":"a"}] x)"));
    EXPECT_EQ(decodeDockerJson<Containers>(R"([{"Id":"after"}])").at(0).id, "after");
}

} // namespace
} // namespace tidewell

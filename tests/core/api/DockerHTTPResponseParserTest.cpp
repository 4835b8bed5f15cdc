#include "core/api/DockerHTTPResponseParser.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace tidewell {
namespace {

using Kind = DockerHTTPParseError::Kind;
namespace Parser = DockerHTTPResponseParser;

std::optional<Kind> parseError(std::string_view data) {
    try {
        Parser::parse(data);
    } catch (const DockerHTTPParseError& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(DockerHTTPResponseParserTest, SplitsStatusHeadersAndBody) {
    const auto response = Parser::parse("HTTP/1.1 200 OK\r\nApi-Version: 1.40\r\n"
                                        "Content-Type:application/json\r\n"
                                        "  X-Odd  :  a: b  \r\napi-version: 1.41\r\n"
                                        "Content-Length: 2\r\n\r\n{}\r\nand more");
    EXPECT_EQ(response.statusCode, 200);
    const std::map<std::string, std::string> headers = {{"api-version", "1.41"},
                                                        {"content-type", "application/json"},
                                                        {"x-odd", "a: b"},
                                                        {"content-length", "2"}};
    EXPECT_EQ(response.headers, headers);
    // Content-Length is not consulted: the body is everything that arrived.
    EXPECT_EQ(response.body, "{}\r\nand more");
}

TEST(DockerHTTPResponseParserTest, AcceptsMinimalStatusLines) {
    const struct {
        const char* data;
        std::int64_t status;
        const char* body;
    } cases[] = {
        {"HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"HTTP/1.1 200\r\n\r\nOK", 200, "OK"},
        {"HTTP/1.1    404    Not   Found\r\n\r\n", 404, ""},
        {"HTTP/1.1 +201 Created\r\n\r\n", 201, ""},
        {"X -7\r\n\r\n", -7, ""},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n\r\n\r\n", 200, "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        const auto response = Parser::parse(c.data);
        EXPECT_EQ(response.statusCode, c.status) << c.data;
        EXPECT_EQ(response.body, c.body) << c.data;
    }
}

TEST(DockerHTTPResponseParserTest, RejectsMalformedHeads) {
    const struct {
        std::string data;
        Kind kind;
    } cases[] = {
        {"", Kind::missingHeaderTerminator},
        {"HTTP/1.1 200 OK\r\n\n\r\nbody", Kind::missingHeaderTerminator},
        {"HTTP/1.1 200 OK\r\nX: \xFF\r\n\r\n", Kind::invalidHeaderEncoding},
        {"HTTP/1.1 200 OK\r\nX: \xC3\r\n\r\n", Kind::invalidHeaderEncoding},
        {"HTTP/1.1\r\n\r\n", Kind::invalidStatusLine},
        {"HTTP/1.1   \r\n\r\n", Kind::invalidStatusLine},
        {"\r\n\r\n", Kind::invalidStatusLine},
        {"HTTP/1.1 abc OK\r\n\r\n", Kind::invalidStatusCode},
        {"HTTP/1.1 20x OK\r\n\r\n", Kind::invalidStatusCode},
        {"HTTP/1.1 + OK\r\n\r\n", Kind::invalidStatusCode},
        {"HTTP/1.1 +-2 OK\r\n\r\n", Kind::invalidStatusCode},
        {"HTTP/1.1 99999999999999999999 OK\r\n\r\n", Kind::invalidStatusCode},
        {"HTTP/1.1 200 OK\r\n: value\r\n\r\n", Kind::invalidHeader},
        {"HTTP/1.1 200 OK\r\n   : value\r\n\r\n", Kind::invalidHeader},
        {"HTTP/1.1 200 OK\r\nNoColon\r\n\r\n", Kind::invalidHeader},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseError(c.data), c.kind) << c.data;
    }
}

TEST(DockerHTTPResponseParserTest, StatusCodeRangeIsNotChecked) {
    EXPECT_EQ(Parser::parse("H 9223372036854775807\r\n\r\n").statusCode, INT64_MAX);
    EXPECT_EQ(Parser::parse("H -9223372036854775808\r\n\r\n").statusCode, INT64_MIN);
    EXPECT_EQ(parseError("H 9223372036854775808\r\n\r\n"), Kind::invalidStatusCode);
}

TEST(DockerHTTPResponseParserTest, HeaderNamesAreTrimmedAndLowerCasedAsUnicode) {
    // U+3000 (ideographic space) is white space; "É" lower-cases to "é".
    const auto response =
        Parser::parse("HTTP/1.1 200 OK\r\n\xE3\x80\x80\xC3\x89tag\t: v\xE3\x80\x80\r\n\r\n");
    EXPECT_EQ(response.headers.at("\xC3\xA9tag"), "v");
}

std::string chunkedAnswer(std::string_view encoding, std::string_view body) {
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: " + std::string(encoding) + "\r\n\r\n" +
           std::string(body);
}

TEST(DockerHTTPResponseParserTest, DecodesChunkedBodies) {
    const struct {
        const char* encoding;
        const char* body;
        const char* decoded;
    } cases[] = {
        {"chunked", "5;ext=1\r\nhello\r\n0\r\n\r\n", "hello"},
        {"Chunked", "5\r\nhello\r\n0\r\n", "hello"},
        {"gzip, chunked", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world"},
        {"chunked", "0\r\n\r\nanything at all", ""},
        {"chunked", "0\r\n", ""},
        {"chunked", "1A\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\n\r\n", "abcdefghijklmnopqrstuvwxyz"},
        {"chunked", "+3\r\nabc\r\n-0\r\n", "abc"},
        {"chunked", ";;3;x\r\nabc\r\n0\r\n", "abc"},
        {"chunked", "3\r\na\r\n\r\n0\r\n", "a\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parser::parse(chunkedAnswer(c.encoding, c.body)).body, c.decoded) << c.body;
    }
    // No Transfer-Encoding: chunk framing stays in the body.
    EXPECT_EQ(Parser::parse("HTTP/1.1 200 OK\r\n\r\n0\r\n\r\n").body, "0\r\n\r\n");
}

TEST(DockerHTTPResponseParserTest, RejectsDefectiveChunkedBodies) {
    const char* bodies[] = {
        "",
        "5\r\nhello\r\n",
        "5\r\nhelloX\r\n0\r\n\r\n",
        "5 \r\nhello\r\n0\r\n\r\n",
        "\r\nhello\r\n0\r\n",
        ";\r\nhello\r\n0\r\n",
        "-5\r\nhello\r\n0\r\n",
        "g\r\n0\r\n",
        "5\r\nhel",
        "5\r\nhello",
        "5\r\nhello\r",
        "\xC3\xA9\r\n0\r\n",
        "7fffffffffffffff\r\nx\r\n0\r\n",
        "10000000000000000\r\nx\r\n0\r\n",
        "0",
    };
    for (const char* body : bodies) {
        EXPECT_EQ(parseError(chunkedAnswer("chunked", body)), Kind::invalidChunkedBody) << body;
    }
}

// The bytes in a heap block of exactly their size, with nothing after them: a std::string
// keeps a terminating NUL, so a read one past the end would go unseen there. The address
// sanitizer reports such a read here.
class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view bytes)
        : size_(bytes.size()), data_(std::make_unique<char[]>(bytes.size())) {
        std::memcpy(data_.get(), bytes.data(), bytes.size());
    }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

TEST(DockerHTTPResponseParserTest, ChunkBoundariesAtTheVeryEndOfTheAnswer) {
    const struct {
        const char* body;
        std::optional<const char*> decoded; // none: invalidChunkedBody
    } cases[] = {
        // A lone CR where a chunk's CR LF should be, or at the end of a size line.
        {"1\r\nX\r", std::nullopt},
        {"5\r\nhello\r", std::nullopt},
        {"1\r\nX\r\n0\r", std::nullopt},
        {"5\r", std::nullopt},
        {"\r", std::nullopt},
        // A size line without its CR LF.
        {"5", std::nullopt},
        {"1\r\nX\r\n0", std::nullopt},
        // Data that stops short of, or right at, its CR LF.
        {"1\r\nX", std::nullopt},
        {"2\r\nX\r\n", std::nullopt},
        // A last chunk without its trailer (or with only part of it) ends the body all the same.
        {"0\r\n", ""},
        {"1\r\nX\r\n0\r\n", "X"},
        {"1\r\nX\r\n0\r\n\r", "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const ExactBuffer answer(chunkedAnswer("chunked", c.body));
        const ExactBuffer body(c.body);
        if (c.decoded) {
            EXPECT_EQ(Parser::parse(answer.view()).body, *c.decoded);
            EXPECT_EQ(Parser::decodeChunkedBody(body.view()), *c.decoded);
        } else {
            EXPECT_EQ(parseError(answer.view()), Kind::invalidChunkedBody);
            EXPECT_THROW(Parser::decodeChunkedBody(body.view()), DockerHTTPParseError);
        }
    }
}

TEST(DockerHTTPResponseParserTest, ErrorsRenderAsTheirCaseNames) {
    EXPECT_EQ(DockerHTTPParseError(Kind::missingHeaderTerminator).message(),
              "missingHeaderTerminator");
    EXPECT_EQ(DockerHTTPParseError(Kind::invalidChunkedBody).message(), "invalidChunkedBody");
}

} // namespace
} // namespace tidewell

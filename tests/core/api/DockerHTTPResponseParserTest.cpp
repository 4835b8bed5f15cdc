#include "core/api/DockerHTTPResponseParser.h"

#include <gtest/gtest.h>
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

TEST(DockerHTTPResponseParserTest, ErrorsRenderAsTheirCaseNames) {
    EXPECT_EQ(DockerHTTPParseError(Kind::missingHeaderTerminator).message(),
              "missingHeaderTerminator");
    EXPECT_EQ(DockerHTTPParseError(Kind::invalidChunkedBody).message(), "invalidChunkedBody");
}

} // namespace
} // namespace tidewell

#include "core/support/StrictJson.h"

#include <gtest/gtest.h>

namespace tidewell::json {
namespace {

TEST(StrictJsonTest, RequiredFieldsMustBePresentNonNullAndOfTheirType) {
    const Json object = parse(R"({"s":"x","n":3,"f":3.0,"b":true,"z":null})");
    EXPECT_EQ(requiredString(object, "s"), "x");
    EXPECT_EQ(requiredInt64(object, "n"), 3);
    EXPECT_TRUE(requiredBool(object, "b"));
    EXPECT_THROW(requiredString(object, "missing"), JsonDecodeError);
    EXPECT_THROW(requiredString(object, "z"), JsonDecodeError);
    EXPECT_THROW(requiredString(object, "n"), JsonDecodeError);
    // An integer field never accepts a number written as a float.
    EXPECT_THROW(requiredInt64(object, "f"), JsonDecodeError);
    EXPECT_DOUBLE_EQ(requiredDouble(object, "n"), 3.0);
}

TEST(StrictJsonTest, OptionalFieldsMayBeAbsentOrNullButNeverOfAnotherType) {
    const Json object = parse(R"({"s":"x","z":null,"n":1,"m":{"a":"b"},"bad":{"a":1}})");
    EXPECT_EQ(optionalString(object, "s"), "x");
    EXPECT_EQ(optionalString(object, "z"), std::nullopt);
    EXPECT_EQ(optionalString(object, "missing"), std::nullopt);
    EXPECT_THROW(optionalString(object, "n"), JsonDecodeError);
    EXPECT_EQ(optionalStringMap(object, "m")->at("a"), "b");
    EXPECT_THROW(optionalStringMap(object, "bad"), JsonDecodeError);
}

TEST(StrictJsonTest, IntegersOutOfRangeFail) {
    const Json object = parse(R"({"big":18446744073709551615,"neg":-1})");
    EXPECT_THROW(requiredInt64(object, "big"), JsonDecodeError);
    EXPECT_THROW(integerValue<std::uint32_t>(object.at("neg"), "neg"), JsonDecodeError);
    EXPECT_EQ(integerValue<std::int32_t>(object.at("neg"), "neg"), -1);
}

TEST(StrictJsonTest, OneBadElementFailsTheWholeList) {
    const auto decodeName = [](const Json& element) { return requiredString(element, "Name"); };
    EXPECT_EQ(decodeArray(parse(R"([{"Name":"a"},{"Name":"b"}])"), decodeName).size(), 2u);
    EXPECT_THROW(decodeArray(parse(R"([{"Name":"a"},{"Name":1}])"), decodeName), JsonDecodeError);
    EXPECT_THROW(decodeArray(parse(R"({"Name":"a"})"), decodeName), JsonDecodeError);
}

TEST(StrictJsonTest, SyntaxErrorsAndIllFormedUtf8Fail) {
    EXPECT_THROW(parse("{"), JsonDecodeError);
    EXPECT_THROW(parse("\"\xFF\""), JsonDecodeError);
    EXPECT_THROW(parse(""), JsonDecodeError);
}

} // namespace
} // namespace tidewell::json

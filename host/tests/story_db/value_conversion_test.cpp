// JSON values to SQL values, one by one.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "story_db/value_conversion.h"

namespace {

using nlohmann::json;
using wold_db::SqlValue;

// Turns JSON values into SqlValue variants and checks both the type and the value of the outcome.
// Inputs mostly start as JSON text, because the parser's choice between integer and floating point
// is part of the behaviour under test; one test builds them in code instead. This helper records a
// failed conversion with its text and returns a default value, so the checks after it still run.
// Unsupported values are checked by their exact error text.
SqlValue converted(const char* json_text) {
  auto value = wold_db::json_to_sql(json::parse(json_text));
  EXPECT_TRUE(value.has_value()) << json_text;
  return value ? value.value() : SqlValue{};
}

TEST(JsonToSql, ScalarsByType) {
  EXPECT_EQ(converted("null"), SqlValue{std::monostate{}});
  EXPECT_EQ(converted("true"), SqlValue{std::int64_t{1}});
  EXPECT_EQ(converted("false"), SqlValue{std::int64_t{0}});
  EXPECT_EQ(converted("0"), SqlValue{std::int64_t{0}});
  EXPECT_EQ(converted("-0"), SqlValue{std::int64_t{0}});
  EXPECT_EQ(converted("42"), SqlValue{std::int64_t{42}});
  EXPECT_EQ(converted("-42"), SqlValue{std::int64_t{-42}});
  EXPECT_EQ(converted("\"1\""), SqlValue{std::string("1")});
  EXPECT_EQ(converted("\"\""), SqlValue{std::string()});
  // The spelling decides the type: 1.0 and 1e0 are doubles, while 42 above is an integer. Variants
  // holding different alternatives never compare equal, so a mix-up fails.
  EXPECT_EQ(converted("1.0"), SqlValue{1.0});
  EXPECT_EQ(converted("1e0"), SqlValue{1.0});
  EXPECT_EQ(converted("-0.0"), SqlValue{-0.0});
}

TEST(JsonToSql, SixtyFourBitEdges) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(converted("9223372036854775807"), SqlValue{max});
  EXPECT_EQ(converted("-9223372036854775808"), SqlValue{min});
  // One above the signed maximum no longer fits std::int64_t, so the value becomes a double
  // instead of wrapping to a negative number.
  EXPECT_EQ(converted("9223372036854775808"), SqlValue{9223372036854775808.0});
  EXPECT_EQ(converted("18446744073709551615"), SqlValue{18446744073709551615.0});
  EXPECT_EQ(converted("18446744073709551616"), SqlValue{18446744073709551616.0});
  // As a double this rounds to -2^63, the same number as min, so only the variant's type tells the
  // two apart.
  EXPECT_EQ(converted("-9223372036854775809"), SqlValue{-9223372036854775809.0});
}

TEST(JsonToSql, ValuesBuiltInCodeFollowTheSameRules) {
  // The json value holds an unsigned integer here; 7 fits the signed type and becomes one, while
  // the unsigned maximum below has to become a double.
  EXPECT_EQ(wold_db::json_to_sql(json(std::uint64_t{7})).value(), SqlValue{std::int64_t{7}});
  EXPECT_EQ(wold_db::json_to_sql(json(std::numeric_limits<std::uint64_t>::max())).value(),
            SqlValue{18446744073709551615.0});
  EXPECT_EQ(wold_db::json_to_sql(json(2.5)).value(), SqlValue{2.5});
}

TEST(JsonToSql, ArraysAndObjectsAreUnsupported) {
  EXPECT_EQ(wold_db::json_to_sql(json::parse("[1, 2]")).error(), "unsupported param type: [1,2]");
  EXPECT_EQ(wold_db::json_to_sql(json::parse("[]")).error(), "unsupported param type: []");
  EXPECT_EQ(wold_db::json_to_sql(json::parse("{}")).error(), "unsupported param type: {}");
  // nlohmann::json keeps object keys sorted, so "a" comes first in the message; spacing between
  // tokens is dropped, but the space inside "x y" stays.
  EXPECT_EQ(wold_db::json_to_sql(json::parse(R"({"b": 1, "a": [true, "x y"]})")).error(),
            R"(unsupported param type: {"a":[true,"x y"],"b":1})");
}

TEST(BindParams, ConvertsInOrderAndStopsAtTheFirstFailure) {
  const auto values = wold_db::bind_params(json::parse(R"([null, 1, 1.5, "s", true])"));
  ASSERT_TRUE(values.has_value());
  ASSERT_EQ(values.value().size(), 5u);
  EXPECT_EQ(values.value()[3], SqlValue{std::string("s")});
  // Two elements are unsupported, and the error names the earlier one, not [2].
  EXPECT_EQ(wold_db::bind_params(json::parse(R"([1, {"a": 1}, [2]])")).error(), R"(unsupported param type: {"a":1})");
  EXPECT_TRUE(wold_db::bind_params(json::array()).value().empty());
  // An empty object holds no values either, yet it is refused: the parameters must come as an
  // array.
  EXPECT_FALSE(wold_db::bind_params(json::object()).has_value());
}

}  // namespace

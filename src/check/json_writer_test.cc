/*
 * Writes one nested document with JsonOut and compares the whole text, so separators, indentation
 * and escapes are checked together.
 */
#include "check/json_writer.h"

#include <gtest/gtest.h>

namespace truvo::check {
namespace {

TEST(JsonOut, WritesValuesNestedAsOpenedWithBytesEscaped) {
  JsonOut json;
  json.BeginObject(JsonOut::Layout::kOnePerLine);
  // Covers a quote, a backslash, and three bytes outside printable ASCII: 0x1B below it, 0x7F just
  // above it and 0xE9 beyond.
  json.Member("text", std::string("a\"b\\c\x1b\xe9\x7f"));
  json.Member("count", std::uint64_t{18446744073709551615u});
  json.Member("none", std::optional<std::string>());
  json.Member("yes", true);
  json.Key("empty");
  json.NonEmptyOrNull("");
  json.Key("list");
  json.BeginArray();
  json.Number(1);
  json.BeginObject();
  json.Member("k", "v");
  json.EndObject();
  json.BeginArray();
  json.EndArray();
  json.EndArray();
  json.Key("lines");
  json.BeginArray(JsonOut::Layout::kOnePerLine);
  json.String("x");
  json.String("y");
  json.EndArray();
  // Taken while the root object is open: the last EndObject must still put its line break and
  // bracket into the second piece.
  const std::string head = json.Take();
  json.EndObject();
  EXPECT_EQ(head + json.Take(),
            "{\n"
            "  \"text\": \"a\\\"b\\\\c\\u001B\\u00E9\\u007F\",\n"
            "  \"count\": 18446744073709551615,\n"
            "  \"none\": null,\n"
            "  \"yes\": true,\n"
            "  \"empty\": null,\n"
            "  \"list\": [1, {\"k\": \"v\"}, []],\n"
            "  \"lines\": [\n"
            "    \"x\",\n"
            "    \"y\"\n"
            "  ]\n"
            "}\n");
}

}  // namespace
}  // namespace truvo::check

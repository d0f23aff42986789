#include "platform/dos/expected.h"

#include <gtest/gtest.h>

#include <string>

namespace truvo {
namespace {

// A call's value, or the number and place of the failure it raised, for a caller to whom
// either is an answer.
TEST(Expected, HoldsTheValueOrTheRaisedError) {
  const Expected<std::string> value = Attempt([] { return std::string("C:\\PB"); });
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, "C:\\PB");
  EXPECT_EQ(value->size(), 5u);

  const Expected<std::string> failed =
      Attempt([]() -> std::string { RaiseBecause(ErrorNumber::kPathNotFound, "on the way", 42); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(Value(failed.error().number), 76);
  EXPECT_EQ(failed.error().location, 42u);
  EXPECT_STREQ(failed.error().why, "on the way");
}

}  // namespace
}  // namespace truvo

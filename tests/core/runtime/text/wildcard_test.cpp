/*
 * Checks the translation of file wildcards into anchored regular expressions, both as text and by
 * compiling a result and matching names with it.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/runtime/text/regular_expression.h"
#include "core/runtime/text/wildcard.h"

namespace {

using Core::kwWildcardToRegex;

TEST(Wildcard, PatternsBecomeAnchoredExpressions) {
  const struct {
    const char* wildcard;
    const char* expression;
  } cases[] = {
      {"*.png", "^.*\\.png$"},
      {"a?", "^a.?$"},
      {"", "^$"},
      {"[ab]+", "^[ab]+$"},  // other expression characters pass unchanged
      {"**", "^.*.*$"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    ASSERT_EQ(kwWildcardToRegex(c.wildcard, buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, c.expression) << c.wildcard;
  }
}

TEST(Wildcard, OutputIsCutToTheDestination) {
  char buffer[6];
  ASSERT_EQ(kwWildcardToRegex("*.png", buffer, sizeof(buffer)), 0);
  // The full result is ^.*\.png$; six bytes hold its first five characters and the terminator. The
  // call still returns 0, so a cut is not reported.
  EXPECT_STREQ(buffer, "^.*\\.");
  // A null pattern fails but leaves an empty string instead of the old content.
  EXPECT_EQ(kwWildcardToRegex(nullptr, buffer, sizeof(buffer)), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(kwWildcardToRegex("a", nullptr, 4), 1);
  EXPECT_EQ(kwWildcardToRegex("a", buffer, 0), 1);
}

TEST(Wildcard, ExpressionMatchesFileNames) {
  char expression[64];
  ASSERT_EQ(kwWildcardToRegex("tex_?.png", expression, sizeof(expression)), 0);
  Core::kwRegularExpression re;
  ASSERT_NE(re.compile(expression), nullptr);
  EXPECT_TRUE(re.isMatch("tex_a.png"));
  EXPECT_TRUE(re.isMatch("tex_.png"));     // "?" takes zero or one character
  EXPECT_FALSE(re.isMatch("tex_ab.png"));
  EXPECT_FALSE(re.isMatch("tex_aXpng"));   // the dot is literal
  // The ^ anchor rejects a match that starts after the directory part.
  EXPECT_FALSE(re.isMatch("old/tex_a.png"));
}

}  // namespace

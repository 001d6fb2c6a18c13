#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/text/regexp.h"
#include "core/runtime/text/regular_expression.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_memory_context.h"

namespace {

using namespace Core;

std::vector<std::string> gErrors;
void captureError(const char* message) { gErrors.emplace_back(message); }

class RegexpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gErrors.clear();
    regSetErrorHandler(&captureError);
  }
  void TearDown() override { regSetErrorHandler(nullptr); }
};

struct MatchCase {
  const char* pattern;
  const char* subject;
  int start;   // -1: no match
  int length;
};

TEST_F(RegexpTest, FirstMatchOfEachPattern) {
  const MatchCase cases[] = {
      {"abc", "xxabcxx", 2, 3},
      {"^abc", "xabc", -1, 0},
      {"^abc", "abcx", 0, 3},
      {"abc$", "abcabc", 3, 3},
      {"a.c", "xa\tc", 1, 3},
      {"a*", "aaab", 0, 3},
      {"a+b", "caab", 1, 3},
      {"ab?c", "xacx", 1, 2},
      {"ab+", "a", -1, 0},
      {"[a-c]+", "xxbcay", 2, 3},
      {"[^a-c]+", "abxyzc", 2, 3},
      {"[]a]+", "x]a]", 1, 3},      // "]" first in the list is literal
      {"[^]a]+", "]]xy]", 2, 2},
      {"[a-]+", "x-a-", 1, 3},      // "-" last is literal
      {"[-a]+", "x-a-", 1, 3},      // and first
      {"[a-ce-g]+", "dcfgh", 1, 3}, // two ranges
      {"a|b|c", "xxc", 2, 1},
      {"(foo|foobar)baz", "foobarbaz", 0, 9},  // the first alternative fails, the second completes
      {"(a|ab)(c|bcd)(d*)", "abcd", 0, 4},
      {".*b", "abab", 0, 4},        // greedy
      {"x*y", "xxxy", 0, 4},
      {"(ab)*c", "ababc", 0, 5},
      {"(ab)+c", "abac", -1, 0},
      {"\\.png", "a.png", 1, 4},
      {"\\(", "a(", 1, 1},
      {"a\\*", "aa*", 1, 2},
      {"abcd*", "abcdd", 0, 5},     // the star takes only the last literal
      {"a^b", "a^b", -1, 0},        // "^" is an anchor anywhere
      {"(^a|b)c", "bc", 0, 2},
      {"x|", "abc", 0, 0},          // an empty branch matches the empty text
      {"", "abc", 0, 0},
      {"$", "abc", 3, 0},
      {"b", "", -1, 0},
  };
  for (const MatchCase& c : cases) {
    kwRegexp* program = regcomp(c.pattern, nullptr);
    ASSERT_NE(program, nullptr) << c.pattern;
    const bool found = regexec(program, c.subject);
    EXPECT_EQ(found, c.start >= 0) << c.pattern << " on " << c.subject;
    if (found && c.start >= 0) {
      EXPECT_EQ(program->_startPointers[0] - c.subject, c.start) << c.pattern << " on " << c.subject;
      EXPECT_EQ(program->_endPointers[0] - program->_startPointers[0], c.length) << c.pattern << " on " << c.subject;
    }
    std::free(program);
  }
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(RegexpTest, CompileErrorsReportTheirTexts) {
  const std::string tooBig(40000, 'a');
  const struct {
    const char* pattern;
    const char* error;
  } cases[] = {
      {nullptr, "NULL argument to regcomp"},
      {tooBig.c_str(), "regexp too big"},
      {"((((((((((a))))))))))", "too many ()"},
      {"ab)", "unmatched ()"},
      {"(ab", "unterminated ()"},
      {"[ab", "unmatched []"},
      {"[z-a]", "invalid [] range"},
      {"ab\\", "trailing \\"},
      {"*a", "?+* follows nothing"},
      {"a|+", "?+* follows nothing"},
      {"(a*)+", "*+ operand could be empty"},
      {"(^)*", "*+ operand could be empty"},
      {"(a|)*", "*+ operand could be empty"},
      {"a**", "nested *?+"},
      {"a+?", "nested *?+"},
  };
  for (const auto& c : cases) {
    gErrors.clear();
    EXPECT_EQ(regcompSize(c.pattern), 0u) << c.error;
    EXPECT_EQ(regcomp(c.pattern, nullptr), nullptr) << c.error;
    ASSERT_FALSE(gErrors.empty()) << c.error;
    EXPECT_EQ(gErrors.back(), c.error);
  }
  gErrors.clear();
  EXPECT_NE(regcompSize("(((((((((a)))))))))"), 0u);  // nine groups are fine
  EXPECT_NE(regcompSize("(a?)?"), 0u);                 // "?" may take an empty operand
  EXPECT_TRUE(gErrors.empty());
}

TEST_F(RegexpTest, CompilesIntoAGivenBufferOfTheReportedSize) {
  const char* pattern = "^([a-z]+)_([0-9]+)$";
  const size_t size = regcompSize(pattern);
  ASSERT_GT(size, kwRegexpHeaderSize);
  std::vector<unsigned char> buffer(size + 16, 0xEE);
  kwRegexp* program = regcomp(pattern, buffer.data());
  ASSERT_EQ(static_cast<void*>(program), buffer.data());
  EXPECT_EQ(program->_program[0], kwRegexpMagic);
  EXPECT_EQ(program->_anchored, 1);
  for (size_t i = size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written past the size at " << i;
  const char* subject = "node_42";
  ASSERT_TRUE(regexec(program, subject));
  EXPECT_EQ(program->_startPointers[2] - subject, 5);
  EXPECT_EQ(program->_endPointers[2] - subject, 7);
  EXPECT_FALSE(regexec(program, "node_42x"));
}

TEST_F(RegexpTest, MatchErrorsReportTheirTexts) {
  EXPECT_FALSE(regexec(nullptr, "a"));
  EXPECT_EQ(gErrors.back(), "NULL argument to regexec");

  kwRegexp* program = regcomp("ab", nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_FALSE(regexec(program, nullptr));
  EXPECT_EQ(gErrors.back(), "NULL argument to regexec");

  // Program bytes: magic, BRANCH at 1, EXACTLY "ab" at 4, END at 10.
  program->_program[0] = 0;
  EXPECT_FALSE(regexec(program, "ab"));
  EXPECT_EQ(gErrors.back(), "corrupted regexp");
  program->_program[0] = kwRegexpMagic;

  const unsigned char exactly = program->_program[4];
  program->_program[4] = 0x7F;  // no such operation
  EXPECT_FALSE(regexec(program, "ab"));
  EXPECT_EQ(gErrors.back(), "regexp corruption");
  program->_program[4] = exactly;
  EXPECT_TRUE(regexec(program, "ab"));

  program->_program[5] = 0;  // EXACTLY loses its link to END
  program->_program[6] = 0;
  EXPECT_FALSE(regexec(program, "ab"));
  EXPECT_EQ(gErrors.back(), "corrupted pointers");
  std::free(program);
}

TEST_F(RegexpTest, DeepBacktrackingFailsInsteadOfOverflowingTheStack) {
  kwRegexp* program = regcomp("(a|b)*c", nullptr);
  ASSERT_NE(program, nullptr);
  const std::string shortSubject = std::string(100, 'a') + "c";
  EXPECT_TRUE(regexec(program, shortSubject.c_str()));
  const std::string longSubject = std::string(100000, 'a') + "c";
  EXPECT_FALSE(regexec(program, longSubject.c_str()));
  ASSERT_FALSE(gErrors.empty());
  EXPECT_EQ(gErrors.back(), "regexp match too deep");
  std::free(program);
}

// Patterns whose backtracking grows exponentially (or as a high power of
// the subject's length) stop at the step budget with an error instead of
// running for minutes; the same patterns still match where a match is near.
TEST_F(RegexpTest, RunawayBacktrackingStopsAtTheStepBudget) {
  struct Case {
    const char* pattern;
    std::string subject;
  };
  const Case cases[] = {
      {"^.*a.*a.*a.*a.*b$", std::string(400, 'a')},  // the wildcard *a*a*a*a*b
      {"(.+.)+A|B", std::string(30, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    kwRegexp* program = regcomp(c.pattern, nullptr);
    ASSERT_NE(program, nullptr);
    gErrors.clear();
    EXPECT_FALSE(regexec(program, c.subject.c_str()));
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors.back(), "regexp match exceeded its step budget");
    EXPECT_STREQ(regLastMatchError(), "regexp match exceeded its step budget");
    // A plain miss reports nothing.
    EXPECT_FALSE(regexec(program, "no"));
    EXPECT_EQ(regLastMatchError(), nullptr);
    std::free(program);
  }
  kwRegexp* program = regcomp("^.*a.*a.*a.*a.*b$", nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(regexec(program, (std::string(400, 'a') + "b").c_str()));
  std::free(program);
  program = regcomp("(.+.)+A|B", nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(regexec(program, (std::string(30, 'x') + "A").c_str()));
  std::free(program);
}

// Searches given one budget share it: each takes its steps from what the
// last one left, and a search that finds it spent fails with its error.
TEST_F(RegexpTest, SearchesSharingABudgetStopWhenItIsSpent) {
  kwRegexp* program = regcomp("(a|b)+c", nullptr);
  ASSERT_NE(program, nullptr);
  long stepsLeft = 1000;
  EXPECT_TRUE(regexec(program, "ababc", &stepsLeft));
  EXPECT_LT(stepsLeft, 1000);
  EXPECT_GT(stepsLeft, 0);
  const long afterFirst = stepsLeft;
  EXPECT_TRUE(regexec(program, "abc", &stepsLeft));
  EXPECT_LT(stepsLeft, afterFirst);
  EXPECT_TRUE(gErrors.empty());
  stepsLeft = 3;
  EXPECT_FALSE(regexec(program, "ababc", &stepsLeft));
  ASSERT_EQ(gErrors.size(), 1u);
  EXPECT_EQ(gErrors.back(), "regexp match exceeded its step budget");
  std::free(program);
}

TEST(RegexpDefaultHandler, PrintsAndEndsTheProgram) {
  EXPECT_EXIT(
      {
        regSetErrorHandler(nullptr);
        regcomp("*", nullptr);
      },
      ::testing::ExitedWithCode(1), "regexp\\(3\\): \\?\\+\\* follows nothing");
}

// kwRegularExpression: results per match and per group. The result lists
// are made in the Default pool.
class RegularExpression : public ::testing::Test {
 protected:
  RegularExpression() { kwtest::ensureMemoryContext(); }
};

TEST_F(RegularExpression, RecordsTheMatchAndTheLastIterationOfAGroup) {
  kwRegularExpression re;
  ASSERT_NE(re.compile("a(b|c)+d"), nullptr);
  const char* subject = "xabcbd";
  EXPECT_EQ(re.match(subject), subject + 6);
  ASSERT_EQ(re.getMatchCount(), 1);
  EXPECT_EQ(re.getMatchStart(0), 1);
  EXPECT_EQ(re.getMatchLength(0), 5);
  EXPECT_EQ(re.getSubmatchStart(0, 0), 4);
  EXPECT_EQ(re.getSubmatchLength(0, 0), 1);
  for (int g = 1; g < kwRegularExpressionGroups; ++g) {
    EXPECT_EQ(re.getSubmatchStart(0, g), -1) << g;
    EXPECT_EQ(re.getSubmatchLength(0, g), -1) << g;
  }
}

TEST_F(RegularExpression, UnsetAndEmptyGroupsReadMinusOne) {
  kwRegularExpression re;
  ASSERT_NE(re.compile("(a)(b)?(x*)(c)"), nullptr);
  const char* subject = "ac";
  ASSERT_NE(re.match(subject), nullptr);
  const int starts[4] = {0, -1, -1, 1};
  for (int g = 0; g < 4; ++g) EXPECT_EQ(re.getSubmatchStart(0, g), starts[g]) << g;

  char buffer[8] = "junk";
  EXPECT_EQ(re.getSubmatch(buffer, subject, sizeof(buffer), 0, 3), 0);
  EXPECT_STREQ(buffer, "c");
  EXPECT_EQ(re.getSubmatch(buffer, subject, sizeof(buffer), 0, 1), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(re.getSubmatch(buffer, subject, sizeof(buffer), 1, 0), 1);  // no second match
  EXPECT_EQ(re.getSubmatch(buffer, subject, sizeof(buffer), 0, 9), 1);
  EXPECT_EQ(re.getSubmatch(buffer, subject, 0, 0, 0), 1);
}

TEST_F(RegularExpression, SubmatchIsCutToTheBuffer) {
  kwRegularExpression re;
  ASSERT_NE(re.compile("([a-z]+)"), nullptr);
  const char* subject = "12 symbolname 34";
  ASSERT_NE(re.match(subject), nullptr);
  char buffer[5];
  EXPECT_EQ(re.getSubmatch(buffer, subject, sizeof(buffer), 0, 0), 0);
  EXPECT_STREQ(buffer, "symb");
}

TEST_F(RegularExpression, GlobalMatchesFindEveryMatch) {
  struct Case {
    const char* pattern;
    const char* subject;
    std::vector<int> starts;
    std::vector<int> lengths;
  } cases[] = {
      {"b", "abcb", {1, 3}, {1, 1}},
      {"x*", "ab", {-1, -1, -1}, {-1, -1, -1}},  // empty matches advance one character
      {"a*", "aab", {0, -1, -1}, {2, -1, -1}},
      {"^a", "aaa", {0, 1, 2}, {1, 1, 1}},       // "^" matches again at each restart
      {"[0-9]+", "a1b22c333", {1, 3, 6}, {1, 2, 3}},
      {"z", "abc", {}, {}},
  };
  for (const Case& c : cases) {
    kwRegularExpression re;
    re._global = true;
    ASSERT_NE(re.compile(c.pattern), nullptr) << c.pattern;
    const char* end = re.match(c.subject);
    ASSERT_EQ(re.getMatchCount(), static_cast<int>(c.starts.size())) << c.pattern;
    EXPECT_EQ(end == nullptr, c.starts.empty()) << c.pattern;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(re.getMatchStart(static_cast<int>(i)), c.starts[i]) << c.pattern << " #" << i;
      EXPECT_EQ(re.getMatchLength(static_cast<int>(i)), c.lengths[i]) << c.pattern << " #" << i;
    }
  }
}

TEST_F(RegularExpression, ErrorsFailQuietly) {
  kwRegularExpression re;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(re.compile("(((((((((((a))))))))))"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(re.match("a"), nullptr);
  EXPECT_FALSE(re.isMatch("a"));
  EXPECT_EQ(re.getMatchCount(), 0);
}

// The engine ignores regexp errors; a search given up at the step budget
// is reported, and the text counts as not matching.
TEST_F(RegularExpression, ASearchGivenUpAtTheStepBudgetIsReported) {
  kwRegularExpression re;
  ASSERT_NE(re.compile("^.*a.*a.*a.*a.*b$"), nullptr);
  const std::string subject(400, 'a');
  kwReportCapture capture;
  EXPECT_FALSE(re.isMatch(subject.c_str()));
  EXPECT_EQ(re.match(subject.c_str()), nullptr);
  EXPECT_EQ(re.getMatchCount(), 0);
  ASSERT_EQ(capture.count(kWarning), 2);
  EXPECT_NE(capture.reports().back().text.find("step budget"), std::string::npos);
  EXPECT_FALSE(re.isMatch("ab"));  // a plain miss is not reported
  EXPECT_EQ(capture.count(kWarning), 2);
}

// A global match is bounded as a whole: each of its searches stays well
// inside the budget (a run of twenty characters before each "c" costs a few
// hundred thousand steps), but thirty of them together spend it, and the
// match is then given up and reported as a single search is.
TEST_F(RegularExpression, AGlobalMatchSharesOneStepBudget) {
  kwRegularExpression re;
  re._global = true;
  ASSERT_NE(re.compile("([^c]+[^c])+A|c"), nullptr);
  const std::string run = std::string(20, 'x') + "c";
  kwReportCapture capture;
  ASSERT_NE(re.match(run.c_str()), nullptr);
  EXPECT_EQ(re.getMatchCount(), 1);
  EXPECT_EQ(capture.count(kWarning), 0);

  std::string subject;
  for (int i = 0; i < 30; ++i) subject += run;
  EXPECT_EQ(re.match(subject.c_str()), nullptr);
  EXPECT_EQ(re.getMatchCount(), 0);
  ASSERT_EQ(capture.count(kWarning), 1);
  EXPECT_NE(capture.reports().back().text.find("step budget"), std::string::npos);
}

TEST_F(RegularExpression, RecompilingReplacesTheProgramAndClearsResults) {
  kwRegularExpression re;
  ASSERT_NE(re.compile("a"), nullptr);
  ASSERT_NE(re.match("a"), nullptr);
  EXPECT_EQ(re.getMatchCount(), 1);
  ASSERT_NE(re.compile("b"), nullptr);
  EXPECT_EQ(re.getMatchCount(), 0);
  EXPECT_FALSE(re.isMatch("a"));
  EXPECT_TRUE(re.isMatch("abc"));
  EXPECT_EQ(re.getMatchCount(), 0);  // isMatch records nothing
  EXPECT_EQ(re.compile(nullptr), nullptr);
  EXPECT_FALSE(re.isMatch("b"));
  re.userDeallocateFields();
  EXPECT_EQ(re._internalRegularExpression, nullptr);
}

}  // namespace

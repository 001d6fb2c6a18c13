/*
 * Runs a reference program under mono, reads its output line by line and repeats each line's
 * operation with the Vector2 native of that name. A line carries the name, a kind that says how
 * the slots are filled, five input and three output bit patterns. Depending on the kind, the
 * resulting vector is looked for in the first operand or in a returned object. The test is skipped
 * when mcs or mono is not installed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/dotnet_pools.h"
#include "script/values/vector2_natives.h"
#include "tests/support/core_environment.h"
#include "tests/scripting/values/float_bits.h"

// The Vector2 natives against the reference arithmetic run on mono: every
// line of the reference program gives an operation, its inputs and the bit
// patterns it must produce.

namespace {

bool matchesBits(float got, uint32_t expected, bool exact) {
  // A NaN differs from itself, which is what both halves test. Outside exact mode two NaNs match
  // whatever their bits; any other pair must agree bit for bit, so 0 and -0 do not match.
  if (!exact && got != got && fromBits(expected) != fromBits(expected)) return true;
  return bits(got) == expected;
}

DotNet::DotNetNativeFunction vector2Native(const char* name) {
  for (int i = 0; i < DotNet::kVector2Natives.count; ++i) {
    if (std::strcmp(DotNet::kVector2Natives.entries[i].name, name) == 0) return DotNet::kVector2Natives.entries[i].function;
  }
  return nullptr;
}

TEST(Vector2Reference, NativesMatchTheReferenceBitForBit) {
#if KW_HAVE_MCS
  const std::string mono = KW_MONO_PATH;
  if (mono.empty()) GTEST_SKIP() << "mono is not installed";
  const std::string command = mono + " " + KW_VECTOR_REFERENCE;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  DotNetPools* pools = DotNetPools::getInstance();
  char line[512];
  int cases = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char name[64];
    char kind[8];
    uint32_t in[5];
    uint32_t out[3];
    // The widths leave room for the terminating zero in name and kind. Two words, five inputs and
    // three outputs make the 10 fields; a line with fewer stops the test.
    ASSERT_EQ(std::sscanf(line, "%63s %7s %x %x %x %x %x %x %x %x", name, kind, &in[0], &in[1], &in[2], &in[3], &in[4],
                          &out[0], &out[1], &out[2]),
              10)
        << line;
    SCOPED_TRACE(line);
    // Copies and sign flips keep every bit; which payload a not-a-number
    // sum or product carries is the processor's, so there any not-a-number
    // matches.
    const bool exact = std::strstr(name, "negate") != nullptr || std::strstr(name, "perpendicular") != nullptr ||
                       std::strstr(name, "makeM") != nullptr;
    DotNet::DotNetNativeFunction native = vector2Native(name);
    ASSERT_NE(native, nullptr);
    Vector2* a = pools->allocateVector2();
    Vector2* b = pools->allocateVector2();
    a->_storage = Math::kwVec2f(fromBits(in[0]), fromBits(in[1]));
    b->_storage = Math::kwVec2f(fromBits(in[2]), fromBits(in[3]));
    const float s = fromBits(in[4]);
    DotNet::DotNetData slots[3];
    const std::string k = kind;
    if (k == "t" || k == "tv" || k == "ab") {
      slots[0].setObject(a, true);
      slots[1].setObject(b, true);
    } else if (k == "tsv") {
      slots[0].setObject(a, true);
      slots[1].setFloat(s);
      slots[2].setObject(b, true);
    } else if (k == "vs") {
      slots[0].setObject(a, true);
      slots[1].setFloat(s);
    } else if (k == "sv") {
      slots[0].setFloat(s);
      slots[1].setObject(a, true);
    } else {
      FAIL() << "unknown kind " << kind;
    }
    DotNet::DotNetMethodCall call{};
    call._parameters = slots;
    DotNet::DotNetData result;
    native(&call, nullptr, &result);
    // Kinds t, tv and tsv are checked on their first operand, so got starts at a; ab, vs and sv
    // return a new vector and got is turned to that.
    const Math::kwVec2f* got = &a->_storage;
    if (k == "ab" || k == "vs" || k == "sv") {
      Vector2* fresh = dynamic_cast<Vector2*>(result.getObject());
      ASSERT_NE(fresh, nullptr);
      got = &fresh->_storage;
    } else if (std::strcmp(name, "angleWrapped_Internal") == 0) {
      // The angle is compared with a tolerance; other float results go through matchesBits.
      EXPECT_NEAR(result.getFloat(), fromBits(out[2]), 1e-6f);
    } else if (result.getElementType() == DotNet::kElementTypeR4) {
      EXPECT_TRUE(matchesBits(result.getFloat(), out[2], exact));
    }
    EXPECT_TRUE(matchesBits(got->x, out[0], exact)) << std::hex << bits(got->x);
    EXPECT_TRUE(matchesBits(got->y, out[1], exact)) << std::hex << bits(got->y);
    a->release();
    b->release();
    ++cases;
  }
  EXPECT_EQ(pclose(pipe), 0);
  // A program that printed little and ended well would pass the line checks, so the number of
  // cases is checked too.
  EXPECT_GT(cases, 1000);
#else
  GTEST_SKIP() << "mcs is not installed";
#endif
}

}  // namespace

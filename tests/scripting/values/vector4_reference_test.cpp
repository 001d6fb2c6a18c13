/*
 * Runs the Vector4 natives directly, without a script, on inputs printed by an external program
 * and compares the results with the bit patterns it printed. Each output line is self-contained: a
 * native's name, a kind that fixes the argument layout, nine input words and five expected words.
 * The test looks the native up by name, fills the parameter slots by kind, calls it, then checks
 * the vector it should have left behind and any float it returned.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "math/matrix44.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/dotnet_pools.h"
#include "script/values/vector4_natives.h"
#include "tests/support/core_environment.h"
#include "tests/scripting/values/float_bits.h"

// The Vector4 natives against the reference arithmetic run on mono: every
// line of the reference program gives an operation, its inputs and the bit
// patterns it must produce.

namespace {

DotNet::DotNetNativeFunction vector4Native(const char* name) {
  for (int i = 0; i < DotNet::kVector4Natives.count; ++i) {
    if (std::strcmp(DotNet::kVector4Natives.entries[i].name, name) == 0) return DotNet::kVector4Natives.entries[i].function;
  }
  return nullptr;
}

TEST(Vector4Reference, NativesMatchTheReferenceBitForBit) {
#if KW_HAVE_MCS
  const std::string mono = KW_MONO_PATH;
  if (mono.empty()) GTEST_SKIP() << "mono is not installed";
  const std::string command = mono + " " + KW_VECTOR4_REFERENCE;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  DotNetPools* pools = DotNetPools::getInstance();
  Matrix44* matrix = pools->allocateMatrix44();
  char line[512];
  int cases = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char name[64];
    char kind[8];
    uint32_t in[9];
    uint32_t out[5];
    // All 16 fields must parse: two strings, nine inputs, five outputs. The widths 63 and 7 leave
    // room for the terminator in name and kind.
    ASSERT_EQ(std::sscanf(line, "%63s %7s %x %x %x %x %x %x %x %x %x %x %x %x %x %x", name, kind, &in[0], &in[1], &in[2],
                          &in[3], &in[4], &in[5], &in[6], &in[7], &in[8], &out[0], &out[1], &out[2], &out[3], &out[4]),
              16)
        << line;
    SCOPED_TRACE(line);
    DotNet::DotNetNativeFunction native = vector4Native(name);
    ASSERT_NE(native, nullptr);
    Vector4* a = pools->allocateVector4();
    Vector4* b = pools->allocateVector4();
    a->_storage = Math::kwVec4f(fromBits(in[0]), fromBits(in[1]), fromBits(in[2]), fromBits(in[3]));
    b->_storage = Math::kwVec4f(fromBits(in[4]), fromBits(in[5]), fromBits(in[6]), fromBits(in[7]));
    const float s = fromBits(in[8]);
    Vector4* c = pools->allocateVector4();
    // Filled with 9s so that a native which fails to write its destination shows up as a mismatch
    // instead of passing on leftover pool contents.
    c->_storage = Math::kwVec4f(9.0f, 9.0f, 9.0f, 9.0f);
    DotNet::DotNetData slots[4];
    const std::string k = kind;
    // The kinds share one layout because "t" simply has an extra argument in slot 1.
    if (k == "t" || k == "tv") {
      slots[0].setObject(a, true);
      slots[1].setObject(b, true);
    } else if (k == "tsv") {
      slots[0].setObject(a, true);
      slots[1].setFloat(s);
      slots[2].setObject(b, true);
    } else if (k == "ts") {
      slots[0].setObject(a, true);
      slots[1].setFloat(s);
    } else if (k == "sab") {
      slots[0].setObject(c, true);
      slots[1].setFloat(s);
      slots[2].setObject(a, true);
      slots[3].setObject(b, true);
    } else if (k == "abs") {
      slots[0].setObject(c, true);
      slots[1].setObject(a, true);
      slots[2].setObject(b, true);
      slots[3].setFloat(s);
    } else if (k == "am") {
      const Math::kwVec4f& r = b->_storage;
      // The matrix is derived from b and s, so the reference program has to build it from the same
      // inputs in the same element order.
      matrix->_storage = Math::kwMatrix44f(r.x, r.y, r.z, s, r.w, r.x, r.y, r.z, r.y, s, r.x, 0.0f, 1.0f, -2.0f, 3.0f, r.w);
      slots[0].setObject(c, true);
      slots[1].setObject(a, true);
      slots[2].setObject(matrix, true);
    } else {
      FAIL() << "unknown kind " << kind;
    }
    DotNet::DotNetMethodCall call{};
    call._parameters = slots;
    DotNet::DotNetData result;
    native(&call, nullptr, &result);
    // Kinds with a separate destination in slot 0 are read from c; the others are read from a,
    // whose expected words describe it after the call, changed or not.
    const Math::kwVec4f* got = k == "sab" || k == "abs" || k == "am" ? &c->_storage : &a->_storage;
    // The one result compared within a tolerance, 1e-6, rather than by bits.
    if (std::strcmp(name, "angleWrapped_Internal") == 0) {
      EXPECT_NEAR(result.getFloat(), fromBits(out[4]), 1e-6f);
    } else if (result.getElementType() == DotNet::kElementTypeR4) {
      EXPECT_TRUE(same(result.getFloat(), out[4])) << std::hex << bits(result.getFloat());
    }
    EXPECT_TRUE(same(got->x, out[0])) << std::hex << bits(got->x);
    EXPECT_TRUE(same(got->y, out[1])) << std::hex << bits(got->y);
    EXPECT_TRUE(same(got->z, out[2])) << std::hex << bits(got->z);
    EXPECT_TRUE(same(got->w, out[3])) << std::hex << bits(got->w);
    a->release();
    b->release();
    c->release();
    ++cases;
  }
  matrix->release();
  EXPECT_EQ(pclose(pipe), 0);
  // Without this floor, a program that printed nothing and exited with 0 would pass.
  EXPECT_GT(cases, 1000);
#else
  GTEST_SKIP() << "mcs is not installed";
#endif
}

}  // namespace

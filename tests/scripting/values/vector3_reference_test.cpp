/*
 * Feeds each line printed by a child process through one native from kVector3Natives and compares
 * the result with the words at the end of that line. The kind word on the line decides which
 * argument slots are filled and where the answer is read: the target, the first operand or a newly
 * returned vector. Three vectors are taken from the pools per line and released at its end, while
 * one matrix serves the whole run.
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
#include "script/values/vector3_natives.h"
#include "tests/support/core_environment.h"
#include "tests/scripting/values/float_bits.h"

// The Vector3 natives against the reference arithmetic run on mono: every
// line of the reference program gives an operation, its inputs and the bit
// patterns it must produce.

namespace {

// Searches the table by exact name and gives nullptr when nothing matches, so a reference line
// naming an unregistered native stops the test at the caller's assertion.
DotNet::DotNetNativeFunction vector3Native(const char* name) {
  for (int i = 0; i < DotNet::kVector3Natives.count; ++i) {
    if (std::strcmp(DotNet::kVector3Natives.entries[i].name, name) == 0) return DotNet::kVector3Natives.entries[i].function;
  }
  return nullptr;
}

TEST(Vector3Reference, NativesMatchTheReferenceBitForBit) {
#if KW_HAVE_MCS
  const std::string mono = KW_MONO_PATH;
  if (mono.empty()) GTEST_SKIP() << "mono is not installed";
  const std::string command = mono + " " + KW_VECTOR3_REFERENCE;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  DotNetPools* pools = DotNetPools::getInstance();
  Matrix44* matrix = pools->allocateMatrix44();
  char line[512];
  int cases = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char name[64];
    char kind[8];
    // in[0..2] is a, in[3..5] is b and in[6] is the scalar s; out[0..2] is the expected vector and
    // out[3] the expected scalar.
    uint32_t in[7];
    uint32_t out[4];
    // The widths 63 and 7 leave room for the terminator in name and kind. A full line gives 2
    // words, 7 inputs and 4 outputs, hence 13.
    ASSERT_EQ(std::sscanf(line, "%63s %7s %x %x %x %x %x %x %x %x %x %x %x", name, kind, &in[0], &in[1], &in[2], &in[3],
                          &in[4], &in[5], &in[6], &out[0], &out[1], &out[2], &out[3]),
              13)
        << line;
    SCOPED_TRACE(line);
    DotNet::DotNetNativeFunction native = vector3Native(name);
    ASSERT_NE(native, nullptr);
    Vector3* a = pools->allocateVector3();
    Vector3* b = pools->allocateVector3();
    a->_storage = Math::kwVec3f(fromBits(in[0]), fromBits(in[1]), fromBits(in[2]));
    b->_storage = Math::kwVec3f(fromBits(in[3]), fromBits(in[4]), fromBits(in[5]));
    const float s = fromBits(in[6]);
    Vector3* c = pools->allocateVector3();
    // A target that the native fails to write keeps these nines and shows up as a mismatch.
    c->_storage = Math::kwVec3f(9.0f, 9.0f, 9.0f);
    DotNet::DotNetData slots[4];
    const std::string k = kind;
    if (k == "t" || k == "tv" || k == "ab") {
      slots[0].setObject(a, true);
      slots[1].setObject(b, true);
    } else if (k == "tsv") {
      slots[0].setObject(a, true);
      slots[1].setFloat(s);
      slots[2].setObject(b, true);
    } else if (k == "vs" || k == "ts") {
      slots[0].setObject(a, true);
      slots[1].setFloat(s);
    } else if (k == "sv") {
      slots[0].setFloat(s);
      slots[1].setObject(a, true);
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
      const Math::kwVec3f& r = b->_storage;
      // The matrix is built from b and s, so such a line needs no further inputs.
      matrix->_storage = Math::kwMatrix44f(r.x, r.y, r.z, s, r.z, r.x, r.y, 0.0f, r.y, r.z, r.x, 0.0f, 1.0f, -2.0f, 3.0f,
                                           1.0f);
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
    // Kinds with a separate target leave the answer in c. For the others a is compared, and the
    // kinds that return a new vector replace this pointer below.
    const Math::kwVec3f* got = k == "sab" || k == "abs" || k == "am" ? &c->_storage : &a->_storage;
    if (k == "ab" || k == "vs" || k == "sv") {
      Vector3* fresh = dynamic_cast<Vector3*>(result.getObject());
      ASSERT_NE(fresh, nullptr);
      got = &fresh->_storage;
    } else if (std::strcmp(name, "angleWrapped_Internal") == 0) {
      // Angles are compared within a tolerance, unlike the other float results.
      EXPECT_NEAR(result.getFloat(), fromBits(out[3]), 1e-6f);
    } else if (result.getElementType() == DotNet::kElementTypeR4) {
      EXPECT_TRUE(same(result.getFloat(), out[3])) << std::hex << bits(result.getFloat());
    }
    EXPECT_TRUE(same(got->x, out[0])) << std::hex << bits(got->x);
    EXPECT_TRUE(same(got->y, out[1])) << std::hex << bits(got->y);
    EXPECT_TRUE(same(got->z, out[2])) << std::hex << bits(got->z);
    a->release();
    b->release();
    c->release();
    ++cases;
  }
  matrix->release();
  EXPECT_EQ(pclose(pipe), 0);
  // Output that is empty or cut short would otherwise pass without testing much.
  EXPECT_GT(cases, 1000);
#else
  GTEST_SKIP() << "mcs is not installed";
#endif
}

}  // namespace

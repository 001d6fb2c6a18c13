/*
 * Runs the reference program under mono through a pipe and replays each line it prints against the
 * native of that name. The raw bit patterns of a line become pooled script values, the line's kind
 * decides which of them go into which parameter slots, and the outcome is compared bit by bit,
 * with no tolerance. Without mcs at build time, or with an empty mono path, the test is skipped.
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
#include "script/values/quaternion_natives.h"
#include "tests/support/core_environment.h"
#include "tests/scripting/values/float_bits.h"

// The Quaternion natives against the reference arithmetic run on mono:
// every line of the reference program gives an operation, its inputs and
// the bit patterns it must produce.

namespace {

// Looks a native up by its exact table name. Null means no entry has it, which the test reports
// with the offending line.
DotNet::DotNetNativeFunction quaternionNative(const char* name) {
  for (int i = 0; i < DotNet::kQuaternionNatives.count; ++i) {
    if (std::strcmp(DotNet::kQuaternionNatives.entries[i].name, name) == 0) {
      return DotNet::kQuaternionNatives.entries[i].function;
    }
  }
  return nullptr;
}

TEST(QuaternionReference, NativesMatchTheReferenceBitForBit) {
#if KW_HAVE_MCS
  const std::string mono = KW_MONO_PATH;
  if (mono.empty()) GTEST_SKIP() << "mono is not installed";
  const std::string command = mono + " " + KW_QUATERNION_REFERENCE;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  DotNetPools* pools = DotNetPools::getInstance();
  char line[512];
  int cases = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char name[64];
    char kind[8];
    // Words 0 to 3 are q, 4 to 7 are a, 8 to 10 are v and 11 is s. A line carries all twelve,
    // whichever of them its kind uses.
    uint32_t in[12];
    uint32_t out[5];
    // Two words, twelve inputs and five outputs make the 19 fields. The widths 63 and 7 leave room
    // for the terminator.
    ASSERT_EQ(std::sscanf(line, "%63s %7s %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x", name, kind, &in[0],
                          &in[1], &in[2], &in[3], &in[4], &in[5], &in[6], &in[7], &in[8], &in[9], &in[10], &in[11],
                          &out[0], &out[1], &out[2], &out[3], &out[4]),
              19)
        << line;
    SCOPED_TRACE(line);
    DotNet::DotNetNativeFunction native = quaternionNative(name);
    ASSERT_NE(native, nullptr);
    Quaternion* q = pools->allocateQuaternion();
    Quaternion* a = pools->allocateQuaternion();
    Quaternion* fresh = pools->allocateQuaternion();
    Vector3* v = pools->allocateVector3();
    Vector3* o = pools->allocateVector3();
    q->_storage = Math::kwQuaternionf(fromBits(in[0]), fromBits(in[1]), fromBits(in[2]), fromBits(in[3]));
    a->_storage = Math::kwQuaternionf(fromBits(in[4]), fromBits(in[5]), fromBits(in[6]), fromBits(in[7]));
    // The 9s here and in o mark outputs not yet written, so a native that returns without a result
    // shows up in the comparison.
    fresh->_storage = Math::kwQuaternionf(9, 9, 9, 9);
    v->_storage = Math::kwVec3f(fromBits(in[8]), fromBits(in[9]), fromBits(in[10]));
    o->_storage = Math::kwVec3f(9, 9, 9);
    const float s = fromBits(in[11]);
    DotNet::DotNetData slots[4];
    const std::string k = kind;
    Math::kwQuaternionf got{};
    if (k == "t" || k == "ta") {
      slots[0].setObject(q, true);
      slots[1].setObject(a, true);
    } else if (k == "tab") {
      slots[0].setObject(fresh, true);
      slots[1].setObject(q, true);
      slots[2].setObject(a, true);
    } else if (k == "tsab") {
      slots[0].setObject(fresh, true);
      slots[1].setFloat(s);
      slots[2].setObject(q, true);
      slots[3].setObject(a, true);
    } else if (k == "tvv") {
      slots[0].setObject(q, true);
      slots[1].setObject(v, true);
      slots[2].setObject(o, true);
    } else {
      FAIL() << "unknown kind " << kind;
    }
    DotNet::DotNetMethodCall call{};
    call._parameters = slots;
    DotNet::DotNetData result;
    native(&call, nullptr, &result);
    if (k == "tab" || k == "tsab") {
      got = fresh->_storage;
    } else if (k == "tvv") {
      // A vector result has no fourth component; the 0 means the line must give zero bits there.
      got = Math::kwQuaternionf(o->_storage.x, o->_storage.y, o->_storage.z, 0.0f);
    } else {
      // For "t" and "ta" the native's `this` is also its output.
      got = q->_storage;
    }
    // The fifth output word counts only for natives that return a float; for others it is ignored.
    if (result.getElementType() == DotNet::kElementTypeR4) {
      EXPECT_TRUE(same(result.getFloat(), out[4])) << std::hex << bits(result.getFloat());
    }
    EXPECT_TRUE(same(got.x, out[0])) << std::hex << bits(got.x);
    EXPECT_TRUE(same(got.y, out[1])) << std::hex << bits(got.y);
    EXPECT_TRUE(same(got.z, out[2])) << std::hex << bits(got.z);
    EXPECT_TRUE(same(got.w, out[3])) << std::hex << bits(got.w);
    for (Core::kwObject* held : {static_cast<Core::kwObject*>(q), static_cast<Core::kwObject*>(a),
                                 static_cast<Core::kwObject*>(fresh), static_cast<Core::kwObject*>(v),
                                 static_cast<Core::kwObject*>(o)}) {
      held->release();
    }
    ++cases;
  }
  EXPECT_EQ(pclose(pipe), 0);
  // An empty pipe would pass the loop without one comparison, so the number of lines is checked as
  // well.
  EXPECT_GT(cases, 500);
#else
  GTEST_SKIP() << "mcs is not installed";
#endif
}

}  // namespace

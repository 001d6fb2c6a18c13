/*
 * Runs the reference program under mono and replays each line of its output through the Matrix44
 * native named on that line. The line's kind decides which objects fill the parameter slots and
 * which of them hold the answer afterwards. The natives are called directly through their function
 * pointers, and the answers are compared by same(), which accepts a differing NaN payload. The
 * test is skipped where mcs or mono is not there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/core_storage_services.h"
#include "core/runtime/memory/core_startup.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/dotnet_pools.h"
#include "script/values/matrix44_natives.h"
#include "tests/support/core_environment.h"
#include "tests/scripting/values/float_bits.h"

// The Matrix44 natives of plain arithmetic (products, sums, transforms,
// boxes, translations and scales) against the reference arithmetic run on
// mono: every line of the reference program gives an operation, its inputs
// and the bit patterns it must produce.

namespace {

// Searches the table by exact name and gives null for a name it does not hold; the caller asserts
// on that before calling.
DotNet::DotNetNativeFunction matrix44Native(const char* name) {
  for (int i = 0; i < DotNet::kMatrix44Natives.count; ++i) {
    if (std::strcmp(DotNet::kMatrix44Natives.entries[i].name, name) == 0) return DotNet::kMatrix44Natives.entries[i].function;
  }
  return nullptr;
}

// Reads sixteen words in row order: word 7 goes to m[1][3].
Math::kwMatrix44f matrixOf(const uint32_t* words) {
  Math::kwMatrix44f m;
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = fromBits(words[i]);
  return m;
}

TEST(Matrix44Reference, NativesMatchTheReferenceBitForBit) {
#if KW_HAVE_MCS
  const std::string mono = KW_MONO_PATH;
  if (mono.empty()) GTEST_SKIP() << "mono is not installed";
  const std::string command = mono + " " + KW_MATRIX44_REFERENCE;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  DotNetPools* pools = DotNetPools::getInstance();
  char line[1024];
  int cases = 0;
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string name, kind;
    fields >> name >> kind;
    // One line holds 53 words: 16 for a, 16 for b, 4 for v, 16 for the expected r and 1 for the
    // expected float f. The offsets below follow from that: r starts at 16 + 16 + 4 = 36 and ends
    // before word 52.
    uint32_t words[53];
    for (uint32_t& w : words) fields >> std::hex >> w;
    // Also catches a line that is short or was cut off by the buffer, since fewer than 53 words
    // leave the stream failed.
    ASSERT_FALSE(fields.fail()) << line;
    SCOPED_TRACE(line);
    const uint32_t* a = words;
    const uint32_t* b = words + 16;
    const uint32_t* v = words + 32;
    const uint32_t* r = words + 36;
    const uint32_t f = words[52];
    DotNet::DotNetNativeFunction native = matrix44Native(name.c_str());
    ASSERT_NE(native, nullptr);
    // Each line gets its own objects, released at the end of the loop body, so no value carries
    // over from one case to the next.
    Matrix44* ma = pools->allocateMatrix44();
    Matrix44* mb = pools->allocateMatrix44();
    Matrix44* fresh = pools->allocateMatrix44();
    ma->_storage = matrixOf(a);
    mb->_storage = matrixOf(b);
    fresh->_storage.makeIdentity();
    Vector3* in3 = pools->allocateVector3();
    Vector3* out3 = pools->allocateVector3();
    Vector4* in4 = pools->allocateVector4();
    Vector4* out4 = pools->allocateVector4();
    in3->_storage = Math::kwVec3f(fromBits(v[0]), fromBits(v[1]), fromBits(v[2]));
    in4->_storage = Math::kwVec4f(fromBits(v[0]), fromBits(v[1]), fromBits(v[2]), fromBits(v[3]));
    // A start value of 9 in the outputs makes a native that writes nothing show up.
    out3->_storage = Math::kwVec3f(9, 9, 9);
    out4->_storage = Math::kwVec4f(9, 9, 9, 9);
    Vector3* boxMax = pools->allocateVector3();
    // For the tbox kind, v holds the box's minimum and the first three words of b its maximum.
    boxMax->_storage = Math::kwVec3f(fromBits(b[0]), fromBits(b[1]), fromBits(b[2]));
    DotNet::DotNetData slots[4];
    if (kind == "t") {
      slots[0].setObject(ma, true);
    } else if (kind == "ta") {
      slots[0].setObject(ma, true);
      slots[1].setObject(mb, true);
    } else if (kind == "tab") {
      slots[0].setObject(fresh, true);
      slots[1].setObject(ma, true);
      slots[2].setObject(mb, true);
    } else if (kind == "tv") {
      slots[0].setObject(ma, true);
      slots[1].setObject(in3, true);
    } else if (kind == "t3" || kind == "tbox") {
      // A box is transformed in place, so both corners are input and output; t3 writes to a
      // separate vector instead.
      slots[0].setObject(ma, true);
      slots[1].setObject(in3, true);
      slots[2].setObject(kind == "t3" ? out3 : boxMax, true);
    } else if (kind == "t4") {
      slots[0].setObject(ma, true);
      slots[1].setObject(in4, true);
      slots[2].setObject(out4, true);
    } else {
      FAIL() << "unknown kind " << kind;
    }
    DotNet::DotNetMethodCall call{};
    call._parameters = slots;
    DotNet::DotNetData result;
    native(&call, nullptr, &result);
    std::vector<float> got;
    if (kind == "t3") {
      got = {out3->_storage.x, out3->_storage.y, out3->_storage.z};
    } else if (kind == "t4") {
      got = {out4->_storage.x, out4->_storage.y, out4->_storage.z, out4->_storage.w};
    } else if (kind == "tbox") {
      // r keeps the corners in two groups of four, the maximum starting at r[4]. r[3] belongs to
      // no corner, so its own expected value fills the place and matches itself.
      got = {in3->_storage.x, in3->_storage.y, in3->_storage.z, fromBits(r[3]),
             boxMax->_storage.x, boxMax->_storage.y, boxMax->_storage.z};
    } else {
      const Math::kwMatrix44f& m = kind == "tab" ? fresh->_storage : ma->_storage;
      for (int i = 0; i < 16; ++i) got.push_back(m.m[i / 4][i % 4]);
    }
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(got[i], r[i])) << i << " " << std::hex << bits(got[i]);
    // f counts just for natives that answered a float; for the others the word is read and
    // ignored.
    if (result.getElementType() == DotNet::kElementTypeR4) {
      EXPECT_TRUE(same(result.getFloat(), f)) << std::hex << bits(result.getFloat());
    }
    for (Core::kwObject* held : std::vector<Core::kwObject*>{ma, mb, fresh, in3, out3, in4, out4, boxMax}) held->release();
    ++cases;
  }
  EXPECT_EQ(pclose(pipe), 0);
  // Without a lower limit, a program that printed nothing and exited with 0 would pass.
  EXPECT_GT(cases, 500);
#else
  GTEST_SKIP() << "mcs is not installed";
#endif
}

}  // namespace

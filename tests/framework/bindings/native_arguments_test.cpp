/*
 * Feeds slots of different element types to FrameworkNatives::boolOf and checks that each reads as
 * the truth of its whole value. Each case sits in slot 1 of a hand-built call, behind a void slot
 * 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/bindings/native_arguments.h"
#include "tests/framework/bindings/native_call.h"

// A bool argument of a native, whatever value the script put in its slot:
// any non-zero value is true.

namespace {

using DotNet::DotNetData;

// Stores raw payload bits under a given element type, for the 64-bit cases.
DotNetData wideSlot(uint32_t element, uint64_t payload) {
  DotNetData slot;
  slot.setValue(DotNet::DotNetType(nullptr, element | DotNet::kIsSimple), payload);
  return slot;
}

TEST(NativeBoolArgument, EveryValueReadsAsItsTruth) {
  // The values are chosen to expose shortcuts. 256 has a zero low byte and 2^32 has zero low 32
  // bits, so a truncating read would call them false. Float -0 has its sign bit set yet equals 0,
  // so testing the raw bits would call it true.
  const struct {
    const char* what;
    DotNetData slot;
    bool expected;
  } cases[] = {
      {"true", boolSlot(true), true},
      {"false", boolSlot(false), false},
      {"int 0", intSlot(0), false},
      {"int -1", intSlot(-1), true},
      {"int 256", intSlot(256), true},
      {"long 2^32", wideSlot(DotNet::kElementTypeI8, uint64_t{1} << 32), true},
      {"unsigned long 2^63", wideSlot(DotNet::kElementTypeU8, uint64_t{1} << 63), true},
      {"float 0", floatSlot(0.0f), false},
      {"float -0", floatSlot(-0.0f), false},
      {"float 0.5", floatSlot(0.5f), true},
      {"float NaN", floatSlot(std::nanf("")), true},
      {"void", DotNetData{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DotNetData> slots{DotNetData{}, c.slot};
    DotNet::DotNetMethodCall call{};
    call._parameters = slots.data();
    EXPECT_EQ(FrameworkNatives::boolOf(&call, 1), c.expected);
  }
}

}  // namespace

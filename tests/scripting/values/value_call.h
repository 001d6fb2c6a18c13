/*
 * Calls a native of a NativeTable by name and makes the pool values such calls take. A test
 * appends arguments to a ValueCall in parameter order, calls run, then reads result and, through
 * outValue, the out floats. The make functions hand over a reference that the caller must release.
 * kindsOf splits the parameter text of a table entry into its kinds.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/values/dotnet_pools.h"

// A native call of the quaternion and matrix tests: slots filled in order,
// out floats as by-reference slots to locals the call owns.
struct ValueCall {
  std::vector<DotNet::DotNetData> slots;
  std::vector<DotNet::DotNetData> locals;
  std::vector<int> localSlot;
  DotNet::DotNetData result;

  ValueCall() {
    slots.reserve(16);
    locals.reserve(16);
  }
  ValueCall& object(Core::kwObject* o) {
    slots.emplace_back();
    slots.back().setObject(o, true);
    return *this;
  }
  ValueCall& real(float f) {
    slots.emplace_back();
    slots.back().setFloat(f);
    return *this;
  }
  ValueCall& integer(int32_t i) {
    slots.emplace_back();
    slots.back().setInt(i);
    return *this;
  }
  ValueCall& boolean(bool b) {
    slots.emplace_back();
    slots.back().setBool(b);
    return *this;
  }
  // An out float holding start before the call.
  ValueCall& out(float start) {
    locals.emplace_back();
    locals.back().setFloat(start);
    // Only the slot number is noted here; run sets the reference. After object(v).out(0) the list
    // holds {1}.
    localSlot.push_back(static_cast<int>(slots.size()));
    slots.emplace_back();
    return *this;
  }
  int run(const DotNet::NativeTable& table, const char* name) {
    // The references are set only now, when the arguments are complete: a vector that grows moves
    // its elements, and a pointer into locals taken earlier would dangle.
    for (size_t k = 0; k < localSlot.size(); ++k) {
      slots[static_cast<size_t>(localSlot[k])].setReference(&locals[k], locals[k].getType());
    }
    DotNet::DotNetMethodCall call{};
    call._parameters = slots.data();
    for (int i = 0; i < table.count; ++i) {
      if (std::strcmp(table.entries[i].name, name) == 0) return table.entries[i].function(&call, nullptr, &result);
    }
    ADD_FAILURE() << "no native " << name;
    return -1;
  }
  // k counts the out floats in the order they were added, not the slots.
  float outValue(int k) const { return locals[static_cast<size_t>(k)].getFloat(); }
};

inline Quaternion* makeQuaternion(float x, float y, float z, float w) {
  Quaternion* q = DotNetPools::getInstance()->allocateQuaternion();
  q->_storage = Math::kwQuaternionf(x, y, z, w);
  return q;
}
inline Vector3* makeVector3(float x, float y, float z) {
  Vector3* v = DotNetPools::getInstance()->allocateVector3();
  v->_storage = Math::kwVec3f(x, y, z);
  return v;
}
inline Vector4* makeVector4(float x, float y, float z, float w) {
  Vector4* v = DotNetPools::getInstance()->allocateVector4();
  v->_storage = Math::kwVec4f(x, y, z, w);
  return v;
}
inline Matrix44* makeMatrix(const Math::kwMatrix44f& m) {
  Matrix44* r = DotNetPools::getInstance()->allocateMatrix44();
  r->_storage = m;
  return r;
}
inline Matrix44* makeIdentityMatrix() {
  Math::kwMatrix44f m;
  m.makeIdentity();
  return makeMatrix(m);
}

// The parameter kinds of a table entry ("float,Vector3" -> {float, Vector3}).
inline std::vector<std::string> kindsOf(const char* parameters) {
  std::vector<std::string> kinds;
  std::string rest = parameters;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    kinds.push_back(rest.substr(0, comma));
    // No comma ends the loop. An empty text gives no kinds, and a comma at the end adds no empty
    // one.
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  return kinds;
}

#pragma once

#include <vector>

#include "render/attrs/attr.h"
#include "tests/gfx/gfx_fixture.h"

// The attribute tests run on the recording fake of OpenGL ES: a visual
// context whose calls are logged. kwProbeAttr (registered by each test
// program) appends its value to probeLog() when applied, so a test sees
// exactly what was drawn and in which order.

namespace Attrs {

#define KW_FIELDS_kwProbeAttr(F) F(_value, kwIntMetaField)

class kwProbeAttr : public kwVisualAttribute {
  KW_CLASS(kwProbeAttr, kwVisualAttribute, KW_FIELDS_kwProbeAttr)
  kwProbeAttr() = default;
  void apply(Gfx::kwVisualContext* vc) override;
  int _value = 0;
};

inline std::vector<int>& probeLog() {
  static std::vector<int> log;
  return log;
}

template <class T>
T* make(Core::kwMemoryPool* pool = nullptr) {
  return static_cast<T*>(T::getClassMetaSafe()->createInstance(pool));
}

inline kwProbeAttr* probe(int value, bool readOnlyCopy = false) {
  kwProbeAttr* attr = make<kwProbeAttr>();
  attr->_value = value;
  attr->_readOnlyCopy = readOnlyCopy;
  return attr;
}

class AttrTest : public Gfx::DeviceTest {
 protected:
  void SetUp() override {
    Gfx::DeviceTest::SetUp();
    probeLog().clear();
  }
};

}  // namespace Attrs

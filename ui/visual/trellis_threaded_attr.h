#pragma once

#include <cstring>
#include <type_traits>

#include "core/object/meta/object.h"
#include "render/attrs/attr.h"
#include "ui/instance/trellis_instance.h"

namespace Trellis {

// Sets one member of an attribute that a visual keeps from frame to frame.
// While the draw thread may still apply the last frame's attribute, a change
// is not written in place: a copy of the attribute with the new value takes
// its place (in `attributes` too, when that list holds it) and the old one
// waits in the UI's reaper list. No change, nothing done. The field keeps
// its one reference.
template <class A, class Member, class Value>
void setKeptAttr(A*& attr, Member member, const Value& value, Core::kwMemoryPool* pool,
                 Attrs::kwAttrList* attributes = nullptr) {
  static_assert(std::is_same_v<std::remove_reference_t<decltype(attr->*member)>, Value>);
  if (attr == nullptr || std::memcmp(&(attr->*member), &value, sizeof(value)) == 0) return;
  TrellisInstance* ui = TrellisInstance::findInstance();
  if (ui == nullptr || !ui->_threadedRender || !ui->_initialized) {
    attr->*member = value;
    return;
  }
  auto* fresh = static_cast<A*>(A::getClassMetaSafe()->createInstance(pool));
  if (fresh == nullptr) return;
  fresh->copyFieldsFrom(attr);
  fresh->*member = value;
  const int at = attributes != nullptr ? attributes->find(attr) : -1;
  if (at >= 0) attributes->setAt(at, fresh);
  ui->addToReaperList(attr);
  attr->release();
  attr = fresh;  // the field takes the new attribute's reference
}

}  // namespace Trellis

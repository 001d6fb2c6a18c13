/*
 * Walks an object's meta fields to duplicate, compare, visit or print it. createCopy gets a new
 * instance from the meta object and passes it to copyFrom, which picks the shallow or the deep
 * pass; clone and both smart-pointer variants end up there too. The three comparisons share one
 * helper and differ only in the policy bits they select. Deep copy, traversal and dumping with
 * depth call clean before they go through the fields; shallow copy and comparison do not.
 */
#include <cstdio>

#include "core/object/containers/smart_pointer.h"
#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"
#include "core/runtime/text/report.h"

// Copy, comparison, traversal and dump of any reflected object, run over its
// meta fields in `_metaFields` order. Reference kinds recurse through these
// same operations into the objects they hold, so the fields' policy bits
// decide how deep a copy or comparison goes.

namespace Core {

namespace {

// Addresses print as 0x followed by hex digits (0x0 for null) on every host.
void formatAddress(char* buffer, size_t capacity, const void* address) {
  std::snprintf(buffer, capacity, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
}

// Two nulls are equal, one null is not. Metas are compared by address, so an object of a derived
// class never equals one of its base class.
bool compareWith(const kwObject* a, const kwObject* b, uint32_t shift) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  kwMetaObject* meta = a->getMeta();
  if (meta == nullptr || meta != b->getMeta()) return false;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    bool equal = true;
    // The two bits at `shift` pick the operation, whichever equals function asked: with a shift of
    // 4, properties of 0x20 give 2 and run isEqual3, while 3 takes the default branch.
    switch ((field->_properties >> shift) & 3u) {
      case 0: equal = field->isEqual1(a, b); break;
      case 1: equal = field->isEqual2(a, b); break;
      case 2: equal = field->isEqual3(a, b); break;
      default: equal = field->isEqualIgnored(a, b); break;
    }
    if (!equal) return false;
  }
  return true;
}

}  // namespace

// The fields come from this object's meta and the source's class is not checked, so the source
// must have the same fields.
void kwObject::copyFieldsFrom(kwObject* source) {
  kwMetaObject* meta = getMeta();
  if (meta == nullptr || source == nullptr) return;
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    field->copyByKind(this, source, field->getShallowCopyKind());
  }
  userShallowCopy(source);
}

void kwObject::copyAllFrom(kwObject* source) {
  kwMetaObject* meta = getMeta();
  if (meta == nullptr || source == nullptr) return;
  clean();
  source->clean();
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) meta->getMetaField(i)->copyDeepByKind(this, source);
  userDeepCopy(source);
}

void kwObject::copyFrom(kwObject* source, int mode) {
  if (mode == 0) copyFieldsFrom(source);
  if (mode == 1) copyAllFrom(source);
}

kwObject* kwObject::createCopy(kwMemoryPool* pool, int mode) {
  kwMetaObject* meta = getMeta();
  if (meta == nullptr) return nullptr;
  kwObject* copy = meta->createInstanceInternal(pool, 0);
  if (copy != nullptr) copy->copyFrom(this, mode);
  return copy;
}

kwObject* kwObject::clone(int mode) { return createCopy(getMemoryPool(), mode); }

void kwObject::cloneIntoRef(kwSmartPointer<kwObject>& out, kwMemoryPool* pool, int mode) {
  kwObject* copy = createCopy(pool, mode);
  out = copy;
  // createCopy hands over a count of 1 and the assignment adds another; dropping the first leaves
  // the smart pointer as sole holder. A null copy passes through harmlessly.
  kwObjectRelease(copy);  // the smart pointer holds it now
}

void kwObject::cloneIntoRefSamePool(kwSmartPointer<kwObject>& out, int mode) {
  cloneIntoRef(out, getMemoryPool(), mode);
}

bool kwObject::equals1(const kwObject* other) const { return compareWith(this, other, kwFieldCompare1Shift); }
bool kwObject::equals2(const kwObject* other) const { return compareWith(this, other, kwFieldCompare2Shift); }
bool kwObject::equals3(const kwObject* other) const { return compareWith(this, other, kwFieldCompare3Shift); }

void kwObject::traverseReferences(int (*visitor)(kwObject*, kwMetaField*, void*), void* data,
                                  const kwTraversalChain* chain) {
  // The chain lists only the objects on the current path: A to B to A stops at the second A, but
  // an object reached along two separate branches is visited twice.
  for (const kwTraversalChain* c = chain; c != nullptr; c = c->next) {
    if (c->object == this) return;
  }
  // A visitor result of 1 prunes: here the whole object, in the loop below just that field.
  if (visitor(this, nullptr, data) == 1) return;
  clean();
  kwMetaObject* meta = getMeta();
  if (meta == nullptr) return;
  // This node lives on the stack and is valid only while the nested calls run.
  const kwTraversalChain node{this, chain};
  for (int i = 0; i < meta->getMetaFieldCount(); ++i) {
    kwMetaField* field = meta->getMetaField(i);
    if (visitor(this, field, data) != 1) field->traverseReferences(this, visitor, data, &node);
  }
}

void kwObject::dump(int depth, const char* indent) {
  if (indent == nullptr) indent = "";
  char address[32];
  formatAddress(address, sizeof(address), this);
  kwOutput("%s%s (type %s)\n", indent, address, getTypeName());
  if (depth <= 0) return;
  clean();
  kwOutput("%s{\n", indent);
  char inner[256];
  // Truncates at 255 characters, so very deep nesting stops indenting further instead of
  // overflowing.
  std::snprintf(inner, sizeof(inner), "\t%s", indent);
  kwMetaObject* meta = getMeta();
  for (int i = 0; meta != nullptr && i < meta->getMetaFieldCount(); ++i) meta->getMetaField(i)->dump(this, depth - 1, inner);
  kwOutput("%s}\n", indent);
}

}  // namespace Core

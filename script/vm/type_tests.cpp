/*
 * Decides whether one type may stand where another is expected, and scores how well two method
 * signatures agree. isTypeCompatible settles equal and open types first, then simple expected
 * types by element type, and last object types by enum or class. matchSignatures calls it without
 * the derivation check, so there any two classes count as compatible.
 */
#include "script/vm/type_tests.h"

#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_utils.h"
#include "script/system/system_object.h"
#include "script/vm/method_definition.h"
#include "script/vm/script_meta_object.h"

namespace DotNet {

namespace {

// The meta enum of an object type (simple types have none).
Core::kwMetaEnum* enumOf(const DotNetType& type) {
  return type.isSimple() ? nullptr : dynamic_cast<Core::kwMetaEnum*>(type._meta);
}

// The class meta of a type: null when simple or when the meta is no class.
Core::kwMetaObject* classOf(const DotNetType& type) {
  return type.isSimple() ? nullptr : dynamic_cast<Core::kwMetaObject*>(type._meta);
}

// Type and MemberInfo stand for the engine's meta objects, Object for the
// root class, a binding class for its engine class.
Core::kwMetaObject* normalize(Core::kwMetaObject* meta) {
  // Null passes through, so that compareClasses can refuse it.
  if (meta == nullptr) return nullptr;
  if (meta == Type::_classMeta || meta == MemberInfo::_classMeta) return Core::kwMetaObject::getClassMetaSafe();
  if (meta == Object::_classMeta) return Core::kwObject::getClassMetaSafe();
  return getNativeMeta(meta);
}

bool compareClasses(Core::kwMetaObject* actual, Core::kwMetaObject* expected, bool checkDerivation) {
  actual = normalize(actual);
  expected = normalize(expected);
  if (actual == nullptr || expected == nullptr) return false;
  // Without the derivation check two known classes are enough; with it, the actual class must be
  // the expected one or derive from it.
  return !checkDerivation || actual->isOfType(expected);
}

// U4 belongs to this group but I4 does not; isTypeCompatible handles I4 by itself.
bool isSmallInteger(uint32_t element) {
  return element == kElementTypeI1 || element == kElementTypeU1 || element == kElementTypeI2 ||
         element == kElementTypeU2 || element == kElementTypeU4;
}

}  // namespace

bool isTypeCompatible(const DotNetType& actual, const DotNetType& expected, bool checkDerivation) {
  if (actual == expected) return true;
  const uint32_t a = actual.getElementType();
  const uint32_t e = expected.getElementType();
  // These element types are accepted on either side without a look at the meta.
  if (a == kElementTypeMVar || a == kElementTypeValueType || e == kElementTypeMVar || e == kElementTypeValueType) {
    return true;
  }
  if (e != kElementTypeObject) {
    // An actual Object passes for every simple type expected.
    if (a == e || a == kElementTypeObject) return true;
    // I4 passes for Boolean and the small integers. Any other simple type left passes only for the
    // small integers: Boolean is accepted for U1 but refused for I4.
    if (a == kElementTypeI4) return e == kElementTypeBoolean || isSmallInteger(e);
    return isSmallInteger(e);
  }
  if (a == kElementTypeObject) {
    Core::kwMetaEnum* actualEnum = enumOf(actual);
    Core::kwMetaEnum* expectedEnum = enumOf(expected);
    if (actualEnum != nullptr && expectedEnum != nullptr) {
      // Enums are matched by name, not by pointer, and an expected "System.Enum" takes every enum.
      return actualEnum->_name == expectedEnum->_name ||
             Core::kwStrcmp(expectedEnum->_name.c_str(), "System.Enum") == 0;
    }
    if (actualEnum != nullptr) {
      if (expected._meta != nullptr && expected._meta == Object::_classMeta) return true;
      // The null class makes the answer false for everything but the Object class handled above.
      return compareClasses(nullptr, classOf(expected), checkDerivation);
    }
    if (expectedEnum != nullptr) return false;
    return compareClasses(classOf(actual), classOf(expected), checkDerivation);
  }
  if (a == kElementTypeSystemType) {
    // A value of the system type is itself a meta object, so it is tested as one.
    return compareClasses(Core::kwMetaObject::getClassMetaSafe(), classOf(expected), checkDerivation);
  }
  if (enumOf(expected) != nullptr) return true;
  // What is left counts as the engine's root class, so with the derivation check a derived class
  // is refused.
  return compareClasses(Core::kwObject::getClassMetaSafe(), classOf(expected), checkDerivation);
}

// Gives -1 for no match, 1 for a match through a lone Void parameter, and 100 or more otherwise,
// so a higher result is a closer match.
int matchSignatures(const DotNetMethodSignature* a, const DotNetMethodSignature* b) {
  if (a == nullptr || b == nullptr) return -1;
  const int countA = a->getParameterCount();
  const int countB = b->getParameterCount();
  auto onlyVoid = [](const DotNetMethodSignature* s, int count) {
    return count == 1 && (*s->_parameters)[0].getElementType() == kElementTypeVoid;
  };
  // Comes before the count test, so a lone Void parameter matches a signature of any length.
  if (onlyVoid(a, countA) || onlyVoid(b, countB)) return 1;
  if (countA != countB) return -1;
  int score = 100;
  // For a non-static a the first parameter is left out of the score. Only a is asked, so swapping
  // the arguments can change the result.
  for (int i = a->isStatic() ? 0 : 1; i < countA; ++i) {
    const DotNetType& pa = (*a->_parameters)[i];
    const DotNetType& pb = (*b->_parameters)[i];
    if (pa == pb) {
      // Two equal parameters and one compatible give 100 + 10 + 10 + 1 = 121. An incompatible one
      // adds nothing and does not end the match.
      score += 10;
    } else if (isTypeCompatible(pa, pb, false)) {
      score += 1;
    }
  }
  return score;
}

}  // namespace DotNet

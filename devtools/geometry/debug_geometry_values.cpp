/*
 * Lets scripts read and write the members of the debug geometry records, and registers the record
 * classes with their pools. A call lands in an instantiation of getMember or setMember, which
 * takes `this` from slot 0, checks its class and reaches one member of `_storage` through a member
 * pointer fixed at compile time. Numbers travel directly in the result or in slot 1, while vectors
 * and matrices are copied out into new pooled objects and copied in from argument objects.
 */
#include "devtools/geometry/debug_geometry_values.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <type_traits>

#include "script/bindings/binding_support.h"
#include "script/system/native_tables.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/method_call.h"
#include "script/vm/script_meta_object.h"
#include "script/values/dotnet_pools.h"
#include "script/values/script_values.h"
#include "script/values/vector3_const.h"

using DotNet::DotNetData;
using DotNet::DotNetMethodCall;
using DotNet::DotNetThread;
using DotNet::NativeEntry;

namespace {

// The engine object of a slot (null for a slot that holds no object).
Core::kwObject* objectIn(DotNetMethodCall* call, int i) {
  if (call == nullptr || call->_parameters == nullptr) return nullptr;
  const DotNetData& slot = call->_parameters[i];
  if (slot.isSimple() || slot.getElementType() != DotNet::kElementTypeObject) return nullptr;
  return slot.getObject();
}

// The value an argument object holds, when it is of a class the member is
// read from; null otherwise.
template <class A, class B, class V>
const V* valueOf(Core::kwObject* object) {
  // The pointer leads into the argument object itself, so it holds only as long as that object
  // lives; setMember copies through it at once.
  if (A* a = kwDebugRecordOf<A>(object)) return &a->_storage;
  if (B* b = kwDebugRecordOf<B>(object)) return &b->_storage;
  return nullptr;
}
template <class V>
const V* argumentValue(DotNetMethodCall* call, int i) {
  Core::kwObject* object = objectIn(call, i);
  if constexpr (std::is_same_v<V, Math::kwVec3f>) {
    return valueOf<Vector3, Vector3Const, V>(object);
  } else if constexpr (std::is_same_v<V, Math::kwVec4f>) {
    return valueOf<Vector4, Vector4Const, V>(object);
  } else if constexpr (std::is_same_v<V, Math::kwVec2f>) {
    return valueOf<Vector2, Vector2Const, V>(object);
  } else {
    // A matrix is read from a single class, so no second lookup is needed. The assert stops the
    // build when a record gains a member of a type that is not handled here.
    static_assert(std::is_same_v<V, Math::kwMatrix44f>);
    Matrix44* matrix = kwDebugRecordOf<Matrix44>(object);
    return matrix != nullptr ? &matrix->_storage : nullptr;
  }
}

// A new value object holding v for the script (the result owns it).
template <class V>
int returnCopy(DotNetData* result, const V& v) {
  DotNetPools* pools = DotNetPools::getInstance();
  Core::kwObject* made = nullptr;
  if (pools != nullptr) {
    if constexpr (std::is_same_v<V, Math::kwVec3f>) {
      if (Vector3Const* c = pools->allocateVector3Const()) {
        c->_storage = v;
        made = c;
      }
    } else if constexpr (std::is_same_v<V, Math::kwVec4f>) {
      if (Vector4Const* c = pools->allocateVector4Const()) {
        c->_storage = v;
        made = c;
      }
    } else if constexpr (std::is_same_v<V, Math::kwVec2f>) {
      if (Vector2Const* c = pools->allocateVector2Const()) {
        c->_storage = v;
        made = c;
      }
    } else {
      static_assert(std::is_same_v<V, Math::kwMatrix44f>);
      // A matrix goes out as a writable Matrix44, but still as a copy: changing it leaves the
      // record as it was until the script hands it back to the setter.
      if (Matrix44* c = pools->allocateMatrix44()) {
        c->_storage = v;
        made = c;
      }
    }
  }
  // Without pools, or when the allocation gave nothing, made is still null and the script gets a
  // null object. The release has to come second, or the object could be gone before the result
  // holds it.
  const int code = DotNet::returnObject(result, made);
  Core::kwObjectRelease(made);  // the result holds it
  return code;
}

// The type of a record member.
template <class Class, auto Member>
using MemberValue = std::remove_cvref_t<decltype(std::declval<Class&>()._storage.*Member)>;

template <class Class, auto Member>
int getMember(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  Class* self = kwDebugRecordOf<Class>(objectIn(call, 0));
  using V = MemberValue<Class, Member>;
  if constexpr (std::is_same_v<V, float>) {
    return DotNet::returnFloat(result, self != nullptr ? self->_storage.*Member : 0.0f);
  } else if constexpr (std::is_same_v<V, int>) {
    return DotNet::returnInt(result, self != nullptr ? self->_storage.*Member : 0);
  } else if constexpr (std::is_same_v<V, bool>) {
    // The byte is copied out because loading a bool whose byte is neither 0 nor 1 is undefined in
    // C++. Only the lowest bit counts: 1 and 3 give true, 2 gives false.
    uint8_t byte = 0;
    if (self != nullptr) std::memcpy(&byte, &(self->_storage.*Member), 1);
    return DotNet::returnBool(result, (byte & 1u) != 0);
  } else {
    if (self == nullptr) return DotNet::returnObject(result, nullptr);
    return returnCopy(result, self->_storage.*Member);
  }
}

template <class Class, auto Member>
int setMember(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  Class* self = kwDebugRecordOf<Class>(objectIn(call, 0));
  // Past this test call and its slot array are known to be non-null, which the direct read of slot
  // 1 in the bool branch relies on.
  if (self == nullptr) return DotNet::kDotNetExitReturnVoid;
  using V = MemberValue<Class, Member>;
  if constexpr (std::is_same_v<V, float>) {
    self->_storage.*Member = DotNet::floatArgument(call, 1);
  } else if constexpr (std::is_same_v<V, int>) {
    self->_storage.*Member = DotNet::intArgument(call, 1);
  } else if constexpr (std::is_same_v<V, bool>) {
    // The whole word is compared with zero before it is narrowed: a word of 256 stores 1, where a
    // plain cast to uint8_t would store 0.
    const uint8_t byte = call->_parameters[1].getWord() != 0 ? 1 : 0;
    std::memcpy(&(self->_storage.*Member), &byte, 1);
  } else if (const V* value = argumentValue<V>(call, 1)) {
    self->_storage.*Member = *value;
  }
  return DotNet::kDotNetExitReturnVoid;
}

// The parameter type of a setter, as the script library declares it.
constexpr const char* kParameterVec3 = "Vector3";
// The accessor macro pastes the end of these names from the kind in a property list, so P(Color,
// _color, Vec4) picks kParameterVec4. A new kind needs a constant named to match.
constexpr const char* kParameterVec4 = "Vector4";
constexpr const char* kParameterVec2 = "Vector2";
constexpr const char* kParameterMatrix = "Matrix44";
constexpr const char* kParameterFloat = "float";
constexpr const char* kParameterInt = "int";
constexpr const char* kParameterBool = "bool";

}  // namespace

// The accessor tables, one per class, and the registration.
#define KW_DEBUG_ACCESSOR_PAIR(Class, Record, Property, member, kind)                                        \
  NativeEntry{"get_" #Property "_Internal", &getMember<Class, &Record::member>, "get_" #Property, ""},        \
      NativeEntry{"set_" #Property "_Internal", &setMember<Class, &Record::member>, "set_" #Property,         \
                  kParameter##kind},

// For DebugLine this builds kDebugLineAccessors, where property V0 alone yields get_V0_Internal
// without parameters and set_V0_Internal taking a Vector3, then registers DebugLine with that
// table and DebugLinePool as its pool.
#define KW_DEBUG_VALUE_REGISTRATION(Class, Record)                                                           \
  namespace {                                                                                               \
  constexpr NativeEntry k##Class##Accessors[] = {KW_DEBUG_PROPERTIES_##Class(KW_DEBUG_ACCESSOR_##Class)};   \
  KW_BINDING_NATIVE_TABLE(k##Class##Natives, #Class, k##Class##Accessors);                                 \
  }                                                                                                          \
  KW_REGISTER_CLASS(Class, KW_FIELDS_DebugGeometryValue_##Class, KW_BINDING_META, KW_BINDING_NATIVES(k##Class##Natives)) \
  KW_REGISTER_CLASS(Class##Pool, KW_NO_FIELDS, ::Core::kwHolds<Class>{})

#define KW_DEBUG_ACCESSOR_DebugGeometryParams(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugGeometryParams, ::Render::kwDebugGeometryParams, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugLine(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugLine, ::Render::kwDebugLine, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugCircle(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugCircle, ::Render::kwDebugCircle, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugSphere(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugSphere, ::Render::kwDebugSphere, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugTriangle(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugTriangle, ::Render::kwDebugTriangle, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugCylinder(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugCylinder, ::Render::kwDebugCylinder, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugFrustum(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugFrustum, ::Render::kwDebugFrustum, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugAABox(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugAABox, ::Render::kwDebugAABox, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugStar(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugStar, ::Render::kwDebugStar, P, m, k)
#define KW_DEBUG_ACCESSOR_DebugOrientation(P, m, k) KW_DEBUG_ACCESSOR_PAIR(DebugOrientation, ::Render::kwDebugOrientation, P, m, k)

// A class added to the list also needs its own property list, field macro and accessor macro,
// since their names are pasted from the class name.
KW_DEBUG_GEOMETRY_VALUES(KW_DEBUG_VALUE_REGISTRATION)

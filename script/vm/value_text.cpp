/*
 * Converts script values to text and back, and spells out type names. Both directions branch on
 * the element type, and within Object they try an enum first, then a named object, and fall back
 * to a null or unknown form. The optional failure flag goes through one helper, so callers may
 * pass null for it. The two directions are meant to be read together: enum names, qualified handle
 * names and the "(null)" text written by one are understood by the other.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/object/fields/value_text.h"
#include "core/object/handles/handle_name.h"
#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_enum.h"
#include "core/object/meta/meta_object.h"
#include "core/runtime/text/string_ref.h"
#include "core/runtime/text/string_utils.h"
#include "script/vm/dotnet_data.h"
#include "script/vm/script_meta_object.h"

// Text forms of script values, parsing text into values, and type names.
//
// Parsing reads text from object files and the live-edit link: every text
// gives a usable value and the failure flag, never a read past its end.
// Numbers beyond the 32-bit range are pinned: signed parses clamp to the
// int32 range; unsigned parses follow the 32-bit "%u" (a minus negates
// modulo 2^32, a magnitude beyond 32 bits gives 0xFFFFFFFF), whatever the
// host C library does with longer numbers.

namespace DotNet {

namespace {

void setFailed(int* failed, bool failure) {
  if (failed != nullptr) *failed = failure ? 1 : 0;
}

// Gives null for a null meta and for one of another class, so callers need no check of their own
// beforehand.
Core::kwMetaEnum* asEnum(Core::kwBaseMeta* meta) { return dynamic_cast<Core::kwMetaEnum*>(meta); }

// The null object of a failed or "(null)" parse: the engine root class.
void setNullObject(DotNetData& out) { out.setValue(DotNetType(Core::kwObject::_classMeta, kObjectTypeWord), 0); }

// Clamps in the wide type, since narrowing first would wrap: 3000000000 gives 2147483647 and not a
// negative number.
int32_t clampToInt32(long long value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

uint32_t unsignedOf(long long value) {
  // Negating in unsigned arithmetic is defined even for the smallest long long, whose positive
  // counterpart does not fit the signed type.
  const unsigned long long magnitude =
      value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  if (magnitude > UINT32_MAX) return UINT32_MAX;
  const auto low = static_cast<uint32_t>(magnitude);
  // The sign is applied again modulo 2^32: -1 has magnitude 1 and gives 4294967295. For
  // -5000000000 the magnitude is too large, so the limit above is returned without any negation.
  return value < 0 ? 0u - low : low;
}

}  // namespace

void DotNetData::toString(Core::kwStringRef& out, int* failed) const {
  char buffer[64];
  switch (getElementType()) {
    case kElementTypeVoid:
      out.assign("void");
      // Void has a text but counts as a failure, since there is no value to show.
      setFailed(failed, true);
      return;
    case kElementTypeBoolean:
      out.assign(getBool() ? "true" : "false");
      setFailed(failed, false);
      return;
    case kElementTypeI1:
    case kElementTypeI2:
    case kElementTypeI4:
      Core::kwPrintInteger(buffer, sizeof(buffer), getInt());
      out.assign(buffer);
      setFailed(failed, false);
      return;
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
    case kElementTypeValueType:
      Core::kwPrintInteger(buffer, sizeof(buffer), static_cast<long long>(getUInt()));
      out.assign(buffer);
      setFailed(failed, false);
      return;
    case kElementTypeR4:
      Core::kwPrintFixed(buffer, sizeof(buffer), static_cast<double>(getFloat()), 8);
      out.assign(buffer);
      setFailed(failed, false);
      return;
    case kElementTypeString:
      out.assign(getString());
      setFailed(failed, false);
      return;
    case kElementTypeObject: {
      // An enum value has the Object element type without the simple flag, and its payload is the
      // number itself. This test must come before getObject, which would take that number for a
      // pointer.
      if (!isSimple()) {
        if (Core::kwMetaEnum* metaEnum = asEnum(_type._meta)) {
          metaEnum->getNameForValue(out, getInt());
          setFailed(failed, false);
          return;
        }
      }
      Core::kwObject* object = getObject();
      if (object == nullptr) {
        out.assign("(null)");
        return;
      }
      // Only an object that has a handle can have a name.
      Core::kwObjectHandleManager* manager =
          object->hasHandle() ? Core::kwObjectHandleManager::findInstance() : nullptr;
      if (manager != nullptr) {
        Core::kwHandleName name;
        manager->getHandleName(name, object);
        const Core::kwStringRef& space = name._namespace.getString();
        const Core::kwStringRef& text = name._name.getString();
        // A name is used only when both parts are present, because parsing looks an object up by
        // its qualified form.
        if (!space.isEmpty() && !text.isEmpty()) {
          char qualified[512];
          // Names beyond 511 characters are cut, and the cut text would no longer find the object
          // when parsed.
          std::snprintf(qualified, sizeof(qualified), "%s.%s", space.c_str(), text.c_str());
          out.assign(qualified);
          setFailed(failed, false);
          return;
        }
      }
      out.assign("???");
      setFailed(failed, true);
      return;
    }
    default:
      out.assign("???");
      setFailed(failed, true);
      return;
  }
}

void DotNetData::fromString(DotNetData& out, const char* text, Core::kwBaseMeta* meta, uint32_t typeWord, int* failed) {
  const char* t = text != nullptr ? text : "";
  // The flags are masked off to choose the case; the simple flag is looked at again only under
  // Object.
  switch (typeWord & kTypeMask) {
    case kElementTypeBoolean: {
      bool ok = false;
      bool value = Core::kwStringToBool(t, 0, &ok);
      // Any other text reads as true; no text as false.
      if (!ok) value = text != nullptr;
      out.setBool(value);
      setFailed(failed, false);
      return;
    }
    case kElementTypeI1:
    case kElementTypeI2:
    case kElementTypeI4: {
      long long number = 0;
      const bool ok = Core::kwScanInteger(t, &number) > 0;
      // Text without a number gives 0 and sets the flag, so the caller can tell it from a real 0.
      out.setInt(ok ? clampToInt32(number) : 0);
      setFailed(failed, !ok);
      return;
    }
    case kElementTypeU1:
    case kElementTypeU2:
    case kElementTypeU4:
    case kElementTypeValueType: {
      long long number = 0;
      const bool ok = Core::kwScanInteger(t, &number) > 0;
      out.setUInt(ok ? unsignedOf(number) : 0);
      // Unlike the signed case, unreadable text gives 0 here and still counts as a success.
      setFailed(failed, false);
      return;
    }
    case kElementTypeR4: {
      bool ok = false;
      const float value = Core::kwStringToFloat(t, 0, &ok);
      out.setFloat(ok ? value : 0.0f);
      setFailed(failed, !ok);
      return;
    }
    case kElementTypeString:
      // Passes the original pointer rather than t, so the null text is not turned into an empty
      // one before setString sees it.
      out.setString(text);
      setFailed(failed, false);
      return;
    case kElementTypeObject: {
      if ((typeWord & kIsSimple) == 0) {
        if (Core::kwMetaEnum* metaEnum = asEnum(meta)) {
          int32_t value = 0;
          // getValueForName reports success as 0. On failure the flag is set and out still becomes
          // an integer.
          const bool ok = metaEnum->getValueForName(t, &value) == 0;
          out.setInt(value);
          setFailed(failed, !ok);
          return;
        }
      }
      // Only qualified text is looked up. A lookup that finds nothing, or has no manager to ask,
      // gives the null object and the flag.
      if (Core::kwHandleName::isQualified(t)) {
        const Core::kwHandleName name(t);
        Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::getInstance();
        Core::kwObject* object = manager != nullptr ? manager->get(name) : nullptr;
        if (object != nullptr) {
          out.setObject(object, true);
          setFailed(failed, false);
          return;
        }
        setNullObject(out);
        setFailed(failed, true);
        return;
      }
      setNullObject(out);
      // Unqualified text always gives null, but only the exact "(null)" is a success.
      setFailed(failed, std::strcmp(t, "(null)") != 0);
      return;
    }
    default:
      out = kZeroValue;
      setFailed(failed, true);
      return;
  }
}

void DotNetData::getTypeName(Core::kwStringRef& out, const DotNetType& type) {
  // Built in a 256-byte buffer; a longer name is cut.
  char buffer[256];
  size_t length = 0;
  auto put = [&](const char* text) {
    // Stops one short of the buffer size so that the terminator below always has room. Later calls
    // append at length.
    for (; *text != '\0' && length + 1 < sizeof(buffer); ++text) buffer[length++] = *text;
    buffer[length] = '\0';
  };
  buffer[0] = '\0';
  // Simple types are named by their element code and need no meta; the others are named by their
  // meta. An unknown code is printed as its decimal number.
  if (type.isSimple()) {
    if (const char* name = elementTypeName(type.getElementType())) {
      put(name);
    } else {
      char number[16];
      Core::kwPrintInteger(number, sizeof(number), type.getElementType());
      put(number);
    }
  } else if (auto* klass = dynamic_cast<Core::kwMetaObject*>(type._meta)) {
    put(getNativeMeta(klass)->getName().c_str());
  } else if (Core::kwMetaEnum* metaEnum = asEnum(type._meta)) {
    put(metaEnum->_name.c_str());
  } else {
    put("System.Object");
  }
  // Appended last, so a name that already fills the buffer loses the brackets.
  if (type.isArray()) put("[]");
  out.assign(buffer);
}

}  // namespace DotNet

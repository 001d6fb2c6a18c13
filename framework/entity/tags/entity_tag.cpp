/*
 * Registers the tag classes with the script system and implements the tag list behind them. A
 * script call enters through a native function, which checks the type of its first argument, calls
 * the manager or the tag, and passes the result back through the call's result slot. The manager
 * keeps one list of tags, and createTag searches it before making a new one. Lookups return a
 * borrowed pointer, whereas createTag returns a counted one.
 */
#include "framework/entity/tags/entity_tag.h"

#include "core/object/meta/attributes.h"
#include "framework/localization/localization.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"

using namespace DotNet;

namespace {

// Argument 0 is the object the script method was called on. A null or an object of another type
// gives null, which the natives answer with an empty result or by doing nothing.
EntityTag* tagOf(DotNetMethodCall* call) {
  Core::kwObject* self = argument(call, 0).getObject();
  return self != nullptr && self->isOfType(EntityTag::getClassMetaSafe()) ? static_cast<EntityTag*>(self) : nullptr;
}

EntityTagManager* managerOf(DotNetMethodCall* call) {
  Core::kwObject* self = argument(call, 0).getObject();
  return self != nullptr && self->isOfType(EntityTagManager::getClassMetaSafe()) ? static_cast<EntityTagManager*>(self)
                                                                                 : nullptr;
}

int returnTag(DotNetData* result, EntityTag* tag) {
  DotNetData value;
  value.setObject(tag, true);
  return returnValue(result, value);
}

int getStringVal(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  EntityTag* tag = tagOf(call);
  return returnString(result, tag != nullptr ? tag->_stringVal : Core::kwStringRef(""));
}

int setStringVal(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  if (EntityTag* tag = tagOf(call)) tag->_stringVal = Core::kwStringRef(argument(call, 1).getString());
  return kDotNetExitReturnVoid;
}

int getTagByString(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  EntityTagManager* manager = managerOf(call);
  EntityTag* tag = manager != nullptr ? manager->getTagByString(Core::kwStringRef(argument(call, 1).getString())) : nullptr;
  return returnTag(result, tag);
}

int createTag(DotNetMethodCall* call, DotNetThread*, DotNetData* result) {
  EntityTagManager* manager = managerOf(call);
  EntityTag* tag = manager != nullptr ? manager->createTag(Core::kwStringRef(argument(call, 1).getString())) : nullptr;
  // The result must be stored before the release below, because createTag handed over a reference
  // and this release may be the last one.
  const int code = returnTag(result, tag);
  Core::kwObjectRelease(tag);
  return code;
}

constexpr NativeEntry kTagEntries[] = {
    {"get_StringVal_Internal", &getStringVal, "get_StringVal", ""},
    {"set_StringVal_Internal", &setStringVal, "set_StringVal", "string"},
};
const NativeTable kTagNatives{"EntityTag", kTagEntries, static_cast<int>(sizeof(kTagEntries) / sizeof(kTagEntries[0]))};

// Both spellings of each internal name lead to the same function, so a change to that function
// affects both script entries.
constexpr NativeEntry kManagerEntries[] = {
    {"getTagByString_Internal", &getTagByString, "getTagByString", "string"},
    {"getTagByString1_Internal", &getTagByString, "getTagByString", "string"},
    {"createTag_Internal", &createTag, "createTag", "string"},
    {"createTag1_Internal", &createTag, "createTag", "string"},
};
const NativeTable kManagerNatives{"EntityTagManager", kManagerEntries,
                                  static_cast<int>(sizeof(kManagerEntries) / sizeof(kManagerEntries[0]))};

}  // namespace

// Tag texts are never translated.
KW_REGISTER_CLASS(EntityTag, KW_FIELDS_EntityTag, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kTagNatives>},
                  ::Core::kwClassAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = false; }})
KW_REGISTER_CLASS(EntityTagList, KW_NO_FIELDS, Core::kwHolds<EntityTag>{})
KW_REGISTER_CLASS(EntityTagManager, KW_FIELDS_EntityTagManager, ::Core::kwMetaMeta<kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kManagerNatives>})

EntityTag* EntityTagManager::getTagByString(const Core::kwStringRef& text) const {
  if (_tagList == nullptr || text.get() == nullptr) return nullptr;
  for (int i = 0; i < _tagList->getCount(); ++i) {
    EntityTag* tag = (*_tagList)[i];
    // Compares the string pointers, not the characters, so a match relies on equal texts sharing
    // one storage. A null text was turned away above and never matches a tag without text.
    if (tag != nullptr && tag->_stringVal.get() == text.get()) return tag;
  }
  return nullptr;
}

// The caller owns a reference either way: one is added for a tag already in the list, and a new
// tag comes with its own. Callers must release it, unlike the result of getTagByString.
EntityTag* EntityTagManager::createTag(const Core::kwStringRef& text) {
  if (EntityTag* found = getTagByString(text)) {
    Core::kwObjectAddRef(found);
    return found;
  }
  EntityTag* tag = EntityTag::instantiateFromPool(nullptr);
  if (tag == nullptr) return nullptr;
  tag->_stringVal = text;
  if (_tagList != nullptr) _tagList->append(tag);
  return tag;
}

/*
 * Registers the online settings class and looks after two things beside its plain fields: the
 * dirty flag and the start-up record. A registration step puts a change handler on the fields
 * named in kDirtyFields, so a change through reflection ends in markDirty and sets _dirty. The
 * record is a separate block, made in userAllocateFields and handed back in userDeallocateFields.
 */
#include "online/services/loamfast/loamfast_settings.h"

#include <new>

#include "core/object/meta/field_change.h"
#include "core/runtime/memory/memory_pool.h"
#include "core/runtime/memory/pool_ids.h"
#include "framework/memory/memory_system.h"
#include "online/services/front/init_parameters.h"

namespace {

// The fields whose change through reflection makes the settings dirty.
constexpr const char* kDirtyFields[] = {
    "_enableLoamfast",     "_useProductionServers",   "_enableDevContentDeployment",
    "_useDebugSwrveAPI",   "_logLevel",               "_titleName",
    "_appVersion",         "_anonymousLogonEnabled",  "_backgroundDownloadEnabled",
    "_validateDownloadedContentOnFirstLoad",          "_devSwrveId",
    "_devSwrveKey",        "_productionSwrveId",      "_productionSwrveKey",
    "_swrveAnalyticsUrl",  "_swrveABUrl",             "_swrveDebugAnalyticsUrl",
    "_kochavaId",          "_flurryId",               "_resourceDirectory",
    "_currencyInventoryEnabled",                      "_updateInterval",
    "_enableRemotePushNotifications",                 nullptr,
};

void onDirtyFieldChanged(Core::kwObject* object, Core::kwMetaField*) { LoamfastSettings::markDirty(object); }

void attachDirtyHooks(Core::kwMetaObject* meta) {
  // The names are plain text that the compiler does not check against the class, so a renamed
  // field needs its entry renamed too. The closing nullptr ends the loop.
  for (const char* const* name = kDirtyFields; *name != nullptr; ++name) {
    Core::kwSetFieldChangeHandler(meta, *name, &onDirtyFieldChanged);
  }
}

// The record lives in the network pool (the default pool where the
// framework's pools are not bound); it holds 64-bit fields and pointers, so
// it takes its own alignment.
Core::kwMemoryPool* recordPool() {
  Core::kwMemoryPool* pool = Core::kwGetMemoryPool(kPoolIdPyrewellNetwork);
  return pool != nullptr ? pool : Core::kwGetMemoryPool(Core::kwPoolIdDefault);
}

}  // namespace

KW_REGISTER_CLASS(LoamfastSettings, KW_FIELDS_LoamfastSettings, ::Core::kwClassStep{&attachDirtyHooks})

const char* const* LoamfastSettings::getDirtyFieldNames() { return kDirtyFields; }

void LoamfastSettings::markDirty(Core::kwObject* settings) {
  if (auto* self = dynamic_cast<LoamfastSettings*>(settings)) self->_dirty = true;
}

void LoamfastSettings::userAllocateFields(bool constructing) {
  Core::kwObject::userAllocateFields(constructing);
  // Cleared first, so that both early returns below leave a null record; code that fills the
  // record has to expect null.
  _initSettings = nullptr;
  Core::kwMemoryPool* pool = recordPool();
  if (pool == nullptr) return;
  void* block = pool->allocateSized(sizeof(loamfast::lfInitParameters), alignof(loamfast::lfInitParameters));
  if (block == nullptr) return;
  _initSettings = ::new (block) loamfast::lfInitParameters();
  _initSettingsPool = pool;
}

void LoamfastSettings::userDeallocateFields() {
  if (_initSettings != nullptr) {
    // The block goes back to the pool it came from, with the size it was taken with. No destructor
    // runs, so the record must not gain a member that needs one.
    _initSettingsPool->freeSized(_initSettings, sizeof(loamfast::lfInitParameters));
    _initSettings = nullptr;
    _initSettingsPool = nullptr;
  }
  Core::kwObject::userDeallocateFields();
}

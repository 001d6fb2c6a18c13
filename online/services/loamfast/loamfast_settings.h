/*
 * Declares the online settings as one reflected object that can be loaded from a project file or
 * used with its defaults. The field list drives reflection, defaults and persistence, while the
 * members below it give native code direct access to the same values. A change through reflection
 * to a hooked field sets _dirty, which tells the manager to fill the start-up record that the
 * object carries in _initSettings. A plain assignment to a member does not pass through the hook,
 * so native code that edits a hooked field calls markDirty itself when the record has to follow.
 */
#pragma once

#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/meta/attributes.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "framework/localization/localization.h"
#include "framework/registration/framework_enums.h"

namespace loamfast {
// A forward declaration is enough here, because the class holds only a pointer; the full type is
// needed where the record is allocated and freed.
struct lfInitParameters;
}

// The online settings: what the online manager hands the online layer at
// its start ("project:/game_loamfast_settings.kwz", else these defaults).
// Every field marked K below carries the dirty hook: changing it through
// reflection sets _dirty, so the manager fills the start-up record again.
// The analytics application keys have no built-in value: the project's
// settings file supplies them.

// A text field with a LocalizeAttribute of the given value.
#define KW_LF_TEXT_FIELD(F, name, text, localize)                                                  \
  F(name, Core::kwStringMetaField, Core::kwDefault(text),                                          \
    Core::kwFieldAttribute<LocalizeAttribute>{[](LocalizeAttribute* a) { a->_value = localize; }})

// A default other than false, zero or null stands twice: as kwDefault here and as the member's
// initialiser below, and the two must agree (_updateInterval has 0.01f in both places). Text
// defaults stand only here, since the kwStringRef members have no initialiser. The K marks are for
// the reader: kDirtyFields in the .cpp decides which fields carry the hook, and _logLevel is in
// that list as well.
#define KW_FIELDS_LoamfastSettings(F)                                                                       \
  F(_enableLoamfast, Core::kwBoolMetaField)                                                  /* K */        \
  F(_useProductionServers, Core::kwBoolMetaField)                                            /* K */        \
  F(_enableDevContentDeployment, Core::kwBoolMetaField)                                      /* K */        \
  F(_useDebugSwrveAPI, Core::kwBoolMetaField)                                                /* K */        \
  F(_logLevel, Core::kwEnumMetaField, Core::kwEnumOf{&getLoamfastLogLevelMetaEnum}, Core::kwDefault(2))     \
  KW_LF_TEXT_FIELD(F, _titleName, "pyrewellexample", false)                                  /* K */        \
  KW_LF_TEXT_FIELD(F, _appVersion, "1.0", false)                                             /* K */        \
  F(_anonymousLogonEnabled, Core::kwBoolMetaField, Core::kwDefault(true))                    /* K */        \
  F(_preloadOnLoginEnabled, Core::kwBoolMetaField, Core::kwDefault(true))                                   \
  F(_backgroundDownloadEnabled, Core::kwBoolMetaField, Core::kwDefault(true))                /* K */        \
  F(_validateDownloadedContentOnFirstLoad, Core::kwBoolMetaField, Core::kwDefault(true))     /* K */        \
  KW_LF_TEXT_FIELD(F, _devSwrveId, "164", false)                                             /* K */        \
  KW_LF_TEXT_FIELD(F, _devSwrveKey, "", false)                                               /* K */        \
  KW_LF_TEXT_FIELD(F, _productionSwrveId, "164", false)                                      /* K */        \
  KW_LF_TEXT_FIELD(F, _productionSwrveKey, "", false)                                        /* K */        \
  KW_LF_TEXT_FIELD(F, _swrveAnalyticsUrl, "https://events.analytics.pyrewell.invalid/1/", false) /* K */    \
  KW_LF_TEXT_FIELD(F, _swrveABUrl, "https://abtest.analytics.pyrewell.invalid/api/1/", false)    /* K */    \
  KW_LF_TEXT_FIELD(F, _swrveDebugAnalyticsUrl, "https://debug.analytics.pyrewell.invalid/1/", false) /* K */ \
  KW_LF_TEXT_FIELD(F, _kochavaId, "", false)                                                 /* K */        \
  KW_LF_TEXT_FIELD(F, _flurryId, "", false)                                                  /* K */        \
  KW_LF_TEXT_FIELD(F, _resourceDirectory, "", false)                                         /* K */        \
  F(_currencyInventoryEnabled, Core::kwBoolMetaField)                                        /* K */        \
  F(_dirty, Core::kwBoolMetaField, Core::kwDefault(true), Core::kwNotPersistent())                          \
  F(_updateInterval, Core::kwFloatMetaField, Core::kwDefault(0.01f))                         /* K */        \
  F(_initSettings, Core::kwRawRefMetaField, Core::kwNotPersistent(),                                        \
    Core::kwConstructKindIs{Core::kwConstructKindCustom})                                                   \
  F(_maxCloudFileCount, Core::kwIntMetaField, Core::kwDefault(1))                                           \
  F(_minimumSecondsBetweenNetworkPush, Core::kwIntMetaField, Core::kwDefault(60))                           \
  F(_allowAnonymousCloudUsage, Core::kwBoolMetaField)                                                       \
  F(_enableRemotePushNotifications, Core::kwBoolMetaField, Core::kwDefault(true))            /* K */        \
  F(_applyRemoteVariables, Core::kwBoolMetaField, Core::kwDefault(true))                                    \
  F(_pollFriendLastOnlineTime, Core::kwBoolMetaField)                                                       \
  F(_pollFriendLastGamePlayed, Core::kwBoolMetaField)                                                       \
  F(_pollFriendGamesOwned, Core::kwBoolMetaField, Core::kwDefault(true))                                    \
  KW_LF_TEXT_FIELD(F, _facebookAppId, "", false)                                                            \
  KW_LF_TEXT_FIELD(F, _facebookAppRequestTitle, "", true)                                                   \
  KW_LF_TEXT_FIELD(F, _facebookAppRequestMessage, "", true)                                                 \
  F(_enableSharedContentUsageSystem, Core::kwBoolMetaField)

// A new setting needs an entry in the field list and a member of the same name; if the start-up
// record depends on it, it also needs its name in kDirtyFields.
class LoamfastSettings : public Core::kwObject {
  KW_CLASS(LoamfastSettings, Core::kwObject, KW_FIELDS_LoamfastSettings)
 public:
  explicit LoamfastSettings(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  // The start-up record comes from "PyrewellNetwork" with the settings and
  // goes back there with them.
  void userAllocateFields(bool constructing) override;
  // Frees the record before the base class gives up its own fields, the reverse of the order in
  // userAllocateFields.
  void userDeallocateFields() override;

  // The fields that carry the dirty hook, by name (null-terminated).
  static const char* const* getDirtyFieldNames();
  // Sets _dirty of the settings object (null: nothing).
  static void markDirty(Core::kwObject* settings);

  // The manager's isEnabled reads this directly. Setting it after initialisation does not start
  // the layer, because the choice is made there.
  bool _enableLoamfast = false;
  bool _useProductionServers = false;
  bool _enableDevContentDeployment = false;
  bool _useDebugSwrveAPI = false;
  // A value of the enumeration behind getLoamfastLogLevelMetaEnum; the 2 repeats the kwDefault in
  // the field list.
  int32_t _logLevel = 2;
  // Takes its text from the field list's default when the object is built through reflection, as
  // the other string members do.
  Core::kwStringRef _titleName;
  Core::kwStringRef _appVersion;
  bool _anonymousLogonEnabled = true;
  bool _preloadOnLoginEnabled = true;
  bool _backgroundDownloadEnabled = true;
  bool _validateDownloadedContentOnFirstLoad = true;
  Core::kwStringRef _devSwrveId;
  Core::kwStringRef _devSwrveKey;
  Core::kwStringRef _productionSwrveId;
  Core::kwStringRef _productionSwrveKey;
  Core::kwStringRef _swrveAnalyticsUrl;
  Core::kwStringRef _swrveABUrl;
  Core::kwStringRef _swrveDebugAnalyticsUrl;
  Core::kwStringRef _kochavaId;
  Core::kwStringRef _flurryId;
  Core::kwStringRef _resourceDirectory;
  bool _currencyInventoryEnabled = false;
  // Starts true, so that fresh settings count as changed and the first applySettings fills the
  // record. It is not persistent, so a saved file does not carry the state of an earlier run.
  bool _dirty = true;
  float _updateInterval = 0.01f;
  // Null when no pool was found or the allocation failed. The field is marked as custom
  // constructed and not persistent, because userAllocateFields builds the record and its content
  // is derived from the other settings.
  loamfast::lfInitParameters* _initSettings = nullptr;
  // Not in kDirtyFields, so a change here leaves _dirty as it was.
  int32_t _maxCloudFileCount = 1;
  int32_t _minimumSecondsBetweenNetworkPush = 60;
  bool _allowAnonymousCloudUsage = false;
  bool _enableRemotePushNotifications = true;
  bool _applyRemoteVariables = true;
  bool _pollFriendLastOnlineTime = false;
  bool _pollFriendLastGamePlayed = false;
  bool _pollFriendGamesOwned = true;
  Core::kwStringRef _facebookAppId;
  // This text and the request message below are the two fields whose LocalizeAttribute is true;
  // the other text fields pass false.
  Core::kwStringRef _facebookAppRequestTitle;
  Core::kwStringRef _facebookAppRequestMessage;
  bool _enableSharedContentUsageSystem = false;

  // Set only together with _initSettings. It is kept so that the free goes to the pool that served
  // the allocation, without a second lookup that might give another pool.
  Core::kwMemoryPool* _initSettingsPool = nullptr;  // where _initSettings came from
};

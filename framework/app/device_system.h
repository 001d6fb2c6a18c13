#pragma once

#include <string>
#include <vector>

#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/core_enums.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"

// The device the program runs on: its kind, screen size, orientations,
// low-memory rule, language, and the archives mounted for it.

// The device's language setting (a KW_CORE_LANGUAGE value; English 6).
#define KW_FIELDS_DeviceSettings(F) F(_language, Core::kwIntMetaField, Core::kwDefault(6))

class DeviceSettings : public Core::kwObject {
  KW_CLASS(DeviceSettings, Core::kwObject, KW_FIELDS_DeviceSettings)
 public:
  explicit DeviceSettings(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  int _language = 6;
};

#define KW_FIELDS_DeviceArchives(F) \
  F(_archivePaths, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>())

class DeviceArchives : public Core::kwObject {
  KW_CLASS(DeviceArchives, Core::kwObject, KW_FIELDS_DeviceArchives)
 public:
  explicit DeviceArchives(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
  Core::kwStringRefList* _archivePaths = nullptr;  // counted
};

#define KW_DEVICE_ARCHIVE_SLOTS(X) \
  X(_archivesDefault)              \
  X(_archivesIpodTouch3)           \
  X(_archivesIpodTouch4)           \
  X(_archivesIphone3gs)            \
  X(_archivesIphone4)              \
  X(_archivesIphone4s)             \
  X(_archivesIpad)                 \
  X(_archivesIpad2)                \
  X(_archivesIpad3)

#define KW_FIELDS_DeviceArchivesInfo(F)                                                     \
  F(_archivesDefault, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())       \
  F(_archivesIpodTouch3, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())    \
  F(_archivesIpodTouch4, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())    \
  F(_archivesIphone3gs, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())     \
  F(_archivesIphone4, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())       \
  F(_archivesIphone4s, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())      \
  F(_archivesIpad, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())          \
  F(_archivesIpad2, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())         \
  F(_archivesIpad3, Core::kwObjectRefMetaField, Core::kwRefersTo<DeviceArchives>())

class DeviceArchivesInfo : public Core::kwObject {
  KW_CLASS(DeviceArchivesInfo, Core::kwObject, KW_FIELDS_DeviceArchivesInfo)
 public:
  explicit DeviceArchivesInfo(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  void userRelease() override;
#define KW_DEVICE_ARCHIVE_MEMBER(name) DeviceArchives* name = nullptr;  // counted
  KW_DEVICE_ARCHIVE_SLOTS(KW_DEVICE_ARCHIVE_MEMBER)
#undef KW_DEVICE_ARCHIVE_MEMBER
};

// One entry of the downloaded content's manifest.
struct DownloadedContentFile {
  std::string remoteName;  // at most 240 characters
  std::string cachePath;   // at most 255 characters
};

// The online layer's downloaded content, as the device system reads it (the
// online layer's adapter installs the content deployment's).
class DownloadedContentSource {
 public:
  virtual ~DownloadedContentSource() = default;
  virtual bool isEnabled() = 0;
  virtual bool validateOnFirstLoad() = 0;
  virtual bool isUpdatePending() = 0;
  virtual void promotePendingContent() = 0;
  virtual void markActiveContentForDeletion() = 0;
  // Lists up to max entries from offset for the anonymous user; false when
  // the listing fails.
  virtual bool getContentFiles(int offset, int max, std::vector<DownloadedContentFile>& out) = 0;
};

class DeviceSystem;

// The device kinds of the statics are KW_CORE_DEVICE values.
struct DeviceKindEnum {
  template <class K>
  void apply(K* field) const {
    field->_getMetaEnumFunction = &Core::getCoreDeviceMetaEnum;
  }
};

#define KW_DEVICE_STATIC(F, name, kind, ...)                                                                    \
  F(name, ::Core::kwStaticMetaField,                                                                          \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                           \
        &::Core::kwStaticStorage<&DeviceSystem::name, &DeviceSystem::_classMeta, kind __VA_OPT__(, ) __VA_ARGS__>})

// The device system has no instance fields; its statics are reflected in
// this order.
#define KW_FIELDS_DeviceSystem(F)                                                               \
  KW_DEVICE_STATIC(F, _device, ::Core::kwEnumMetaField, DeviceKindEnum)                         \
  KW_DEVICE_STATIC(F, _actualDevice, ::Core::kwEnumMetaField, DeviceKindEnum)                   \
  KW_DEVICE_STATIC(F, _cpuDevice, ::Core::kwEnumMetaField, DeviceKindEnum)                      \
  KW_DEVICE_STATIC(F, _cpuBenchmarkTime, ::Core::kwFloatMetaField)                              \
  KW_DEVICE_STATIC(F, _cpuTimeScale, ::Core::kwFloatMetaField)                                  \
  KW_DEVICE_STATIC(F, _lastSleepTime, ::Core::kwFloatMetaField)                                 \
  KW_DEVICE_STATIC(F, _screenDevice, ::Core::kwEnumMetaField, DeviceKindEnum)                   \
  KW_DEVICE_STATIC(F, _settings, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<DeviceSettings>) \
  KW_DEVICE_STATIC(F, _languageString, ::Core::kwStringMetaField)

class DeviceSystem : public Core::kwTSingleton<DeviceSystem> {
  KW_CLASS_VIA(DeviceSystem, Core::kwSingleton, Core::kwTSingleton<DeviceSystem>, KW_FIELDS_DeviceSystem)
 public:
  static constexpr const char* kDeviceArchivesPath = "system:/DeviceArchives.kwz";
  static constexpr const char* kDeviceSettingsPath = "project-shared:/pyrewell_device_settings.kwz";

  explicit DeviceSystem(Core::kwMemoryPool* pool = nullptr) : kwTSingleton(pool) {}

  // Finds the device kind: the forced kind when it names one (a
  // KW_CORE_DEVICE name or number), else the hardware model's, and stores
  // it as the actual, processor and screen kinds too. Runs before the Core
  // starts.
  static int detectDevice(const char* forcedKind = nullptr);
  static int getDeviceKind() { return _device; }
  // The KW_CORE_DEVICE value of a name ("KW_CORE_DEVICE_IPAD2") or number,
  // or -1.
  static int parseDeviceKind(const char* text);

  // The native landscape screen size of a kind; the live screen's for kinds
  // without a fixed size.
  static int getScreenWidth(int kind);
  static int getScreenHeight(int kind);

  // Bit (o - 1) for interface orientation o.
  static int getOrientationMask() { return _orientationMask; }
  static void setOrientationMask(int mask) { _orientationMask = mask; }
  static bool isLowMemoryDevice() { return isLowMemoryKind(_device); }
  // iPad and iPod touch to iPhone 3GS.
  static bool isLowMemoryKind(int kind);
  static const Core::kwStringRef& getLanguageString() { return _languageString; }
  // The archives of the device kind from the table (null info: null).
  static DeviceArchives* getDeviceArchives(const DeviceArchivesInfo* info);

  // Loads the device settings and takes the preferred language.
  virtual void initializeLanguage();
  // Empties the language, drops the settings and unloads their file.
  virtual void shutdown();
  // The downloaded content archives, after the online manager started.
  virtual void mountDownloadedArchives();

  // Mounts an archive and keeps it in the framework's archive list until
  // shut-down; the mount's result (0 success).
  static int mountArchive(const char* path);
  // Mounts the device kind's archives of "system:/DeviceArchives.kwz".
  static void mountDeviceArchives();

  // The downloaded content (not owned; null: none) and the program's one
  // documents folder: where screenshots go, where the downloaded archives
  // must lie, and the online layer's (the platform's documents folder, so
  // the XDG one unless this sets it; empty or null: back to that).
  static void setDownloadedContentSource(DownloadedContentSource* source) { sContent = source; }
  static void setDocumentsDirectory(const char* path);
  static std::string getDocumentsDirectory();
  // The mount step of mountArchive (tests count mounts with their own;
  // null restores the archive mount).
  using ArchiveMounter = int (*)(const char* path);
  static void setArchiveMounter(ArchiveMounter mounter) { sMounter = mounter; }

  static inline int _device = 0;
  static inline int _actualDevice = 0;
  static inline int _cpuDevice = 0;
  static inline float _cpuBenchmarkTime = 0.0f;
  static inline float _cpuTimeScale = 0.0f;
  static inline float _lastSleepTime = 0.0f;
  static inline int _screenDevice = 0;
  static inline DeviceSettings* _settings = nullptr;  // counted
  static inline Core::kwStringRef _languageString;
  static inline int _orientationMask = 15;

 private:
  static inline DownloadedContentSource* sContent = nullptr;
  static inline std::string sDocuments;
  static inline ArchiveMounter sMounter = nullptr;
};

// The scripts' screen: width and height of the render window.
class Screen : public DotNet::Object {
  KW_CLASS_MEMBERS(Screen, DotNet::Object, DotNet::Object, KW_NO_FIELDS)
};

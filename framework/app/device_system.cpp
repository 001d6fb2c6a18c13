/*
 * Works out the kind of device the program runs on, mounts the archives that belong to it, and
 * answers the scripts' questions about device and screen. The state is static, so the natives at
 * the end read it without an instance. detectDevice has to run before mountDeviceArchives, because
 * the table slot is chosen by the stored kind, which is 0 until then. Device archives and
 * downloaded archives both pass through mountArchive, so one replaced mounter catches them all.
 * Language and settings have their own pair, initializeLanguage and shutdown.
 */
#include "framework/app/device_system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/io/archive/archive.h"
#include "core/io/objects/object_directory.h"
#include "core/runtime/platform/device_kind.h"
#include "core/runtime/platform/program_paths.h"
#include "core/runtime/text/report.h"
#include "framework/app/platform_bridge.h"
#include "gfx/display/window.h"
#include "render/context/render_context.h"
#include "framework/systems/data_loading.h"
#include "framework/systems/kilnworks_systems.h"
#include "platform/directories/directories.h"
#include "platform/shell/device_facts.h"
#include "framework/bindings/bool_argument.h"
#include "script/system/native_tables.h"
#include "script/vm/script_meta_object.h"

namespace {

// The names of the device kinds, by value.
constexpr const char* kDeviceNames[] = {
    "KW_CORE_DEVICE_UNKNOWN",     "KW_CORE_DEVICE_DESKTOP",    "KW_CORE_DEVICE_CONSOLE_A",
    "KW_CORE_DEVICE_QUERNSIMULATOR", "KW_CORE_DEVICE_IPODTOUCH", "KW_CORE_DEVICE_IPODTOUCH2",
    "KW_CORE_DEVICE_IPODTOUCH3",  "KW_CORE_DEVICE_IPODTOUCH4", "KW_CORE_DEVICE_IPHONE",
    "KW_CORE_DEVICE_IPHONE3G",    "KW_CORE_DEVICE_IPHONE3GS",  "KW_CORE_DEVICE_IPHONE4",
    "KW_CORE_DEVICE_IPHONE4S",    "KW_CORE_DEVICE_IPHONE5",    "KW_CORE_DEVICE_IPAD",
    "KW_CORE_DEVICE_IPAD2",       "KW_CORE_DEVICE_IPAD3",      "KW_CORE_DEVICE_CONSOLE_B",
    "KW_CORE_DEVICE_CONSOLE_C",   "KW_CORE_DEVICE_MAC",        "KW_CORE_DEVICE_CONSOLE_D",
    "KW_CORE_DEVICE_BOARD",       "KW_CORE_DEVICE_MOBILE",     "KW_CORE_DEVICE_MOBILE_SDK",
    "KW_CORE_DEVICE_CONSOLE_E",
};
// parseDeviceKind indexes the names up to KW_CORE_DEVICE_MAX, so a new kind without a name must
// not compile. The check covers the count, not the order, which has to follow the enum's values.
static_assert(sizeof(kDeviceNames) / sizeof(kDeviceNames[0]) == Core::KW_CORE_DEVICE_MAX);

// Entries asked for per call; a shorter page marks the end of the listing.
constexpr int kContentPage = 5;
// Both limits are inclusive: a name of 240 characters passes, one of 241 has its entry skipped
// rather than cut.
constexpr size_t kRemoteNameMax = 240;
constexpr size_t kCachePathMax = 255;
// A manifest can never list more entries than this; a source that keeps
// answering full pages ends the listing there.
constexpr int kContentEntryLimit = 100000;

// The mount step used when no other mounter is set. It returns -1 when no archive object can be
// made, else the result of the mount.
int mountWithArchive(const char* path) {
  Core::kwArchive* archive = Core::kwArchive::create(Core::kwGetMemoryPool(Core::kwPoolIdDefault));
  if (archive == nullptr) return -1;
  const int result = archive->mount(path);
  if (result == 0) {
    KilnworksSystems* ks = KilnworksSystems::getInstance();
    if (ks != nullptr && ks->_archives != nullptr) ks->_archives->append(archive);
  }
  // Gives up the reference from create whether or not the mount worked; a mounted archive lives on
  // through the systems' archive list.
  Core::kwObjectRelease(archive);
  return result;
}

}  // namespace

KW_REGISTER_CLASS(DeviceSettings, KW_FIELDS_DeviceSettings)
KW_REGISTER_CLASS(DeviceArchives, KW_FIELDS_DeviceArchives)
KW_REGISTER_CLASS(DeviceArchivesInfo, KW_FIELDS_DeviceArchivesInfo)

void DeviceArchives::userRelease() {
  Core::kwObjectRelease(_archivePaths);
  _archivePaths = nullptr;
  Core::kwObject::userRelease();
}

void DeviceArchivesInfo::userRelease() {
#define KW_DEVICE_ARCHIVE_RELEASE(name) \
  Core::kwObjectRelease(name);          \
  name = nullptr;
  // The same slot list declares the members, so a slot added there is also released here. The
  // reflected fields are listed separately and need their own entry.
  KW_DEVICE_ARCHIVE_SLOTS(KW_DEVICE_ARCHIVE_RELEASE)
#undef KW_DEVICE_ARCHIVE_RELEASE
  Core::kwObject::userRelease();
}

// Takes a decimal number or an exact, case-sensitive name. With 25 kinds, "24" is the highest
// number accepted and "25" gives -1.
int DeviceSystem::parseDeviceKind(const char* text) {
  if (text == nullptr || text[0] == '\0') return -1;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look bad.
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  // The whole text must be a number: "15" gives 15, while "15x" goes on to the names and ends at
  // -1.
  if (errno == 0 && end != text && *end == '\0') {
    return number >= 0 && number < Core::KW_CORE_DEVICE_MAX ? static_cast<int>(number) : -1;
  }
  for (int kind = 0; kind < Core::KW_CORE_DEVICE_MAX; ++kind) {
    if (std::strcmp(kDeviceNames[kind], text) == 0) return kind;
  }
  return -1;
}

int DeviceSystem::detectDevice(const char* forcedKind) {
  const int forced = parseDeviceKind(forcedKind);
  int kind = forced;
  // Only a negative result leads to the hardware model. A forced "0" is a valid kind, so it stays
  // and the model is not asked.
  if (kind < 0) {
    const std::string model = PlatformShell::DeviceFacts::hardwareModel();
    kind = Core::kwDeviceFromModelName(model.c_str());
  }
  _actualDevice = _device = _cpuDevice = _screenDevice = kind;
  return kind;
}

// The case numbers are positions in kDeviceNames: 13 is the iPhone 5, 1136 wide here and 640 high
// in getScreenHeight. Kinds without a case, such as 8, take the live screen's width.
int DeviceSystem::getScreenWidth(int kind) {
  switch (kind) {
    case 3: case 14: case 15: return 1024;
    case 6: case 10: return 480;
    case 7: case 11: case 12: return 960;
    case 13: return 1136;
    case 16: return 2048;
    default: return PlatformBridge::getScreenWidth();
  }
}

// Must list the same kinds as getScreenWidth, or a fixed width would be paired with the live
// screen's height.
int DeviceSystem::getScreenHeight(int kind) {
  switch (kind) {
    case 3: case 14: case 15: return 768;
    case 6: case 10: return 320;
    case 7: case 11: case 12: case 13: return 640;
    case 16: return 1536;
    default: return PlatformBridge::getScreenHeight();
  }
}

// The range test relies on the order of the enum: it covers kinds 4 to 10, which includes the iPod
// touch 4 (7). The iPhone 4 (11) and iPad 2 (15) fall outside.
bool DeviceSystem::isLowMemoryKind(int kind) {
  return kind == Core::KW_CORE_DEVICE_IPAD ||
         (kind >= Core::KW_CORE_DEVICE_IPODTOUCH && kind <= Core::KW_CORE_DEVICE_IPHONE3GS);
}

// A kind without a slot, such as the iPhone 5 (13), gets the default archives. A kind whose own
// slot is empty gets null, not the default. The result is borrowed from info.
DeviceArchives* DeviceSystem::getDeviceArchives(const DeviceArchivesInfo* info) {
  if (info == nullptr) return nullptr;
  switch (_device) {
    case 6: return info->_archivesIpodTouch3;
    case 7: return info->_archivesIpodTouch4;
    case 10: return info->_archivesIphone3gs;
    case 11: return info->_archivesIphone4;
    case 12: return info->_archivesIphone4s;
    case 14: return info->_archivesIpad;
    case 15: return info->_archivesIpad2;
    case 16: return info->_archivesIpad3;
    default: return info->_archivesDefault;
  }
}

void DeviceSystem::initializeLanguage() {
  if (Core::kwObjectDirectory* directory = loadOptionalObjectDirectory(kDeviceSettingsPath, nullptr, true)) {
    auto* found = static_cast<DeviceSettings*>(directory->getObjectByType(DeviceSettings::getClassMetaSafe(), 0));
    // The new reference comes before the release, since a repeated call may find the object
    // already held.
    Core::kwObjectAddRef(found);
    Core::kwObjectRelease(_settings);
    _settings = found;
  }
  // Reached with null when the file is absent on a first call, or when it holds no settings
  // object. The fresh object then carries the default language, 6.
  if (_settings == nullptr) _settings = DeviceSettings::instantiateFromPool(getMemoryPool());
  // The language string comes from the platform, not from the _language value of the settings just
  // loaded.
  _languageString = PlatformBridge::getPreferredLanguage();
}

void DeviceSystem::shutdown() {
  _languageString = Core::kwStringRef();
  Core::kwObjectRelease(_settings);
  _settings = nullptr;
  // The settings file is optional, so it may not have been loaded; the lookup keeps the unload to
  // a directory that is there.
  if (findObjectDirectory(kDeviceSettingsPath) != nullptr) unloadObjectDirectory(kDeviceSettingsPath);
}

int DeviceSystem::mountArchive(const char* path) {
  // Checked before the mounter is chosen, so a replaced mounter is not called with a null or empty
  // path.
  if (path == nullptr || path[0] == '\0') return -1;
  return sMounter != nullptr ? sMounter(path) : mountWithArchive(path);
}

void DeviceSystem::mountDeviceArchives() {
  Core::kwObjectDirectory* directory = loadOptionalObjectDirectory(kDeviceArchivesPath, nullptr, true);
  if (directory == nullptr) return;
  auto* info = static_cast<DeviceArchivesInfo*>(directory->getObjectByType(DeviceArchivesInfo::getClassMetaSafe(), 0));
  const DeviceArchives* archives = getDeviceArchives(info);
  if (archives != nullptr && archives->_archivePaths != nullptr) {
    const Core::kwStringRefList& paths = *archives->_archivePaths;
    for (int i = 0; i < paths.getCount(); ++i) {
      // A failed mount is reported and the loop goes on, so one bad archive does not hold back the
      // rest.
      if (mountArchive(paths[i].c_str()) != 0) {
        Core::kwReportWarning("DeviceSystem: the device archive '%s' did not mount.", paths[i].c_str());
      }
    }
  }
  // The paths are read from objects of this directory, so it may be unloaded only after the loop.
  unloadObjectDirectory(kDeviceArchivesPath);
}

void DeviceSystem::setDocumentsDirectory(const char* path) {
  // A std::string cannot be assigned a null pointer, so null becomes empty, which
  // getDocumentsDirectory reads as "not set".
  sDocuments = path != nullptr ? path : "";
  PlatformDirectories::Directories::setDocumentsOverride(path);
}

std::string DeviceSystem::getDocumentsDirectory() {
  if (!sDocuments.empty()) return sDocuments;
  return PlatformDirectories::Directories::documents();
}

void DeviceSystem::mountDownloadedArchives() {
  DownloadedContentSource* content = sContent;
  if (content == nullptr || !content->isEnabled()) return;
  // Promotion and validation come before the listing, so the entries read below reflect the
  // content after both steps.
  if (content->isUpdatePending()) content->promotePendingContent();
  if (content->validateOnFirstLoad()) content->markActiveContentForDeletion();

  std::error_code error;
  const std::filesystem::path documents = std::filesystem::weakly_canonical(getDocumentsDirectory(), error);
  std::vector<DownloadedContentFile> entries;
  // The offset grows by the entries received. Twelve entries arrive as pages of 5, 5 and 2, and
  // the short page ends the loop; ten arrive as 5 and 5, and an empty third page ends it.
  for (int listed = 0; listed < kContentEntryLimit;) {
    std::vector<DownloadedContentFile> page;
    // A failed listing ends the loop but keeps the pages already read, and their entries are still
    // handled below.
    if (!content->getContentFiles(listed, kContentPage, page)) break;
    // A source may answer with more than was asked; the surplus is cut so that a page adds at most
    // five entries.
    if (page.size() > size_t(kContentPage)) page.resize(kContentPage);
    for (auto& entry : page) entries.push_back(std::move(entry));
    listed += int(page.size());
    if (page.size() < size_t(kContentPage)) break;
  }

  for (const DownloadedContentFile& entry : entries) {
    if (entry.remoteName.size() > kRemoteNameMax || entry.cachePath.size() > kCachePathMax) {
      Core::kwReportWarning("DeviceSystem: a downloaded entry's name or path is too long; it is skipped.");
      continue;
    }
    // Files of other kinds are no error in a listing, so they are passed over without a warning.
    if (entry.remoteName.find(".kwa") == std::string::npos) continue;
    // For "/var/app/Documents/dlc/a.kwa" the position is 9, the rest is "/dlc/a.kwa", and the path
    // handed to the mount is "../Documents/dlc/a.kwa".
    const size_t at = entry.cachePath.find("Documents");
    if (at == std::string::npos) {
      Core::kwReportWarning("DeviceSystem: the downloaded file '%s' lies outside the documents folder; it is skipped.",
                            entry.cachePath.c_str());
      continue;
    }
    // The part after "Documents" must stay inside the documents folder.
    const std::string rest = entry.cachePath.substr(at + std::strlen("Documents"));
    // Resolves ".." and symbolic links before the comparison, so a rest of "/../a.kwa" shows up as
    // lying in the parent folder. The weak form also accepts a path whose last parts do not exist.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(documents.string() + "/" + rest, error);
    // The closing slash keeps a sibling such as "/home/DocumentsOld" from matching the prefix
    // "/home/Documents".
    const std::string inside = documents.string() + "/";
    if (error || resolved.string().compare(0, inside.size(), inside) != 0) {
      Core::kwReportWarning("DeviceSystem: the downloaded file '%s' resolves outside the documents folder; it is "
                            "skipped.",
                            entry.cachePath.c_str());
      continue;
    }
    const std::string mountPath = "../" + entry.cachePath.substr(at);
    if (mountArchive(mountPath.c_str()) != 0) {
      Core::kwReportWarning("DeviceSystem: the downloaded archive '%s' did not mount.", mountPath.c_str());
    }
  }
}

namespace {

using namespace DotNet;

int getIdleTimerEnabled(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnBool(result, PlatformBridge::isIdleTimerEnabled());
}
int setIdleTimerEnabled(DotNetMethodCall* call, DotNetThread*, DotNetData*) {
  // No object comes before the parameters here: argument 0 is the flag itself, unlike in the
  // BuildData getters.
  if (FrameworkNatives::truthOf(argument(call, 0))) {
    PlatformBridge::enableIdleTimer();
  } else {
    PlatformBridge::disableIdleTimer();
  }
  return kDotNetExitReturnVoid;
}
// Reports the hardware model from the platform, so a kind forced in detectDevice does not change
// it.
int getFullDeviceName(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnString(result, PlatformBridge::getHardwareModel());
}
int getOsVersion(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnString(result, PlatformBridge::getOsVersion());
}
// Empty until initializeLanguage has run, and again after shutdown.
int getLanguageString(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnString(result, DeviceSystem::getLanguageString());
}
int getDeviceVolume(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnFloat(result, PlatformBridge::getOutputVolume());
}
int getAppVersion(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnString(result, PlatformBridge::getBundleShortVersion());
}
// Follows the stored kind, so a forced kind does change this answer.
int isLowMemoryDevice(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  return returnBool(result, DeviceSystem::isLowMemoryDevice());
}

// The strings are what scripts bind to, so the C++ names may differ, as with getOsVersion and
// "getOSVersion". The setter is the one row with a parameter.
constexpr NativeEntry kDeviceEntries[] = {
    {"getIdleTimerEnabled_Internal", &getIdleTimerEnabled, "getIdleTimerEnabled", ""},
    {"setIdleTimerEnabled_Internal", &setIdleTimerEnabled, "setIdleTimerEnabled", "bool"},
    {"getFullDeviceName_Internal", &getFullDeviceName, "getFullDeviceName", ""},
    {"getOSVersion_Internal", &getOsVersion, "getOSVersion", ""},
    {"getLanguageString_Internal", &getLanguageString, "getLanguageString", ""},
    {"getDeviceVolume_Internal", &getDeviceVolume, "getDeviceVolume", ""},
    {"getAppVersion_Internal", &getAppVersion, "getAppVersion", ""},
    {"isLowMemoryDevice_Internal", &isLowMemoryDevice, "isLowMemoryDevice", ""},
};
const NativeTable kDeviceNatives{"DeviceSystem", kDeviceEntries,
                                 static_cast<int>(sizeof(kDeviceEntries) / sizeof(kDeviceEntries[0]))};

// The size of the render context's window; 0 and 0 without a context or
// a window.
void windowSize(int& width, int& height) {
  // Zeroed first, so the values are defined on the path where no window is asked.
  width = 0;
  height = 0;
  const Render::kwRenderContext* context = Render::kwRenderContext::findInstance();
  const Display::kwWindow* window = context != nullptr ? context->getWindow() : nullptr;
  if (window != nullptr) window->getSize(&width, &height);
}
// The window is asked on each call and nothing is cached, so a resize shows in the next call.
int getWidth(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  int width = 0, height = 0;
  windowSize(width, height);
  return returnInt(result, width);
}
int getHeight(DotNetMethodCall*, DotNetThread*, DotNetData* result) {
  int width = 0, height = 0;
  windowSize(width, height);
  return returnInt(result, height);
}
constexpr NativeEntry kScreenEntries[] = {
    {"get_Width_Internal", &getWidth, "get_Width", ""},
    {"get_Height_Internal", &getHeight, "get_Height", ""},
};
const NativeTable kScreenNatives{"Screen", kScreenEntries,
                                 static_cast<int>(sizeof(kScreenEntries) / sizeof(kScreenEntries[0]))};

}  // namespace

// Each class gets its own native table through its registration step; a table that is not named in
// such a step would not reach the scripts.
KW_REGISTER_CLASS(DeviceSystem, KW_FIELDS_DeviceSystem, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kDeviceNatives>})
KW_REGISTER_CLASS(Screen, KW_NO_FIELDS, ::Core::kwMetaMeta<DotNet::kwDotNetMetaObject>{},
                  ::Core::kwClassStep{&attachNativesStep<&kScreenNatives>})

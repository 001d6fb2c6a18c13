/*
 * Keeps the game's saved objects in a file with a backup beside it, and replaces that file so that
 * an interrupted write leaves a complete copy to load. Two object directories are kept apart: one
 * collects the objects for the next write, the other holds what initialize loaded and answers
 * lookups by name. initialize has to run first, since it makes the paths and the outgoing
 * directory that the other calls depend on. Engine paths go to the document reader and writer,
 * while host paths derived from them go to the file layer for renames, syncs and deletes.
 */
#include "game/module/save_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/io/darwin/darwin_storage_device.h"
#include "core/io/file_context.h"
#include "core/io/file_work_item.h"
#include "core/io/kwx/kwx_file.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/memory/pool_ids.h"
#include "core/runtime/text/report.h"
#include "framework/game/game.h"
#include "framework/systems/data_loading.h"
#include "game/bindings/game_bindings.h"
#include "script/bindings/binding_support.h"

namespace {

// The framework's persistent pool ("PyrewellPersistent").
constexpr int kSavePoolId = 44;
// A composed file name must fit a 256-byte buffer with its terminator.
constexpr size_t kFileNameLimit = 255;

SaveFileLayer gPosixLayer;
// Null selects gPosixLayer. The pointer is not owned, so a layer passed to set() must outlive its
// use, and set(nullptr) brings the default back.
SaveFileLayer* gLayer = nullptr;

// The folder is what gets synced after a rename. "/docs/a" gives "/docs", "/a" gives "/", and a
// bare "a" gives "." because it lies in the working folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool syncDescriptor(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  // close() stands first in the condition so that the descriptor is closed even when fsync failed.
  return ::close(fd) == 0 && synced;
}

// A path text with a ".." component (one that would leave the save's media).
bool climbsOut(const char* path) {
  const char* p = path;
  while (*p != '\0') {
    const char* end = p;
    while (*end != '\0' && *end != '/' && *end != '\\') ++end;
    // Only a component of exactly two dots counts: "a/../b" is caught, while "a..b" and "..."
    // pass. Both kinds of slash separate components, so "a\..\b" is caught too.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end != '\0' ? end + 1 : end;
  }
  return false;
}

void setUpPostfixes() {
  // A postfix that already has a value is kept, so only unset ones get these defaults.
  if (SaveData::_backupPostfix.isEmpty()) SaveData::_backupPostfix = Core::kwStringRef("backup");
  if (SaveData::_tempPostfix.isEmpty()) SaveData::_tempPostfix = Core::kwStringRef("temp");
}

void emptyPostfixes() {
  SaveData::_backupPostfix = Core::kwStringRef();
  SaveData::_tempPostfix = Core::kwStringRef();
}

}  // namespace

// ---- The file layer ----

bool SaveFileLayer::writeDocument(const char* enginePath, Core::kwObjectDirectory* directory) {
  Core::kwKWXFile* file = Core::kwKWXFile::instantiateFromPool(nullptr);
  if (file == nullptr) return false;
  file->_rootAllObjects = true;
  const int result = file->writeFile(enginePath, directory);
  Core::kwObjectRelease(file);
  return result == 0;
}

// A read-only descriptor is enough, because fsync flushes the file's data whichever descriptor
// wrote it.
bool SaveFileLayer::syncFile(const std::string& path) { return syncDescriptor(path, O_RDONLY); }

// POSIX rename replaces an existing target in one step, so a reader finds either the old file or
// the new one under the name. The save sequence relies on this when it replaces an older backup.
bool SaveFileLayer::rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// A rename changes the folder's entries, not the file's data, so the folder needs a sync of its
// own. O_DIRECTORY makes the open fail when the path is something else.
bool SaveFileLayer::syncFolder(const std::string& folder) { return syncDescriptor(folder, O_RDONLY | O_DIRECTORY); }

SaveFileLayer::Kind SaveFileLayer::kindOf(const std::string& path) {
  struct stat info;
  // Any failure of stat counts as missing. stat follows symbolic links, so a link to a regular
  // file is kFile, while a folder is kOther.
  if (::stat(path.c_str(), &info) != 0) return kMissing;
  return S_ISREG(info.st_mode) ? kFile : kOther;
}

bool SaveFileLayer::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

SaveFileLayer& SaveFileLayer::current() { return gLayer != nullptr ? *gLayer : gPosixLayer; }

void SaveFileLayer::set(SaveFileLayer* layer) { gLayer = layer; }

// ---- SaveData ----

std::string SaveData::hostPathOf(Core::kwFilePath* path) {
  if (path == nullptr) return {};
  const std::string engine = path->getPath();
  const std::string native = path->getNativePath();
  Core::kwFileContext* context = Core::kwFileContext::getExistingInstance();
  auto* device = context != nullptr ? dynamic_cast<Core::kwOsxStorageDevice*>(context->getStorageDevice(engine.c_str()))
                                    : nullptr;
  // Without a Darwin storage device behind the path there is no name to translate, and the plain
  // native path is used.
  if (device == nullptr) return native;
  // The device's own name of the file (it may fold the name's case).
  Core::kwPathText name(device->_writePathPool);
  if (device->getNativeName(native.c_str(), name) != Core::kwOsxStorageDevice::kNameMade) return native;
  return name.c_str();
}

Core::kwObjectDirectory* SaveData::load(const char* enginePath) {
  LoadingScope scope;
  return loadObjectDirectory(enginePath, Core::kwGetMemoryPool(kSavePoolId), true);
}

// The reference is released before the unload, and the unload needs the very path the directory
// was loaded by. That is the backup's path when the backup stood in for the save, which is why
// _loadedFrom records it instead of assuming _savePath.
void SaveData::dropLoaded() {
  if (_loadDataDirRef == nullptr && _loadedFrom.empty()) return;
  Core::kwObjectRelease(_loadDataDirRef);
  _loadDataDirRef = nullptr;
  if (!_loadedFrom.empty()) {
    LoadingScope scope;
    unloadObjectDirectory(_loadedFrom.c_str());
  }
  _loadedFrom.clear();
}

bool SaveData::setUpPaths(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    Core::kwReportWarning("SaveData: initialize was given no path.");
    return false;
  }
  if (climbsOut(path)) {
    Core::kwReportWarning("SaveData: the save path '%s' leaves its folder (\"..\"); it is refused.", path);
    return false;
  }
  // Objects whose paths deinitialize released get new ones.
  for (Core::kwFilePath** field : {&_savePath, &_backupPath, &_tempPath}) {
    if (*field == nullptr) *field = Core::kwFilePath::instantiate(nullptr);
    if (*field == nullptr) return false;
  }
  // The text is parsed into a scratch path first, so that a path or name that fails these early
  // checks does not overwrite the three member paths.
  Core::kwFilePath* scratch = Core::kwFilePath::instantiate(nullptr);
  if (scratch == nullptr) return false;
  const bool parsed = scratch->set(path) == 0 && scratch->setMedia("mem:") == 0 && scratch->isValid();
  const std::string file = parsed ? scratch->getFile() : "";
  const std::string engine = parsed ? scratch->getPath() : "";
  Core::kwObjectRelease(scratch);
  if (!parsed) {
    Core::kwReportWarning("SaveData: the save path '%s' is too long; it is refused.", path);
    return false;
  }
  // With the default postfixes a file part "slot1" gives "slot1-backup" and "slot1-temp".
  // "-backup" takes 7 characters, so the file part may have at most 248 of the 255.
  const std::string backupName = file + "-" + _backupPostfix.c_str();
  const std::string tempName = file + "-" + _tempPostfix.c_str();
  if (file.empty() || backupName.size() > kFileNameLimit || tempName.size() > kFileNameLimit) {
    Core::kwReportWarning("SaveData: the save name '%s' leaves no room for its backup and temporary names (%zu "
                          "characters at most); it is refused.",
                          file.c_str(), kFileNameLimit);
    return false;
  }
  _savePath->set(engine.c_str());
  _backupPath->set(engine.c_str());
  _tempPath->set(engine.c_str());
  bool fits = _backupPath->setFile(backupName.c_str()) == 0 && _tempPath->setFile(tempName.c_str()) == 0;
  // Every engine and platform path of the three must fit the engine's paths.
  for (Core::kwFilePath* each : {_savePath, _backupPath, _tempPath}) {
    // The results are dropped on purpose: both forms are built so that isValid() is asked after
    // them. The calls stand outside the `fits &&` test, so all three paths go through this even
    // after one has failed.
    each->getPath();
    each->getNativePath();
    fits = fits && each->isValid();
  }
  if (!fits) {
    ++sPathsTooLong;
    Core::kwReportError("SaveData: the save path '%s' is too long for its companions: with the host folder it lies "
                        "in, their paths take more than the engine's %d characters; it is refused and nothing is "
                        "saved.",
                        path, Core::kwFilePathCapacity);
    return false;
  }
  // Refused paths before this point left the object as it was.
  const std::string folder = _savePath->getMediaAndDirectory();
  if (!Core::kwFileExists(folder.c_str())) {
    Core::kwFileContext* context = Core::kwFileContext::getInstance();
    Core::kwFileWorkItem* item = context != nullptr ? context->createDirectory(folder.c_str()) : nullptr;
    const int status = item != nullptr ? static_cast<int>(item->getStatus()) : static_cast<int>(Core::kFileStatusNoDevice);
    Core::kwObjectRelease(item);
    // A folder that already exists is as good as one just made, which also covers one that appears
    // after the check above.
    if (status != Core::kFileStatusDone && status != Core::kFileStatusAlreadyExists) {
      Core::kwReportWarning("SaveData: the save folder '%s' cannot be made (status %d).", folder.c_str(), status);
      return false;
    }
  }
  return true;
}

// Returns a directory only when every object in it could be read. One lost object is enough to
// unload it and answer null, which lets initialize fall back to the backup instead of running on
// partial data.
Core::kwObjectDirectory* SaveData::loadWhole(const char* enginePath) {
  Core::kwObjectDirectory* loaded = load(enginePath);
  if (loaded == nullptr || loaded->getLostObjectCount() == 0) return loaded;
  Core::kwReportWarning("SaveData: '%s' holds %d object(s) that could not be read; it counts as not loaded.",
                        enginePath, loaded->getLostObjectCount());
  LoadingScope scope;
  unloadObjectDirectory(enginePath);
  return nullptr;
}

// Renames a save that does not load to the first free "-damaged-n" name and returns that path, or
// an empty string when it could not be moved. "/docs/slot1.kwx" becomes
// "/docs/slot1-damaged-1.kwx", or "-damaged-2" when the first is taken.
std::string SaveData::keepAside(const std::string& host) {
  SaveFileLayer& files = SaveFileLayer::current();
  const size_t slash = host.find_last_of('/');
  const size_t dot = host.find_last_of('.');
  // The dot must lie after the last slash: in "/a.b/save" it belongs to the folder, so the name
  // has no extension and the suffix goes at the end.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? host.substr(0, dot) : host;
  const std::string extension = hasExtension ? host.substr(dot) : "";
  for (int n = 1; n < 1000; ++n) {
    const std::string kept = stem + "-damaged-" + std::to_string(n) + extension;
    const size_t nameLength = kept.size() - (slash == std::string::npos ? 0 : slash + 1);
    if (nameLength > kFileNameLimit) break;
    // Names in use are skipped because rename would replace the file there, losing a save kept
    // earlier.
    if (files.kindOf(kept) != SaveFileLayer::kMissing) continue;
    if (!files.rename(host, kept)) break;
    files.syncFolder(folderOf(host));
    return kept;
  }
  return {};
}

// True means that a save or its backup was loaded. False does not always mean failure: with no
// file yet, as on a first run, the paths and an empty outgoing directory are ready and
// writeSaveDataToKwx works. Calling it again discards objects added but not yet written, and
// unloads the earlier data.
bool SaveData::initialize(const char* path) {
  if (!setUpPaths(path)) return false;
  Core::kwObjectDirectory* assembled = Core::kwObjectDirectory::instantiateFromPool(nullptr);
  if (assembled == nullptr) return false;
  Core::kwObjectRelease(_saveDataDirRef);
  _saveDataDirRef = assembled;
  dropLoaded();

  SaveFileLayer& files = SaveFileLayer::current();
  const std::string savePath = _savePath->getPath();
  const std::string backupPath = _backupPath->getPath();
  const std::string saveHost = hostPathOf(_savePath);
  const std::string backupHost = hostPathOf(_backupPath);
  const SaveFileLayer::Kind foundKind = files.kindOf(saveHost);
  // saveKind follows what is now at the save's place and turns to kMissing once a damaged save is
  // moved aside. foundKind keeps the first finding, so that the later warning can tell a missing
  // save from one that does not load.
  SaveFileLayer::Kind saveKind = foundKind;
  Core::kwObjectDirectory* loaded = nullptr;
  if (saveKind == SaveFileLayer::kFile) {
    loaded = loadWhole(savePath.c_str());
    if (loaded != nullptr) _loadedFrom = savePath;
  } else if (saveKind == SaveFileLayer::kOther) {
    Core::kwReportWarning("SaveData: '%s' is not a file; it is not read.", savePath.c_str());
  }
  if (loaded == nullptr && saveKind == SaveFileLayer::kFile) {
    // A save that does not load may only have failed to be read this time:
    // it is kept under a name of its own, never renamed over.
    const std::string kept = keepAside(saveHost);
    if (!kept.empty()) {
      Core::kwReportWarning("SaveData: the save '%s' does not load; it is kept beside it as '%s'.", savePath.c_str(),
                            kept.substr(kept.find_last_of('/') + 1).c_str());
      saveKind = SaveFileLayer::kMissing;
    } else {
      Core::kwReportWarning("SaveData: the save '%s' does not load and cannot be kept aside.", savePath.c_str());
    }
  }
  if (loaded == nullptr && files.kindOf(backupHost) == SaveFileLayer::kFile) {
    Core::kwReportWarning("SaveData: the save '%s' %s; its backup '%s' takes its place.", savePath.c_str(),
                          foundKind == SaveFileLayer::kMissing ? "is missing" : "does not load", backupPath.c_str());
    // The backup is read where it is, and only once it has loaded does it
    // move to the save's place (when that place is free).
    loaded = loadWhole(backupPath.c_str());
    if (loaded == nullptr) {
      Core::kwReportWarning("SaveData: the backup '%s' does not load either.", backupPath.c_str());
    } else {
      // This stays the backup's path even when the file is renamed below, because the engine
      // loaded the directory under that path and must unload it by the same one. A failed rename
      // does not undo the load.
      _loadedFrom = backupPath;
      if (saveKind == SaveFileLayer::kMissing && files.rename(backupHost, saveHost)) files.syncFolder(folderOf(saveHost));
    }
  }
  if (loaded == nullptr) return false;
  // The member holds a reference of its own, which dropLoaded gives back before it unloads the
  // directory.
  Core::kwObjectAddRef(loaded);
  _loadDataDirRef = loaded;
  ++sRead;
  return true;
}

// Drops pending objects without writing them. With _savePath null, writeSaveDataToKwx and
// deleteSave return at once until initialize makes a new path.
void SaveData::deinitialize() {
  if (_saveDataDirRef != nullptr) _saveDataDirRef->reset();
  dropLoaded();
  Core::kwObjectRelease(_savePath);
  _savePath = nullptr;
}

// Writes the pending objects to the temporary file, forces it to the disk, and only then touches
// the save. If the program stops between the two renames, the save's name is free and the backup
// holds the former save, which is the case initialize recovers from. Nothing is returned: a
// failure shows only in the warning and in sWritten not rising.
void SaveData::writeSaveDataToKwx() {
  if (_saveDataDirRef == nullptr || _savePath == nullptr || _backupPath == nullptr || _tempPath == nullptr) return;
  SaveFileLayer& files = SaveFileLayer::current();
  const std::string savePath = _savePath->getPath();
  const std::string tempPath = _tempPath->getPath();
  const std::string saveHost = hostPathOf(_savePath);
  const std::string backupHost = hostPathOf(_backupPath);
  const std::string tempHost = hostPathOf(_tempPath);
  const std::string folder = folderOf(saveHost);
  const char* refused = nullptr;
  if (files.kindOf(saveHost) == SaveFileLayer::kOther || files.kindOf(backupHost) == SaveFileLayer::kOther) {
    refused = "the save or its backup is not a file";
  } else {
    if (!files.writeDocument(tempPath.c_str(), _saveDataDirRef)) {
      refused = "the temporary file could not be written";
    } else if (!files.syncFile(tempHost)) {
      refused = "the temporary file could not be forced to the disk";
    }
    // A part-written temporary file is of no use to a later run.
    if (refused != nullptr && files.kindOf(tempHost) == SaveFileLayer::kFile) files.remove(tempHost);
  }
  bool written = false;
  // When there is no save yet, the first rename is skipped and an existing backup stays as it is.
  if (refused == nullptr) {
    // The save becomes the backup (an older backup is replaced in the same
    // step), then the new data becomes the save.
    if (files.kindOf(saveHost) == SaveFileLayer::kFile && !files.rename(saveHost, backupHost)) {
      refused = "the save could not become the backup";
    } else if (!files.syncFolder(folder)) {
      // This sync stands between the renames so that the backup's new name is on the disk before
      // the save's name is filled again.
      refused = "the folder could not be forced to the disk";
    } else if (!files.rename(tempHost, saveHost)) {
      refused = "the temporary file could not become the save";
    } else if (!files.syncFolder(folder)) {
      // Here the new data already has the save's name; only its survival of a power loss is
      // unconfirmed, so it is not counted as written.
      refused = "the folder could not be forced to the disk";
    } else {
      written = true;
    }
  }
  if (written) {
    ++sWritten;
  } else {
    Core::kwReportWarning("SaveData: '%s' was not written: %s.", savePath.c_str(), refused);
  }
  // The pending objects are dropped after a failed write too, so a caller that tries again must
  // add them again.
  _saveDataDirRef->reset();
}

void SaveData::addObject(Core::kwObject* object, const char* name) {
  if (_saveDataDirRef == nullptr || object == nullptr || name == nullptr || name[0] == '\0') return;
  _saveDataDirRef->addObject(object, nullptr, name);
}

// Searches the loaded directory only. An object passed to addObject is not found here until it has
// been written and initialize has read it back.
Core::kwObject* SaveData::getObjectByName(const char* name) const {
  if (_loadDataDirRef == nullptr || name == nullptr) return nullptr;
  return _loadDataDirRef->getObjectByName(name);
}

// Empties only the outgoing directory; the files on the disk and the loaded objects stay.
void SaveData::clearPreviousSave() {
  if (_saveDataDirRef != nullptr) _saveDataDirRef->reset();
}

void SaveData::deleteSave() {
  if (_savePath == nullptr || _backupPath == nullptr) return;
  SaveFileLayer& files = SaveFileLayer::current();
  // The backup has to go as well, or the next initialize would find the save missing and bring the
  // backup back. Copies kept aside as damaged are not touched.
  for (Core::kwFilePath* path : {_savePath, _backupPath}) {
    const std::string host = hostPathOf(path);
    if (files.kindOf(host) == SaveFileLayer::kFile && !files.remove(host)) {
      Core::kwReportWarning("SaveData: '%s' could not be deleted.", path->getPath());
    }
  }
}

std::string SaveData::getSavePath() const { return _savePath != nullptr ? std::string(_savePath->getPath()) : ""; }

KW_REGISTER_CLASS(SaveData, KW_FIELDS_SaveData, KW_BINDING_META, ::Core::kwOwnMetaField{}, ::Core::kwPostRegistration{&setUpPostfixes},
                  ::Core::kwShutdownCallback{&emptyPostfixes}, KW_BINDING_NATIVES(kSaveDataNatives))

#pragma once

#include <string>

#include "core/io/file_path.h"
#include "core/io/objects/object_directory.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/registration/class_registration_macros.h"
#include "core/object/registration/field_settings.h"
#include "core/runtime/text/string_ref.h"
#include "script/system/system_object.h"

// What the save rotation does to files, one operation at a time (host
// paths). The program uses the POSIX form; tests put another in its place
// to stop the rotation part-way, as a power cut would, or to refuse writes
// as a read-only folder does.
class SaveFileLayer {
 public:
  enum Kind : int { kMissing = 0, kFile = 1, kOther = 2 };

  virtual ~SaveFileLayer() = default;
  // Writes the directory as a KWX document at the engine path (the
  // object-file writer); true when the document was built and stored.
  virtual bool writeDocument(const char* enginePath, Core::kwObjectDirectory* directory);
  // The file's data reaches the disk (fsync).
  virtual bool syncFile(const std::string& path);
  // rename(2): replaces an existing target in one step.
  virtual bool rename(const std::string& from, const std::string& to);
  // The folder's entries reach the disk (fsync of the folder).
  virtual bool syncFolder(const std::string& folder);
  virtual Kind kindOf(const std::string& path);
  virtual bool remove(const std::string& path);

  // The layer in use (never null: the POSIX form when none is set).
  static SaveFileLayer& current();
  // Null restores the POSIX form.
  static void set(SaveFileLayer* layer);
};

#define KW_GAME_SAVE_PATH \
  ::Core::kwRefersTo<::Core::kwFilePath>(), ::Core::kwConstruct(), ::Core::kwReconstruct(), ::Core::kwNotPersistent()

#define KW_FIELDS_SaveData(F)                                                                                       \
  F(_savePath, ::Core::kwObjectRefMetaField, KW_GAME_SAVE_PATH)                                                     \
  F(_backupPath, ::Core::kwObjectRefMetaField, KW_GAME_SAVE_PATH)                                                   \
  F(_tempPath, ::Core::kwObjectRefMetaField, KW_GAME_SAVE_PATH)                                                     \
  F(_loadDataDirRef, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectDirectory>(),                 \
    ::Core::kwNotPersistent())                                                                                      \
  F(_saveDataDirRef, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::Core::kwObjectDirectory>(),                 \
    ::Core::kwNotPersistent())                                                                                      \
  F(_backupPostfix, ::Core::kwStaticMetaField,                                                                      \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                                 \
        &::Core::kwStaticStorage<&SaveData::_backupPostfix, &SaveData::_classMeta, ::Core::kwStringMetaField>})     \
  F(_tempPostfix, ::Core::kwStaticMetaField,                                                                        \
    ::Core::kwFieldStep<::Core::kwStaticMetaField>{                                                                 \
        &::Core::kwStaticStorage<&SaveData::_tempPostfix, &SaveData::_classMeta, ::Core::kwStringMetaField>})

// The player's progress on the device: one save file on "mem:" (a KWX
// object file of the objects the scripts add under names), with a backup
// and a temporary companion named after it ("N-backup.E", "N-temp.E" in the
// same folder).
//
// initialize loads the save; a save that does not load (damaged, foreign
// objects that are not read, or a read that failed) is kept aside as
// "N-damaged-K.E" and the backup is loaded where it is; once it has loaded
// it takes the free save's place (reported). A write goes to
// the temporary file, whose data is forced to the disk; only then the save
// becomes the backup (renamed over it, never deleted first) and the
// temporary file becomes the save, the folder's entries forced to the disk
// after each rename. So whenever the rotation stops, a readable old or new
// save is there for the next initialize: the save itself, or the backup
// that initialize takes back. A write that fails leaves save and backup as
// they were and is reported.
//
// Main thread only; the file requests block.
class SaveData : public DotNet::Object {
  KW_CLASS_MEMBERS(SaveData, DotNet::Object, DotNet::Object, KW_FIELDS_SaveData)
 public:
  // Sets up the three paths on "mem:" (whatever media the text named),
  // makes the save's folder when it is missing and loads the save,
  // recovering the backup. True when a save was loaded. Refused (false,
  // reported, nothing changed) for no path, a path with a ".." component,
  // and a name whose backup or temporary name would pass 255 characters.
  bool initialize(const char* path);
  // Empties the directory being assembled, drops and unloads the loaded
  // save and releases the save path.
  void deinitialize();
  // Writes the assembled objects and rotates the files (see above), then
  // empties the assembled directory. Nothing before initialize or after
  // deinitialize.
  void writeSaveDataToKwx();
  // Adds the object under the name (no namespace) for the next write;
  // nothing before initialize, for a null object or an empty name.
  void addObject(Core::kwObject* object, const char* name);
  // The loaded save's object of that name; null without a loaded save.
  Core::kwObject* getObjectByName(const char* name) const;
  void clearPreviousSave();
  // Deletes the save and the backup (the temporary file stays; the loaded
  // save stays loaded).
  void deleteSave();
  bool doesSaveExist() const { return _loadDataDirRef != nullptr; }
  bool isInitialized() const { return _saveDataDirRef != nullptr; }
  // The save path in engine form; empty without one.
  std::string getSavePath() const;

  // Save files written (rotations completed) and read (saves loaded) in
  // this run.
  static int getFilesWritten() { return sWritten; }
  static int getFilesRead() { return sRead; }
  // Save paths refused because their host forms do not fit the engine's
  // paths (a documents folder too long for them): the program fails the run.
  static int getPathsTooLong() { return sPathsTooLong; }
  static void resetCounts() {
    sWritten = 0;
    sRead = 0;
    sPathsTooLong = 0;
  }

  Core::kwFilePath* _savePath = nullptr;    // counted, made with the object
  Core::kwFilePath* _backupPath = nullptr;  // counted, made with the object
  Core::kwFilePath* _tempPath = nullptr;    // counted, made with the object
  Core::kwObjectDirectory* _loadDataDirRef = nullptr;  // counted
  Core::kwObjectDirectory* _saveDataDirRef = nullptr;  // counted
  static inline Core::kwStringRef _backupPostfix;  // "backup" once registered
  static inline Core::kwStringRef _tempPostfix;    // "temp" once registered

 private:
  // The host path of an engine path object (the file device's own name).
  static std::string hostPathOf(Core::kwFilePath* path);
  // Loads the engine path into pool 44; null when it does not load.
  static Core::kwObjectDirectory* load(const char* enginePath);
  // The same, but a file with objects that could not be read (an unknown
  // class, a damaged object) is reported, unloaded and counts as null.
  static Core::kwObjectDirectory* loadWhole(const char* enginePath);
  // Renames a save that does not load to "N-damaged-K.E" beside it (the
  // first free K); the kept host path, or "" when it could not be moved.
  static std::string keepAside(const std::string& host);
  // Drops the loaded save and unloads its file.
  void dropLoaded();
  bool setUpPaths(const char* path);

  std::string _loadedFrom;  // engine path of the loaded directory

  static inline int sWritten = 0;
  static inline int sRead = 0;
  static inline int sPathsTooLong = 0;
};

#pragma once

#include "core/io/objects/object_load_parameters.h"
#include "core/object/containers/hash_tables.h"
#include "core/object/meta/meta_object.h"
#include "core/object/registration/class_registration_macros.h"

// Object-file savers. Each saver class is registered with the meta class
// kwObjectSaverMetaObject; when it registers, its one instance is created
// (Static pool), kept in the meta's `_saver` and entered in `_savers` under
// its extension as the saver gives it (a later saver of the same extension
// replaces the earlier one). Nothing looks savers up by extension for
// writing: writers call the format writers directly. Every saver class
// registers with kwMetaMeta<kwObjectSaverMetaObject>{} among its options.

namespace Core {

class kwObjectDirectory;
class kwObjectSaver;

#define KW_FIELDS_kwObjectSaverMetaObject(F) F(_saver, kwObjectRefMetaField, kwRefersTo<kwObject>(), kwNotCounted())

class kwObjectSaverMetaObject : public kwMetaObject {
  KW_CLASS(kwObjectSaverMetaObject, kwMetaObject, KW_FIELDS_kwObjectSaverMetaObject)
  kwObjectSaverMetaObject() = default;
  kwObjectSaver* getSaver() const;

  kwObject* _saver = nullptr;
};

// `_savers` is a class static, registered as a static field (storage set-up
// in object_file_registration.cpp).
#define KW_FIELDS_kwObjectSaver(F) F(_savers, kwStaticMetaField, kwFieldStep<kwStaticMetaField>{kObjectSaverTableStorage})

class kwStaticMetaField;
extern void (*const kObjectSaverTableStorage)(kwStaticMetaField*);

class kwObjectSaver : public kwObject {
  KW_CLASS(kwObjectSaver, kwObject, KW_FIELDS_kwObjectSaver)
  kwObjectSaver() = default;

  // The operations savers add after those of kwObject, in slot order.
  // 16: writes the directory's objects to the path; 0 success, 1 failure.
  virtual int write(kwObjectDirectory* directory, const char* path, const kwObjectLoadParameters* parameters) = 0;
  // 17: the extension without the dot.
  virtual const char* getExtension() const = 0;
  // 18: the display name.
  virtual const char* getName() const = 0;

  // The saver entered under an extension (compared as given), or null.
  static kwObjectSaver* findSaverByExtension(const char* extension);

  // Savers by extension (a registered static field beside the loader
  // table).
  static kwObjectSaverTable* _savers;

  static void installSaverClass(kwMetaObject* meta);
  static void releaseSavers();
};

}  // namespace Core

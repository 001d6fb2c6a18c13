#include "core/io/objects/directory.h"
#include "core/io/objects/dir_entry.h"
#include "core/io/objects/external_entries.h"
#include "core/io/objects/info.h"
#include "core/io/objects/memory_dir_entry.h"
#include "core/io/objects/object_directory.h"
#include "core/io/objects/object_file_services.h"
#include "core/io/objects/object_loader.h"
#include "core/io/objects/object_saver.h"
#include "core/io/objects/object_stream_manager.h"
#include "core/io/objects/resource.h"
#include "core/object/fields/core_struct_kinds.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/vector_kind.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/registration/inherited_field_replacement.h"

// Registration of the object-file classes.
//
// The static fields of the loader, saver and object-directory classes
// (`_loaders`, `_testFileMaxSize`, `_savers`, `_readFileWorkingParentDirectory`,
// `_userSpecifiedPaths`) are registered static fields over the class
// statics. The loader and saver code makes the two tables when the first
// loader or saver installs and releases them at shut-down, so their storage
// fields construct nothing; a counted table still held when the class goes
// is released by the static field's teardown.

namespace Core {

void (*const kObjectLoaderTableStorage)(kwStaticMetaField*) =
    &kwStaticStorage<&kwObjectLoader::_loaders, &kwObjectLoader::_classMeta, kwObjectRefMetaField,
                     kwRefersTo<kwObjectLoaderTable>>;
void (*const kObjectLoaderProbeSizeStorage)(kwStaticMetaField*) =
    &kwStaticStorage<&kwObjectLoader::_testFileMaxSize, &kwObjectLoader::_classMeta, kwUnsignedIntMetaField>;
void (*const kObjectSaverTableStorage)(kwStaticMetaField*) =
    &kwStaticStorage<&kwObjectSaver::_savers, &kwObjectSaver::_classMeta, kwObjectRefMetaField,
                     kwRefersTo<kwObjectSaverTable>>;
void (*const kWorkingParentStorage)(kwStaticMetaField*) =
    &kwStaticStorage<&kwObjectDirectory::_readFileWorkingParentDirectory, &kwObjectDirectory::_classMeta,
                     kwObjectRefMetaField, kwRefersTo<kwObjectDirectory>, kwNotCounted, kwNotPersistent>;
void (*const kUserSpecifiedPathsStorage)(kwStaticMetaField*) =
    &kwStaticStorage<&kwObjectDirectory::_userSpecifiedPaths, &kwObjectDirectory::_classMeta, kwObjectRefMetaField,
                     kwRefersTo<kwStringRefList>>;

namespace {

// The object entry and the directory entry of another file count their
// `_ref`: the inherited raw reference is replaced by a counted object
// reference of the same name and offset (not saved).
void countRefField(kwMetaObject* meta) {
  kwReplaceInheritedField<kwObjectRefMetaField>(meta, "_ref", nullptr, [](kwObjectRefMetaField* field) {
    field->setMetaObject(&kwObject::_classMeta, nullptr);
    field->_refCounted = true;
    field->setPersistent(false);
  });
}

// `_memType` starts as the generic char kind.
void setMemTypeDefault(kwObjectRefMetaField* field) { field->setDefault(kwCharMetaField::getGenericMetaFieldSafe()); }

void registerDirectoryFamily() {
  kwDirEntry::getClassMetaSafe();
  kwObjectDirEntry::getClassMetaSafe();
  kwMemoryDirEntry::getClassMetaSafe();
  kwExternalDirEntry::getClassMetaSafe();
  kwExternalIndexedEntry::getClassMetaSafe();
  kwExternalInfoEntry::getClassMetaSafe();
  kwExternalObjectEntry::getClassMetaSafe();
  kwInfo::getClassMetaSafe();
  kwResource::getClassMetaSafe();
}

void installLoaderCallback() { kwAddMetaObjectCallback(&kwObjectLoader::installLoaderClass); }

void installSaverCallback() {
  kwObjectRelease(kwObjectSaver::_savers);
  kwObjectSaver::_savers = kwObjectSaverTable::instantiateFromPool(kwGetMemoryPool(kwPoolIdStatic));
  kwAddMetaObjectCallback(&kwObjectSaver::installSaverClass);
}

}  // namespace

#define KW_FIELDS_kwMemoryDirEntryRegistered(F)                                                    \
  F(_elementCount, kwIntMetaField)                                                                 \
  F(_memTypeSize, kwIntMetaField, kwDefault(-1), kwNotPersistent())                               \
  F(_memType, kwObjectRefMetaField, kwRefersTo<kwMetaField>(), kwNotCounted(), kwNotPersistent(), \
    kwFieldStep<kwObjectRefMetaField>{&setMemTypeDefault})                                        \
  F(_memTypeIndex, kwIntMetaField, kwDefault(-1))                                                  \
  F(_refCounted, kwBoolMetaField, kwDefault(true))                                                 \
  F(_alignment, kwIntMetaField, kwDefault(-1))                                                     \
  F(_memoryPoolHandle, kwIntMetaField, kwDefault(-1))

KW_REGISTER_CLASS(kwDirEntry, KW_FIELDS_kwDirEntry)
KW_REGISTER_CLASS(kwObjectDirEntry, KW_FIELDS_kwObjectDirEntry, kwClassStep{&countRefField})
KW_REGISTER_CLASS(kwMemoryDirEntry, KW_FIELDS_kwMemoryDirEntryRegistered)
KW_REGISTER_CLASS(kwExternalDirEntry, KW_FIELDS_kwExternalDirEntry, kwClassStep{&countRefField})
KW_REGISTER_CLASS(kwExternalIndexedEntry, KW_FIELDS_kwExternalIndexedEntry)
KW_REGISTER_CLASS(kwExternalInfoEntry, KW_FIELDS_kwExternalInfoEntry)
KW_REGISTER_CLASS(kwExternalObjectEntry, KW_FIELDS_kwExternalObjectEntry)

KW_REGISTER_CLASS(kwInfo, KW_FIELDS_kwInfo)
KW_REGISTER_CLASS(kwInfoList, KW_NO_FIELDS, kwHolds<kwInfo>{})
KW_REGISTER_CLASS(kwNamedObjectInfo, KW_FIELDS_kwNamedObjectInfo)

KW_REGISTER_CLASS(kwDirectory, KW_FIELDS_kwDirectory, kwHolds<kwDirEntry>{},
                  kwPostRegistration{&registerDirectoryFamily})
KW_REGISTER_CLASS(kwDirectoryList, KW_NO_FIELDS, kwHolds<kwDirectory>{})
KW_REGISTER_CLASS(kwResource, KW_FIELDS_kwResource)

KW_REGISTER_CLASS(kwObjectDirectory, KW_FIELDS_kwObjectDirectory)
KW_REGISTER_CLASS_NAMED(kwObjectDirectory::kwObjectDirectoryKWBInfo, "kwObjectDirectoryKWBInfo",
                        KW_FIELDS_kwObjectDirectoryKWBInfo)
KW_REGISTER_CLASS(kwObjectDirectoryList, KW_NO_FIELDS, kwHolds<kwObjectDirectory>{})

KW_REGISTER_CLASS(kwObjectLoaderMetaObject, KW_FIELDS_kwObjectLoaderMetaObject)
KW_REGISTER_CLASS(kwObjectSaverMetaObject, KW_FIELDS_kwObjectSaverMetaObject)
KW_REGISTER_CLASS(kwObjectLoader, KW_FIELDS_kwObjectLoader, kwAbstract{}, kwMetaMeta<kwObjectLoaderMetaObject>{},
                  kwPostRegistration{&installLoaderCallback}, kwShutdownCallback{&kwObjectLoader::releaseLoaders})
KW_REGISTER_CLASS(kwObjectSaver, KW_FIELDS_kwObjectSaver, kwAbstract{}, kwMetaMeta<kwObjectSaverMetaObject>{},
                  kwPostRegistration{&installSaverCallback}, kwShutdownCallback{&kwObjectSaver::releaseSavers})

KW_REGISTER_CLASS(kwObjectStreamManager, KW_FIELDS_kwObjectStreamManager)

void kwRegisterObjectFileClasses() {
  kwDirectory::getClassMetaSafe();
  kwDirectoryList::getClassMetaSafe();
  kwInfoList::getClassMetaSafe();
  kwNamedObjectInfo::getClassMetaSafe();
  kwObjectDirectory::getClassMetaSafe();
  kwObjectDirectoryKWBInfo::getClassMetaSafe();
  kwObjectDirectoryList::getClassMetaSafe();
  kwObjectLoader::getClassMetaSafe();
  kwObjectSaver::getClassMetaSafe();
  kwObjectLoaderMetaObject::getClassMetaSafe();
  kwObjectSaverMetaObject::getClassMetaSafe();
  kwObjectStreamManager::getClassMetaSafe();
}

}  // namespace Core

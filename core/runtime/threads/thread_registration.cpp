#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/static_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"
#include "core/object/registration/inherited_field_replacement.h"
#include "core/runtime/platform/osx_mutex.h"
#include "core/runtime/platform/osx_semaphore.h"
#include "core/runtime/platform/osx_signal.h"
#include "core/runtime/threads/mutex.h"
#include "core/runtime/threads/read_write_lock.h"
#include "core/runtime/threads/semaphore.h"
#include "core/runtime/threads/signal.h"
#include "core/runtime/threads/thread.h"
#include "core/runtime/threads/thread_list.h"

// Registration of the threads and locks. The portable lock classes are
// abstract and create their platform class; the platform classes are saved
// as the portable class. Threads and the three lock classes give the name
// they inherit from kwNamedObject their class name as its default.

namespace Core {

namespace {

// Replaces the inherited "_name" field by a string field of the same name,
// offset and properties whose default is the class name. The parent's field
// is left as it was.
template <class X>
void nameDefaultsToClassName(kwMetaObject* meta) {
  static kwMetaField* cell = nullptr;
  kwReplaceInheritedField<kwStringMetaField>(meta, "_name", &cell,
                                             [meta](kwStringMetaField* field) { field->setDefault(meta->_name.c_str()); });
}

}  // namespace

KW_REGISTER_CLASS(kwMutex, KW_FIELDS_kwMutex, kwAbstract{}, kwInstantiateAs<kwOsxMutex>{},
                  kwClassStep{&nameDefaultsToClassName<kwMutex>})
KW_REGISTER_CLASS(kwSemaphore, KW_FIELDS_kwSemaphore, kwAbstract{}, kwInstantiateAs<kwOsxSemaphore>{},
                  kwClassStep{&nameDefaultsToClassName<kwSemaphore>})
KW_REGISTER_CLASS(kwSignal, KW_FIELDS_kwSignal, kwAbstract{}, kwInstantiateAs<kwOsxSignal>{},
                  kwClassStep{&nameDefaultsToClassName<kwSignal>})
KW_REGISTER_CLASS(kwOsxMutex, KW_FIELDS_kwOsxMutex, kwSaveAs<kwMutex>{})
KW_REGISTER_CLASS(kwOsxSemaphore, KW_FIELDS_kwOsxSemaphore, kwSaveAs<kwSemaphore>{})
KW_REGISTER_CLASS(kwOsxSignal, KW_FIELDS_kwOsxSignal, kwSaveAs<kwSignal>{})
KW_REGISTER_CLASS(kwReadWriteLock, KW_FIELDS_kwReadWriteLock)
void kwThreadMasterThreadStorage(kwStaticMetaField* field) {
  kwBindStaticStorage<kwObjectRefMetaField>(field, &kwThread::_masterThread, kwThread::_classMeta);
  auto* storage = static_cast<kwObjectRefMetaField*>(field->_storageMetaField);
  if (storage == nullptr) return;
  storage->_refCounted = false;
  storage->_metaObject = kwThread::_classMeta;
}
void kwThreadThreadCountStorage(kwStaticMetaField* field) {
  static_assert(sizeof(std::atomic<int>) == sizeof(int));
  kwBindStaticStorage<kwIntMetaField>(field, &kwThread::_threadCount, kwThread::_classMeta);
}

KW_REGISTER_CLASS(kwThread, KW_FIELDS_kwThread, kwClassStep{&nameDefaultsToClassName<kwThread>})
KW_REGISTER_CLASS(kwThreadList, KW_NO_FIELDS, kwHolds<kwThread>{})

}  // namespace Core

/*
 * Keeps a process-wide list of change handlers, one per reflected field, and runs them after a
 * field is set or an object is completed. The setters write the value first and then look the
 * handler up by field pointer, while kwRunFieldChangeHandlers selects entries by the object's
 * class. A shared mutex guards the list, and an atomic count lets lookups return without locking
 * while the list is empty. Handlers run with the lock released.
 */
#include "core/object/meta/field_change.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/object/meta/meta_field.h"
#include "core/object/meta/meta_object.h"
#include "core/object/meta/object.h"

namespace Core {

namespace {

struct Entry {
  kwMetaObject* owner;
  kwMetaField* field;
  kwFieldChangeHandler handler;
};

// `count` mirrors entries.size() for readers that don't hold the lock; writers store it after
// changing the list and before unlocking.
struct Registry {
  std::shared_mutex lock;
  std::vector<Entry> entries;
  std::atomic<int> count{0};
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

int kwSetFieldChangeHandler(kwMetaObject* owner, const char* fieldName, kwFieldChangeHandler handler) {
  kwMetaField* field = owner != nullptr && fieldName != nullptr ? owner->getMetaFieldByName(fieldName) : nullptr;
  if (field == nullptr) return 1;
  Registry& r = registry();
  std::unique_lock<std::shared_mutex> hold(r.lock);
  for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
    // The field alone is the key, so attaching again through another class replaces handler and
    // owner instead of adding an entry.
    if (it->field != field) continue;
    if (handler == nullptr) {
      r.entries.erase(it);
    } else {
      it->handler = handler;
      it->owner = owner;
    }
    r.count.store(static_cast<int>(r.entries.size()), std::memory_order_release);
    return 0;
  }
  if (handler != nullptr) r.entries.push_back(Entry{owner, field, handler});
  r.count.store(static_cast<int>(r.entries.size()), std::memory_order_release);
  return 0;
}

kwFieldChangeHandler kwGetFieldChangeHandler(const kwMetaField* field) {
  Registry& r = registry();
  if (field == nullptr || r.count.load(std::memory_order_acquire) == 0) return nullptr;
  std::shared_lock<std::shared_mutex> hold(r.lock);
  for (const Entry& entry : r.entries) {
    if (entry.field == field) return entry.handler;
  }
  return nullptr;
}

void kwSetFieldValue(kwObject* object, kwMetaField* field, const void* value) {
  if (object == nullptr || field == nullptr) return;
  field->setValue(object, value);
  if (kwFieldChangeHandler handler = kwGetFieldChangeHandler(field)) handler(object, field);
}

int kwSetFieldFromText(kwObject* object, kwMetaField* field, const char* text, kwDirectory* context) {
  if (object == nullptr || field == nullptr) return 0;
  // The handler runs whatever the reading returns, 0 included.
  const int result = field->setFieldFromString(object, text, context);
  if (kwFieldChangeHandler handler = kwGetFieldChangeHandler(field)) handler(object, field);
  return result;
}

void kwRunFieldChangeHandlers(kwObject* object) {
  Registry& r = registry();
  if (object == nullptr || r.count.load(std::memory_order_acquire) == 0) return;
  std::vector<Entry> due;
  {
    std::shared_lock<std::shared_mutex> hold(r.lock);
    for (const Entry& entry : r.entries) {
      if (object->isOfType(entry.owner)) due.push_back(entry);
    }
  }
  // Outside the lock: a handler may attach handlers or load files.
  for (const Entry& entry : due) entry.handler(object, entry.field);
}

}  // namespace Core

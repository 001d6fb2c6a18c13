#pragma once

#include "core/object/containers/object_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/registration/class_registration.h"
#include "core/object/registration/field_settings.h"

// The framework side of online requests: a task that the online manager
// polls each update (LoamfastManager::pollTasks) until the online layer
// reports its handle complete, then tells it (onTaskComplete) and drops it.

class LoamfastTask : public Core::kwObject {
  KW_CLASS(LoamfastTask, Core::kwObject, KW_NO_FIELDS)
 public:
  explicit LoamfastTask(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}
  virtual void onTaskComplete() {}

  // Not reflected: the layer's task handle (-1: none) and its last status.
  int16_t _taskHandle = -1;
  int32_t _taskStatus = 0;
};

class LoamfastTaskList : public Core::kwTObjectList<LoamfastTask> {
  KW_CLASS_VIA(LoamfastTaskList, Core::kwObjectList, Core::kwTObjectList<LoamfastTask>, KW_NO_FIELDS)
  explicit LoamfastTaskList(Core::kwMemoryPool* pool = nullptr) : Core::kwTObjectList<LoamfastTask>(pool) {}
};

#define KW_FIELDS_LoamfastTaskManager(F) \
  F(_taskList, Core::kwObjectRefMetaField, Core::kwRefersTo<LoamfastTaskList>(), Core::kwConstruct(), Core::kwReconstruct())

class LoamfastTaskManager : public Core::kwObject {
  KW_CLASS(LoamfastTaskManager, Core::kwObject, KW_FIELDS_LoamfastTaskManager)
 public:
  explicit LoamfastTaskManager(Core::kwMemoryPool* pool = nullptr) : Core::kwObject(pool) {}

  LoamfastTaskList* _taskList = nullptr;  // constructed
};

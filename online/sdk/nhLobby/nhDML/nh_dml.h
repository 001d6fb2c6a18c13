#pragma once

#include <cstdint>

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"

class nhRemoteTaskManager;

// The data-mining view of the user: String (capacity 3), String (65),
// String (65), String (129), Float32, Float32, an optional UInt32 (present
// when the next type code is UInt32, else 0), String (9). The lobby server
// defines what each means.
class nhDMLUserData : public nhTaskResult {
 public:
  bool deserialize(const nhReference<nhByteBuffer>& buffer) override;
  uint32_t getSizeOf() const override { return sizeof(*this); }

  char text1[3] = {};
  char text2[65] = {};
  char text3[65] = {};
  char text4[129] = {};
  float value1 = 0.0f;
  float value2 = 0.0f;
  uint32_t optionalValue = 0;
  char text5[9] = {};
};

// Data mining (lobby service 27).
class nhDML {
 public:
  static constexpr uint8_t kServiceId = 27;
  explicit nhDML(nhRemoteTaskManager* manager) : _manager(manager) {}

  void getUserData(nhReference<nhRemoteTask>* outTask, nhDMLUserData* result);

 private:
  nhRemoteTaskManager* _manager;
};

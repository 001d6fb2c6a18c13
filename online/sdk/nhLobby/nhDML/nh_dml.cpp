/*
 * Requests the user's data-mining record as one remote task and decodes the reply into the
 * caller's nhDMLUserData.
 */
#include "online/sdk/nhLobby/nhDML/nh_dml.h"

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_request.h"

namespace {
constexpr char kDmlChannel[] = "dml";
}

bool nhDMLUserData::deserialize(const nhReference<nhByteBuffer>& buffer) {
  if (!buffer->readString(text1, sizeof(text1)) || !buffer->readString(text2, sizeof(text2)) ||
      !buffer->readString(text3, sizeof(text3)) || !buffer->readString(text4, sizeof(text4)) ||
      !buffer->readFloat32(&value1) || !buffer->readFloat32(&value2)) {
    return false;
  }
  optionalValue = 0;
  // The optional integer is recognised by its type code alone, so in a buffer without type
  // checking it stays 0 and text5 is read directly after value2.
  if (buffer->isTypeChecked() && buffer->peekByte() == NH_TYPE_UINT32 && !buffer->readUInt32(&optionalValue)) {
    return false;
  }
  return buffer->readString(text5, sizeof(text5));
}

void nhDML::getUserData(nhReference<nhRemoteTask>* outTask, nhDMLUserData* result) {
  bool started = nhStartRemoteTask(_manager, kDmlChannel, kServiceId, 2, outTask, [](nhByteBuffer&) { return true; });
  if (started) (*outTask)->setTaskResult(result, 1);
}

#include "online/sdk/nhLobby/nhTitleUtilities/nh_title_utilities.h"

#include "online/sdk/nhLobby/nhRemoteTaskManager/nh_remote_task_request.h"

namespace {
constexpr char kTitleUtilitiesChannel[] = "title utilities";
}

void nhTitleUtilities::getServerTime(nhReference<nhRemoteTask>* outTask, nhTimeStamp* result) {
  bool started = nhStartRemoteTask(_manager, kTitleUtilitiesChannel, kServiceId, 6, outTask, [](nhByteBuffer&) { return true; });
  if (started) (*outTask)->setTaskResult(result, 1);
}

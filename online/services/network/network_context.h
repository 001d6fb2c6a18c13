#pragma once

#include <cstdint>

#include "online/sdk/nhPlatformLog/nh_log.h"
#include "online/services/front/init_parameters.h"
#include "online/services/network/event_dispatcher.h"
#include "online/services/network/service_registry.h"
#include "online/services/tasks/network_task_manager.h"
#include "online/services/tasks/task_handle_table.h"

namespace loamfast {

class lfNetworkServicePlayerMonitor;
class lfNetworkServiceLink;
class lfNetworkServiceLSG;

// The online layer's log hook for SDK log lines of the channels "warn",
// "err" and "info": level, channel, file, function, line, text.
using lfLogHook = void (*)(uint32_t level, const char* channel, const char* file, const char* function,
                           uint32_t line, const char* text);

// The online layer's central object, from initialisation to shut-down: the
// service registry, the default task manager, the event dispatcher and the
// task handle table. It starts and stops the SDK core and receives the SDK's
// log lines. Main thread only (the dispatcher takes posts from anywhere).
class lfNetworkContext : public nhChannelLogSubscriber {
 public:
  // Does nothing when the context exists. Installs the record's memory
  // hooks (or the SDK's own allocator without an allocate hook), starts the
  // SDK core, builds and publishes the context.
  static void create(const lfInitParameters& parameters);
  // Flushes the dispatcher, drops the log channels, deletes the context and
  // stops the SDK core.
  static void destroy();
  static lfNetworkContext* get() { return sContext; }

  // Dispatch, default task manager, services.
  void update();
  // Cancels and finishes the default manager's tasks, stops the services.
  void shutdownServices();

  void logMessage(uint32_t type, const char* channel, const char* file, const char* function, uint32_t line,
                  const char* message) override;
  static void setLogHook(lfLogHook hook) { sLogHook = hook; }

  lfNetworkServiceRegistry& getRegistry() { return _registry; }
  lfNetworkTaskManager& getDefaultTaskManager() { return _taskManager; }
  lfNetworkEventDispatcher& getDispatcher() { return _dispatcher; }
  lfTaskHandleTable& getTaskHandleTable() { return _handles; }

 private:
  lfNetworkContext() = default;
  ~lfNetworkContext() override = default;

  // Destroyed in this order: registry, task manager, dispatcher, handles.
  lfTaskHandleTable _handles;
  lfNetworkEventDispatcher _dispatcher;
  lfNetworkTaskManager _taskManager;
  lfNetworkServiceRegistry _registry;

  static lfNetworkContext* sContext;
  static lfLogHook sLogHook;
};

// Posts on the context's dispatcher; nothing without a context.
void postNetworkEvent(lfNetworkEvent* event, void* data);

// The registered services (null without a context or service).
lfNetworkServicePlayerMonitor* getPlayerMonitorService();
lfNetworkServiceLink* getLinkService();
lfNetworkServiceLSG* getLSGService();

}  // namespace loamfast

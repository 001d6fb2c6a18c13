#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_ref.h"

// Report settings of a crash and fault reporter (one instance, created on
// first use and kept to shut-down). Nothing sends reports: the settings
// exist and shutdown() does no work.
//
// No mail relay, mail domain or crash-report server is built in: those
// settings start empty, so nothing can ever be sent to a host the user did
// not configure.
//
// First form: a plain singleton; it registers when the enum kind and the
// reflected singletons exist. The socket setting (a socket created with the
// object) joins with the sockets.

namespace Utils {

class kwFaultHandler : public Core::kwTSingleton<kwFaultHandler> {
 public:
  explicit kwFaultHandler(Core::kwMemoryPool* pool = nullptr);
  ~kwFaultHandler() override;

  // Called by the framework at engine shut-down; no work, always 1.
  int shutdown() { return 1; }

  void* _previousFunction = nullptr;               // the fault hook this one replaced (raw)
  bool _active = false;
  Core::ReportType _reportLevel = Core::kError;    // reports at or below this severity are kept
  Core::kwStringRefList* _messageFilter = nullptr; // created with the object; counted
  Core::kwStringRef _applicationName;
  Core::kwStringRef _projectName;                  // "Kilnworks"
  Core::kwStringRef _user;
  Core::kwStringRefList* _recipients = nullptr;    // created with the object; counted
  Core::kwStringRef _domain;                       // empty: no built-in mail domain
  Core::kwStringRef _sender;
  Core::kwStringRef _server;                       // empty: no built-in mail relay
  int _serverPort = 25;
  int _crashServerPort = 8793;
  Core::kwStringRef _crashServer;                  // empty: no built-in crash-report server
  bool _sendCrashReports = true;
  bool _sendEmails = true;
  int _maxReportsPerSession = 50;
  int _reportCount = 0;
};

}  // namespace Utils

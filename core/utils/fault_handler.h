#pragma once

#include "core/object/containers/singleton.h"
#include "core/object/containers/string_ref_list.h"
#include "core/object/fields/ref_kinds.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/value_kinds.h"
#include "core/object/registration/core_enums.h"
#include "core/object/registration/field_settings.h"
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
// The lists and the socket are made with the object.

namespace Utils {

class kwSocket;

#define KW_FIELDS_kwFaultHandler(F)                                                                                   \
  F(_previousFunction, Core::kwRawRefMetaField)                                                                      \
  F(_active, Core::kwBoolMetaField)                                                                                  \
  F(_reportLevel, Core::kwEnumMetaField, Core::kwEnumOf{&Core::getReportTypeMetaEnum}, Core::kwDefault(1))           \
  F(_messageFilter, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(), Core::kwConstruct(),       \
    Core::kwReconstruct())                                                                                          \
  F(_applicationName, Core::kwStringMetaField)                                                                       \
  F(_projectName, Core::kwStringMetaField, Core::kwDefault("Kilnworks"))                                             \
  F(_user, Core::kwStringMetaField)                                                                                  \
  F(_recipients, Core::kwObjectRefMetaField, Core::kwRefersTo<Core::kwStringRefList>(), Core::kwConstruct(),          \
    Core::kwReconstruct())                                                                                          \
  F(_domain, Core::kwStringMetaField)                                                                                \
  F(_sender, Core::kwStringMetaField)                                                                                \
  F(_server, Core::kwStringMetaField)                                                                                \
  F(_serverPort, Core::kwIntMetaField, Core::kwDefault(25))                                                          \
  F(_socket, Core::kwObjectRefMetaField, Core::kwRefersTo<kwSocket>(), Core::kwConstruct(), Core::kwReconstruct())   \
  F(_crashServerPort, Core::kwIntMetaField, Core::kwDefault(8793))                                                   \
  F(_crashServer, Core::kwStringMetaField)                                                                           \
  F(_sendCrashReports, Core::kwBoolMetaField, Core::kwDefault(true))                                                 \
  F(_sendEmails, Core::kwBoolMetaField, Core::kwDefault(true))                                                       \
  F(_maxReportsPerSession, Core::kwIntMetaField, Core::kwDefault(50))                                                \
  F(_reportCount, Core::kwIntMetaField)

class kwFaultHandler : public Core::kwTSingleton<kwFaultHandler> {
  KW_CLASS_VIA(kwFaultHandler, Core::kwSingleton, Core::kwTSingleton<kwFaultHandler>, KW_FIELDS_kwFaultHandler)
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
  kwSocket* _socket = nullptr;                     // created with the object; counted
  int _crashServerPort = 8793;
  Core::kwStringRef _crashServer;                  // empty: no built-in crash-report server
  bool _sendCrashReports = true;
  bool _sendEmails = true;
  int _maxReportsPerSession = 50;
  int _reportCount = 0;
};

}  // namespace Utils

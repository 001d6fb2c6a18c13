#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/sdk/nhLobbyCommon/nh_task_result.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/services/network/network_event.h"

namespace loamfast {

class lfNetworkTask;

// What a client parameter file asks for: its version and, for each platform
// marked "ios" in file order, its string params, then its removeParam names.
struct lfClientParameterFile {
  struct Step {
    std::string name;
    std::string value;
    bool remove = false;
  };
  float version = 0.0f;
  std::vector<Step> steps;
};

// The client parameters: remote settings the title lobby publishes as XML
// ("parameters-<app version>.xml", else "parameters.xml"). When the player
// is connected to every lobby (Loamfast event 1) the file is listed and
// downloaded from the title lobby and applied to the remote variables;
// Loamfast event 4 ends every attempt that gets that far. Main thread only.
//
// The lobby manager hands in the title tier's lobby id (setTitleLobby) as
// it configures its tiers, and 0 when it unconfigures them.
class lfClientParameters : public lfNetworkEventHandler {
 public:
  static constexpr uint32_t kMaxFileBytes = 256u * 1024u;
  static constexpr uint32_t kMaxDepth = 32;

  lfClientParameters() = default;
  ~lfClientParameters() override;

  void setTitleLobby(uint32_t titleId) { _titleId = titleId; }
  void handleEvent(lfNetworkEvent* event) override;
  void fetch(const nhString& fileName, uint64_t userId);

  // Applies a parameter file to the store: a new version clears the remote
  // variables first; string params of the platforms marked "ios" are
  // stored, then their removeParam names removed. False (nothing changed)
  // for a file over the size cap, nested too deeply, not parsing, or
  // without a "config" root.
  static bool apply(const char* bytes, uint32_t size);
  // The reading half of apply: false (out cleared) for a refused file.
  static bool read(const char* bytes, uint32_t size, lfClientParameterFile* out);

 private:
  static void onListed(lfNetworkTask* task);
  static void onDownloaded(lfNetworkTask* task);
  static void postFinished();
  void forgetPending();

  nhFileInfo _fileInfo;
  nhString _requested;  // the name the pending listing asks for
  lfNetworkTask* _pending = nullptr;  // not counted; its user data is cleared when this goes
  uint32_t _titleId = 0;
};

}  // namespace loamfast

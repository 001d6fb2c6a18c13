#pragma once

#include <cstdint>

#include "online/sdk/nhContainers/nh_hash_map.h"
#include "online/sdk/nhContainers/nh_string.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhLobby/nhStorage/nh_storage.h"
#include "online/services/network/lsg_data.h"
#include "online/services/network/network_event.h"
#include "online/services/tasks/network_task.h"

class TiXmlElement;

namespace loamfast {

class lfNetworkTask;

// Limits on what comes from the network: a title configuration or a
// certificate file larger than the size cap is not downloaded, and a
// document nested deeper than the depth limit is refused before it is
// parsed.
struct lfConfigLimits {
  uint32_t maxFileBytes = 256u * 1024u;
  uint32_t maxDepth = 32;
  // Downloaded certificates may add to the configured trust (never replace
  // it) only while this is on.
  bool allowCertificateOverride = false;
};
void setConfigLimits(const lfConfigLimits& limits);
const lfConfigLimits& getConfigLimits();

// Booleans of the configuration: "true", "yes", "1" / "false", "no", "0".
bool readConfigBool(const char* text, bool* out);
// Integers and reals as sscanf reads them ("12abc" is 12); false when no
// number starts the text.
bool readConfigInt(const char* text, int32_t* out);
bool readConfigFloat(const char* text, float* out);
// The deepest element nesting of an XML text, counted without parsing it
// (comments, declarations and quoted attribute values skipped).
uint32_t measureXmlDepth(const char* text, uint32_t length);

// The title configuration: fetched once per run from the primary lobby's
// publisher storage when that lobby connects, it names the title's id,
// the minimum layer version and the tier lobbies. Main thread only.
class lfTitleConfig : public lfNetworkEventHandler {
 public:
  lfTitleConfig();
  ~lfTitleConfig() override;

  // Nothing for title id 0 or an empty name; otherwise stores both and
  // registers with the dispatcher.
  void configure(uint32_t titleId, const char* titleName);
  void reset();
  void handleEvent(lfNetworkEvent* event) override;

  // Reads a downloaded document (size bytes, no terminator needed). False
  // when it is refused (too large, too deep, not XML); the tier map is then
  // left empty. Does not set loaded.
  bool readDocument(const char* bytes, uint32_t size);

  lfNetworkLSGData* getLsgByTier(const char* tier) const;
  uint32_t getTierCount() const { return _tierLobbies.getSize(); }

  bool _loaded = false;
  // The downloaded document was refused (over the size limit, too deep, not
  // XML): the log-on cannot go on with it.
  bool _refused = false;
  nhString _titleName;
  nhFileInfo _fileInfo;
  uint32_t _titleId = 0;
  nhHashMap<nhString, nhReference<lfNetworkLSGData>> _tierLobbies{4, 0.75f};
  int32_t _loamfastId = 0;
  int32_t _minimumVersion = 0;

 private:
  static void onListed(lfNetworkTask* task);
  static void onDownloaded(lfNetworkTask* task);
  bool readConfigElement(TiXmlElement* config);
  void readPlatform(TiXmlElement* platform);
  bool readLsg(TiXmlElement* lsg);
  void postFinished();
  void forgetPending();

  nhReference<lfNetworkTask> _pending;  // the listing or download under way
  bool _registered = false;
};

// The downloaded certificates: two alternating slot files in the documents
// folder. The file in force only ever adds to the configured trust, and only
// while the limits allow certificate overrides.
class lfCertificateOverride : public lfNetworkEventHandler {
 public:
  lfCertificateOverride();
  ~lfCertificateOverride() override;

  void configure(uint32_t titleId);
  void reset();
  void handleEvent(lfNetworkEvent* event) override;

  // Writes downloaded bytes into the slot that is not current; on success
  // that slot becomes current. The bytes must be PEM certificates only.
  bool storeDownloaded(const char* bytes, uint32_t size);
  // The file in force, or "" when none is (or overrides are not allowed).
  const char* getFileInForce() const;
  // True when the text holds one or more PEM certificates and nothing else
  // but white space between them.
  static bool isPemCertificates(const char* text, uint32_t size);
  // True when the certificates read as X.509 certificates.
  static bool parsesAsCertificates(const char* text, uint32_t size);

  nhFileInfo _fileInfo;
  uint32_t _titleId = 0;
  nhString _slotFiles[2];
  uint32_t _currentSlot = 0;
  bool _inForce = false;

 private:
  static void onListed(lfNetworkTask* task);
  static void onDownloaded(lfNetworkTask* task);
  void forgetPending();
  nhReference<lfNetworkTask> _pending;
  bool _registered = false;
};

}  // namespace loamfast

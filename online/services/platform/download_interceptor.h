#pragma once

#include <cstdint>

#include "online/sdk/nhLobby/nhHTTPWrapper/nh_http_wrapper.h"

class nhFileMetaData;

namespace loamfast {

// The online layer's download interceptor: hands each piece of a download
// to a callback (none: nothing is taken). Subclasses write downloads to
// files; activate and deactivate frame one download.
class lfNetworkDownloadInterceptor : public nhDownloadInterceptor {
 public:
  using DataCallback = uint32_t (*)(const void* data, uint32_t length);
  explicit lfNetworkDownloadInterceptor(DataCallback callback = nullptr) : _callback(callback) {}
  ~lfNetworkDownloadInterceptor() override = default;

  uint32_t handleDownload(const void* data, uint32_t length) override {
    return _callback ? _callback(data, length) : 0;
  }
  virtual void activate() {}
  virtual void deactivate() {}
  // The record of the file being downloaded (set before activate).
  void setMetaData(nhFileMetaData* metaData) { _metaData = metaData; }

 protected:
  DataCallback _callback;
  nhFileMetaData* _metaData = nullptr;
};

}  // namespace loamfast

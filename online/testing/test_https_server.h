#pragma once

// An HTTPS (or plain HTTP) server for the tests, on 127.0.0.1 and a port of
// the system's choosing, running on a thread of its own. Its certificate
// authority and server certificate are made when the server starts; the
// authority's PEM file is what the client under test trusts. It keeps files
// in memory and serves GET (with ranges), PUT (checking X-Checksum), COPY,
// DELETE and POST, with Content-Length or chunked bodies, and records every
// request.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httptest {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  bool chunked = false;
  bool checksumMatches = false;  // PUT: X-Checksum is the MD5 of the body
  // The first header of that name (ignoring case), or "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool chunked = false;
  int pauseMilliseconds = 0;  // between pieces of the body
  size_t pieceSize = 0;       // 0: the body in one piece
};

class TestHttpsServer {
 public:
  enum class Certificate { Good, UnknownAuthority, WrongName, Expired };

  explicit TestHttpsServer(bool tls = true, Certificate certificate = Certificate::Good);
  ~TestHttpsServer();
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;

  uint16_t port() const { return _port; }
  // "https://127.0.0.1:<port><path>" (or http).
  std::string url(const std::string& path) const;
  // The PEM file of the authority the client should trust.
  const std::string& authorityPath() const { return _authorityPath; }

  void setFile(const std::string& path, const std::string& content);
  bool hasFile(const std::string& path);
  std::string file(const std::string& path);
  // Overrides the built-in handling; answer std::nullopt-like by returning
  // status 0 to fall through to it.
  // (It also drops the handlers added after it.)
  void setHandler(std::function<Response(const RecordedRequest&)> handler);
  // One more handler, asked after the set one (and those added before)
  // when they fall through.
  void addHandler(std::function<Response(const RecordedRequest&)> handler);
  std::vector<RecordedRequest> requests();
  size_t requestCount();

 private:
  void serve();
  void handleConnection(int fd);
  Response respond(RecordedRequest& request);

  bool _tls;
  int _listener = -1;
  uint16_t _port = 0;
  std::string _authorityPath;
  void* _context = nullptr;  // SSL_CTX
  std::atomic<bool> _stopping{false};
  std::mutex _mutex;
  std::map<std::string, std::string> _files;
  std::vector<RecordedRequest> _requests;
  std::function<Response(const RecordedRequest&)> _handler;
  std::vector<std::function<Response(const RecordedRequest&)>> _extraHandlers;
  std::thread _thread;
};

}  // namespace httptest

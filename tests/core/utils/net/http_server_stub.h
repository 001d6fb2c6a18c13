/*
 * Answers HTTP requests on a background thread while the test's thread sets the handler, plants
 * documents and looks at the recorded calls. For each connection the worker reads a request,
 * records it, gets an answer from the handler or the store, and closes the connection. One mutex
 * guards the handler, the calls and the documents, and the accessors return copies, so a test
 * never holds a reference into data the worker may change. A call is recorded before it is
 * answered, so a client that has its answer will find the call in the list.
 */
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/utils/net/loopback_stub.h"

// An HTTP/1.0 server on 127.0.0.1 for the client tests: one connection at a
// time, each request recorded, each answered with the raw text the handler
// returns, then the connection is closed. The default handler is a small
// document store speaking the REST device's forms: POST bodies (name=,
// size=, int_data= or blob_data=) become XML documents kept by request path,
// GET returns them (404 when missing), DELETE drops them.

namespace kwnettest {

// Header names keep the spelling they were sent with, so lookups depend on case. The body stays
// empty when the request has no Content-Length.
struct HttpCall {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;
  std::string body;
};

// Gives no Content-Length: the end of the body is marked by closing the connection.
inline std::string httpAnswer(int code, const std::string& body = "", const std::string& reason = "X") {
  return "HTTP/1.0 " + std::to_string(code) + " " + reason + "\r\nContent-Type: text/xml\r\n\r\n" + body;
}

class StubHttpServer {
 public:
  using Handler = std::function<std::string(const HttpCall&)>;

  // The listener is opened and the port filled in before the thread starts, so port() and base()
  // are valid as soon as the constructor returns.
  StubHttpServer() {
    _listener = listenLoopback(&_port);
    _thread = std::thread([this] { run(); });
  }
  // The order matters: the worker must have stopped before the listener is closed, or it could
  // wait on a closed descriptor.
  ~StubHttpServer() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
    closeFd(_listener);
  }

  unsigned port() const { return _port; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/db"; }
  // An empty handler selects the document store. A handler runs on the server's thread, so
  // whatever it captures by reference must live as long as it can be called.
  void setHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(_mutex);
    _handler = std::move(handler);
  }
  std::vector<HttpCall> calls() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls;
  }
  size_t count(const std::string& method) {
    std::lock_guard<std::mutex> lock(_mutex);
    size_t n = 0;
    for (const HttpCall& c : _calls) n += c.method == method ? 1 : 0;
    return n;
  }
  std::string document(const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _documents.find(path);
    // A missing document and an empty one look the same to the caller.
    return it != _documents.end() ? it->second : "";
  }
  void putDocument(const std::string& path, const std::string& text) {
    std::lock_guard<std::mutex> lock(_mutex);
    _documents[path] = text;
  }

 private:
  void run() {
    while (!_stop) {
      // The wait is bounded, so the loop looks at _stop again even when no client connects.
      if (!waitReadable(_listener, 20)) continue;
      int fd = ::accept(_listener, nullptr, nullptr);
      if (fd < 0) continue;
      HttpCall call;
      if (readCall(fd, call)) {
        // The handler is copied under the lock and called outside it. It may then use calls() or
        // document() itself, and store() can take the same mutex, which is not recursive and would
        // otherwise deadlock.
        Handler handler;
        {
          std::lock_guard<std::mutex> lock(_mutex);
          _calls.push_back(call);
          handler = _handler;
        }
        const std::string answer = handler ? handler(call) : store(call);
        writeAll(fd, answer.data(), answer.size());
      }
      closeFd(fd);
    }
  }

  static bool readCall(int fd, HttpCall& call) {
    std::string head;
    char c;
    // Reads one byte at a time so that nothing of the body is taken along with the head; the body
    // is read below by its exact length. The loop also ends at 65536 bytes.
    while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
      if (!readExact(fd, &c, 1)) return false;
      head.push_back(c);
    }
    std::istringstream lines(head);
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    first >> call.method >> call.path;
    // getline removes only the '\n', so the blank line that ends the head arrives as a lone '\r'.
    while (std::getline(lines, line) && line != "\r") {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
      if (!value.empty() && value.back() == '\r') value.pop_back();
      call.headers[line.substr(0, colon)] = value;
    }
    auto length = call.headers.find("Content-Length");
    if (length != call.headers.end()) {
      call.body.resize(std::stoul(length->second));
      if (!call.body.empty() && !readExact(fd, call.body.data(), call.body.size())) return false;
    }
    return true;
  }

  // The document store.
  std::string store(const HttpCall& call) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (call.method == "GET" || call.method == "DELETE") {
      auto it = _documents.find(call.path);
      if (it == _documents.end()) return httpAnswer(404, "", "Not Found");
      // Copied before the erase, which would otherwise destroy the string that the answer is built
      // from.
      const std::string text = it->second;
      if (call.method == "DELETE") _documents.erase(it);
      return httpAnswer(200, call.method == "GET" ? text : "");
    }
    if (call.method == "POST") {
      std::map<std::string, std::string> fields;
      std::istringstream lines(call.body);
      std::string line;
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Splits at the first '=' only, so padding in a value survives: "blob_data=QQ==" gives
        // "QQ==".
        const size_t eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
      }
      // A body without a size gives an empty size element, since operator[] adds the missing field
      // as an empty string.
      std::string doc = "<?xml version=\"1.0\"?><file><size>" + fields["size"] + "</size>";
      if (fields.count("int_data")) doc += "<int_data>" + fields["int_data"] + "</int_data>";
      if (fields.count("blob_data")) doc += "<blob_data>" + fields["blob_data"] + "</blob_data>";
      _documents[call.path] = doc + "</file>";
      return httpAnswer(200);
    }
    return httpAnswer(405);
  }

  int _listener = -1;
  unsigned _port = 0;
  // Set by the destructor and read by the worker without the mutex, hence atomic.
  std::atomic<bool> _stop{false};
  // Started in the constructor's body, when the members declared below it already exist.
  std::thread _thread;
  std::mutex _mutex;
  Handler _handler;
  std::vector<HttpCall> _calls;
  std::map<std::string, std::string> _documents;
};

}  // namespace kwnettest

#pragma once

#include <cstdint>

#include "core/object/containers/vector.h"
#include "core/object/fields/compound_kind.h"
#include "core/object/fields/string_kind.h"
#include "core/object/fields/vector_kind.h"
#include "core/runtime/text/string_ref.h"
#include "core/utils/net/socket.h"

// A minimal HTTP/1.0 client: one TCP connection per request, the request
// sent in pieces of at most kSendPiece bytes (taking in what the server has
// already sent after each), the response head parsed into a status code and
// headers, and the body read to the end of the connection.
//
// Urls are "http://host[:port]/path": the host is a dotted IPv4 address or a
// name; the port is 80 when none is given.
//
// Everything a server sends is bounded: _buffer holds kBufferBytes at a
// time, a head line longer than kLineCapacity or more than kHeaderLimit
// headers make the head bad, a body never goes past the caller's capacity,
// and a server that stays silent for _timeout seconds ends the exchange.
//
// Used by one thread at a time. The strings are interned in the default
// string pool; the headers are a vector of header records (kind
// headerMetaField) that never holds more than kHeaderLimit, kept in slots
// of the request itself, so what a server sends costs a bounded amount of
// memory and a request allocates from no memory pool (the device's worker
// thread uses one). The socket is made with the request: on the system
// heap for a request made without a pool.

namespace Utils {

#define KW_FIELDS_kwHttpRequest(F)                                                                                   \
  F(_socket, Core::kwObjectRefMetaField, Core::kwRefersTo<kwSocket>(), Core::kwConstruct(), Core::kwReconstruct())  \
  F(_headers, Core::kwVectorMetaField, Core::kwVectorOf<kwHttpRequest::headerMetaField>())                          \
  F(_response, Core::kwStringMetaField)                                                                               \
  F(_responseCode, Core::kwIntMetaField, Core::kwDefault(-1))                                                         \
  F(_bufferLength, Core::kwUnsignedIntMetaField)                                                                      \
  F(_buffer, Core::kwUnsignedCharArrayMetaField, Core::kwNum(kwHttpRequest::kBufferBytes))

class kwHttpRequest : public Core::kwObject {
 public:
  struct header {
    Core::kwStringRef _key;
    Core::kwStringRef _value;
  };
  // The compound kind of a header record: `_key`, then `_value`.
  class headerMetaField : public Core::kwCompoundMetaField {
    KW_FIELD_KIND(headerMetaField, Core::kwCompoundMetaField, KW_NO_FIELDS)
    headerMetaField() = default;
    int getTypeSize() const override { return static_cast<int>(sizeof(header)); }
    void userInstantiate(bool fromFile) override;
  };
  // One piece of a POST body.
  struct piece {
    const void* data;
    uint32_t length;
  };

  static constexpr int kBufferBytes = 1024;
  static constexpr int kSendPiece = 256;
  static constexpr unsigned kDefaultPort = 80;
  static constexpr int kHostCapacity = 256;
  static constexpr int kPathCapacity = 1024;
  static constexpr int kLineCapacity = 4096;
  static constexpr int kHeaderLimit = 64;
  static constexpr float kDefaultTimeout = 10.0f;

  KW_CLASS(kwHttpRequest, Core::kwObject, KW_FIELDS_kwHttpRequest)
  // The plain constructor does what instantiation does: a new socket.
  explicit kwHttpRequest(Core::kwMemoryPool* pool = nullptr);
  ~kwHttpRequest() override;

  // Connects for the url; 0 when connected. 1 for a url that does not begin
  // with "http://", has no '/' after the host, names a bad port, or does not
  // fit; or when the connection fails. Empties _buffer first.
  int open(const char* url);
  // The request line (method, path, " HTTP/1.0"), each header of _headers
  // and the empty line; 1 as soon as the socket is no longer connected.
  int sendRequest(const char* method, const char* path);
  // Reads the status line and the headers into _response, _responseCode and
  // _headers (emptied first); 0 for a good head, 1 for a bad one (also a
  // status code that is not a number) or when the connection ends first.
  int readResponseHead();

  // Each opens, sends, reads the head and closes; 0 on success (any status
  // code: see getResponseCode).
  int get(const char* url);
  // Also copies the body into buffer until it is full or the server closes
  // (*length bytes); 1 only when open, send or head fail.
  int getBody(const char* url, void* buffer, uint32_t capacity, uint32_t* length);
  // Adds "Content-Length" with the pieces' total, then sends them after the
  // head of a "POST".
  int post(const char* url, const piece* pieces, int count);
  int remove(const char* url);

  // Empties _response, _headers; _responseCode -1.
  void reset();
  void close() {
    if (_socket != nullptr) _socket->close();
  }

  // Appends a header to send; 1 when the table is full.
  int addHeader(const char* key, const char* value);
  // The value of the first header with that key (exact), or null.
  const char* findHeader(const char* key) const;
  int getHeaderCount() const { return _headers.getCount(); }
  const header& getHeader(int i) const { return _headers[i]; }
  int getResponseCode() const { return _responseCode; }
  const char* getResponse() const { return _response.c_str(); }
  void setTimeout(float seconds) { _timeout = seconds; }

  // Registered fields, in order.
  kwSocket* _socket = nullptr;      // counted
  Core::kwVector<header> _headers;  // headers to send, then the headers received
  Core::kwStringRef _response;
  int _responseCode = -1;
  unsigned _bufferLength = 0;          // bytes waiting in _buffer, from _bufferStart on
  unsigned char _buffer[kBufferBytes];

 private:
  // Points an empty header vector at the request's own slots.
  void useHeaderSlots();
  // The socket of a request made with a pool comes from that pool, else
  // from the system heap (freed by the request itself).
  void makeOwnSocket(Core::kwMemoryPool* pool);
  bool _heapSocket = false;
  alignas(header) unsigned char _headerSlots[kHeaderLimit * sizeof(header)];
  // Takes in what the server has sent without waiting; 0 while data is
  // buffered, else 1 when the socket is closed.
  int fill();
  // Waits up to the time-out for data when none is buffered; 1 when the
  // connection ends or stays silent.
  int fillWaiting();
  // Sends text in pieces, taking in incoming data after each.
  int sendPieces(const void* data, uint32_t length);
  int sendText(const char* text);
  // One line without its end; 1 when the connection ends first or the line
  // does not fit (what was read stays in line).
  int readLine(char* line, int capacity);
  int takeByte(unsigned char* out);
  int peekByte(unsigned char* out);

  char _path[kPathCapacity] = {};  // request path of the last open
  unsigned _bufferStart = 0;       // first waiting byte of _buffer
  float _timeout = kDefaultTimeout;
};

}  // namespace Utils

/*
 * Runs a small HTTP/1.1 server on the loopback address for tests, with TLS under certificates it
 * makes itself, or without. The constructor opens the listener, writes the authority's certificate
 * to a temporary file and starts one thread, which takes connections one after another and answers
 * a single request on each. A request is parsed in full, recorded, offered to the handlers and, if
 * none of them answers, served from a map of files in memory. The test's thread and the server's
 * thread share the files, handlers and records, all under one mutex.
 */
#include "online/testing/test_https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "online/testing/wire_codec.h"

namespace httptest {

namespace {

std::string lower(std::string s) {
  // The cast matters: tolower() is undefined for a negative char, which a byte above 127 can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- certificates made at run time ----

struct KeyAndCertificate {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  // Both calls accept null, so a pair that was never filled in needs no special case.
  ~KeyAndCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

void addExtension(X509* x, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The extensions that hold key identifiers are worked out from these two certificates, so both
  // must already have their keys.
  X509V3_set_ctx(&context, issuer, x, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  // X509_add_ext stores a copy, so the extension made here is freed in any case. A value that does
  // not parse adds nothing.
  if (e) {
    X509_add_ext(x, e, -1);
    X509_EXTENSION_free(e);
  }
}

// An EC P-256 certificate; self-signed when issuer is null.
void makeCertificate(KeyAndCertificate& out, const char* commonName, const KeyAndCertificate* issuer, bool authority,
                     const char* alternativeNames, long fromSeconds, long toSeconds) {
  // Counts on for the whole process, so certificates from several servers do not share a number.
  // The first authority gets 1 and the server certificate it signs gets 2.
  static long serial = 1;
  out.key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // Versions count from zero: 2 means X.509 v3, which is needed for extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  // Both limits are offsets in seconds from now; -3600 makes the certificate valid since an hour
  // ago.
  X509_gmtime_adj(X509_getm_notBefore(x), fromSeconds);
  X509_gmtime_adj(X509_getm_notAfter(x), toSeconds);
  X509_set_pubkey(x, out.key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject name has to be set before the
  // issuer name is copied from it.
  X509* issuerCertificate = issuer ? issuer->certificate : x;
  X509_set_issuer_name(x, X509_get_subject_name(issuerCertificate));
  addExtension(x, issuerCertificate, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
  addExtension(x, issuerCertificate, NID_key_usage,
               authority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
  // A hash of the public key set above. The issuer's own hash is what the authority key identifier
  // below copies.
  addExtension(x, issuerCertificate, NID_subject_key_identifier, "hash");
  if (issuer) addExtension(x, issuerCertificate, NID_authority_key_identifier, "keyid:always");
  if (alternativeNames) addExtension(x, issuerCertificate, NID_subject_alt_name, alternativeNames);
  // Comes last because the signature covers all the fields above; a later change would make it
  // invalid.
  X509_sign(x, issuer ? issuer->key : out.key, EVP_sha256());
  out.certificate = x;
}

std::string writeTemporaryPem(X509* certificate) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/nh_test_ca_XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  // mkstemp() writes the final name over the X's, so it needs a writable buffer that ends in a
  // null character.
  name.push_back('\0');
  int fd = mkstemp(name.data());
  FILE* f = fdopen(fd, "w");
  PEM_write_X509(f, certificate);
  // Closes the descriptor from mkstemp() as well. The file itself stays until the server's
  // destructor removes it.
  std::fclose(f);
  return name.data();
}

// ---- a connection's bytes, with or without TLS ----

struct Stream {
  // The stream owns neither the socket nor the TLS session: handleConnection() frees the session
  // and serve() closes the socket.
  int fd;
  SSL* ssl;
  std::string pending;  // read ahead of what was taken
  // Fails alike when the client has closed, on an error and when the socket's receive timeout runs
  // out.
  bool readSome() {
    char buffer[16384];
    int n = ssl ? SSL_read(ssl, buffer, sizeof(buffer)) : int(::recv(fd, buffer, sizeof(buffer), 0));
    if (n <= 0) return false;
    pending.append(buffer, size_t(n));
    return true;
  }
  bool writeAll(const std::string& bytes) {
    size_t at = 0;
    // One call may take only part of the bytes, so this goes on from where the last one stopped.
    while (at < bytes.size()) {
      int n = ssl ? SSL_write(ssl, bytes.data() + at, int(bytes.size() - at))
                  : int(::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL));
      if (n <= 0) return false;
      at += size_t(n);
    }
    return true;
  }
  // Gives the line without its CRLF and leaves what follows in pending, so the start of a body
  // that arrived with the headers is not lost.
  bool readLine(std::string* line) {
    for (;;) {
      size_t end = pending.find("\r\n");
      if (end != std::string::npos) {
        *line = pending.substr(0, end);
        pending.erase(0, end + 2);
        return true;
      }
      // Gives up once more than 1 MiB is waiting without a line end, which bounds the memory a
      // client can use here.
      if (pending.size() > (1u << 20) || !readSome()) return false;
    }
  }
  // Takes bytes already read ahead first; asking for 0 succeeds without touching the socket.
  bool readBytes(size_t n, std::string* out) {
    while (pending.size() < n) {
      if (!readSome()) return false;
    }
    *out = pending.substr(0, n);
    pending.erase(0, n);
    return true;
  }
};

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    default: return "Status";
  }
}

std::string pathOf(const std::string& url) {
  size_t scheme = url.find("://");
  size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

}  // namespace

// Names compare without regard to case and the first match wins. An absent header and an empty one
// both give ""; hasHeader() tells them apart.
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (lower(k) == lower(name)) return v;
  }
  return "";
}

bool RecordedRequest::hasHeader(const std::string& name) const {
  for (const auto& h : headers) {
    if (lower(h.first) == lower(name)) return true;
  }
  return false;
}

TestHttpsServer::TestHttpsServer(bool tls, Certificate certificate) : _tls(tls) {
  // The TLS library writes to its socket with write(): a client that has
  // gone must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  // The port stays 0, which lets the system choose a free one, so several servers can run at once.
  // getsockname() below reads the choice back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(_listener, 16);
  socklen_t n = sizeof(a);
  getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &n);
  _port = ntohs(a.sin_port);

  // The authority the client trusts; the server's certificate is signed by
  // it, or by another authority, or names another host, or has expired.
  KeyAndCertificate authority, other, server;
  makeCertificate(authority, "Test Authority", nullptr, true, nullptr, -3600, 86400);
  // Clients are always given the first authority's certificate, so signing with the other one
  // makes the chain fail to verify.
  const KeyAndCertificate* signer = &authority;
  if (certificate == Certificate::UnknownAuthority) {
    makeCertificate(other, "Another Authority", nullptr, true, nullptr, -3600, 86400);
    signer = &other;
  }
  const char* names = certificate == Certificate::WrongName ? "DNS:elsewhere.example" : "DNS:localhost,IP:127.0.0.1";
  // The expired certificate ran from two days ago until one day ago.
  long from = certificate == Certificate::Expired ? -2 * 86400 : -3600;
  long to = certificate == Certificate::Expired ? -86400 : 86400;
  makeCertificate(server, "127.0.0.1", signer, false, names, from, to);
  _authorityPath = writeTemporaryPem(authority.certificate);
  if (_tls) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // The context takes its own references to the certificate and key, so the local pairs may free
    // theirs when the constructor ends.
    SSL_CTX_use_certificate(context, server.certificate);
    SSL_CTX_use_PrivateKey(context, server.key);
    _context = context;
  }
  // Started last, since the thread uses the listener and the TLS context at once.
  _thread = std::thread([this] { serve(); });
}

TestHttpsServer::~TestHttpsServer() {
  // The order matters: the flag ends the loops, the shutdown stops the listener, and only after
  // the join may the socket and the TLS context go, because the thread uses both until then.
  _stopping.store(true);
  ::shutdown(_listener, SHUT_RDWR);
  _thread.join();
  ::close(_listener);
  if (_context) SSL_CTX_free(static_cast<SSL_CTX*>(_context));
  std::remove(_authorityPath.c_str());
}

// The path is appended as it is, so it must begin with a slash.
std::string TestHttpsServer::url(const std::string& path) const {
  return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + path;
}

void TestHttpsServer::setFile(const std::string& path, const std::string& content) {
  std::lock_guard<std::mutex> lock(_mutex);
  _files[path] = content;
}

bool TestHttpsServer::hasFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  return _files.count(path) != 0;
}

// Gives "" for a missing file as well as an empty one; hasFile() tells which.
std::string TestHttpsServer::file(const std::string& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _files.find(path);
  return it == _files.end() ? "" : it->second;
}

void TestHttpsServer::setHandler(std::function<Response(const RecordedRequest&)> handler) {
  std::lock_guard<std::mutex> lock(_mutex);
  _handler = std::move(handler);
  // Handlers from addHandler() go too, so add those after this call.
  _extraHandlers.clear();
}

void TestHttpsServer::addHandler(std::function<Response(const RecordedRequest&)> handler) {
  std::lock_guard<std::mutex> lock(_mutex);
  _extraHandlers.push_back(std::move(handler));
}

// Returns a copy, which the test can walk through while the server's thread goes on recording.
std::vector<RecordedRequest> TestHttpsServer::requests() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _requests;
}

size_t TestHttpsServer::requestCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _requests.size();
}

void TestHttpsServer::serve() {
  while (!_stopping.load()) {
    pollfd p{_listener, POLLIN, 0};
    // Waits at most 50 ms at a time so that the stop flag is looked at regularly.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept(_listener, nullptr, nullptr);
    if (fd < 0) continue;
    // Limits each single read or write to five seconds. Without it a silent client would hold up
    // the only thread, and with it the destructor's join.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    handleConnection(fd);
    ::close(fd);
  }
}

void TestHttpsServer::handleConnection(int fd) {
  SSL* ssl = nullptr;
  if (_tls) {
    ssl = SSL_new(static_cast<SSL_CTX*>(_context));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {  // the client refused our certificate, or spoke no TLS
      SSL_free(ssl);
      // OpenSSL keeps errors in a queue per thread; leftovers could be taken for a failure of the
      // next connection.
      ERR_clear_error();
      return;
    }
  }
  Stream s{fd, ssl, {}};
  RecordedRequest request;
  std::string line;
  bool ok = s.readLine(&line);
  if (ok) {
    // Takes what lies between the first and the last space: in "GET /a?b HTTP/1.1" these are at 3
    // and 8, which leaves the four characters "/a?b". With just one space the target is empty.
    size_t a = line.find(' '), b = line.rfind(' ');
    request.method = line.substr(0, a);
    request.target = a == std::string::npos || b <= a ? "" : line.substr(a + 1, b - a - 1);
    // Ends with ok true at the empty line after the headers and false if the connection fails
    // first. Lines without a colon are passed over.
    while ((ok = s.readLine(&line)) && !line.empty()) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value[0] == ' ') value.erase(0, 1);
      request.headers.emplace_back(line.substr(0, colon), value);
    }
  }
  // Such a client holds its body back until it sees this interim answer, so it must go out before
  // the body is read.
  if (ok && lower(request.header("Expect")) == "100-continue") ok = s.writeAll("HTTP/1.1 100 Continue\r\n\r\n");
  if (ok && lower(request.header("Transfer-Encoding")) == "chunked") {
    request.chunked = true;
    for (;;) {
      if (!(ok = s.readLine(&line))) break;
      // The size is hexadecimal, so "1a" means 26 bytes; parsing stops at a semicolon, which skips
      // chunk extensions.
      size_t size = std::strtoul(line.c_str(), nullptr, 16);
      std::string piece;
      if (size == 0) {
        s.readLine(&line);  // the empty line after the last chunk
        break;
      }
      // The second read takes the line end that follows each chunk's data.
      if (!(ok = s.readBytes(size, &piece) && s.readLine(&line))) break;
      request.body += piece;
    }
  } else if (ok && request.hasHeader("Content-Length")) {
    // Without this header or chunked coding the body stays empty and nothing more is read.
    ok = s.readBytes(std::strtoul(request.header("Content-Length").c_str(), nullptr, 10), &request.body);
  }
  // A request that broke off before its end is neither recorded nor answered.
  if (ok) {
    Response r = respond(request);
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
    head += "Connection: close\r\n";
    // These answers go out without a body or a length, even if a handler filled one in; closing
    // the connection ends them.
    if (request.method == "DELETE" || r.status == 204) {
      head += "\r\n";
      s.writeAll(head);
    } else if (r.chunked) {
      head += "Transfer-Encoding: chunked\r\n\r\n";
      s.writeAll(head);
      // A piece size of 0 sends the body in one piece. Ten bytes with a piece size of 4 go out as
      // 4, 4 and 2.
      size_t piece = r.pieceSize ? r.pieceSize : (r.body.empty() ? 1 : r.body.size());
      // Looks at the stop flag before each piece, so a long answer with pauses does not keep the
      // destructor waiting to its end.
      for (size_t at = 0; at < r.body.size() && !_stopping.load(); at += piece) {
        std::string chunk = r.body.substr(at, piece);
        char size[32];
        std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
        if (!s.writeAll(size + chunk + "\r\n")) break;
        if (r.pauseMilliseconds) usleep(useconds_t(r.pauseMilliseconds) * 1000);
      }
      s.writeAll("0\r\n\r\n");
    } else {
      // Names the full length before the first piece, so a client can notice an answer that was
      // cut short.
      head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n\r\n";
      s.writeAll(head);
      size_t piece = r.pieceSize ? r.pieceSize : (r.body.empty() ? 1 : r.body.size());
      for (size_t at = 0; at < r.body.size() && !_stopping.load(); at += piece) {
        if (!s.writeAll(r.body.substr(at, piece))) break;
        if (r.pauseMilliseconds) usleep(useconds_t(r.pauseMilliseconds) * 1000);
      }
    }
  }
  if (ssl) {
    // Tells the client that the TLS stream ends here, before serve() closes the socket.
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  ERR_clear_error();
}

Response TestHttpsServer::respond(RecordedRequest& request) {
  // The handlers are copied under the lock but called without it, so a handler can itself call
  // methods that lock, such as file() or setFile().
  std::function<Response(const RecordedRequest&)> handler;
  std::vector<std::function<Response(const RecordedRequest&)>> extraHandlers;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    handler = _handler;
    extraHandlers = _extraHandlers;
  }
  // Worked out before the request is recorded, so that the record carries the result.
  if (request.method == "PUT" && request.hasHeader("X-Checksum")) {
    request.checksumMatches = wire::md5Hex(request.body.data(), request.body.size()) == request.header("X-Checksum");
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Recorded before any handler runs, so requests() includes a request while it is still being
    // answered.
    _requests.push_back(request);
  }
  // The main handler goes first, then the added ones in their order; status 0 means "not mine" and
  // passes the request on.
  if (handler) {
    Response r = handler(request);
    if (r.status != 0) return r;
  }
  for (const auto& extra : extraHandlers) {
    Response r = extra(request);
    if (r.status != 0) return r;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  Response r;
  std::string path = pathOf(request.target);
  if (request.method == "GET") {
    auto it = _files.find(path);
    if (it == _files.end()) return Response{404, {}, "not found"};
    const std::string& content = it->second;
    std::string range = request.header("Range");
    if (range.rfind("bytes=", 0) == 0) {
      size_t dash = range.find('-');
      size_t first = std::strtoul(range.c_str() + 6, nullptr, 10);
      // Of ten bytes, "bytes=2-5" gives four, and "bytes=4-" has no end and runs to byte 9.
      size_t last = dash + 1 < range.size() ? std::strtoul(range.c_str() + dash + 1, nullptr, 10) : content.size() - 1;
      // An empty file ends here for any range, since no first byte lies inside it.
      if (first >= content.size() || last < first) return Response{416, {}, ""};
      // An end past the file is cut back: "bytes=8-20" of ten bytes gives bytes 8 and 9.
      if (last >= content.size()) last = content.size() - 1;
      r.status = 206;
      r.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                  std::to_string(content.size()));
      r.body = content.substr(first, last - first + 1);
      return r;
    }
    r.body = content;
    return r;
  }
  if (request.method == "PUT") {
    // Refused before the file is stored, so earlier content under this path stays.
    if (request.hasHeader("X-Checksum") && !request.checksumMatches) return Response{400, {}, "checksum"};
    _files[path] = request.body;
    r.status = 201;
    return r;
  }
  if (request.method == "COPY") {
    auto it = _files.find(path);
    if (it == _files.end()) return Response{404, {}, "not found"};
    // The destination may be a full URL or a bare path, and a file already there is replaced.
    _files[pathOf(request.header("Destination"))] = it->second;
    r.status = 201;
    return r;
  }
  if (request.method == "DELETE") {
    // erase() returns how many entries it removed, so deleting a file that is not there gives 404.
    r.status = _files.erase(path) ? 204 : 404;
    return r;
  }
  if (request.method == "POST") {
    // Sends the body back unchanged when no handler took the request.
    r.body = request.body;
    return r;
  }
  return Response{405, {}, ""};
}

}  // namespace httptest

/*
 * Runs the game's end of a debug link: it keeps a listening transport, cuts received bytes into
 * frames for the message handler, and packs queued messages into one send buffer. An update
 * listens until a peer connects; later updates receive, refresh the focused objects, flush the
 * outbox and post a keep-alive when idle. Posting just queues a message, and its bytes leave in a
 * later flush. Fragments carry partly moved frames from one update to the next. A reset replaces
 * the transport, drops queued traffic and raises _resets, which tells callers up the stack that
 * their stream is gone.
 */
#include "script/debugger/live_edit/communicator.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "core/object/handles/object_handle_manager.h"
#include "core/object/meta/meta_object.h"
#include "core/object/containers/container.h"
#include "core/object/registration/class_registration.h"
#include "core/runtime/platform/time_arithmetic.h"
#include "core/runtime/platform/timer.h"
#include "core/runtime/settings/registry.h"
#include "core/runtime/text/report.h"
#include "core/runtime/text/string_buf.h"
#include "core/utils/network_init.h"
#include "script/debugger/live_edit/field_text.h"
#include "script/debugger/live_edit/message_handler.h"
#include "script/debugger/live_edit/wire_kinds.h"

namespace DotNet {

namespace {

class EngineLinkClock : public kwLinkClock {
 public:
  float nowSeconds() override { return Core::kwTimer::getCurrentTime(); }
};

}  // namespace

kwLinkClock* getEngineLinkClock() {
  static EngineLinkClock clock;
  return &clock;
}

// A getter's result of 0 means the setting was read; a missing or out-of-range number leaves the
// present value in place. resetLink copies the address into a new transport, so a value read here
// reaches the next link.
void kwDotNetCommunicatorBase::readSettings() {
  Core::kwRegistry* registry = Core::kwRegistry::getCurrent();
  if (registry == nullptr) return;
  registry->getString("DebugLink/@bindAddress", _bindAddress);
  int cap = _maxFrameLength;
  if (registry->getInt("DebugLink/@maxFrameLength", cap) == 0 && cap >= 0) _maxFrameLength = cap;
  float timeout = _handshakeTimeout;
  if (registry->getFloat("DebugLink/@handshakeTimeout", timeout) == 0 && timeout > 0.0f) _handshakeTimeout = timeout;
  if (_messageHandler != nullptr) {
    int limit = 0;
    if (registry->getInt("DebugLink/@groupMessageLimit", limit) == 0 && limit > 0) _messageHandler->_groupMessageLimit = limit;
    if (registry->getInt("DebugLink/@groupByteLimit", limit) == 0 && limit > 0) _messageHandler->_groupByteLimit = limit;
  }
  // An address that does not parse is reported here, once: listening then
  // fails on every update without a word.
  const char* address = _bindAddress.c_str();
  in_addr parsed{};
  if (address != nullptr && address[0] != '\0' && ::inet_pton(AF_INET, address, &parsed) != 1) {
    Core::kwReportError("DebugLink: the setting \"DebugLink/@bindAddress\" (\"%s\") is no IPv4 address; the link does not listen.",
                        address);
  }
}

void kwDotNetCommunicatorBase::userInstantiate(bool fromFile) {
  Core::kwObject::userInstantiate(fromFile);
  auto* handler = kwDotNetMessageHandler::instantiateFromPool(getMemoryPool());
  Core::kwObjectRelease(_messageHandler);
  _messageHandler = handler;
  if (handler != nullptr) handler->_communicator = this;
  readSettings();
}

void kwDotNetCommunicatorBase::userRelease() {
  for (Mirabel::kwMirabelMessage* message : _spare) message->release();
  _spare.clear();
  _spareBytes = 0;
  Core::kwObject::userRelease();
}

bool kwDotNetCommunicatorBase::elapsed(float stamp, float seconds) const {
  return Core::kwTimeArithmetic::subtractSeconds(now(), stamp) > seconds;
}

void kwDotNetCommunicatorBase::update() { updateLink(); }

void kwDotNetCommunicatorBase::announceBoundPort() {
  // With port 0 the system picks one, which a tool must be told.
  if (_port != 0 || _portAnnounced) return;
  auto* sockets = dynamic_cast<DebugLink::kwSocketsDebugLinkContext*>(_linkContext);
  const unsigned bound = sockets != nullptr ? sockets->getBoundPort() : 0;
  // A bound port of 0 means no successful listen yet; the flag stays unset, so the next update
  // asks again.
  if (bound == 0) return;
  _portAnnounced = true;
  const char* address = _bindAddress.c_str();
  Core::kwOutput("DebugLink: listening on %s:%u.\n", address != nullptr && address[0] != '\0' ? address : "127.0.0.1",
                 bound);
}

void kwDotNetCommunicatorBase::updateLink() {
  if (!_active) {
    resetLink();
    _active = true;
  }
  if (!Utils::kwNetworkInit::getActive()) return;
  _lastFrameActive = false;
  if (_linkContext == nullptr) return;
  if (!_linkContext->_connected) {
    // Repeated on each update while no peer is connected. A peer accepted now has its first bytes
    // read by the next update, because this branch returns.
    _linkContext->listen();
    announceBoundPort();
    if (_linkContext->_connected) {
      onConnected();
    } else if (_linkContext->_listenRefused && !_refusalReported) {
      // Said once; the link keeps trying, as it does after a peer leaves.
      _refusalReported = true;
      sListenRefused = true;
      const char* address = _bindAddress.c_str();
      Core::kwReportError("DebugLink: cannot listen on %s:%d (%s): no debugger can attach.",
                          address != nullptr && address[0] != '\0' ? address : "127.0.0.1", static_cast<int>(_port),
                          std::strerror(_linkContext->_listenErrno));
    }
    return;
  }
  for (;;) {
    const int n = _linkContext->recv(_inBuffer, kLinkBufferSize);
    if (n >= 1) {
      _lastCommTime = now();
      _lastFrameActive = true;
      // Remembered because a handler called from receiveBytes may reset the link; a different
      // _resets afterwards means that _linkContext was replaced and this loop's state is stale.
      const uint32_t stream = _resets;
      receiveBytes(_inBuffer, n);
      // A damaged frame may have replaced the link.
      if (_resets != stream || _linkContext == nullptr || !_linkContext->_connected) return;
    } else if (_linkContext->_error || !_linkContext->_connected) {
      // No bytes and no error just means the socket had nothing to read, and the pass goes on to
      // sending. An error or a lost peer ends this transport for good, since a failed context is
      // not reused.
      resetLink();
      return;
    }
    if (elapsed(_lastUpdateTime, _objectUpdateInterval)) {
      sendFocusedObjects();
      _lastUpdateTime = now();
    }
    flushOutbox();
    // flushOutbox stamps _lastCommTime when it has bytes to send, so the keep-alive comes after
    // silence in both directions. Posted after the flush, it leaves with the next one.
    if (queuedMessages() == 0 && elapsed(_lastCommTime, _checkDisconnectInterval)) {
      postMessage(kKeepAlive, nullptr, 0);
    }
    // Outside blocking mode one update does one receive and one flush. In blocking mode the loop
    // stays here; after a pass that read something it polls again at once, otherwise it waits up
    // to 10 ms for input.
    if (!_blocking) return;
    if (n < 1) waitForInput(0.01f);
  }
}

void kwDotNetCommunicatorBase::waitForInput(float seconds) {
  if (_linkContext != nullptr && _linkContext->_connected) _linkContext->waitReadable(seconds);
}

// Starts a new peer from a frame boundary. resetLink leaves _outgoingBytes alone, so bytes the
// former peer did not take are discarded here, before a flush could send them to the new one.
void kwDotNetCommunicatorBase::onConnected() {
  _isRecvHeaderFragged = false;
  _isRecvDataFragged = false;
  _outgoingBytes = 0;
  _lastFrameActive = true;
  _blocking = false;
  _lastCommTime = now();
  auto* fresh = Mirabel::kwMirabelMessage::instantiateFromPool(getMemoryPool());
  Core::kwObjectRelease(_recvFragment);
  _recvFragment = fresh;
  if (_messageHandler != nullptr) _messageHandler->clearGroup();
}

// Ends the current stream and prepares a transport that listens at the next update. The receive
// fragment itself survives and loses just its payload, since receiveBytes may still hold a pointer
// to it; spare messages survive as well.
void kwDotNetCommunicatorBase::resetLink() {
  ++_resets;
  Core::kwObjectRelease(_linkContext);
  _linkContext = nullptr;
  Core::kwObject* made = DebugLink::kwDebugTargetContext::getClassMetaSafe()->createInstance(getMemoryPool());
  if (made != nullptr && made->isOfType(DebugLink::kwDebugTargetContext::getClassMetaSafe())) {
    _linkContext = static_cast<DebugLink::kwDebugTargetContext*>(made);
    if (made->isOfType(DebugLink::kwSocketsDebugLinkContext::getClassMetaSafe())) {
      auto* sockets = static_cast<DebugLink::kwSocketsDebugLinkContext*>(made);
      sockets->_port = _port;
      sockets->_bindAddress = _bindAddress;
    }
  } else {
    Core::kwObjectRelease(made);
  }
  Core::kwObjectRelease(_sendFragment);
  _sendFragment = nullptr;
  // Messages meant for the former peer are dropped. _outboxSent counts the emptied slots at the
  // front of that queue, so it has to go back to 0 with it.
  if (_outbox != nullptr) _outbox->removeAll();
  _outboxSent = 0;
  _isRecvHeaderFragged = false;
  _isRecvDataFragged = false;
  if (_recvFragment != nullptr) _recvFragment->freePayload();
  _lastFrameActive = true;
}

namespace {

// How far ahead a run of posts or a flush fetches the messages it will use.
constexpr int kFetchAhead = 8;

// Copies n bytes; the small sizes of most messages with a few fixed-size
// moves (overlapping for sizes between the steps) instead of a call.
inline void copyBytes(uint8_t* to, const uint8_t* from, size_t n) {
  // Example: n = 40 copies bytes 0 to 31 and then 8 to 39; the overlap writes the same values
  // twice, which needs source and target to be separate buffers. Below 4 bytes the loop also
  // covers n = 0.
  if (n > 128) {
    std::memcpy(to, from, n);
  } else if (n > 64) {
    std::memcpy(to, from, 64);
    std::memcpy(to + n - 64, from + n - 64, 64);
  } else if (n > 32) {
    std::memcpy(to, from, 32);
    std::memcpy(to + n - 32, from + n - 32, 32);
  } else if (n > 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace

// Queues one frame with a copy of payload, so the caller may reuse its memory at once. A null
// payload with a positive length sends that many zero bytes. A failure leaves the outbox
// unchanged.
Keel::kwResult kwDotNetCommunicatorBase::postMessage(int kind, const void* payload, int length) {
  if (!isConnected() || _outbox == nullptr || length < 0) return Keel::kFailure;
  Mirabel::kwMirabelMessage* message = nullptr;
  if (!_spare.empty()) {
    message = _spare.back();
    _spare.pop_back();
    // Posts come in runs: fetch the message a few posts ahead (with a small
    // payload it carries) so that a run does not wait on memory.
    const size_t left = _spare.size();
    if (left >= static_cast<size_t>(kFetchAhead)) {
      const char* ahead = reinterpret_cast<const char*>(_spare[left - static_cast<size_t>(kFetchAhead)]);
      __builtin_prefetch(ahead, 1);
      __builtin_prefetch(ahead + 64, 1);
    }
    // Subtracted before reservePayload, which may swap the block for one of another size; the
    // total must lose the amount flushOutbox added.
    _spareBytes -= message->getBlockBytes();
  } else {
    message = Mirabel::kwMirabelMessage::instantiateFromPool(getMemoryPool());
  }
  if (message == nullptr) return Keel::kFailure;
  message->_missingBytes = 0;
  if (!message->reservePayload(length)) {
    message->release();
    return Keel::kFailure;
  }
  if (length > 0) {
    // A kept message's block still holds what it carried last time.
    if (payload != nullptr) {
      copyBytes(message->getPayload(), static_cast<const uint8_t*>(payload), static_cast<size_t>(length));
    } else {
      std::memset(message->getPayload(), 0, static_cast<size_t>(length));
    }
  }
  message->setKind(kind);
  message->setLength(length);
  if (!_outbox->push(message)) {
    message->release();
    return Keel::kFailure;
  }
  return Keel::kSuccess;
}

// Builds namespace^name^type. For namespace ui, name ok and type Button the text is ui^ok^Button,
// 12 characters, and the posted length is 13 because the closing NUL travels too.
Keel::kwResult kwDotNetCommunicatorBase::sendObjectMessage(int kind, Core::kwObject* object, const char* typeName) {
  if (object == nullptr) return Keel::kFailure;
  Core::kwHandleName name;
  if (Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance()) {
    manager->getHandleName(name, object);
  }
  std::string text = name._namespace.getString().c_str();
  text += '^';
  text += name._name.getString().c_str();
  text += '^';
  text += typeName != nullptr && typeName[0] != '\0' ? typeName : object->getTypeName();
  return postMessage(kind, text.c_str(), static_cast<int>(text.size()) + 1);
}

Keel::kwResult kwDotNetCommunicatorBase::sendObjectCreated(Core::kwObject* object, const char* typeName) {
  if (_messageLogging) {
    Core::kwOutput("%s sent %s\n", "Keel::kwResult DotNet::kwDotNetCommunicatorBase::sendObjectCreated(Core::kwObject *, kwString)",
                   typeName != nullptr ? typeName : "");
  }
  // Posted first, so that the tool hears of the object before its field values; the returned
  // result is that of the fields message alone.
  sendObjectMessage(kObjectCreated, object, typeName);
  return sendObjectFields(object);
}

// Sends a full snapshot: handle^type, then ^field^value for the persistent fields in meta order,
// then a container's items. Without a meta object the type is empty and no fields follow.
Keel::kwResult kwDotNetCommunicatorBase::sendObjectFields(Core::kwObject* object) {
  if (object == nullptr) return Keel::kFailure;
  Core::kwMetaObject* meta = object->getMeta();
  std::string text;
  text.reserve(256);
  text += handleTextOf(object);
  text += '^';
  text += meta != nullptr ? meta->getName().c_str() : "";
  const int count = meta != nullptr ? meta->getMetaFieldCount() : 0;
  for (int i = 0; i < count; ++i) {
    Core::kwMetaField* field = meta->getMetaField(i);
    if (field == nullptr || !field->isPersistent()) continue;
    text += '^';
    text += field->_fieldName.c_str();
    text += '^';
    appendFieldValue(text, object, field);
  }
  if (auto* container = dynamic_cast<Core::kwContainer*>(object)) {
    Core::kwStringBuf items(getMemoryPool(), 256);
    container->bufferContainerItems(&items, "^");
    text += items.c_str();
  }
  return postMessage(kObjectFields, text.c_str(), static_cast<int>(text.size()) + 1);
}

Keel::kwResult kwDotNetCommunicatorBase::sendField(Core::kwObject* object, const char* fieldName) {
  if (object == nullptr) return Keel::kFailure;
  Core::kwHandleName name;
  if (Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance()) {
    manager->getHandleName(name, object);
  }
  std::string text = name._namespace.getString().c_str();
  text += '^';
  text += name._name.getString().c_str();
  Core::kwMetaObject* meta = object->getMeta();
  if (Core::kwMetaField* field = meta != nullptr && fieldName != nullptr ? meta->getMetaFieldByName(fieldName) : nullptr) {
    text += '^';
    text += fieldName;
    text += '^';
    appendFieldValue(text, object, field);
  }
  if (_messageLogging) {
    Core::kwOutput("%s sent (%s)\n", "Keel::kwResult DotNet::kwDotNetCommunicatorBase::sendField(const Core::kwObject *, kwString)",
                   text.c_str());
  }
  return postMessage(kObjectFieldChanged, text.c_str(), static_cast<int>(text.size()) + 1);
}

// Refusals of the peer's bytes are warnings: an error would end a smoke run,
// which any local process could then do.
bool kwDotNetCommunicatorBase::rejectLength(int32_t kind, int32_t length) {
  Core::kwReportWarning("DebugLink: a frame of kind %d gives the length %d (accepted: 0 to %d); the link is reset.", kind,
                      length, _maxFrameLength);
  // A wrong length leaves no way to find where the next frame starts, so the whole stream is
  // dropped. The false result tells the caller to stop reading its buffer.
  resetLink();
  return false;
}

// The payload may point straight into the receive buffer, where the next frame's bytes can follow
// it without a NUL. A handler must therefore go by length and copy what it wants to keep after the
// call.
void kwDotNetCommunicatorBase::deliver(int32_t kind, const uint8_t* payload, int32_t length) {
  if (_messageHandler != nullptr) _messageHandler->receiveMessage(kind, length > 0 ? payload : nullptr, length);
}

// Cuts a chunk of the stream into frames, wherever its boundaries fall. Between calls at most one
// frame is unfinished: its header or its payload is in _recvFragment, and _missingBytes counts
// what that part still lacks. A frame lying whole in the chunk is delivered without a copy.
void kwDotNetCommunicatorBase::receiveBytes(const uint8_t* data, int n) {
  if (data == nullptr || n <= 0) return;
  if (_recvFragment == nullptr) {
    _recvFragment = Mirabel::kwMirabelMessage::instantiateFromPool(getMemoryPool());
    if (_recvFragment == nullptr) return;
  }
  Mirabel::kwMirabelMessage* fragment = _recvFragment;
  const uint32_t stream = _resets;
  int used = 0;
  // With 3 header bytes stored, _missingBytes is 5 and new bytes go to offset 3. A chunk of 2
  // leaves 3 missing; a chunk of 20 completes the header and leaves used at 5.
  if (_isRecvHeaderFragged) {
    const int m = fragment->_missingBytes;
    if (n < m) {
      std::memcpy(fragment->_header + (Mirabel::kHeaderSize - m), data, static_cast<size_t>(n));
      fragment->_missingBytes -= n;
      return;
    }
    std::memcpy(fragment->_header + (Mirabel::kHeaderSize - m), data, static_cast<size_t>(m));
    _isRecvHeaderFragged = false;
    used = m;
    const int32_t length = fragment->getLength();
    if (!acceptLength(fragment->getKind(), length)) return;
    fragment->_missingBytes = length;
    // Set for length 0 too: the next branch then finds nothing missing and delivers the empty
    // frame at once.
    _isRecvDataFragged = true;
    if (!fragment->allocatePayload(length)) {
      Core::kwReportWarning("DebugLink: no memory for a frame of %d bytes; the link is reset.", length);
      resetLink();
      return;
    }
  }
  if (_isRecvDataFragged) {
    const int32_t length = fragment->getLength();
    const int m = fragment->_missingBytes;
    if (n - used < m) {
      std::memcpy(fragment->getPayload() + (length - m), data + used, static_cast<size_t>(n - used));
      fragment->_missingBytes -= n - used;
      return;
    }
    if (m > 0) {
      std::memcpy(fragment->getPayload() + (length - m), data + used, static_cast<size_t>(m));
      used += m;
    }
    _isRecvDataFragged = false;
    // Hold the fragment: the handler may reset the link meanwhile.
    fragment->addRefInternal();
    deliver(fragment->getKind(), fragment->getPayload(), length);
    fragment->freePayload();
    fragment->release();
    if (_resets != stream || _recvFragment != fragment) return;
  }
  while (n - used > 0) {
    const int r = n - used;
    const uint8_t* p = data + used;
    if (r < Mirabel::kHeaderSize) {
      // Too few bytes to know the length, so they wait in the fragment's header; 3 bytes here
      // leave 5 missing.
      std::memcpy(fragment->_header, p, static_cast<size_t>(r));
      fragment->_missingBytes = Mirabel::kHeaderSize - r;
      _isRecvHeaderFragged = true;
      return;
    }
    const int32_t kind = Mirabel::readWord(p);
    const int32_t length = Mirabel::readWord(p + 4);
    if (!acceptLength(kind, length)) return;
    // The header is taken off r instead of added to length, so a huge length cannot overflow the
    // sum. With r = 50 and length 100, 42 payload bytes are stored and 58 stay missing.
    if (r - Mirabel::kHeaderSize < length) {
      if (!fragment->allocatePayload(length)) {
        Core::kwReportWarning("DebugLink: no memory for a frame of %d bytes; the link is reset.", length);
        resetLink();
        return;
      }
      std::memcpy(fragment->getPayload(), p + Mirabel::kHeaderSize, static_cast<size_t>(r - Mirabel::kHeaderSize));
      fragment->setKind(kind);
      fragment->setLength(length);
      fragment->_missingBytes = length - (r - Mirabel::kHeaderSize);
      _isRecvDataFragged = true;
      return;
    }
    used += length + Mirabel::kHeaderSize;
    deliver(kind, p + Mirabel::kHeaderSize, length);
    // The handler may have replaced the link (and with it this stream).
    if (_resets != stream || _recvFragment != fragment) return;
  }
}

// Fills the send buffer once and offers it to the socket once, so a long outbox drains over
// several flushes. Bytes the socket did not take stay in front of new frames.
void kwDotNetCommunicatorBase::flushOutbox() {
  // The rest of a split message goes first, since the peer counts the bytes after its header as
  // payload. With length 150 and 58 missing, copying resumes at offset 92. If the rest still does
  // not fit, no new message is started.
  if (_sendFragment != nullptr) {
    Mirabel::kwMirabelMessage* fragment = _sendFragment;
    const int m = fragment->_missingBytes;
    const int length = fragment->getLength();
    const int s = kLinkBufferSize - _outgoingBytes;
    const uint8_t* payload = fragment->getPayload();
    if (m > s) {
      if (payload != nullptr) std::memcpy(_outBuffer + _outgoingBytes, payload + (length - m), static_cast<size_t>(s));
      _outgoingBytes += s;
      fragment->_missingBytes -= s;
    } else {
      if (payload != nullptr && m > 0) {
        std::memcpy(_outBuffer + _outgoingBytes, payload + (length - m), static_cast<size_t>(m));
      }
      _outgoingBytes += m;
      Core::kwObjectRelease(_sendFragment);
      _sendFragment = nullptr;
    }
  }
  // Messages are taken from the front in order. A taken message's slot is
  // emptied at once; the empty slots leave the front together, once they
  // are at least as many as the messages behind them (so a long queue is
  // not moved on every flush).
  int taken = _outboxSent;
  const int queued = _outbox != nullptr ? _outbox->getCount() : 0;
  Core::kwObject** queue = queued > 0 ? _outbox->getData() : nullptr;
  while (taken < queued && kLinkBufferSize - _outgoingBytes >= Mirabel::kHeaderSize && _sendFragment == nullptr) {
    // The messages a few places on, with the small payloads they carry.
    if (taken + kFetchAhead < queued) {
      const char* ahead = reinterpret_cast<const char*>(queue[taken + kFetchAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    // The outbox's reference passes to this flush.
    auto* message = static_cast<Mirabel::kwMirabelMessage*>(queue[taken]);
    queue[taken++] = nullptr;
    const int length = message->getLength();
    const int free = kLinkBufferSize - _outgoingBytes;
    const uint8_t* payload = message->getPayload();
    uint8_t* out = _outBuffer + _outgoingBytes;
    std::memcpy(out, message->_header, Mirabel::kHeaderSize);
    if (length + Mirabel::kHeaderSize > free) {
      // With 100 bytes free and length 150, the header and 92 payload bytes go in now and 58 stay
      // missing; with exactly 8 free, part is 0.
      const int part = free - Mirabel::kHeaderSize;
      if (payload != nullptr && part > 0) copyBytes(out + Mirabel::kHeaderSize, payload, static_cast<size_t>(part));
      _outgoingBytes += Mirabel::kHeaderSize + part;
      message->_missingBytes = length - part;
      _sendFragment = message;  // takes the reference
      break;
    }
    if (length > 0 && payload != nullptr) copyBytes(out + Mirabel::kHeaderSize, payload, static_cast<size_t>(length));
    _outgoingBytes += length + Mirabel::kHeaderSize;
    // A message nobody else holds is kept for a later post.
    const size_t block = message->getBlockBytes();
    // One reference means this flush is the last holder, so postMessage may overwrite the message
    // later. Spares are limited in number and in pool bytes; an inline payload adds 0 bytes.
    if (message->getRefCount() == 1 && _spare.size() < kSpareMessages && _spareBytes + block <= kSpareBytes) {
      _spareBytes += block;
      _spare.push_back(message);
    } else {
      message->release();
    }
  }
  // With 100 queued and 30 taken, 70 remain and the slots stay; after 30 more, 60 are taken
  // against 40, and the 40 move to the front in one step.
  if (taken == queued || taken >= queued - taken) {
    _outbox->dropEmptyFront(taken);
    _outboxSent = 0;
  } else {
    _outboxSent = taken;
  }
  if (_outgoingBytes >= 1 && _linkContext != nullptr) {
    _lastCommTime = now();
    const int sent = _linkContext->send(_outBuffer, _outgoingBytes);
    if (sent >= 1) {
      _outgoingBytes -= sent;
      // The ranges overlap when less than half was sent, hence memmove: with 1000 bytes waiting
      // and 400 sent, 600 move down by 400.
      if (_outgoingBytes > 0) std::memmove(_outBuffer, _outBuffer + sent, static_cast<size_t>(_outgoingBytes));
    }
  }
}

// Objects are looked up by name on each round, so no pointer is kept between rounds; a name that
// is unqualified or finds no object is passed over, and the others are still sent.
void kwDotNetCommunicatorBase::sendFocusedObjects() {
  if (_messageHandler == nullptr || _messageHandler->_focusedObjectsList == nullptr) return;
  Core::kwStringRefList* list = _messageHandler->_focusedObjectsList;
  Core::kwObjectHandleManager* manager = Core::kwObjectHandleManager::findInstance();
  if (manager == nullptr) return;
  for (int i = 0; i < list->getCount(); ++i) {
    const char* text = (*list)[i].c_str();
    if (!Core::kwHandleName::isQualified(text)) continue;
    const Core::kwHandleName name(text);
    if (Core::kwObject* object = manager->get(name)) sendObjectFields(object);
  }
}

KW_REGISTER_CLASS(kwDotNetCommunicatorBase, KW_FIELDS_kwDotNetCommunicatorBase)

}  // namespace DotNet

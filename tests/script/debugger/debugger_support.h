#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/object/containers/smart_pointer.h"
#include "script/debugger/debugger/dotnet_communicator.h"
#include "script/debugger/link/debug_link_context.h"
#include "script/debugger/link/mirabel_message.h"
#include "script/debugger/live_edit/communicator.h"
#include "script/debugger/live_edit/message_handler.h"
#include "tests/script/interpreter/interpreter_support.h"
#include "tests/support/report_capture.h"

// Shared pieces of the debug-link tests.
//
// The development tool is played by code of the tests' own: an independent
// frame encoder and decoder (kind and length as little-endian bytes, then
// the payload) and a FakeTool that reads what the game sends and answers
// through a scripted responder. A FakeLink stands for the transport: a
// connected target that hands sent bytes to its tool (at most sendLimit
// bytes per send) and gives back the tool's answers on receive. A FakeClock
// steps by hand, and by `autoStep` on every reading.

namespace kwtest {

struct Frame {
  int32_t kind = 0;
  std::string payload;  // raw bytes
  // The text fields of a text payload (up to its NUL), split at "^".
  std::vector<std::string> fields() const;
  std::string text() const;
};

std::string encodeFrame(int32_t kind, const std::string& payload);
// A text payload: the text and its NUL.
std::string textFrame(int32_t kind, const std::string& text);

class FrameDecoder {
 public:
  void feed(const uint8_t* data, size_t size);
  std::vector<Frame> frames;
  size_t pending() const { return _buffer.size(); }

 private:
  std::string _buffer;
};

class FakeClock : public DotNet::kwLinkClock {
 public:
  float nowSeconds() override {
    const float now = seconds;
    seconds += autoStep;
    return now;
  }
  float seconds = 100.0f;
  float autoStep = 0.0f;
};

class FakeTool;

class kwtestFakeLink : public DebugLink::kwDebugTargetContext {
  KW_CLASS(kwtestFakeLink, DebugLink::kwDebugTargetContext, KW_NO_FIELDS)
  kwtestFakeLink() = default;
  Keel::kwResult open(int mode, const char* host) override;
  int send(const void* data, int length) override;
  int recv(void* buffer, int size) override;
  Keel::kwResult close() override;

  FakeTool* tool = nullptr;
  int sendLimit = -1;  // bytes taken per send; -1: all
  std::string sent;    // everything taken
  std::vector<int> sends;  // bytes taken by each send
  std::string incoming;    // for the game to receive
  bool acceptOnListen = true;
};

class FakeTool {
 public:
  using Responder = std::function<void(FakeTool& tool, const Frame& frame)>;
  void onBytes(const uint8_t* data, size_t size);
  // Queues a frame for the game.
  void send(int32_t kind, const std::string& text) { link->incoming += textFrame(kind, text); }
  void sendRaw(const std::string& bytes) { link->incoming += bytes; }
  // kind 8 on an object: ns^name^field^value.
  void setField(const std::string& ns, const std::string& name, const std::string& field, const std::string& value) {
    send(8, ns + "^" + name + "^" + field + "^" + value);
  }
  // The type sent with kind 4 for the object ns^name.
  std::string typeOf(const std::string& ns, const std::string& name) const;
  // The frames of a kind, in order.
  std::vector<Frame> ofKind(int32_t kind) const;
  // Handle texts of objects whose `_finished` arrived, with their type.
  std::vector<std::pair<std::string, std::string>> finished;

  kwtestFakeLink* link = nullptr;
  FrameDecoder decoder;
  Responder responder;
  std::map<std::string, std::string> types;             // "ns^name" -> type
  std::map<std::string, std::vector<std::string>> fieldsOf;  // "ns.name" -> kind 10 fields
};

// A communicator over a FakeLink with a FakeTool and a FakeClock, connected.
template <class C>
struct Linked {
  Linked() {
    C* made = C::instantiateFromPool(nullptr);
    comm = made;
    made->release();
    comm->setClock(&clock);
    comm->_active = true;
    link = kwtestFakeLink::instantiateFromPool(nullptr);
    link->_connected = true;
    link->tool = &tool;
    tool.link = link;
    comm->_linkContext = link;  // takes the creation reference
    comm->onConnected();
  }
  ~Linked() = default;
  Linked(const Linked&) = delete;
  Linked& operator=(const Linked&) = delete;
  // Delivers queued tool bytes and flushes replies.
  void pump(int times = 1) {
    for (int i = 0; i < times; ++i) comm->updateLink();
  }
  Core::kwSmartPointer<C> comm;
  kwtestFakeLink* link = nullptr;  // owned by the communicator
  FakeTool tool;
  FakeClock clock;
};

// An engine class for field texts and changes:
//   _count int, _hidden int (not persistent), _next object ref (kwtestItem),
//   _values memory block of ints, _bytes memory block of bytes,
//   _triple int[3], _flag bool.
class kwtestItem;
#define KW_FIELDS_kwtestItem(F)                                                                         \
  F(_count, ::Core::kwIntMetaField)                                                                     \
  F(_hidden, ::Core::kwIntMetaField, ::Core::kwNotPersistent())                                         \
  F(_next, ::Core::kwObjectRefMetaField, ::Core::kwRefersTo<::kwtest::kwtestItem>())                    \
  F(_values, ::Core::kwMemoryRefMetaField, ::Core::kwElementsOf<::Core::kwIntMetaField>(), ::Core::kwDestruct()) \
  F(_bytes, ::Core::kwMemoryRefMetaField, ::Core::kwElementsOf<::Core::kwUnsignedCharMetaField>(),       \
    ::Core::kwDestruct())                                                                               \
  F(_triple, ::Core::kwIntArrayMetaField, ::Core::kwNum{3})                                             \
  F(_flag, ::Core::kwBoolMetaField)

class kwtestItem : public Core::kwObject {
  KW_CLASS(kwtestItem, Core::kwObject, KW_FIELDS_kwtestItem)
  kwtestItem() = default;
  int32_t _count = 0;
  int32_t _hidden = 0;
  kwtestItem* _next = nullptr;
  Core::kwMemory _values;
  Core::kwMemory _bytes;
  int32_t _triple[3] = {};
  bool _flag = false;
};

class kwtestOther : public Core::kwObject {
  KW_CLASS(kwtestOther, Core::kwObject, KW_NO_FIELDS)
  kwtestOther() = default;
};

// Binds object to ns.name (the binding holds it).
void bindObject(Core::kwObject* object, const char* ns, const char* name);
Core::kwObject* lookUp(const char* ns, const char* name);

// Whether a captured report's text contains part.
bool reported(const Core::kwReportCapture& capture, const char* part);

// A callback that records every event and vetoes the "before" kinds in veto.
class kwtestRecorder : public Mirabel::kwMirabelBaseCallback {
  KW_CLASS(kwtestRecorder, Mirabel::kwMirabelBaseCallback, KW_NO_FIELDS)
  kwtestRecorder() = default;
  void operator()(Mirabel::kwMirabelCallbackArgs* args) override;
  struct Event {
    int kind;
    Core::kwObject* object;
    std::string text;
    std::string field;
  };
  std::vector<Event> events;
  std::vector<int> veto;
};

// Tool messages: continue (ends the break), and a message that is dropped
// by preprocess.
class kwtestContinue : public DotNet::kwDotNetMessage {
  KW_CLASS(kwtestContinue, DotNet::kwDotNetMessage, KW_NO_FIELDS)
  kwtestContinue() = default;
  bool processAtBreakpoint(DotNet::kwDebugLinkDebugger*, DotNet::DotNetMethodCall*, DotNet::DotNetThread*) override {
    return false;
  }
};

// A debug-link communicator as the tool meets it: answers the handshake for
// version (and, from 2, the initial stop with _watchedFrame0 = 0), and
// continues every break with a kwtestContinue it creates.
struct DebugSession : Linked<DotNet::kwDotNetCommunicator> {
  explicit DebugSession(int version);
  DotNet::kwDebugLinkDebugger* debugger() const { return comm->_debugger; }
  int version;
  int breaks = 0;        // states received at breakpoints (or user breaks)
  int continues = 0;     // continue messages sent
  bool answer = true;    // answer the handshake at all
  std::function<void(FakeTool&)> atBreak;  // extra requests before continuing
};

}  // namespace kwtest

#pragma once

#include <cstdint>

#include "online/sdk/nhCore/nh_creator.h"
#include "online/sdk/nhCore/nh_ref_counted.h"
#include "online/sdk/nhLobbyCommon/nh_task_result.h"
#include "online/sdk/nhSocket/nh_common_addr.h"

class nhBitBuffer;

// The description of a game that the LAN discovery server announces. A title
// id of 666 marks a game info that was never filled in.
//
// Serialised form in a bit buffer (codes only in typed buffers):
//   code 8, title id (32 bits) | code 21, session id (64 bits) |
//   code 21, key (128 bits) | the host address's 37-byte form (296 bits)
class nhGameInfo : public nhRefCounted {
 public:
  static constexpr uint32_t kUninitialisedTitle = 666;
  static constexpr uint32_t kKeyLength = 16;

  nhGameInfo();

  virtual bool serialize(nhBitBuffer* buffer) const;
  // Replaces every field on success; unchanged (with "Deserialization
  // failed") on any failure.
  virtual bool deserialize(const nhCommonAddr* own, nhBitBuffer* buffer);

  uint32_t getTitleID() const;
  void setTitleID(uint32_t titleID) { _titleID = titleID; }
  const nhSessionID& getSessionID() const { return _sessionID; }
  void setSessionID(const nhSessionID& id) { _sessionID = id; }
  const uint8_t* getKey() const { return _key; }
  void setKey(const uint8_t key[kKeyLength]);
  const nhReference<nhCommonAddr>& getHostAddress() const { return _hostAddress; }
  void setHostAddress(nhCommonAddr* address) { _hostAddress = address; }

 private:
  uint32_t _titleID = kUninitialisedTitle;
  nhSessionID _sessionID;
  uint8_t _key[kKeyLength];
  nhReference<nhCommonAddr> _hostAddress;
};

// The singleton that makes game-info objects of the class the embedding
// layer registered (once, with NH_REGISTER_GAME_INFO_CLASS).
class nhGameInfoFactoryImpl {
 public:
  nhGameInfoFactoryImpl() = default;
  virtual ~nhGameInfoFactoryImpl();
  nhGameInfoFactoryImpl(const nhGameInfoFactoryImpl&) = delete;
  nhGameInfoFactoryImpl& operator=(const nhGameInfoFactoryImpl&) = delete;

  // Takes the creator; a second one is refused (with a warning) and deleted.
  void setClass(nhCreator<nhGameInfo>* creator);
  // A new game info of the registered class (plain nhGameInfo without one).
  nhGameInfo* create();
  bool hasClass() const { return _creator != nullptr; }

 private:
  nhCreator<nhGameInfo>* _creator = nullptr;
};

class nhGameInfoFactory {
 public:
  static void setClass(nhCreator<nhGameInfo>* creator);
  static nhGameInfo* create();
};

#define NH_REGISTER_GAME_INFO_CLASS(T) nhGameInfoFactory::setClass(nhNew<nhCreatorImpl<nhGameInfo, T>>())

#pragma once

// Message kinds of the debug link (kind word of a frame). Text payloads
// end with a NUL counted in the length; their fields are separated by "^".

namespace DotNet {

enum kwLiveEditKind : int {
  kObjectFocused = 1,
  kObjectUnFocused = 2,
  kObjectCreated = 4,
  kObjectDestroyed = 5,
  kObjectNameChanged = 6,
  kObjectTypeChanged = 7,
  kObjectFieldChanged = 8,
  kObjectFields = 10,
  kRequestObject = 11,
  kUnknownObject = 15,
  kKeepAlive = 17,
  kSpawnObject = 19,
  kCallFunction = 25,
  kExposedFunctions = 27,
  kBinaryDataChanged = 29,
  kBeginGroup = 30,
  kEndGroup = 31,
  kUnknownType = 32,
  kTypeDescription = 33,
  kDescribeType = 34,
  kFunctionNotFound = 35,
  kCreateFailed = 36,
  kContainerChangeFailed = 37,
  kObjectItemRemoved = 38,
  kItemRemoveFailed = 39,
};

}  // namespace DotNet

#pragma once

#include "components/component/transform_component.h"
#include "framework/systems_level/camera_system.h"

// Sent to a transform's own entity when the scale of a valid transform
// changes.
class MessageScaleUpdated : public Message {
  KW_CLASS(MessageScaleUpdated, Message, KW_NO_FIELDS)
 public:
  explicit MessageScaleUpdated(Core::kwMemoryPool* pool = nullptr) : Message(pool) {}
};

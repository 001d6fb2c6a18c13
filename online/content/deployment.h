#pragma once

// The content deployment manager with the emergency message and the
// notifications modules that the layer starts beside it.

#include "online/content/deployment_manager.h"
#include "online/content/emergency_messages.h"
#include "online/content/local_notification.h"
#include "online/content/notifications.h"

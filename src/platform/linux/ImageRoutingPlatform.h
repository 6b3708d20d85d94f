#pragma once

// The image routing is the same on every system and lives in images/; this
// name stays for code written before it moved.
#include "platform/images/ImageRoutingPlatform.h"

#pragma once

// The operating-system side of the platform services for the system this
// build is for. Both implementations define vantrel::SystemPlatform; code
// above the platform includes this header and never a system header.

#ifdef _WIN32
#include "platform/windows/SystemPlatform.h"
#else
#include "platform/linux/SystemPlatform.h"
#endif

// The one place that names the platform's log and trace interfaces. The build
// picks the backend at link time: the device's own liblog and libcutils, or
// the host stand-in library that mirrors their interface.
#ifndef VORN_OSUTILS_PLATFORM_H
#define VORN_OSUTILS_PLATFORM_H

#if defined(VORN_PLATFORM_ANDROID)
#include <android/log.h>
#include <cutils/trace.h>
#else
#include "vorn/hostplatform.h"
#endif

#endif  // VORN_OSUTILS_PLATFORM_H

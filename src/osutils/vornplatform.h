// The one place that names the platform's log and trace interfaces. The build
// picks the backend at link time: the device's own liblog and libcutils, or
// the host stand-in library that mirrors their interface.
#ifndef VORN_OSUTILS_PLATFORM_H
#define VORN_OSUTILS_PLATFORM_H

#if defined(VORN_PLATFORM_ANDROID)
#include <android/log.h>
#include <cutils/trace.h>

// libcutils exports the slice bodies but its header declares them only inside
// its inline wrappers, which also test a compile-time tag. The library checks
// the enabled categories itself, so it calls the bodies directly.
extern "C" {
void atrace_begin_body(const char* name);
void atrace_end_body(void);
}
#else
#include "vorn/hostplatform.h"
#endif

#endif  // VORN_OSUTILS_PLATFORM_H

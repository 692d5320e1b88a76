// The floating-point mode a call computes in, whatever mode its caller's
// thread is in.
//
// The tables and the log lines are defined in single precision rounding to
// nearest, with subnormal numbers kept. A caller may run in another mode: a
// different rounding direction (fesetround), or flush-to-zero and
// denormals-are-zero, which every program linked with -ffast-math sets at
// start. The guard puts the default mode in place for the call and gives the
// caller's back when it ends. Reading the mode costs a few cycles; it is
// written only when it differs from the default, since a write of the
// control register waits for the operations in flight on some cores.
//
// On x86-64 the mode is held twice: in MXCSR for the SSE arithmetic (powf
// and the library's own) and in the x87 control word, whose rounding
// direction the C library's printf follows when it prints %f. On aarch64 it
// is FPCR (rounding direction, flush-to-zero, default NaN, trap enables).
#ifndef VORN_SWPROCESS_FPENV_H
#define VORN_SWPROCESS_FPENV_H

#include <stdint.h>

namespace Vorn {

#if defined(__x86_64__)
// Round to nearest, every exception masked, FTZ and DAZ off: the control
// bits (6 to 15) of MXCSR at process start. Bits 0 to 5 are the sticky flags.
constexpr uint32_t kMxcsrControlMask = 0xFFC0u;
constexpr uint32_t kMxcsrFlagMask = 0x003Fu;
constexpr uint32_t kMxcsrDefault = 0x1F80u;
// Round to nearest, 64-bit significand, every exception masked.
constexpr uint16_t kX87ControlDefault = 0x037Fu;

class DefaultFloatMode {
public:
    DefaultFloatMode() {
        __asm__ volatile("stmxcsr %0" : "=m"(mxcsr_));
        __asm__ volatile("fnstcw %0" : "=m"(x87Control_));
        if ((mxcsr_ & kMxcsrControlMask) != kMxcsrDefault) {
            uint32_t mode = (mxcsr_ & kMxcsrFlagMask) | kMxcsrDefault;
            __asm__ volatile("ldmxcsr %0" : : "m"(mode) : "memory");
        }
        if (x87Control_ != kX87ControlDefault) {
            uint16_t control = kX87ControlDefault;
            __asm__ volatile("fldcw %0" : : "m"(control) : "memory");
        }
    }
    // The caller's control bits come back; the flags the call raised stay
    // raised, as they would had the mode needed no change.
    ~DefaultFloatMode() {
        if ((mxcsr_ & kMxcsrControlMask) != kMxcsrDefault) {
            uint32_t now = 0;
            __asm__ volatile("stmxcsr %0" : "=m"(now));
            uint32_t mode = mxcsr_ | (now & kMxcsrFlagMask);
            __asm__ volatile("ldmxcsr %0" : : "m"(mode) : "memory");
        }
        if (x87Control_ != kX87ControlDefault) {
            __asm__ volatile("fldcw %0" : : "m"(x87Control_) : "memory");
        }
    }
    DefaultFloatMode(const DefaultFloatMode&) = delete;
    DefaultFloatMode& operator=(const DefaultFloatMode&) = delete;

private:
    uint32_t mxcsr_ = 0;
    uint16_t x87Control_ = 0;
};
#elif defined(__aarch64__)
// FPCR 0: round to nearest, no flush-to-zero, NaNs propagated, no traps.
// FPSR, which holds the sticky flags, is left alone.
class DefaultFloatMode {
public:
    DefaultFloatMode() {
        __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr_));
        if (fpcr_ != 0) __asm__ volatile("msr fpcr, %0" : : "r"(uint64_t{0}) : "memory");
    }
    ~DefaultFloatMode() {
        if (fpcr_ != 0) __asm__ volatile("msr fpcr, %0" : : "r"(fpcr_) : "memory");
    }
    DefaultFloatMode(const DefaultFloatMode&) = delete;
    DefaultFloatMode& operator=(const DefaultFloatMode&) = delete;

private:
    uint64_t fpcr_ = 0;
};
#else
// Other targets keep the caller's mode (WebAssembly has only round to
// nearest, without flush to zero). A user-provided constructor: the guard is
// still a variable the compiler does not call unused.
class DefaultFloatMode {
public:
    DefaultFloatMode() {}
    DefaultFloatMode(const DefaultFloatMode&) = delete;
    DefaultFloatMode& operator=(const DefaultFloatMode&) = delete;
};
#endif

}  // namespace Vorn

#endif  // VORN_SWPROCESS_FPENV_H

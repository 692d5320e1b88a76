/*
 * libvornswprocessalgo: software post-processing of the 8-bit luma plane of
 * a camera frame (adaptive and fixed global tone mapping, local tone mapping
 * pass-through).
 *
 * This header is the whole public interface. It is valid C (C99 or later)
 * and C++ (C++11 or later); in C++ the records live in namespace Vorn.
 * The records cross the library boundary by pointer, so their binary layout
 * is part of the interface and is pinned by the static assertions below.
 */
#ifndef VORN_SWPROCESSALGO_H
#define VORN_SWPROCESSALGO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VORN_SWPA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VORN_SWPA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(__GNUC__)
#define VORN_SWPA_EXPORT __attribute__((visibility("default")))
#else
#define VORN_SWPA_EXPORT
#endif

#ifdef __cplusplus
namespace Vorn {
#endif

/* Both enumerations are exactly 32 bits wide. In C they are plain integer
 * typedefs so that any 32-bit value a caller stores is well defined. */
#ifdef __cplusplus
enum SWAlgoType : uint32_t {
    SWAlgoGTM = 0, /* global tone mapping, parameters in SWProcGTMParams */
    SWAlgoLTM = 1  /* local tone mapping, parameters in SWProcLTMParams */
};

enum SWResult : int32_t {
    SWResultSuccess = 0,   /* carried out; the destination plane holds the result */
    SWResultFailed = 1,    /* fixed GTM with gamma <= 0: mapped with exponent 1.0 */
    SWResultInvalidArg = 4 /* rejected; no pixel was written */
};
#else
typedef uint32_t SWAlgoType;
enum { SWAlgoGTM = 0, SWAlgoLTM = 1 };

typedef int32_t SWResult;
enum { SWResultSuccess = 0, SWResultFailed = 1, SWResultInvalidArg = 4 };
#endif

/* On a target with 32-bit pointers (WebAssembly's wasm32) each pointer is
 * followed by four reserved bytes, so that every record keeps the one layout
 * pinned below; on 64-bit targets this adds nothing. */
#if UINTPTR_MAX == 0xFFFFFFFFu
#define VORN_SWPA_POINTER_PAD(name) uint8_t name[4];
#else
#define VORN_SWPA_POINTER_PAD(name)
#endif

/* The size the entry point demands in SWAlgoRequest.paramSize. */
#define VORN_SW_PARAM_SIZE 208u

/* One plane of 8-bit samples. Pixel (r, c) is the byte at
 * buffer + r * stride + c (the row offset a signed 64-bit product). */
/* clang-format off */ /* the field comments line up as a layout table */
typedef struct SWProcImage {
    int32_t width;            /* pixels per row */
    int32_t height;           /* number of rows */
    uint8_t reserved0[16];    /* never read nor written by the library */
    uint8_t* buffer;          /* first byte of row 0 */
    VORN_SWPA_POINTER_PAD(bufferPad)
    int32_t stride;           /* bytes from the start of one row to the next */
    uint8_t reserved1[52];    /* never read nor written by the library */
} SWProcImage;

/* Parameters of an SWAlgoGTM request. */
typedef struct SWProcGTMParams {
    int32_t inPlace;          /* nonzero: overwrite input; 0: write output */
    uint8_t reserved0[4];
    SWProcImage input;
    SWProcImage output;       /* only buffer is read; laid out like input */
    int32_t adaptive;         /* 1 selects the adaptive flavour */
    int32_t fixed;            /* 1 selects the fixed flavour if adaptive != 1 */
    float gamma;              /* fixed flavour only */
    float gain;               /* fixed flavour only */
    uint8_t reserved1[8];
} SWProcGTMParams;

/* Parameters of an SWAlgoLTM request (validated, reported, plane passed through). */
typedef struct SWProcLTMParams {
    int32_t inPlace;
    uint8_t reserved0[4];
    SWProcImage input;
    SWProcImage output;
    float contrastFactor;     /* rejected when <= 0 */
    float normalizedGrayPoint;/* rejected when <= 0 */
    float clipLimit;          /* rejected when <= 0 */
    int32_t gridX;            /* rejected when < 1 */
    int32_t gridY;            /* rejected when < 1 */
    uint8_t reserved1[4];
} SWProcLTMParams;

/* The argument of SWAlgoProcess. */
typedef struct SWAlgoRequest {
    void* params;             /* SWProcGTMParams or SWProcLTMParams */
    VORN_SWPA_POINTER_PAD(paramsPad)
    uint32_t paramSize;       /* must be 208 */
    SWAlgoType algoType;
} SWAlgoRequest;
/* clang-format on */

VORN_SWPA_STATIC_ASSERT(sizeof(SWAlgoRequest) == 16, "SWAlgoRequest is 16 bytes");
VORN_SWPA_STATIC_ASSERT(offsetof(SWAlgoRequest, params) == 0, "params at 0");
VORN_SWPA_STATIC_ASSERT(offsetof(SWAlgoRequest, paramSize) == 8, "paramSize at 8");
VORN_SWPA_STATIC_ASSERT(offsetof(SWAlgoRequest, algoType) == 12, "algoType at 12");
VORN_SWPA_STATIC_ASSERT(sizeof(SWAlgoType) == 4, "SWAlgoType is 32-bit");
VORN_SWPA_STATIC_ASSERT(sizeof(SWResult) == 4, "SWResult is 32-bit");

VORN_SWPA_STATIC_ASSERT(sizeof(SWProcImage) == 88, "SWProcImage is 88 bytes");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcImage, width) == 0, "width at 0");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcImage, height) == 4, "height at 4");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcImage, reserved0) == 8, "reserved at 8");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcImage, buffer) == 24, "buffer at 24");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcImage, stride) == 32, "stride at 32");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcImage, reserved1) == 36, "reserved at 36");

VORN_SWPA_STATIC_ASSERT(sizeof(SWProcGTMParams) == 208, "SWProcGTMParams is 208 bytes");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, inPlace) == 0, "inPlace at 0");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, reserved0) == 4, "reserved at 4");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, input) == 8, "input at 8");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, output) == 96, "output at 96");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, adaptive) == 184, "adaptive at 184");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, fixed) == 188, "fixed at 188");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, gamma) == 192, "gamma at 192");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, gain) == 196, "gain at 196");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcGTMParams, reserved1) == 200, "reserved at 200");

VORN_SWPA_STATIC_ASSERT(sizeof(SWProcLTMParams) == 208, "SWProcLTMParams is 208 bytes");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, inPlace) == 0, "inPlace at 0");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, input) == 8, "input at 8");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, output) == 96, "output at 96");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, contrastFactor) == 184, "contrastFactor at 184");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, normalizedGrayPoint) == 188,
                        "normalizedGrayPoint at 188");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, clipLimit) == 192, "clipLimit at 192");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, gridX) == 196, "gridX at 196");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, gridY) == 200, "gridY at 200");
VORN_SWPA_STATIC_ASSERT(offsetof(SWProcLTMParams, reserved1) == 204, "reserved at 204");

#ifdef __cplusplus
} /* namespace Vorn */
extern "C" {
#endif

/* Runs one request synchronously on the caller's thread. Thread-safe as long
 * as concurrent calls do not write planes that another call touches. */
#ifdef __cplusplus
VORN_SWPA_EXPORT Vorn::SWResult SWAlgoProcess(Vorn::SWAlgoRequest* request);
#else
VORN_SWPA_EXPORT SWResult SWAlgoProcess(SWAlgoRequest* request);
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VORN_SWPROCESSALGO_H */

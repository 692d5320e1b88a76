/* The bytes one SWAlgoProcess request may read and write around a plane's
 * first byte, as the operators define them. Every buffer the tool, the
 * GStreamer element and their tests hand to the library is sized (or, for a
 * buffer someone else allocated, checked) from this one function:
 *
 *   GTM (algoType 0): the pixels, the first width bytes of every row, so
 *       (height - 1) x stride + width bytes for a positive stride; the bytes
 *       between width and stride are never touched.
 *   LTM (algoType 1): whole rows, height x |stride| bytes, the padding of
 *       every row included (the last row's too), whatever the width.
 *
 * Header-only C, so that the C element and the C++ tool share it. */
#ifndef VORN_PLANE_EXTENT_H
#define VORN_PLANE_EXTENT_H

#include <stdint.h>

/* [low, low + length) relative to the plane's buffer pointer; low is below
 * zero only for a negative stride. length 0: the request touches nothing. */
typedef struct VornPlaneExtent {
    int64_t low;
    uint64_t length;
} VornPlaneExtent;

/* algoType as SWAlgoType numbers it: 0 GTM, 1 LTM (anything else touches
 * nothing: the library rejects it). */
static inline VornPlaneExtent VornPlaneExtentOf(uint32_t algoType, int32_t width, int32_t height,
                                                int32_t stride) {
    VornPlaneExtent extent = {0, 0};
    if (height < 1) return extent;
    if (algoType == 0u) {
        if (width < 1) return extent;
        const int64_t lastRow = (int64_t)(height - 1) * stride;
        extent.low = lastRow < 0 ? lastRow : 0;
        extent.length = (uint64_t)((lastRow < 0 ? 0 : lastRow) + width - extent.low);
    } else if (algoType == 1u) {
        const int64_t magnitude = stride < 0 ? -(int64_t)stride : (int64_t)stride;
        extent.low = stride < 0 ? (int64_t)(height - 1) * stride : 0;
        extent.length = (uint64_t)height * (uint64_t)magnitude;
    }
    return extent;
}

#endif /* VORN_PLANE_EXTENT_H */

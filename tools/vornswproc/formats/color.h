// Luma planes of colour images, full-range BT.601 YCbCr.
//
// Only the luma plane is tone-mapped. Under full-range BT.601, changing Y
// with Cb and Cr held shifts R, G and B by the same amount, so a pixel's new
// colour is its old colour plus (new Y - exact old Y). The exact old Y is
// kept in thousandths; rounding it half down and the shifted colour half up
// makes an unchanged luma give back the original bytes exactly.
#ifndef VORNSWPROC_COLOR_H
#define VORNSWPROC_COLOR_H

#include <cstdint>
#include <vector>

#include "formats/image_io.h"

namespace VornTool {

// Extracts the luma plane of an image (rows packed, pitch = width). For gray
// and gray+alpha images it is the gray channel.
void ExtractLuma(const Image& image, std::vector<uint8_t>* luma);

// Writes a mapped luma plane back: gray channels take it as is; RGB(A)
// pixels are shifted as described above. Alpha is kept.
void ApplyLuma(const std::vector<uint8_t>& luma, Image* image);

}  // namespace VornTool

#endif  // VORNSWPROC_COLOR_H

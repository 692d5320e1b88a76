"""vorn: the luma tone mapping of libvornswprocessalgo on numpy arrays.

    import vorn
    r = vorn.gtm(plane)                          # adaptive GTM into a new array
    r = vorn.gtm(plane, gamma=2.2, gain=1.0)     # fixed GTM
    vorn.gtm(plane, gamma=2.2, gain=1.0, out=buf)
    vorn.ltm(plane, grid=(8, 8), in_place=True)
    r.output, r.mean_luma, r.gain, r.gamma, r.result, r.lines
    vorn.tone_table(mean=40.0)                   # 256 uint8
    for frame in vorn.read_frames("clip.y4m"):   # numpy views of each frame
        frame.luma

Planes are passed to the library as they lie in memory and never copied;
calls release the GIL and may run on many threads at once. See
docs/python.md in the source tree.
"""

from ._vorn import (
    InvalidArgumentError,
    Layout,
    SWResult,
    ToneResult,
    __version__,
    gtm,
    ltm,
    tone_table,
)
from .frames import Frame, read_frames, read_image, write_image

__all__ = [
    "Frame",
    "InvalidArgumentError",
    "Layout",
    "SWResult",
    "ToneResult",
    "__version__",
    "gtm",
    "ltm",
    "read_frames",
    "read_image",
    "tone_table",
    "write_image",
]

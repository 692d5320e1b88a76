# Type stubs of the vorn package (the compiled vorn._vorn and vorn.frames).
import enum
import os
from typing import Iterator, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

Plane = npt.NDArray[np.uint8]
Source = Union[str, os.PathLike, bytes, bytearray, memoryview]

class SWResult(enum.IntEnum):
    SWResultSuccess = 0
    SWResultFailed = 1
    SWResultInvalidArg = 4

class InvalidArgumentError(ValueError):
    lines: list[str]
    result: SWResult

class ToneResult:
    @property
    def output(self) -> Plane: ...
    @property
    def result(self) -> SWResult: ...
    @property
    def lines(self) -> list[str]: ...
    @property
    def mean_luma(self) -> Optional[float]: ...
    @property
    def gain(self) -> Optional[float]: ...
    @property
    def gamma(self) -> Optional[float]: ...
    @property
    def mean_luma_text(self) -> Optional[str]: ...
    @property
    def gain_text(self) -> Optional[str]: ...
    @property
    def gamma_text(self) -> Optional[str]: ...

def gtm(
    plane: Plane,
    *,
    gamma: Optional[float] = None,
    gain: Optional[float] = None,
    out: Optional[Plane] = None,
    in_place: bool = False,
) -> ToneResult: ...
def ltm(
    plane: Plane,
    *,
    contrast_factor: float = 1.0,
    normalized_gray_point: float = 0.5,
    clip_limit: float = 2.0,
    grid: Tuple[int, int] = (8, 8),
    out: Optional[Plane] = None,
    in_place: bool = False,
) -> ToneResult: ...
def tone_table(
    *, mean: Optional[float] = None, gamma: Optional[float] = None, gain: Optional[float] = None
) -> npt.NDArray[np.uint8]: ...

class Layout:
    @property
    def format(self) -> str: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def planes(self) -> list[Tuple[int, int, int, int]]: ...
    @property
    def frame_bytes(self) -> int: ...
    @property
    def luma_offset(self) -> int: ...
    @property
    def luma_stride(self) -> int: ...

class Frame:
    index: int
    data: npt.NDArray[np.uint8]
    luma: Plane
    planes: list[Plane]
    layout: Layout
    header: Optional[bytes]

def read_frames(
    source: Source,
    format: Optional[str] = None,
    size: Union[None, str, Tuple[int, int]] = None,
    stride: int = 0,
    plane_strides: Sequence[int] = (),
    plane_offsets: Sequence[int] = (),
    frame_size: int = 0,
) -> Iterator[Frame]: ...
def read_image(source: Source, luma: bool = False) -> npt.NDArray[np.uint8]: ...
def write_image(
    path: Union[str, bytes, os.PathLike],
    image: npt.NDArray[np.uint8],
    format: Optional[str] = None,
) -> None: ...

"""The documented example scripts run as the docs say."""

import os
import subprocess
import sys

import pytest

import vorn

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "examples")


def test_plot_of_a_y4m_streams_report(tmp_path):
    pytest.importorskip("matplotlib", reason="Debian: python3-matplotlib")
    frames = b"".join(b"FRAME\n" + bytes([v]) * 64 for v in (10, 40, 90, 200))
    (tmp_path / "clip.y4m").write_bytes(b"YUV4MPEG2 W8 H8 Cmono\n" + frames)
    subprocess.run([sys.executable, os.path.join(EXAMPLES, "plot_y4m_stats.py"),
                    str(tmp_path / "clip.y4m"), str(tmp_path / "stats.png")], check=True)
    picture = vorn.read_image(tmp_path / "stats.png")
    assert picture.ndim == 3 and picture.shape[0] > 100

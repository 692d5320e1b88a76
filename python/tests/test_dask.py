"""The Dask example over a small folder, on a LocalCluster of worker
processes, writes the bytes of the serial run and of the tool."""

import os
import sys

import pytest

import vorn
from conftest import frame_picture

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "examples")
sys.path.insert(0, EXAMPLES)
distributed = pytest.importorskip("distributed", reason="Debian: python3-distributed")
import dask_folder  # noqa: E402


def test_the_cluster_writes_the_bytes_of_the_serial_run_and_the_tool(tmp_path, tool):
    frames = tmp_path / "frames"
    frames.mkdir()
    for i, mean in enumerate([12, 40, 75, 130, 200, 33]):
        vorn.write_image(frames / f"f{i:02}.pgm", frame_picture(20 + i, 16, mean, seed=i))
    # The workers import the example by name, as they would the user's module.
    os.environ["PYTHONPATH"] = os.pathsep.join([os.path.abspath(EXAMPLES),
                                                os.environ.get("PYTHONPATH", "")])
    with dask_folder.local_cluster(workers=2) as cluster, \
            distributed.Client(cluster) as client:
        reports = dask_folder.map_folder(client, frames, tmp_path / "cluster")
    serial = dask_folder.map_folder_serially(frames, tmp_path / "serial")
    assert reports == serial and len(reports) == 6
    for name in sorted(os.listdir(frames)):
        tool("gtm", "--adaptive", "--quiet", frames / name, tmp_path / f"tool-{name}")
        written = (tmp_path / "cluster" / name).read_bytes()
        assert written == (tmp_path / "serial" / name).read_bytes()
        assert written == (tmp_path / f"tool-{name}").read_bytes()

#!/usr/bin/env python3
"""Maps a folder of PGM frames through the adaptive GTM with Dask's
distributed scheduler, writing each result as `vornswproc gtm --adaptive`
would, and a table of what the library reported.

    python3 dask_folder.py IN_DIR OUT_DIR              # a LocalCluster here
    python3 dask_folder.py IN_DIR OUT_DIR tcp://host:8786   # an existing cluster

The same code runs on a cluster of machines: each task reads one frame,
makes one library call and writes one file, so the workers need the vorn
package and the folders, nothing else. The scheduler is Dask's own.
"""

import os
import sys

import vorn


def map_frame(source, target):
    """One frame: read, map, write. Returns what the library reported."""
    r = vorn.gtm(vorn.read_image(source))
    vorn.write_image(target, r.output)
    return os.path.basename(source), r.mean_luma_text, r.gain_text, r.gamma_text


def frame_pairs(in_dir, out_dir):
    names = sorted(n for n in os.listdir(in_dir) if n.endswith(".pgm"))
    return [os.path.join(in_dir, n) for n in names], [os.path.join(out_dir, n) for n in names]


def map_folder(client, in_dir, out_dir):
    """Maps every frame of in_dir into out_dir on the client's cluster; the
    reports come back in the frames' order."""
    os.makedirs(out_dir, exist_ok=True)
    sources, targets = frame_pairs(in_dir, out_dir)
    return client.gather(client.map(map_frame, sources, targets, pure=False))


def map_folder_serially(in_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    return [map_frame(s, t) for s, t in zip(*frame_pairs(in_dir, out_dir))]


def local_cluster(workers=2):
    """Worker processes on this machine, on the loopback address only."""
    from dask.distributed import LocalCluster

    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address=None)


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    from dask.distributed import Client

    if len(argv) == 4:
        with Client(argv[3]) as client:
            reports = map_folder(client, argv[1], argv[2])
    else:
        with local_cluster() as cluster, Client(cluster) as client:
            reports = map_folder(client, argv[1], argv[2])
    print("frame\tmean luma\tgain\tgamma")
    for report in reports:
        print("\t".join(report))


if __name__ == "__main__":
    main(sys.argv)

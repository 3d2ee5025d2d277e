#!/usr/bin/env python3
"""Compares the metaball field's surface area with scikit-image's marching cubes on the same grid.

Usage: marching_cubes_vs_skimage.py PATH_TO_iso_marching_cubes_dump
Exits 77 (reported as skipped) when numpy or scikit-image cannot be imported.
"""
import os
import subprocess
import sys
import tempfile

SKIP = 77
TOLERANCE = 0.02

try:
    import numpy as np
    from skimage import measure
except ImportError as error:
    print("SKIPPED: scikit-image is not importable (%s); install Debian's python3-skimage "
          "(scripts/install-deps --test) to run this cross-check" % error)
    sys.exit(SKIP)


def compare(tool, case, directory):
    path = os.path.join(directory, case + ".bin")
    subprocess.run([tool, case, path], check=True)
    with open(path, "rb") as f:
        size = int(np.frombuffer(f.read(4), dtype="<i4")[0])
        ours, step = (float(x) for x in np.frombuffer(f.read(8), dtype="<f4"))
        values = np.frombuffer(f.read(), dtype="<f4").reshape(size, size, size)
    # The field marches the cubes whose corners lie in 1..size-1 on every axis.
    volume = values[1:, 1:, 1:].astype(np.float64)
    verts, faces, _, _ = measure.marching_cubes(volume, level=0.2, spacing=(step, step, step))
    theirs = measure.mesh_surface_area(verts, faces)
    difference = abs(ours - theirs) / theirs
    print("%-10s field area %.6f  scikit-image area %.6f  difference %.3f %%"
          % (case, ours, theirs, 100 * difference))
    return difference <= TOLERANCE


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as directory:
        results = [compare(tool, case, directory) for case in ("one", "two", "offcentre")]
    if not all(results):
        print("FAILED: areas differ by more than %.0f %%" % (100 * TOLERANCE))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

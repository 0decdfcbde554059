# SPDX-License-Identifier: MIT
"""Own points for the timing of gridmedoids-run --input, and scikit-learn's
KMeans on the same file beside it.

usage: own_points_peer.py write FILE POINTS uniform|blobs [SEED]
       own_points_peer.py kmeans FILE CLUSTERS
`write` writes POINTS distinct integer points, one "<x> <y>" a line, in
random order: uniform in a square of 4 POINTS cells, or around 10 gaussian
centres. `kmeans` prints the seconds of KMeans(n_init=1).fit on one thread.
"""
import sys
import time

import numpy as np


def distinct_points(n, shape, seed):
    rng = np.random.default_rng(seed)
    side = int(np.ceil(np.sqrt(4 * n)))
    centres = rng.uniform(0, side, size=(10, 2))
    taken = np.empty((0, 2), dtype=np.int64)
    while len(taken) < n:
        want = 2 * (n - len(taken)) + 16
        if shape == "uniform":
            fresh = rng.integers(0, side, size=(want, 2))
        else:
            which = rng.integers(0, 10, size=want)
            fresh = np.rint(centres[which] + rng.normal(0, side / 12, size=(want, 2)))
        taken = np.unique(np.concatenate([taken, fresh.astype(np.int64)]), axis=0)
    return rng.permutation(taken)[:n]


def main(argv):
    if len(argv) >= 4 and argv[1] == "write":
        seed = int(argv[5]) if len(argv) > 5 else 1
        np.savetxt(argv[2], distinct_points(int(argv[3]), argv[4], seed), fmt="%d %d")
        return 0
    if len(argv) == 4 and argv[1] == "kmeans":
        from sklearn.cluster import KMeans
        from threadpoolctl import threadpool_limits

        points = np.loadtxt(argv[2], dtype=np.float64)
        with threadpool_limits(limits=1):
            start = time.perf_counter()
            KMeans(n_clusters=int(argv[3]), n_init=1, random_state=1).fit(points)
            print(f"{time.perf_counter() - start:.3f}")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

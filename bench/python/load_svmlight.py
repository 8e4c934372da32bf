"""One read of a LIBSVM file by scikit-learn's load_svmlight_file, the peer
of vk_read_libsvm in bench/r/decode_vs_peers.R, which runs it as its own
process, once per run.

    python3 bench/python/load_svmlight.py FILE FEATURE_COUNT

Prints "RESULT seconds full_collections peak_mb added_mb": the read's
elapsed time, a full gc.collect() right after it included (as the R readers
are timed with a gc()); "NA" for the collections R counts; the peak of
resident memory during the read (Linux resets it on a write of 5 to
clear_refs) and that peak less the memory held before the call.
"""
import gc
import sys
import time

from sklearn.datasets import load_svmlight_file


def status_mb(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


def main():
    path, feature_count = sys.argv[1], int(sys.argv[2])
    gc.collect()
    before = status_mb("VmRSS")
    try:
        with open("/proc/self/clear_refs", "w") as clear_refs:
            clear_refs.write("5")
    except OSError:
        pass
    start = time.perf_counter()
    # Indices count from 1 in the file, as in LIBSVM's own format.
    features, labels = load_svmlight_file(path, n_features=feature_count, zero_based=False)
    gc.collect()
    elapsed = time.perf_counter() - start
    peak = status_mb("VmHWM")
    if features.shape[0] != labels.shape[0]:
        sys.exit("rows and labels differ")
    print("RESULT", elapsed, "NA", peak, peak - before)


if __name__ == "__main__":
    main()

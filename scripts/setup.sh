#!/bin/sh
# Installs the Debian packages that building, testing and the demo need, and
# only those that are missing. Safe to run again: a complete machine makes it
# a no-op. `setup.sh bench` also installs what the benchmarks compare against,
# `setup.sh check` what R CMD check needs beyond the build, `setup.sh fuzz`
# the compiler and libFuzzer runtime of the fuzz targets, `setup.sh libcxx`
# clang with LLVM's C++ library and GoogleTest's sources to build against it,
# `setup.sh windows` the mingw-w64 cross compiler with zlib for it, wine and
# GoogleTest's sources, `setup.sh cluster` Slurm and munge for the one-node
# cluster of `make test-cluster`. Matrix, bit64, igraph, future,
# future.apply, progressr and future.batchtools are the package's suggested
# packages: its R functions use them when they are there, and the tests and
# the check need them.
set -eu

packages="g++ make cmake pkg-config binutils r-base-dev r-cran-testthat \
r-cran-roxygen2 r-cran-knitr r-cran-rmarkdown pandoc clang-format \
zlib1g-dev libbz2-dev libisal-dev libgtest-dev gzip bzip2 pbzip2 \
r-cran-matrix r-cran-bit64 r-cran-igraph r-cran-future r-cran-future.apply r-cran-progressr \
r-cran-future.batchtools"
case "${1:-}" in
  bench) packages="$packages libbenchmark-dev libsimdjson-dev r-cran-data.table r-cran-bit64 r-cran-vroom \
    r-cran-readr r-cran-jsonlite python3-sklearn" ;;
  # R CMD check reads configure and cleanup with checkbashisms, and PDFs with qpdf.
  check) packages="$packages devscripts qpdf" ;;
  fuzz) packages="$packages clang libclang-rt-14-dev" ;;
  libcxx) packages="$packages clang libc++-dev libc++abi-dev googletest" ;;
  windows) packages="$packages g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 googletest" ;;
  cluster) packages="$packages slurm-wlm munge" ;;
esac

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $package"
  fi
done

if [ -n "$missing" ]; then
  echo "setup: installing$missing"
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing Debian packages and not root; install them with:" >&2
    echo "  apt-get install$missing" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

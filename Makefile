# Entry points: `make demo` and `make test` (both run the set-up first).
# JOBS limits the build's parallel jobs (default: every core), e.g. JOBS=2.
RLIB        := $(CURDIR)/.rlib
CORE_BUILD  := $(CURDIR)/build/core
SAN_BUILD   := $(CURDIR)/build/core-sanitize
LIB_BUILD   := $(CURDIR)/build/lib-tests
BENCH_BUILD := $(CURDIR)/build/bench
FUZZ_BUILD  := $(CURDIR)/build/fuzz
LIBCXX_DIR  := $(CURDIR)/build/libcxx
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
RSCRIPT     := R_LIBS=$(RLIB) Rscript --vanilla

.PHONY: setup core core-test lib-test install install-user r-test test sanitize demo wrappers catalogue docs format test-gctorture test-valgrind \
        format-check check bench bench-setup bench-r fuzz fuzz-setup test-libcxx libcxx-setup clean ci-full \
        test-cluster

setup:
	@sh scripts/setup.sh

core: setup
	cmake -S vellumkite-core -B $(CORE_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(CORE_BUILD) -j $(JOBS)

core-test: core
	cd $(CORE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The R layer's R-free parts (tests/lib), built without R.
lib-test: setup
	cmake -S tests/lib -B $(LIB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(LIB_BUILD) -j $(JOBS)
	cd $(LIB_BUILD) && ctest --output-on-failure -j $(JOBS)

# The package is reinstalled only when one of its files changed. The build
# runs with -Wall -Wextra (scripts/warnings.mk) and fails on any warning.
PACKAGE_FILES := $(shell find DESCRIPTION NAMESPACE configure cleanup R man src tools inst \
                   vellumkite-core/include vellumkite-core/src -type f \
                   ! -name '*.o' ! -name '*.so' ! -path 'src/Makevars' ! -path 'src/core/*' \
                   2>/dev/null)
INSTALL_STAMP := $(RLIB)/vellumkite/INSTALLED

install: setup $(INSTALL_STAMP)

$(INSTALL_STAMP): $(PACKAGE_FILES)
	@mkdir -p $(RLIB) build
	@echo "R CMD INSTALL (log in build/install.log)"
	@R_MAKEVARS_USER=$(CURDIR)/scripts/warnings.mk MAKEFLAGS=-j$(JOBS) \
	  R CMD INSTALL --no-multiarch --library=$(RLIB) . >build/install.log 2>&1 \
	  || { cat build/install.log; exit 1; }
	@if grep -q 'warning:' build/install.log; then \
	  grep -A3 'warning:' build/install.log; echo "the package build has warnings"; exit 1; fi
	@touch $@

# Installs the package, with its built vignette, into the R library of the
# user who runs it (R_LIBS_USER, or USER_LIB=DIR), so that library(vellumkite)
# and vignette("vellumkite") work from any R session.
USER_LIB ?= $(shell Rscript --vanilla -e 'cat(path.expand(Sys.getenv("R_LIBS_USER")))')
install-user: setup
	@mkdir -p "$(USER_LIB)" build/user
	cd build/user && rm -f vellumkite_*.tar.gz && R CMD build $(CURDIR) >build.log 2>&1 \
	  || { cat build.log; exit 1; }
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --library="$(USER_LIB)" build/user/vellumkite_*.tar.gz
	@echo "installed into $(USER_LIB)"

r-test: install
	cd tests && NOT_CRAN=true $(RSCRIPT) testthat.R

test: core-test lib-test r-test

# The cluster tests (tests/testthat/test-cluster.R) on a one-node Slurm
# cluster that scripts/cluster.sh starts on this machine and stops after them;
# where Slurm cannot start (not root), one line says so and nothing fails.
test-cluster: install
	@sh scripts/setup.sh cluster
	@sh scripts/cluster.sh run sh -c 'cd tests && NOT_CRAN=true VELLUMKITE_TEST_CLUSTER=slurm \
	  $(RSCRIPT) -e "testthat::test_file(\"testthat/test-cluster.R\", package = \"vellumkite\", \
	  load_package = \"installed\", stop_on_failure = TRUE)"'

# One call of every routine, success and failure paths, with R collecting
# garbage at every allocation.
test-gctorture: install
	$(RSCRIPT) scripts/gctorture_routines.R

# A representative set of the package's tests under valgrind memcheck; fails
# when valgrind reports an error whose stack passes through the package.
VALGRIND_LOG := $(CURDIR)/build/valgrind.log
test-valgrind: install
	@mkdir -p build
	cd tests && NOT_CRAN=true VK_SKIP_GCTORTURE=1 R_LIBS=$(RLIB) R --vanilla --no-echo \
	  -d "valgrind --log-file=$(VALGRIND_LOG) --track-origins=yes" -f ../scripts/valgrind_tests.R
	@sh scripts/valgrind_errors.sh $(VALGRIND_LOG)

# The core's tests and the R layer's R-free ones under AddressSanitizer and
# UndefinedBehaviorSanitizer.
sanitize: setup
	cmake -S vellumkite-core -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S tests/lib -B $(SAN_BUILD)/lib -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD)/lib -j $(JOBS)
	cd $(SAN_BUILD)/lib && ctest --output-on-failure -j $(JOBS)

# The core's tests and the R tests with clang and libc++, which lacks some
# of libstdc++'s library (floating from_chars before LLVM 20). GoogleTest is
# built from Debian's sources with the same library: the system libgtest is
# built against libstdc++. The package is built in place with --preclean and
# --clean, so no libc++ object is left for the usual build, into its own R
# library.
LIBCXX_ENV := CC=clang CXX=clang++ CXXFLAGS=-stdlib=libc++ LDFLAGS=-stdlib=libc++
libcxx-setup:
	@sh scripts/setup.sh libcxx

test-libcxx: libcxx-setup
	$(LIBCXX_ENV) cmake -S /usr/src/googletest -B $(LIBCXX_DIR)/gtest-build -DBUILD_GMOCK=OFF \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(LIBCXX_DIR)/gtest >/dev/null
	cmake --build $(LIBCXX_DIR)/gtest-build -j $(JOBS)
	cmake --install $(LIBCXX_DIR)/gtest-build >/dev/null
	$(LIBCXX_ENV) cmake -S vellumkite-core -B $(LIBCXX_DIR)/core -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_PREFIX_PATH=$(LIBCXX_DIR)/gtest >/dev/null
	cmake --build $(LIBCXX_DIR)/core -j $(JOBS)
	cd $(LIBCXX_DIR)/core && ctest --output-on-failure -j $(JOBS)
	@mkdir -p $(LIBCXX_DIR)/rlib
	@echo "R CMD INSTALL with libc++ (log in build/libcxx/install.log)"
	@R_MAKEVARS_USER=$(CURDIR)/scripts/libcxx.mk MAKEFLAGS=-j$(JOBS) R CMD INSTALL --preclean \
	  --clean --no-multiarch --library=$(LIBCXX_DIR)/rlib . >$(LIBCXX_DIR)/install.log 2>&1 \
	  || { cat $(LIBCXX_DIR)/install.log; exit 1; }
	@if grep -q 'warning:' $(LIBCXX_DIR)/install.log; then \
	  grep -A3 'warning:' $(LIBCXX_DIR)/install.log; echo "the libc++ build has warnings"; exit 1; fi
	@grep -q 'clang++ -stdlib=libc++' $(LIBCXX_DIR)/install.log \
	  || { echo "the package was not built with libc++"; exit 1; }
	cd tests && NOT_CRAN=true R_LIBS=$(LIBCXX_DIR)/rlib Rscript --vanilla testthat.R

# The core's tests cross-built for Windows and run under wine, and the R
# layer compiled for Windows (scripts/windows.mk).
include scripts/windows.mk

demo: install
	$(RSCRIPT) demo/demo.R

# Regenerates R/wrappers.R from the installed package's routine table.
wrappers: install
	$(RSCRIPT) -e 'cat(.Call(vellumkite:::wrap__make_vellumkite_wrappers, TRUE, "vellumkite"))' > R/wrappers.R

# Regenerates R/library_catalogue.R from the core's message list and the
# recipe key list (tools/library_catalogue.cpp).
catalogue: setup
	cmake -S tests/lib -B $(LIB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(LIB_BUILD) -j $(JOBS) --target vellumkite_library_catalogue
	$(LIB_BUILD)/vellumkite_library_catalogue > R/library_catalogue.R

# Regenerates man/ and NAMESPACE from the roxygen comments in R/.
docs: setup
	Rscript --vanilla -e 'roxygen2::roxygenise(load_code = roxygen2::load_source)'

# Every C++ file of both trees in the repository's one clang-format style.
FORMATTED := $(shell git ls-files '*.cpp' '*.hpp' 2>/dev/null)
format: setup
	clang-format -i $(FORMATTED)

format-check: setup
	clang-format --dry-run --Werror $(FORMATTED)

# What CRAN's check says of the built tarball, without manual or network.
check: setup
	@sh scripts/setup.sh check
	rm -rf build/check && mkdir -p build/check
	cd build/check && R CMD build --no-manual $(CURDIR) >build.log 2>&1 || { cat build.log; exit 1; }
	cd build/check && _R_CHECK_CRAN_INCOMING_REMOTE_=false MAKEFLAGS=-j$(JOBS) \
	  R CMD check --as-cran --no-manual vellumkite_*.tar.gz

# Benchmarks, kept apart from `make test`: `make bench` runs the core's
# (Release build), `make bench-r` compares vk_decode with fread, vroom and
# readr, the vk_read_* functions with vk_decode, vk_read_libsvm with
# scikit-learn and vk_read_hif with jsonlite (and draws bench/r/results.png);
# BENCH_CPUS=6,7 spreads its cases over those cores, pinned. Their data is
# written on first use by bench/data/gen_bench_data.R into VK_BENCH_DIR
# (default build/bench-data). BENCH_ARGS goes to every benchmark binary.
# bench/r/read_vs_fread.R times vk_read_delim against vk_decode and fread in
# one process, bench/r/read_vs_decode.R each vk_read_* against vk_decode in
# fresh processes, bench/r/place_cost.R a failure's search for its place
# against a successful read, bench/r/guess_columns.R a guess of the columns,
# bench/r/http_gzip.R vk_http_gzip against gzip -dc.
VK_BENCH_DIR ?= $(CURDIR)/build/bench-data
BENCH_ARGS   ?=
BENCH_DATA   := $(VK_BENCH_DIR)/csv_main.csv
BENCH_SMALL  := $(VK_BENCH_DIR)/csv_small.csv
BENCH_HIF    := $(VK_BENCH_DIR)/hif_main.json
BENCH_NUMERIC := $(VK_BENCH_DIR)/csv_numeric.csv
BENCH_SVM    := $(VK_BENCH_DIR)/libsvm.svm
BENCH_CPUS   ?=
# A second R library holding another build of the package (e.g. an older
# commit's .rlib): bench-r then runs its vk_decode beside ours as vk_before.
BEFORE_LIB   ?=

bench-setup:
	@sh scripts/setup.sh bench

$(BENCH_DATA):
	Rscript --vanilla bench/data/gen_bench_data.R $(VK_BENCH_DIR) --only=csv

$(BENCH_SMALL):
	Rscript --vanilla bench/data/gen_bench_data.R $(VK_BENCH_DIR) --only=small

$(BENCH_HIF):
	Rscript --vanilla bench/data/gen_bench_data.R $(VK_BENCH_DIR) --only=hif

$(BENCH_NUMERIC):
	Rscript --vanilla bench/data/gen_bench_data.R $(VK_BENCH_DIR) --only=numeric

$(BENCH_SVM):
	Rscript --vanilla bench/data/gen_bench_data.R $(VK_BENCH_DIR) --only=libsvm

bench-r: bench-setup install $(BENCH_DATA) $(BENCH_SMALL) $(BENCH_HIF) $(BENCH_SVM) $(BENCH_NUMERIC)
	$(RSCRIPT) bench/r/decode_vs_peers.R $(VK_BENCH_DIR) 5 $(if $(BEFORE_LIB),--before=$(BEFORE_LIB)) \
	  $(if $(BENCH_CPUS),--cpus=$(BENCH_CPUS)) --png=$(CURDIR)/bench/r/results.png
	$(RSCRIPT) bench/r/read_vs_fread.R $(VK_BENCH_DIR) 5
	$(RSCRIPT) bench/r/read_vs_decode.R $(VK_BENCH_DIR) 5
	$(RSCRIPT) bench/r/place_cost.R $(VK_BENCH_DIR) 5
	$(RSCRIPT) bench/r/guess_columns.R 20
	$(RSCRIPT) bench/r/guess_wide.R 3
	$(RSCRIPT) bench/r/long_lines.R 3
	$(RSCRIPT) bench/r/http_gzip.R $(VK_BENCH_DIR) 5

bench: bench-setup $(BENCH_DATA) $(BENCH_SMALL) $(BENCH_HIF) $(BENCH_NUMERIC)
	cmake -S bench -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@set -e; for bench in $(BENCH_BUILD)/*_bench; do \
	  echo "== $$(basename $$bench)"; \
	  VK_BENCH_DIR=$(VK_BENCH_DIR) VK_BENCH_CSV=$(BENCH_DATA) $$bench $(BENCH_ARGS); \
	done

# The libFuzzer targets over the core (vellumkite-core/fuzz, clang with ASan
# and UBSan), each run for FUZZ_SECONDS seconds on a copy of its corpus in
# build/fuzz/corpus; fails if any crashes or breaks an invariant.
FUZZ_SECONDS ?= 5

fuzz-setup:
	@sh scripts/setup.sh fuzz

fuzz: fuzz-setup
	CC=clang CXX=clang++ cmake -S vellumkite-core/fuzz -B $(FUZZ_BUILD) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh vellumkite-core/fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# CI's run, then the Windows cross build, which .ci/run leaves out for time.
ci-full:
	sh .ci/run
	$(MAKE) test-windows

clean:
	rm -rf build $(RLIB) $(WINE_PREFIX)
	sh cleanup

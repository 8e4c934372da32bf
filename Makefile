# Entry points: `make demo` and `make test` (both run the set-up first).
RLIB       := $(CURDIR)/.rlib
CORE_BUILD := $(CURDIR)/build/core
SAN_BUILD  := $(CURDIR)/build/core-sanitize
BENCH_BUILD := $(CURDIR)/build/bench
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
RSCRIPT    := R_LIBS=$(RLIB) Rscript --vanilla

.PHONY: setup core core-test install r-test test sanitize demo wrappers bench clean

setup:
	@sh scripts/setup.sh

core: setup
	cmake -S vellumkite-core -B $(CORE_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(CORE_BUILD) -j $(JOBS)

core-test: core
	cd $(CORE_BUILD) && ctest --output-on-failure -j $(JOBS)

install: setup
	@mkdir -p $(RLIB)
	MAKEFLAGS=-j$(JOBS) R CMD INSTALL --no-multiarch --library=$(RLIB) . >build-install.log 2>&1 \
	  || { cat build-install.log; exit 1; }
	@rm -f build-install.log

r-test: install
	$(RSCRIPT) tests/run-testthat.R

test: core-test r-test

# The core's tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: setup
	cmake -S vellumkite-core -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVK_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Benchmarks, kept apart from `make test`: `make bench` runs the core's
# (Release build), `make bench-r` compares vk_decode with fread, vroom and
# readr. Both read csv_main.csv (plain, .gz, .bz2) from VK_BENCH_DIR, which
# the shared generator fills on first use (outside the repository).
# BENCH_ARGS goes to every benchmark binary.
VK_BENCH_DIR ?= $(abspath $(CURDIR)/../benchdata)
BENCH_ARGS   ?=
BENCH_DATA   := $(VK_BENCH_DIR)/csv_main.csv

.PHONY: bench-setup bench-r
bench-setup:
	@sh scripts/setup.sh bench

$(BENCH_DATA):
	Rscript --vanilla ../shared/benchdata/gen_data.R $(VK_BENCH_DIR) --only=csv

bench-r: bench-setup install $(BENCH_DATA)
	$(RSCRIPT) bench/r/decode_vs_peers.R $(VK_BENCH_DIR) 5

bench: bench-setup $(BENCH_DATA)
	cmake -S vellumkite-core -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DVK_BUILD_BENCH=ON -DVK_BUILD_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@set -e; for bench in $(BENCH_BUILD)/*_bench; do \
	  echo "== $$(basename $$bench)"; \
	  VK_BENCH_DIR=$(VK_BENCH_DIR) VK_BENCH_CSV=$(VK_BENCH_DIR)/csv_main.csv $$bench $(BENCH_ARGS); \
	done

demo: install
	$(RSCRIPT) demo/demo.R

# Regenerates R/wrappers.R from the installed package's routine table.
wrappers: install
	$(RSCRIPT) -e 'cat(.Call(vellumkite:::wrap__make_vellumkite_wrappers, TRUE, "vellumkite"))' > R/wrappers.R

clean:
	rm -rf build $(RLIB) src/*.o src/lib/*.o src/core src/*.so

# make test-windows (included by the Makefile): the core and its GoogleTest
# suite cross-built for 64-bit Windows with mingw-w64 and run under wine,
# then the R layer's sources compiled for that target against R's headers
# (syntax and warnings only: there is no R for Windows here to link with).
# Debian has no libbz2 for mingw-w64, so this core is built without bzip2
# (VK_WITH_BZIP2=OFF) and the tests skip their bzip2 cases. GoogleTest is
# built from Debian's sources with the same compiler.
WINDOWS_DIR   := $(CURDIR)/build/windows
WINDOWS_CXX   := x86_64-w64-mingw32-g++-posix
WINDOWS_CMAKE := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/scripts/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
WINDOWS_ZLIB  := -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
                 -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
# wine with a prefix of its own, quiet and without a display; the tests start
# the host's shell for the tools that write their fixtures. The prefix stays
# out of the source tree: its drive Z: is a link to /, and R CMD build copies
# the tree following links. One per tree, so that trees side by side do not
# share a wineserver.
WINE          := /usr/lib/wine/wine64
WINE_PREFIX   ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/vellumkite/wine-$(shell printf %s '$(CURDIR)' | cksum | cut -d' ' -f1)
WINDOWS_ENV   := WINEPREFIX=$(WINE_PREFIX) WINEDEBUG=-all DISPLAY= VELLUMKITE_TEST_SHELL=/bin/sh
# The R layer as configure.win picks it: x_windows.cpp in place of x.cpp.
WINDOWS_R_SOURCES := src/init.cpp \
  $(filter-out $(patsubst %_windows.cpp,%.cpp,$(wildcard src/lib/*/*_windows.cpp)), \
               $(wildcard src/lib/*/*.cpp))

.PHONY: test-windows windows-setup

windows-setup:
	@sh scripts/setup.sh windows

test-windows: windows-setup
	cmake -S /usr/src/googletest -B $(WINDOWS_DIR)/gtest-build $(WINDOWS_CMAKE) -DBUILD_GMOCK=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(WINDOWS_DIR)/gtest >/dev/null
	cmake --build $(WINDOWS_DIR)/gtest-build -j $(JOBS)
	cmake --install $(WINDOWS_DIR)/gtest-build >/dev/null
	test -d $(WINE_PREFIX) || { mkdir -p $(dir $(WINE_PREFIX)) && \
	  $(WINDOWS_ENV) $(WINE) wineboot -i >/dev/null 2>&1; }
	cmake -S vellumkite-core -B $(WINDOWS_DIR)/core $(WINDOWS_CMAKE) -DCMAKE_CXX_FLAGS=-Werror \
	  -DVK_WITH_BZIP2=OFF $(WINDOWS_ZLIB) -DGTest_DIR=$(WINDOWS_DIR)/gtest/lib/cmake/GTest >/dev/null
	$(WINDOWS_ENV) cmake --build $(WINDOWS_DIR)/core -j $(JOBS)
	cd $(WINDOWS_DIR)/core && $(WINDOWS_ENV) ctest --output-on-failure -j $(JOBS)
	@echo "R layer for Windows: $(WINDOWS_CXX) -fsyntax-only -Wall -Wextra -Werror"
	@set -e; for source in $(WINDOWS_R_SOURCES); do \
	  $(WINDOWS_CXX) -std=gnu++17 -fsyntax-only -Wall -Wextra -Werror $$(R CMD config --cppflags) \
	    -Ivellumkite-core/include -Isrc/lib $$source; \
	done

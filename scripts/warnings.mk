# Developer builds (make install) compile the package with the warnings the
# core's CMake build uses; R's check forbids these flags in src/Makevars.
CXX17FLAGS += -Wall -Wextra

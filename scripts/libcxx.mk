# The package built with clang and LLVM's C++ library (make test-libcxx),
# with the warnings of developer builds. R links C++17 code with $(CXX17).
# libc++ and libc++abi are linked in statically: R's own library already
# brings libstdc++ into the process, whose __cxa_throw and personality
# routine would otherwise serve our exceptions, which its catch clauses
# then fail to match. The version script keeps the copies local.
CXX17 = clang++ -stdlib=libc++
CXX17FLAGS += -Wall -Wextra
SHLIB_CXX17LD = clang++ -stdlib=libc++ -nostdlib++ $(CXX17STD)
SHLIB_LIBADD = -Wl,--start-group,-Bstatic -lc++ -lc++abi -Wl,--end-group,-Bdynamic -lpthread

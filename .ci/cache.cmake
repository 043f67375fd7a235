# CI's build: line tables instead of full debug information. A third less compile and link time;
# stack traces keep their file names and lines.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "")

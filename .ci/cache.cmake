# CI's build: the benchmark programs as well (built, not run; bench/run runs them), so that they
# keep compiling.
set(BREVOK_BUILD_BENCHMARKS ON CACHE BOOL "")

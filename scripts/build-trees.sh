# Sourced by test.sh and fuzz.sh: the two build trees of the test command, configured once each.
#   build           gcc, RelWithDebInfo: everything but the benchmarks
#   build-sanitize  clang, Debug with address and undefined-behaviour checks: the core, platform and
#                   fault tests and the libFuzzer targets, from one set of instrumented objects
# Each configure keeps its output in <tree>/configure.log and shows it when the configure fails.

UNIT_BUILD_DIR=${BUILD_DIR:-build}
SANITIZE_BUILD_DIR=${SANITIZE_BUILD_DIR:-build-sanitize}
JOBS=${JOBS:-$(nproc)}
SANITIZE_TEST_TARGETS=(zorvi_core_tests zorvi_platform_tests zorvi_faults_tests)

configure_tree() { # DIR CMAKE-ARGUMENTS...
  local dir=$1
  shift
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log"
    echo "configuring $dir failed (the output above is kept in $dir/configure.log)"
    return 1
  fi
}

configure_unit_tree() {
  configure_tree "$UNIT_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_BUILD_BENCH=OFF
}

# Debug keeps Qt's assertions on; -O1 and line tables are all the sanitizers' reports need.
configure_sanitize_tree() {
  CC=clang CXX=clang++ configure_tree "$SANITIZE_BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" \
    -DZORVI_SANITIZE=ON -DZORVI_BUILD_APP=OFF -DZORVI_BUILD_BENCH=OFF
}

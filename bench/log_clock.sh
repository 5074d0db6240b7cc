#!/usr/bin/env bash
# The log's clock over a long run: SECONDS seconds of one call a
# millisecond through the proxy of the trace folders of BUILD (a host build
# with its tests, as scripts/build.sh makes it), each call's time as read
# back against the monotonic clock read around it. Prints the worst
# distance outside a call's own span and the spread of the one offset
# that kivtrace('read')'s times need. The test of the same name runs 3 s.
# Usage: log_clock.sh BUILD [SECONDS]   (default 3600: an hour)
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-3600}
ctest --test-dir "$build" -R '^trace_folders$' >/dev/null
KIV_TRACE_TEST_DIR=$build/tests-trace KIV_CLOCK_SECONDS=$seconds "$build/tests/kiv_trace_writer_tests" \
  --gtest_filter=TraceWriter.ACallsTimeIsTheMonotonicClocksToAMicrosecond --gtest_color=no |
  grep -E '^[0-9]+ calls over|Failure|FAILED|PASSED|Expected|Which is|ns'

#!/bin/bash
# Fuzz campaign: builds the libFuzzer targets with clang, ASan and UBSan (with
# coverage in every library) in build/fuzz-campaign, runs every target for
# SECONDS_PER_TARGET (default 600) in parallel, seeded with fuzz/corpus/<target>
# plus the peer fixtures (read in place), and prints per target the
# executions, the coverage (cov/ft of libFuzzer's last status line) and the
# findings (crash, leak, timeout and out-of-memory files). A target that stops
# on a finding is started again until its time is up.
#
#   fuzz/run-campaign.sh [SECONDS_PER_TARGET]
#   ORVALIS_FIXTURES=DIR   peer fixtures (default ../shared/fixtures/peers)
#   FUZZ_TARGETS="a b"     run only these targets
#   JOBS=N                 compile jobs, and targets run at once (default 8
#                          to build, every target at once to fuzz)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-600}
build=$root/build/fuzz-campaign
fixtures=${ORVALIS_FIXTURES:-$(cd "$root/.." && pwd)/shared/fixtures/peers}
[ -d "$fixtures" ] || { echo "note: no fixtures at $fixtures; seeding with fuzz/corpus only"; fixtures=; }

echo "=== build ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVALIS_SANITIZE=ON -DORVALIS_TESTS=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null || exit 1
all_targets=$(sed -n 's/^ *orvalis_add_fuzz_target(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
targets=()
for t in ${FUZZ_TARGETS:-$all_targets}; do
  # The GIF target exists only when the GIF decoder is in the build.
  grep -q "^build fuzz/${t}_fuzzer:" "$build/build.ninja" && targets+=("$t")
done
cmake --build "$build" -j "${JOBS:-8}" --target "${targets[@]/%/_fuzzer}" || exit 1

run=$build/run-$(date +%Y%m%d-%H%M%S)
mkdir -p "$run"
# Scratch drives of the targets live in RAM when /dev/shm exists.
scratch_base=/dev/shm
[ -d "$scratch_base" ] || scratch_base=$run
scratch=$(mktemp -d "$scratch_base/orvalis-campaign-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# The decoder targets take an entry's data behind a 4-byte prefix: cut those
# out of the fixture archives (into the run folder, never into the repo).
if [ -n "$fixtures" ]; then
  python3 fuzz/make-seeds.py --fixtures "$fixtures" "$run/fixture-seeds"
fi

max_len_of() {
  case $1 in
    walk) echo 200000 ;;     # directories beyond the 64000-byte window
    decode_table) echo 2048 ;;
    *) echo 65536 ;;
  esac
}

extra_seeds_of() {
  case $1 in
    archive|extract_all|walk) echo "$fixtures" ;;
    inflate|explode|unshrink|unreduce) [ -d "$run/fixture-seeds/$1" ] && echo "$run/fixture-seeds/$1" ;;
    gif) echo "$root/resources" ;;
  esac
}

# Runs one target until its time is up, restarting it after each finding.
fuzz_target() {
  local t=$1 dir=$run/$1 deadline=$(( $(date +%s) + seconds )) left round=0
  mkdir -p "$dir/corpus" "$dir/artifacts" "$scratch/$t"
  while left=$(( deadline - $(date +%s) )); [ "$left" -gt 0 ]; do
    round=$((round + 1))
    ORVALIS_FUZZ_SCRATCH=$scratch/$t "$build/fuzz/${t}_fuzzer" \
      -max_total_time="$left" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len_of "$t")" \
      -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
      "$dir/corpus" "$root/fuzz/corpus/$t" $(extra_seeds_of "$t") >"$dir/log.$round" 2>&1
  done
}

echo "=== fuzzing ${#targets[@]} targets for ${seconds}s each: ${targets[*]}"
echo "    run folder: $run"
for t in "${targets[@]}"; do
  while [ -n "${JOBS:-}" ] && [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
  fuzz_target "$t" &
  pids+=($!)
done
wait "${pids[@]}"
pids=()

echo "=== results (${seconds}s per target)"
printf '%-14s %14s %8s %8s %8s  %s\n' target executions cov ft corpus findings | tee "$run/summary.txt"
status=0
for t in "${targets[@]}"; do
  dir=$run/$t
  execs=$(cat "$dir"/log.* | sed -n 's/^stat::number_of_executed_units: *//p' | awk '{s += $1} END {print s + 0}')
  last=$(cat "$dir"/log.* | grep -E '^#[0-9]+.*cov: ' | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(ls "$dir/corpus" | wc -l)
  count=$(ls "$dir/artifacts" | wc -l)
  findings=none
  if [ "$count" -gt 0 ]; then
    status=1
    findings="$count: $(ls "$dir/artifacts" | head -3 | tr '\n' ' ')"
  fi
  printf '%-14s %14s %8s %8s %8s  %s\n' "$t" "$execs" "${cov:--}" "${ft:--}" "$corpus" "$findings" |
    tee -a "$run/summary.txt"
done
echo "logs, corpora and findings: $run"
exit $status

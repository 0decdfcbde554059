#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The engine's shortcuts, each broken in turn by its one-line fault (the
# table at the end of engine/README.md): the fault is planted in a copy of
# the sources, the copy is built in a build directory of its own, and the
# tests that guard the shortcut run; each fault must make one of them fail.
# A fault whose line is no longer in its file exactly once, or that does not
# build, stops the run: the table must move with the code. The sources are
# never touched; the copy is restored after every fault, and on any exit.
#
# usage: tools/mutants.sh [FAULT...]   (the faults named, else all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/mutants
copy=$work/source
build=$work/build

names=() files=() filters=() lines=() faulted=()
# fault NAME FILE GTEST_FILTER LINE FAULTED_LINE: the engine's test binary
# runs the tests of GTEST_FILTER with LINE of FILE replaced by FAULTED_LINE.
fault() { names+=("$1") files+=("$2") filters+=("$3") lines+=("$4") faulted+=("$5"); }

fault no-bound-on-distances engine/src/nearest.cpp 'Agreement.ClusteringEqualsTheDirectMethod' \
    'double distance = std::numeric_limits<double>::infinity();' \
    'double distance = 19.5;'
fault no-bound-on-sums engine/src/medoid.cpp 'Agreement.LeastSumsOnEitherSideOf5000AreChosenAlike' \
    'const double least_upper = *std::min_element(estimate.begin(), estimate.end()) * (1.0 + slack);' \
    'const double least_upper = std::min(5000.0, *std::min_element(estimate.begin(), estimate.end())) * (1.0 + slack);'
fault earliest-member-on-ties engine/src/medoid.cpp 'FindCentroid.*' \
    'if (sums[c] < sums[chosen]) {' \
    'if (sums[c] <= sums[chosen]) {'
fault lowest-number-on-ties engine/src/nearest.cpp 'RefineClusters.*' \
    'if (d < distance || (d == distance && from < number)) {' \
    'if (d <= distance) {'
fault cells-ties engine/src/nearest.cpp 'NearestThroughCells.*' \
    'if (d < distance || (d == distance && from < number)) {' \
    'if (d < distance) {'
fault cells-bound engine/src/nearest.cpp 'NearestThroughCells.*' \
    'if (distance_of_offsets(dx, dy) > nearest.distance) {' \
    'if (distance_of_offsets(dx, dy) >= nearest.distance) {'
fault rings-beyond engine/src/nearest.cpp 'NearestThroughCells.*' \
    'distance_of_offsets(gap, 0) > nearest.distance) {' \
    'distance_of_offsets(2 * gap, 0) > nearest.distance) {'
fault fresh-medoids engine/src/nearest.cpp 'NearestThroughCells.*:Agreement.*' \
    'if (before == nullptr || before->code != medoid.code) {' \
    'if (before == nullptr) {'
fault kept-nearest engine/src/nearest.cpp 'NearestThroughCells.AfterMedoidsMovedEqualsEveryMedoid' \
    'nearest[code] = nearest_of(since, p, kept);' \
    'nearest[code] = was->number;'
fault roots-of-squares engine/src/nearest.cpp 'NearestThroughCells.DifferentSquaresWithTheSameRootTie' \
    'const double near = least * (1.0 + 0x1p-48);' \
    'const double near = least;'
fault anchor-radius engine/src/medoid.cpp 'Agreement.AnchoredSearchKeepsTheMedoid' \
    'if (rise - rounding > margin) {' \
    'if (rise - rounding > margin || rho >= 1.0) {'
fault anchor-curvature engine/src/medoid.cpp 'Agreement.AnchoredSearchKeepsTheMedoid' \
    'const double w = c / (2.0 * (r + kMostRadius));' \
    'const double w = c / (0.25 * (r + kMostRadius));'
fault spread-flag engine/src/refinement.cpp 'Agreement.APositionDealtToSeveralClustersHasMovedOnceGathered' \
    'moved = moved || taken.spread[code] || nearest[code] != taken.first_cluster[code];' \
    'moved = moved || nearest[code] != taken.first_cluster[code];'
fault histogram-tables engine/src/counting.hpp 'Histogram.*:Agreement.*' \
    '++lane[l * width + key(i + l)];' \
    '++lane[l * width + key(i)];'
fault byte-census-lanes engine/src/positions.cpp 'FindMedoid.TakesTheCensusOfManyByteMembersEachOnce' \
    '[at = members.data()](std::size_t i) { return at[i]; }' \
    '[at = members.data()](std::size_t i) { return at[i & ~std::size_t{7}]; }'
fault medoid-that-cannot-matter engine/src/refinement.cpp 'Agreement.*' \
    'if (recorded || !std::all_of(cluster.codes.begin(), cluster.codes.end(),' \
    'if (recorded || !std::any_of(cluster.codes.begin(), cluster.codes.end(),'
fault members-left-uncounted engine/src/refinement.cpp 'Agreement.*' \
    'count_members_from(dealt, visited, std::span(taken.points_at), throttle);' \
    'count_members_from(dealt, point_count(dealt), std::span(taken.points_at), throttle);'
fault stop-before-spread engine/src/refinement.cpp 'Agreement.APositionSpreadAfterEveryPositionIsACentroidStillTakesAPass' \
    'return recorded || !(lowest.full() && taken.all_spread());' \
    'return recorded || !lowest.full();'
fault ranks-of-one-cluster engine/src/refinement.cpp 'Agreement.*' \
    'nearest[code] != nearest[before] || placed.rank_of[code] != placed.rank_of[before]' \
    'nearest[code] != nearest[before]'
fault one-position-or-two-members engine/src/medoid.hpp 'FindCentroid.*:FindMedoid.*:Agreement.*' \
    'if (codes.size() == 1 || (codes.size() == 2 && counts[0] + counts[1] == 2)) {' \
    'if (codes.size() == 1 || (codes.size() == 2 && counts[0] + counts[1] <= 3)) {'
fault slack-of-the-estimates engine/src/medoid.cpp 'Agreement.FindCentroidOnShuffledNearTies' \
    'const double slack = static_cast<double>(members + distinct + 4) * 0x1p-51;' \
    'const double slack = 0.0 * static_cast<double>(members + distinct + 4);'
fault scatter-blocks engine/src/counting.hpp 'Deal.*:Agreement.*' \
    'place(block + i, taken[i]);' \
    'place(first + i, taken[i]);'
fault recorded-medoids-that-cannot-matter engine/src/refinement.cpp 'Agreement.RecordedPassesEqualTheDirectMethods' \
    'if (recorded || !std::all_of(cluster.codes.begin(), cluster.codes.end(),' \
    'if (!std::all_of(cluster.codes.begin(), cluster.codes.end(),'
fault recorded-clusters-after-the-stop engine/src/refinement.cpp 'Agreement.RecordedPassesEqualTheDirectMethods' \
    'return recorded || !(lowest.full() && taken.all_spread());' \
    'return !(lowest.full() && taken.all_spread());'
fault kept-medoids engine/src/refinement.cpp 'Agreement.*' \
    'if (std::binary_search(passes.touched.begin(), passes.touched.end(), number) ||' \
    'if (passes.touched.empty() ||'
fault plain-kernel engine/include/gridmedoids/rand_values.hpp 'RandAfterSrand.*' \
    'words_[i] = words_[i - 3] + words_[i - 31];' \
    'words_[i] = words_[i - 3] + words_[i - 30];'
fault vector-kernel engine/include/gridmedoids/rand_values.hpp 'RandAfterSrand.*' \
    'load(far, i - 31);' \
    'load(far, i - 30);'
fault checked-values engine/src/random.cpp 'RandAfterSrand.*' \
    'constexpr int kCheckedValues = 400;' \
    'constexpr int kCheckedValues = 0;'
fault replayed-draws engine/src/partition.cpp 'Agreement.*' \
    'values = start;' \
    'static_cast<void>(start);'
fault remainder engine/src/partition.hpp 'Remainder.*' \
    'multiplier_(((std::uint64_t{1} << shift_) + divisor - 1U) / divisor) {}' \
    'multiplier_((std::uint64_t{1} << shift_) / divisor) {}'
fault few-clusters-in-bytes engine/src/partition.hpp 'Agreement.EveryDealtClusterNumberSurvivesItsStorage' \
    'return k <= kMostFewClusters && static_cast<std::size_t>(k) * positions <= kFewCensusCells;' \
    'return k <= kMostFewClusters + 1 && static_cast<std::size_t>(k) * positions <= kFewCensusCells;'
fault draws-in-bytes engine/src/partition.cpp 'Agreement.EveryDealtClusterNumberSurvivesItsStorage' \
    'if (k <= kMostClustersInBytes) {' \
    'if (k <= kMostClustersInBytes + 1) {'
fault draws-in-16-bits engine/src/partition.cpp 'Agreement.EveryDealtClusterNumberSurvivesItsStorage' \
    'if (k <= kMostClustersIn16Bits) {' \
    'if (k <= kMostClustersIn16Bits + 1) {'
fault cells-counted engine/src/medoid.cpp 'Agreement.FindMedoidOnEitherSideOfTheBoundedSearch' \
    'cell.x += count * scratch.offset_x[l];' \
    'cell.x += scratch.offset_x[l];'
fault cells-y-sums engine/src/medoid.cpp 'Agreement.FindMedoidOnEitherSideOfTheBoundedSearch' \
    'const auto dy = static_cast<double>(difference(cell.count * y, cell.y));' \
    'const auto dy = static_cast<double>(difference(cell.count * y, cell.x));'
fault margin-of-the-bounds engine/src/medoid.cpp 'Agreement.BoundsAsTightAsTheSumsStillKeepTheCentroid' \
    'if (lower[i] * (1.0 - slack) > least * (1.0 + slack)) {' \
    'if (lower[i] > least + 0.0 * slack) {'
fault least-bound-only engine/src/medoid.cpp 'Agreement.FindMedoidOnEitherSideOfTheBoundedSearch' \
    'least = std::min(least, estimate[i]);' \
    'least = std::min(least, estimate[i]); break;'

# Every fault has its row in the engine's README, with the same tests, and
# every row its fault.
rows=$(grep -c '^| `' engine/README.md || true)
[ "$rows" -eq "${#names[@]}" ] || {
    echo "mutants.sh: ${#names[@]} faults here, $rows in the table of engine/README.md" >&2
    exit 1
}
for i in "${!names[@]}"; do
    row=$(grep -F "| \`${names[$i]}\` |" engine/README.md || true)
    [[ "$row" == *"| \`${filters[$i]}\` |" ]] || {
        echo "mutants.sh: engine/README.md has no row | \`${names[$i]}\` | ... | \`${filters[$i]}\` |" >&2
        exit 1
    }
done

chosen=("$@")
[ "${#chosen[@]}" -gt 0 ] || chosen=("${names[@]}")

# The copy: every file git knows of or would add, rewritten only where it
# differs, so that the build stays incremental from run to run.
mkdir -p "$copy"
while IFS= read -r -d '' path; do
    if [ -f "$path" ] && ! cmp -s "$path" "$copy/$path"; then
        mkdir -p "$copy/$(dirname "$path")"
        cp "$path" "$copy/$path"
    fi
done < <(git ls-files -z --cached --others --exclude-standard)

planted=
restore() { [ -z "$planted" ] || cp "$root/$planted" "$copy/$planted"; planted=; }
trap restore EXIT
trap 'exit 130' INT TERM

[ -f "$build/build.ninja" ] ||
    cmake -S "$copy" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DGRIDMEDOIDS_DEVELOPER_MODE=ON >/dev/null
build_tests() { cmake --build "$build" --target engine-test -- -j"${JOBS:-$(nproc)}" >"$work/build.log" 2>&1; }
# A fault that never ends a test is caught too: the suite would time out.
run_tests() { timeout 300 "$build/tests/engine-test" --gtest_filter="$1" >"$work/test.log" 2>&1; }

echo "-- the unfaulted engine"
build_tests || { cat "$work/build.log"; exit 1; }
run_tests "$(IFS=:; echo "${filters[*]}")" || { cat "$work/test.log"; exit 1; }

survivors=0
for name in "${chosen[@]}"; do
    i=0
    while [ "$i" -lt "${#names[@]}" ] && [ "${names[$i]}" != "$name" ]; do i=$((i + 1)); done
    [ "$i" -lt "${#names[@]}" ] || { echo "mutants.sh: no fault named $name" >&2; exit 2; }
    file=${files[$i]}
    source=$(cat "$copy/$file"; printf x)
    source=${source%x}
    rest=${source//"${lines[$i]}"/}
    if [ $(( (${#source} - ${#rest}) / ${#lines[$i]} )) -ne 1 ]; then
        echo "mutants.sh: $name: not exactly one line in $file reads: ${lines[$i]}" >&2
        exit 1
    fi
    planted=$file
    printf '%s' "${source/"${lines[$i]}"/"${faulted[$i]}"}" >"$copy/$file"
    build_tests || { echo "mutants.sh: $name does not build:" >&2; tail -20 "$work/build.log" >&2; exit 1; }
    if run_tests "${filters[$i]}" 2>/dev/null; then
        echo "SURVIVED  $name: ${filters[$i]} passes with it"
        diff -u "$root/$file" "$copy/$file" || true
        survivors=$((survivors + 1))
    else
        echo "caught    $name"
    fi
    restore
done
[ "$survivors" -eq 0 ] || { echo "$survivors of ${#chosen[@]} faults survived"; exit 1; }
echo "all ${#chosen[@]} faults caught"

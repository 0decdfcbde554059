#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shortcuts and the rules each test guards, each broken in turn by its
# one-line fault (the engine's in the table at the end of engine/README.md,
# those of the formats, the commands and common/ in tools/faults.md): the
# fault is planted in a copy of the sources, the copy is built in a build
# directory of its own, and the tests that guard it run, in every test
# binary; each fault must make one of them fail. Several faults are tried
# at once, one in each such tree, on JOBS processors in all.
# A fault whose line is no longer in its file exactly once, or that does not
# build, stops the run: the table must move with the code. The sources are
# never touched; the copy and its build are restored after every fault, and
# on any exit.
#
# usage: [JOBS=N] tools/mutants.sh [FAULT...]   (the faults named, else all)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/mutants

names=() files=() filters=() lines=() faulted=()
# fault NAME FILE GTEST_FILTER LINE FAULTED_LINE: the test binaries run the
# tests of GTEST_FILTER with LINE of FILE replaced by FAULTED_LINE. A
# filter ctest:NAME is instead the CTest test NAME, a script that drives
# the built programs (through the fault shim, a browser or a terminal),
# run on the whole build.
fault() { names+=("$1") files+=("$2") filters+=("$3") lines+=("$4") faulted+=("$5"); }

fault no-bound-on-distances engine/src/nearest.cpp 'Agreement.ClusteringEqualsTheDirectMethod' \
    'double distance = std::numeric_limits<double>::infinity();' \
    'double distance = 19.5;'
fault no-bound-on-sums engine/src/medoid.cpp 'Agreement.LeastSumsOnEitherSideOf5000AreChosenAlike' \
    'const double least_upper = *std::min_element(estimate.begin(), estimate.end()) * (1.0 + slack);' \
    'const double least_upper = std::min(5000.0, *std::min_element(estimate.begin(), estimate.end())) * (1.0 + slack);'
fault earliest-member-on-ties engine/src/medoid.cpp 'MedoidOfARange.*' \
    'if (sums[c] < sums[chosen]) {' \
    'if (sums[c] <= sums[chosen]) {'
fault lowest-number-on-ties engine/src/nearest.cpp 'RefineClusters.*' \
    'if (d < distance || (d == distance && from < number)) {' \
    'if (d <= distance) {'
fault cells-ties engine/src/nearest.cpp 'NearestThroughCells.*' \
    'if (d < distance || (d == distance && from < number)) {' \
    'if (d < distance) {'
fault cells-bound engine/src/nearest.cpp 'NearestThroughCells.*' \
    'if (farther(square_of_offsets(dx, dy))) {' \
    'if (farther(square_of_offsets(dx, dy)) || std::sqrt(square_of_offsets(dx, dy)) == nearest.distance) {'
fault rings-beyond engine/src/nearest.cpp 'NearestThroughCells.*' \
    'if (gap == std::numeric_limits<std::int64_t>::max() || farther(square_of_offsets(gap, 0))) {' \
    'if (gap == std::numeric_limits<std::int64_t>::max() || farther(square_of_offsets(2 * gap, 0))) {'
fault fresh-medoids engine/src/nearest.cpp 'NearestThroughCells.*:Agreement.*' \
    'if (before == nullptr || before->code != medoid.code) {' \
    'if (before == nullptr) {'
fault kept-nearest engine/src/nearest.cpp 'NearestThroughCells.AfterMedoidsMovedEqualsEveryMedoid' \
    'went(code, nearest_of(since, p, kept));' \
    'went(code, kept);'
fault rivals-twice-as-far engine/src/nearest.cpp 'NearestThroughCells.AMedoidTwiceAsFarTiesWithTheLowerNumber' \
    'constexpr double kKeptReach = 2.0 + 0x1p-30;' \
    'constexpr double kKeptReach = 1.5;'
fault kept-clusters-reach engine/src/nearest.cpp 'NearestThroughCells.MedoidsMovingWithTheirReachCarriedEqualEveryMedoid' \
    'rivals_away[i] > previous->reach[i] * kKeptReach;' \
    'rivals_away[i] > previous->reach[i];'
fault kept-whole engine/src/nearest.cpp 'NearestThroughCells.MedoidsMovingWithTheirReachCarriedEqualEveryMedoid:Agreement.*' \
    'if (keeps[i] && kept_whole != nullptr) {' \
    'if (still[i] && kept_whole != nullptr) {'
fault reach-carried engine/src/nearest.cpp 'NearestThroughCells.MedoidsMovingWithTheirReachCarriedEqualEveryMedoid' \
    'far = std::max(far, previous->reach[i]);' \
    'far = std::max(far, 0.0);'
fault reach-of-searched engine/src/nearest.cpp 'NearestThroughCells.MedoidsMovingWithTheirReachCarriedEqualEveryMedoid' \
    'far = std::max(far, found.distance);' \
    'far = std::max(far, found.distance / 2);'
fault moved-medoid-kept engine/src/nearest.cpp 'NearestThroughCells.AMedoidTwiceAsFarTiesWithTheLowerNumber' \
    'if (was.rivals_away > moved.distance * kKeptReach) {' \
    'if (was.rivals_away > moved.distance) {'
fault moved-medoid-nearer engine/src/nearest.cpp 'NearestThroughCells.AMedoidMovedFartherLosesToOneThatStayed' \
    'if (square <= before || moved.distance <= std::sqrt(before)) {' \
    'if (square <= 4 * before || moved.distance <= 2 * std::sqrt(before)) {'
fault fresh-rivals-away engine/src/nearest.cpp 'NearestThroughCells.AMedoidTwiceAsFarTiesWithTheLowerNumber' \
    'went(code, was.fresh_away > moved.distance * kKeptReach' \
    'went(code, was.fresh_away > moved.distance'
fault kept-by-squares engine/src/nearest.cpp 'NearestThroughCells.AMedoidTwiceAsFarTiesWithTheLowerNumber' \
    'const double root = away / kKeptReach;' \
    'const double root = away;'
fault reach-of-squares engine/src/nearest.cpp 'NearestThroughCells.MedoidsMovingWithTheirReachCarriedEqualEveryMedoid' \
    'far = std::max(far, square);' \
    'far = std::max(far, square / 4);'
fault squares-beyond engine/src/nearest.cpp 'NearestThroughCells.DifferentSquaresWithTheSameRootTie' \
    'double squares_beyond(double distance) { return distance * distance * (1.0 + 0x1p-48); }' \
    'double squares_beyond(double distance) { return distance * distance; }'
fault roots-of-squares engine/src/nearest.cpp 'NearestThroughCells.DifferentSquaresWithTheSameRootTie' \
    'const double near = least * (1.0 + 0x1p-48);' \
    'const double near = least;'
fault anchor-radius engine/src/medoid.cpp 'Agreement.AnchoredSearchKeepsTheMedoid' \
    'if (rise - rounding > margin) {' \
    'if (rise - rounding > margin || rho >= 1.0) {'
fault anchor-curvature engine/src/medoid.cpp 'Agreement.AnchoredSearchKeepsTheMedoid' \
    'const double w = c / (2.0 * (r + radii[k]));' \
    'const double w = c / (0.25 * (r + radii[k]));'
fault anchor-estimate engine/src/medoid.cpp 'Agreement.AnchoredSearchKeepsTheMedoid' \
    'estimate += c * r;' \
    'estimate += r;'
fault estimates-at-once engine/src/medoid.cpp 'Agreement.*' \
    'x[e] = xs[at[first + e]];' \
    'x[e] = xs[at[first]];'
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
fault stop-before-spread engine/src/refinement.cpp 'Agreement.APositionSpreadAfterEveryPositionIsAMedoidStillTakesAPass' \
    'return recorded || !(lowest.full() && taken.all_spread());' \
    'return recorded || !lowest.full();'
fault ranks-of-one-cluster engine/src/refinement.cpp 'Agreement.*' \
    'rank += i > 0 && (i == start || old != old_before) ? 1U : 0U;' \
    'rank += i > 0 && i == start ? 1U : 0U;'
fault codes-by-position-equal engine/include/gridmedoids/coded_positions.hpp 'CodesByPosition.*' \
    'if (positions[code] == p) {' \
    'if (positions[code].x == p.x) {'
fault places-in-bytes engine/src/refinement.cpp 'Agreement.MoreMedoidsThanBytesHoldKeepTheClustersInOrder' \
    'if (medoids.size() <= kMostPlacesInBytes) {' \
    'if (medoids.size() <= kMostPlacesInBytes + 1) {'
fault one-position-or-two-members engine/src/medoid.hpp 'MedoidOfARange.*:FindMedoid.*:Agreement.*' \
    'if (codes.size() == 1 || (codes.size() == 2 && counts[0] + counts[1] == 2)) {' \
    'if (codes.size() == 1 || (codes.size() == 2 && counts[0] + counts[1] <= 3)) {'
fault slack-of-the-estimates engine/src/medoid.cpp 'Agreement.MedoidOfARangeOnShuffledNearTies' \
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
fault margin-of-the-bounds engine/src/medoid.cpp 'Agreement.BoundsAsTightAsTheSumsStillKeepTheMedoid' \
    'if (lower[i] * (1.0 - slack) > least * (1.0 + slack)) {' \
    'if (lower[i] > least + 0.0 * slack) {'
fault least-bound-only engine/src/medoid.cpp 'Agreement.FindMedoidOnEitherSideOfTheBoundedSearch' \
    'least = std::min(least, estimate[i]);' \
    'least = std::min(least, estimate[i]); break;'
fault spread-carry engine/src/spread_start.cpp 'SpreadStart.*' \
    'return {a.high + b.high + (low < a.low ? 1U : 0U), low};' \
    'return {a.high + b.high, low};'
fault spread-lowest-number-on-ties engine/src/spread_start.cpp 'SpreadStart.*' \
    'return a < b;' \
    'return a <= b;'
fault spread-lowest-number-on-wide-ties engine/src/spread_start.cpp 'SpreadStart.*' \
    'return less(a, b);' \
    'return !less(b, a);'
fault spread-running-sum engine/src/spread_start.cpp 'SpreadStart.*' \
    'if (less(r, running)) {' \
    'if (!less(running, r)) {'
fault spread-block-sums engine/src/spread_start.cpp 'SpreadStart.*' \
    'weights.blocks[i / kBlock] = minus(weights.blocks[i / kBlock], drop);' \
    'static_cast<void>(drop);'
fault spread-narrow-span engine/src/spread_start.cpp 'SpreadStart.*' \
    'constexpr std::int64_t kNarrow = std::int64_t{1} << 31;' \
    'constexpr std::int64_t kNarrow = std::int64_t{1} << 33;'
fault spread-pruned-medoids engine/src/spread_start.cpp 'SpreadStart.*' \
    'return (apart >> 2U) < held;' \
    'return apart < held;'
fault spread-band-top engine/src/spread_start.cpp 'SpreadStart.*' \
    'return {0, band == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << band) - 1};' \
    'return {0, band == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << band) >> 1};'
fault spread-one-word-walk engine/src/spread_start.cpp 'SpreadStart.*' \
    'if (weights.total.high == 0) {' \
    'if (weights.total.high <= 1) {'
fault spread-last-ruled-out engine/src/spread_start.cpp 'SpreadStart.*' \
    'return (std::uint64_t{1} << (static_cast<unsigned>(std::bit_width(most + 1)) - 1U)) - 1;' \
    'return (std::uint64_t{1} << static_cast<unsigned>(std::bit_width(most + 1))) - 1;'

# Beyond the engine: the formats, the commands and common/ (tools/faults.md).
fault report-prefix-second-word formats/src/report_reader.cpp 'Reader.ClusterNumbersThatShareTheirFirstEightBytesAreToldApart' \
    '        if (size_ <= 8) {' \
    '        if (size_ <= 16) {'
fault report-widening formats/src/report_reader.cpp 'Reader.PositionsPastByteCodesWidenEveryCode' \
    'if (positions_.size() == kMostByteCoded + 1) {' \
    'if (positions_.size() == kMostByteCoded + 2) {'
fault report-32-bit-range formats/src/report_reader.cpp 'Reader.NumbersFromTheLeastTo32BitsToTheMost' \
    'const WholeNumber number = parse_whole(text, std::numeric_limits<std::int32_t>::min(),' \
    'const WholeNumber number = parse_whole(text, std::numeric_limits<std::int32_t>::min() + 1,'
fault report-plain-tenth-digit formats/src/report_reader.cpp 'Reader.AFaultAmidLinesOffTheGridIsFoundOnItsLine' \
    'for (; count < 9; ++count) {' \
    'for (; count < 10; ++count) {'
fault report-square-edge formats/src/report_reader.cpp 'Reader.PositionsOnEitherSideOfTheEdgesNearTheFirstKeepTheirOwnCodes' \
    'return (dx | dy) < side_ ? dy * kSide + dx : kOutside;' \
    'return (dx | dy) <= side_ ? dy * kSide + dx : kOutside;'
fault report-short-y-digits formats/src/report_reader.cpp 'Reader.ShortNumbersInAWideRunAreReadAsTheDirectWayReadsThem' \
    'const bool sizes = ((blank - 8) | (y_bits - 8)) < 32;' \
    'const bool sizes = ((blank - 8) | (y_bits - 8)) < 40;'
fault report-short-line-end formats/src/report_reader.cpp 'Reader.AFaultAmidAWideRunIsFoundOnItsLine' \
    "((((word >> blank) & 0xffU) ^ ' ') | (((word >> end) & 0xffU) ^ '\\n')) == 0;" \
    "((((word >> blank) & 0xffU) ^ ' ') | 0U) == 0;"
fault report-seen-text-compared formats/src/report_reader.cpp 'Reader.ManyTextsInAWideRunKeepTheirPositions' \
    'if (seen.text == text) {' \
    'if (seen.text != 0) {'
fault report-near-prefix-second-word formats/src/report_reader.cpp 'Reader.ShortNumbersInAWideRunAreReadAsTheDirectWayReadsThem' \
    'return prefix.size() <= 8 ? take_near_lines<false>(at, last, prefix, near)' \
    'return prefix.size() <= 16 ? take_near_lines<false>(at, last, prefix, near)'
fault whole-number-saturation formats/src/whole_number.cpp 'WholeNumber.*' \
    '? most + 1' \
    '? most'
fault lines-refused-late formats/include/gridmedoids/formats/lines.hpp 'Lines.AnEndlessLineThatCannotBeValidIsRefusedWithinAMegabyte' \
    'if (end >= ask_at) {' \
    'if (end >= 8192 * ask_at) {'
fault passes-probed-short formats/src/passes_reader.cpp 'Lines.AnEndlessLineThatCannotBeValidIsRefusedWithinAMegabyte' \
    'read_some, kExcerpt + 1,' \
    'read_some, kExcerpt,'
fault report-squeezed formats/src/report_reader.cpp 'Lines.ALongLineThatMayStillBeValidIsHeldInLittleMemory' \
    'return squeezed(start);' \
    'return start.size();'
fault passes-squeezed formats/src/passes_reader.cpp 'Lines.ALongLineThatMayStillBeValidIsHeldInLittleMemory' \
    'return squeezed(start);' \
    'return start.size();'
fault report-writer-slots formats/src/report_writer.cpp 'WriteReport.*' \
    'if (longest <= 16) {' \
    'if (longest <= 17) {'
fault passes-writer-numbers formats/src/passes_writer.cpp 'PassesRecord.ReadsBackWhatItWrote' \
    'put_json_number(out, p + 1);' \
    'put_json_number(out, p + 2);'
fault passes-after-a-still-pass formats/src/passes_reader.cpp 'Passes.RecordsThatAreNotRecordsSayWhereAndWhy' \
    'if (pass > 1 && record_.passes.back().moved == 0) {' \
    'if (pass > 2 && record_.passes.back().moved == 0) {'
fault summary-byte-census map/summary.cpp 'Summary.AClusterOfMorePositionsThanByteCodesHoldAgrees' \
    'census.codes.size() <= kMostByteCoded ? recoded(std::uint8_t{}) : recoded(std::uint32_t{});' \
    'census.codes.size() <= kMostByteCoded + 1 ? recoded(std::uint8_t{}) : recoded(std::uint32_t{});'
fault pass-views-lowest-on-ties map/pass_views.cpp 'Passes.EveryPositionGoesToTheNearestCentreTheLowestOnTies' \
    'if (d < best || (d == best && centre.cluster < chosen)) {' \
    'if (d <= best) {'
fault pass-views-cell-passed-on-a-tie map/pass_views.cpp 'Passes.PositionsAnywhereGoToTheNearestCentreAsTheDirectWayFinds' \
    'if (distance_between(dx, dy, 0, 0) > best) {' \
    'if (distance_between(dx, dy, 0, 0) >= best) {'
fault pass-views-rings-end-on-a-tie map/pass_views.cpp 'Passes.PositionsAnywhereGoToTheNearestCentreAsTheDirectWayFinds' \
    'distance_between(beyond, 0, 0, 0) > best) {' \
    'distance_between(beyond, 0, 0, 0) >= best) {'
fault run-clusters-of-a-file run/command.cpp 'Run.UsageErrorsExitTwoWithAHint' \
    'check_clusters(request.clusters, request.points > 0);' \
    'check_clusters(request.clusters, false);'
fault dialogue-no-cluster-for-points console/dialogue.cpp 'Dialogue.*' \
    'if (clusters.value < 0 || (clusters.value == 0 && points.value > 0)) {' \
    'if (clusters.value < 0 || (clusters.value == 0 && points.value > 1)) {'
fault options-empty-value common/options.cpp 'Run.UsageErrorsExitTwoWithAHint' \
    "if (optarg != nullptr && *optarg == '\\0' &&" \
    "if (optarg != nullptr && *optarg == '\\1' &&"
fault options-help-wins common/options.cpp 'Run.HelpAndVersionWinOverEveryMistake' \
    'if (has_option(known, parsed, "help") || has_option(known, parsed, "version")) {' \
    'if (!mistake && (has_option(known, parsed, "help") || has_option(known, parsed, "version"))) {'
fault options-afresh common/options.cpp 'Options.EachParseStartsAfresh' \
    'optind = 0;  // glibc starts afresh, whatever an earlier parse left' \
    'optind = 1;  // glibc starts afresh, whatever an earlier parse left'
fault argument-excerpt common/quoting.cpp 'Run.UsageErrorsExitTwoWithAHint' \
    "std::string shown = in_quotes(argument.substr(0, kExcerpt), '\\'');" \
    "std::string shown = in_quotes(argument, '\\'');"
fault counts-in-agreement common/messages.cpp 'Messages.CountsAgreeInNumber' \
    'if (count != 1 && count != -1) {' \
    'if (count != 1) {'
fault table-cached-row-whole formats/src/table_reader.cpp 'TableReader.RowsSeenBeforeAreThePointsTheyWereWhateverTheReadsAndTheScale' \
    '            if (slot.size != key.size || slot.text[0] != key.text[0] ||' \
    '            if (slot.size != key.size ||'
fault table-rescale-both-ends formats/src/table_reader.cpp 'TableReader.EveryRefusalNamesItsLineAndWhatWasExpected' \
    'for (const Extreme* extreme : {&lowest, &highest}) {' \
    'for (const Extreme* extreme : {&highest}) {'
fault table-semicolon-before-comma formats/src/table.cpp 'Delimiter.FoundFromTheFirstLine' \
    '    if (semicolon) {' \
    '    if (semicolon && !comma) {'
fault replace-file-mode common/output_file.cpp 'OutputFile.ReplacesTheFileWholeAndLeavesNothingBeside' \
    'const mode_t mode = resolved->status ? resolved->status->st_mode & 07777 : new_file_mode();' \
    'const mode_t mode = new_file_mode();'
fault replace-file-close common/output_file.cpp 'ctest:output-files' \
    'if (!written || fsync(file.get()) != 0 || !file.close()) {' \
    'if (!written || fsync(file.get()) != 0 || (file.close(), false)) {'
fault status-line-erased common/status_line.cpp 'StatusLine.IsErasedWhenItEnds' \
    '    clear(columns());' \
    '    static_cast<void>(columns());'
fault status-line-narrowed common/status_line.cpp 'StatusLine.FitsTheTerminalAsItIsAtEachRewrite' \
    '    if (shown_ > room_now) {' \
    '    if (shown_ > room_now && false) {'
fault page-new-address map/picture.cpp 'ctest:map-page-in-chromium' \
    "  window.addEventListener('hashchange', function () { show(fromAddress()); });" \
    "  window.addEventListener('hashchange', function () {});"
fault page-past-the-last map/picture.cpp 'ctest:map-page-in-chromium' \
    '    current = Math.max(0, Math.min(last, p));' \
    '    current = Math.max(0, p);'
fault page-arrow-steps map/picture.cpp 'ctest:map-page-in-chromium' \
    "    if (event.key === 'ArrowRight') { stop(); show(current + 1); event.preventDefault(); }" \
    "    if (event.key === 'ArrowRight') { stop(); show(current + 2); event.preventDefault(); }"
fault labels-one-medoid-row formats/src/table_writer.cpp 'OwnPoints.LabelsOfXYLinesAreTheValuesWithTheirCluster' \
    '        at_medoid[code] = 0;' \
    '        static_cast<void>(at_medoid[code]);'
fault labels-blocks-carriage-return formats/src/table_writer.cpp 'Labels.*' \
    'std::size_t index = ending_index(false, carriage_return);' \
    'std::size_t index = ending_index(false, false);'
fault labels-mask-carries formats/src/table_writer.cpp 'Labels.RowsEndAtTheirLineEndsWhateverBytesStandBefore' \
    'const std::uint64_t equal = ~(((differs & kLow) + kLow) | differs | kLow);' \
    'const std::uint64_t equal = ~((differs + kLow) | differs | kLow);'
fault labels-mask-borrows formats/src/table_writer.cpp 'Labels.RowsEndAtTheirLineEndsWhateverBytesStandBefore' \
    'const std::uint64_t equal = ~(((differs & kLow) + kLow) | differs | kLow);' \
    'const std::uint64_t equal = (differs - 0x0101010101010101U) & ~differs & ~kLow;'
fault labels-reread-skips-nothing formats/src/table_writer.cpp 'Labels.RowsReadAgainAreThoseKept' \
    "(raw_text && static_cast<unsigned char>(text[from]) < '\$');" \
    "(raw_text && text[from] == '#');"
fault labels-reread-sum-unchecked run/own_points.cpp 'OwnPoints.AFileChangedBeforeItsRowsAreReadAgainWritesNoLabels' \
    'if (written && !(sum == file->sum)) {' \
    'if (false && written && !(sum == file->sum)) {'
fault labels-reopen-waits run/own_points.cpp 'OwnPoints.AFileReplacedByAPipeBeforeItsRowsAreReadAgainIsRefusedAtOnce' \
    '::open(file.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));' \
    '::open(file.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));'
fault labels-reread-only-staged run/command.cpp 'OwnPoints.LabelsWrittenAsTheyAreMadeAreThoseOfTheRowsAsFirstRead' \
    'if (table.keep_rows && regular && labels && common::staged_output(*labels)) {' \
    'if (table.keep_rows && regular && (labels || !labels)) {'
fault passes-centres-decimals formats/src/passes_writer.cpp 'PassesRecord.*' \
    'put_json_scaled(out, number, column < whole ? 0 : decimals);' \
    'put_json_scaled(out, number, 0);'
fault passes-read-decimals formats/src/passes_reader.cpp 'PassesRecord.*' \
    'value.whole = written.units * power_of_ten(decimals_ - written.decimals);' \
    'value.whole = written.units;'
fault staged-pieces-stop common/output_file.cpp 'OutputFile.TextMadePieceByPieceIsWrittenAsItComesAndWholeOrNotAtAll' \
    '        return error == 0;' \
    '        return true;'

# Every fault has its row, with the same tests, in its table (the engine's
# in engine/README.md, the others in tools/faults.md), and every row its
# fault.
table_of() { case $1 in engine/*) echo engine/README.md ;; *) echo tools/faults.md ;; esac; }
rows=$(($(grep -c '^| `' engine/README.md || true) + $(grep -c '^| `' tools/faults.md || true)))
[ "$rows" -eq "${#names[@]}" ] || {
    echo "mutants.sh: ${#names[@]} faults here, $rows in the tables of engine/README.md and tools/faults.md" >&2
    exit 1
}
for i in "${!names[@]}"; do
    table=$(table_of "${files[$i]}")
    row=$(grep -F "| \`${names[$i]}\` |" "$table" || true)
    [[ "$row" == *"| \`${filters[$i]}\` |" ]] || {
        echo "mutants.sh: $table has no row | \`${names[$i]}\` | ... | \`${filters[$i]}\` |" >&2
        exit 1
    }
done

chosen=("$@")
[ "${#chosen[@]}" -gt 0 ] || chosen=("${names[@]}")

jobs=${JOBS:-$(nproc)}
# Several faults at once, each in a tree of its own: one fault's rebuild is
# a compile and a few links, which keep few processors busy. A tree is a
# copy of the sources and its own configured build, since a CMake build
# cannot be moved; each costs one whole build the first time.
trees=$((jobs / 3))
[ "$trees" -ge 1 ] || trees=1
[ "$trees" -le "${#chosen[@]}" ] || trees=${#chosen[@]}
share=$((jobs / trees))

# The engine's faults are guarded by its own binary; the others by the
# binaries of everything above the engine; a CTest test by the whole build.
binaries_for() {
    case $1 in
        engine/*) echo engine-test ;;
        all) echo engine-test formats-test common-test console-test map-test run-test ;;
        *) echo formats-test common-test console-test map-test run-test ;;
    esac
}

# In a tree $tree: its copy $copy, its build $build.
# copy_sources: every file git knows of or would add, rewritten only where
# it differs, so that the build stays incremental from run to run.
copy_sources() {
    mkdir -p "$copy"
    while IFS= read -r -d '' path; do
        if [ -f "$path" ] && ! cmp -s "$path" "$copy/$path"; then
            mkdir -p "$copy/$(dirname "$path")"
            cp "$path" "$copy/$path"
        fi
    done < <(git ls-files -z --cached --others --exclude-standard)
    [ -f "$build/build.ninja" ] ||
        cmake -S "$copy" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DGRIDMEDOIDS_DEVELOPER_MODE=ON >"$tree/configure.log"
}
# build_tests FILE [FILTER], run_tests FILE FILTER: every binary for FILE
# runs the filter (one without such tests passes), its tests shared out
# among $share processes, each stopping at its first failure, or CTest its
# test; a fault that never ends a test is caught too: the suite would time
# out. A CTest test that skips here (no browser) returns 77: its faults are
# told as unchecked.
build_tests() {
    local targets=all
    [[ "${2:-}" == ctest:* ]] || targets=$(binaries_for "$1")
    # shellcheck disable=SC2086 # the binaries are words
    cmake --build "$build" --target $targets -- -j"$share" >"$tree/build.log" 2>&1
}
run_tests() {
    local binary shard shards failed=0
    : >"$tree/test.log"
    if [[ "$2" == ctest:* ]]; then
        timeout 300 ctest --test-dir "$build" -R "^${2#ctest:}\$" --no-tests=error \
            --output-on-failure >>"$tree/test.log" 2>&1 || return 1
        ! grep -q -e '\*\*\*Skipped' "$tree/test.log" || return 77
        return 0
    fi
    for binary in $(binaries_for "$1"); do
        shards=()
        for ((shard = 0; shard < share; shard++)); do
            GTEST_TOTAL_SHARDS=$share GTEST_SHARD_INDEX=$shard timeout 300 "$build/tests/$binary" \
                --gtest_filter="$2" --gtest_fail_fast >"$tree/test-$shard.log" 2>&1 &
            shards+=($!)
        done
        for ((shard = 0; shard < share; shard++)); do
            wait "${shards[$shard]}" || failed=1
            cat "$tree/test-$shard.log" >>"$tree/test.log"
        done
        [ "$failed" -eq 0 ] || return 1
    done
}

# Before each fault the build is kept aside, and after it the build and
# the file's bytes and time are put back: ninja then finds nothing to do,
# where rebuilding the file's dependents afresh would double every fault's
# build.
planted=
restore() {
    [ -n "$planted" ] || return 0
    cp "$root/$planted" "$copy/$planted"
    touch -r "$tree/planted-time" "$copy/$planted"
    rm -rf "$build"
    mv "$tree/unfaulted-build" "$build"
    planted=
}
# try_fault I: plants fault I, builds and runs its tests, puts all back,
# and writes what came of it to $outcomes/NAME; ends the run where the
# fault's line is not in its file exactly once or the fault does not build.
try_fault() {
    local i=$1 file=${files[$1]} name=${names[$1]} source rest outcome=0
    source=$(cat "$copy/$file"; printf x)
    source=${source%x}
    rest=${source//"${lines[$i]}"/}
    if [ $(( (${#source} - ${#rest}) / ${#lines[$i]} )) -ne 1 ]; then
        echo "mutants.sh: $name: not exactly one line in $file reads: ${lines[$i]}" >&2
        return 1
    fi
    rm -rf "$tree/unfaulted-build"
    cp -a "$build" "$tree/unfaulted-build"
    touch -r "$copy/$file" "$tree/planted-time"
    planted=$file
    printf '%s' "${source/"${lines[$i]}"/"${faulted[$i]}"}" >"$copy/$file"
    build_tests "$file" "${filters[$i]}" || {
        echo "mutants.sh: $name does not build:" >&2
        tail -20 "$tree/build.log" >&2
        return 1
    }
    run_tests "$file" "${filters[$i]}" 2>/dev/null || outcome=$?
    case $outcome in
        0) { echo "SURVIVED  $name: ${filters[$i]} passes with it"
             diff -u "$root/$file" "$copy/$file" || true; } >"$outcomes/$name" ;;
        77) echo "unchecked $name: ${filters[$i]#ctest:} skips here" >"$outcomes/$name" ;;
        *) echo "caught    $name" >"$outcomes/$name" ;;
    esac
    restore
}

# The faults chosen, by their place in the tables; those whose CTest test
# skips here are told as unchecked without a build.
outcomes=$work/outcomes
rm -rf "$outcomes"
mkdir -p "$outcomes"
places=()
for name in "${chosen[@]}"; do
    i=0
    while [ "$i" -lt "${#names[@]}" ] && [ "${names[$i]}" != "$name" ]; do i=$((i + 1)); done
    [ "$i" -lt "${#names[@]}" ] || { echo "mutants.sh: no fault named $name" >&2; exit 2; }
    places+=("$i")
done

# The trees, built side by side; the unfaulted sources' tests run in the
# first, and must pass.
echo "-- the unfaulted sources, in $trees trees of $share processors"
for ((t = 0; t < trees; t++)); do
    (
        tree=$work/$t copy=$work/$t/source build=$work/$t/build
        mkdir -p "$tree"
        copy_sources
        build_tests all ctest:all || { cat "$tree/build.log"; exit 1; }
    ) &
done
failed=0
for ((t = 0; t < trees; t++)); do wait -n || failed=1; done
[ "$failed" -eq 0 ] || exit 1
tree=$work/0 copy=$work/0/source build=$work/0/build
gtest_filters=() ctest_filters=()
for filter in "${filters[@]}"; do
    if [[ "$filter" == ctest:* ]]; then ctest_filters+=("$filter"); else gtest_filters+=("$filter"); fi
done
share=$jobs
run_tests all "$(IFS=:; echo "${gtest_filters[*]}")" || { cat "$tree/test.log"; exit 1; }
skipping=()
for filter in "${ctest_filters[@]}"; do
    outcome=0
    run_tests all "$filter" || outcome=$?
    case $outcome in
        0) ;;
        77) skipping+=("$filter") ;;
        *) cat "$tree/test.log"; exit 1 ;;
    esac
done
share=$((jobs / trees))

# Tree t takes every trees-th fault from the t-th: faults of one file, which
# stand together in the tables, go to different trees.
for ((t = 0; t < trees; t++)); do
    (
        tree=$work/$t copy=$work/$t/source build=$work/$t/build
        trap restore EXIT
        trap 'exit 130' INT TERM
        for ((at = t; at < ${#places[@]}; at += trees)); do
            i=${places[$at]}
            if [[ " ${skipping[*]} " == *" ${filters[$i]} "* ]]; then
                echo "unchecked ${names[$i]}: ${filters[$i]#ctest:} skips here" >"$outcomes/${names[$i]}"
            else
                try_fault "$i"
            fi
        done
    ) &
done
failed=0
for ((t = 0; t < trees; t++)); do wait -n || failed=1; done
[ "$failed" -eq 0 ] || exit 1

survivors=0 unchecked=0
for name in "${chosen[@]}"; do
    cat "$outcomes/$name"
    case $(head -c 9 "$outcomes/$name") in
        SURVIVED*) survivors=$((survivors + 1)) ;;
        unchecked) unchecked=$((unchecked + 1)) ;;
    esac
done
[ "$survivors" -eq 0 ] || { echo "$survivors of ${#chosen[@]} faults survived"; exit 1; }
if [ "$unchecked" -eq 0 ]; then
    echo "all ${#chosen[@]} faults caught"
else
    echo "$((${#chosen[@]} - unchecked)) faults caught, $unchecked unchecked here"
fi

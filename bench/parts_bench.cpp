// SPDX-License-Identifier: MIT
// The program's parts one by one, in time per value or per point: the
// generator by either kernel, the drawing of the grid's points, and the
// report's lines. Run: build/bench/bench/parts-bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <variant>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/report.hpp"
#include "gridmedoids/formats/table_writer.hpp"
#include "gridmedoids/grid.hpp"

namespace {

using gridmedoids::RandValues;

// `units` is what one iteration handles: the rate multiplies it by the iterations, and the
// inversion turns units per second into seconds per unit, so 1,000,000 points in 4 ms read as 4
// ns.
void per_unit(benchmark::State& state, std::size_t units) {
    state.counters["per_unit"] = benchmark::Counter(
        static_cast<double>(units),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <RandValues::Kernel kernel>
void BM_Values(benchmark::State& state) {
    // Seeded once, before the timing, so the seeding is not in the figure.
    RandValues values = gridmedoids::rand_after_srand(1).made_by(kernel);
    std::array<std::int32_t, gridmedoids::kValueBlock> block{};
    for (auto _ : state) {
        values.fill(block);
        // The pointer escapes here and the clobber below makes the compiler treat the block as
        // read, so that the stores of `fill` stay though nothing uses the values.
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    per_unit(state, block.size());
}
BENCHMARK(BM_Values<RandValues::Kernel::vector>);
BENCHMARK(BM_Values<RandValues::Kernel::plain>);

void BM_DrawGridPoints(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    RandValues values = gridmedoids::rand_after_srand(1);
    for (auto _ : state) {
        // The points are built and released within the iteration, so that work is part of the
        // time.
        benchmark::DoNotOptimize(gridmedoids::grid::draw_grid_points(n, values));
    }
    per_unit(state, static_cast<std::size_t>(n));
}
BENCHMARK(BM_DrawGridPoints)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A stream that takes every byte and keeps none.
class Discard : public std::streambuf {
protected:
    // A count smaller than asked would set badbit on the stream, and the writes after it would be
    // timed while doing nothing.
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    // With no buffer set, single characters come here; `not_eof` keeps the result from being taken
    // for a failure.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void BM_WriteReport(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto k = static_cast<std::int32_t>(state.range(1));
    RandValues values = gridmedoids::rand_after_srand(1);
    // Clustered once, outside the loop: only the writing is timed.
    const auto clusters =
        gridmedoids::cluster_codes(gridmedoids::grid::draw_grid_points(n, values), k, values);
    Discard discard;
    std::ostream out(&discard);
    for (auto _ : state) {
        gridmedoids::formats::write_report(out, clusters);
    }
    per_unit(state, static_cast<std::size_t>(n));
}
BENCHMARK(BM_WriteReport)
    ->Args({1'000'000, 10})
    ->Args({1'000'000, 100'000})
    ->Unit(benchmark::kMillisecond);

// The labels of a CSV file's rows, read again from the text as from the
// file, put to nothing: what --labels adds to a run but its writes.
void BM_PutLabels(benchmark::State& state) {
    namespace formats = gridmedoids::formats;
    const auto n = static_cast<std::int32_t>(state.range(0));
    RandValues values = gridmedoids::rand_after_srand(1);
    const auto drawn = gridmedoids::grid::draw_grid_points(n, values);
    std::string text = "x,y\n";
    for (const std::uint8_t code : drawn.codes) {
        const gridmedoids::Point& p = drawn.positions[code];
        text += std::to_string(p.x) + "," + std::to_string(p.y) + "\n";
    }
    const formats::TablePoints input = formats::read_table(text, formats::TableOptions{});
    // Throws std::bad_variant_access unless the reader settled on one-byte codes; the text has at
    // most 256 distinct positions, as the codes it was made from are bytes.
    const auto& points = std::get<gridmedoids::CodedPoints<std::uint8_t>>(input.points);
    gridmedoids::ClusteringRecord record;
    // The record is kept for the centres of its last pass, handed to `put_labels` below.
    const auto clusters = gridmedoids::cluster_codes(points, 10, values, {}, &record);
    const formats::PutText put = [](std::string_view piece) {
        benchmark::DoNotOptimize(piece.data());
        return true;
    };
    for (auto _ : state) {
        // Back to the first byte for each iteration; otherwise the second would meet the end at
        // once.
        std::size_t at = 0;
        const formats::ReadSome again = [&](std::span<char> room) {
            // A text of 10 bytes read into room for 4 gives 4, 4, 2 and then 0, the end of the
            // input.
            const std::size_t size = std::min(room.size(), text.size() - at);
            std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(at), size, room.begin());
            at += size;
            return size;
        };
        formats::put_labels(input, std::span<const std::uint8_t>(points.codes), clusters,
                            record.passes.back().centres, put, &again);
    }
    per_unit(state, static_cast<std::size_t>(n));
}
BENCHMARK(BM_PutLabels)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

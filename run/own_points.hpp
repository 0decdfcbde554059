// SPDX-License-Identifier: MIT
// A person's own points for gridmedoids-run: how --delimiter and --columns
// say to read them, and --labels, every row's cluster written back in
// input order.
#pragma once

#include <sys/stat.h>  // struct stat: what tells a file and its changes apart

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/table_reader.hpp"
#include "output_file.hpp"

namespace gridmedoids::run {

// The table options of --delimiter and --columns, either perhaps absent.
// Throws common::UsageError for a value that names no delimiter or no two
// columns.
formats::TableOptions table_options(const std::optional<std::string>& delimiter,
                                    const std::optional<std::string>& columns, bool labels);

// A sum of a text's bytes that any change of one of its 8-byte words
// changes, and most changes of several (words that trade places among
// them; it is linear, so some edits of several words cancel out): that of
// a file as read, whatever sizes its reads come in. Its words are summed in four lanes, word i in
// lane i % 4, each lane's sums summed too, so that the lanes are summed side by side.
class ByteSum {
public:
    void add(std::span<const char> bytes);
    friend bool operator==(const ByteSum&, const ByteSum&) = default;

private:
    static constexpr std::size_t kLanes = 4;
    void add_word(std::uint64_t word);

    std::array<std::uint64_t, kLanes> sums_{};
    std::array<std::uint64_t, kLanes> sums_of_sums_{};
    std::uint64_t words_ = 0;    // the whole words summed
    std::uint64_t pending_ = 0;  // the bytes of a word not yet whole
    unsigned pending_bytes_ = 0;
    std::uint64_t size_ = 0;
};

// A regular file of --input as its points were read: --labels reads its
// rows again at the end, rather than keep them all in memory while they
// are clustered, and the file must then be the same.
struct ReadFile {
    std::string name;
    struct stat status {};  // as it was when opened for the points
    ByteSum sum;            // of the bytes read
};

// Stages the labels of `input`'s points for the file `name` among the
// run's `outputs`, written as they are made; returns what went wrong, if
// anything. `codes` are the points' codes in input order, `record` the
// run's record, whose last pass has the final medoids. A table's rows are
// `input.rows`, or with `file` those of the file read again, which must be
// as it was read.
template <PositionCodeType Code>
std::optional<std::string> write_labels(common::PendingOutputs& outputs, const std::string& name,
                                        const formats::TablePoints& input,
                                        std::span<const Code> codes,
                                        const CodedClusters<Code>& clusters,
                                        const ClusteringRecord& record,
                                        const ReadFile* file = nullptr);

}  // namespace gridmedoids::run

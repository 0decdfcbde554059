// SPDX-License-Identifier: MIT
// What a run writes back for a table's points: the report with the
// values as the file gave them (its decimals), and every row's cluster, in
// input order, for a join that needs no key.
#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/table_reader.hpp"

namespace gridmedoids::formats {

// One line per member, "<cluster> : <x> <y>", clusters in increasing number
// and members in order, each value written with `decimals` decimals.
template <PositionCodeType Code>
void write_scaled_report(std::ostream& out, const CodedClusters<Code>& clusters, int decimals);

// Takes one piece of an output after those before it; false when the rest
// is not wanted (its write failed).
using PutText = std::function<bool(std::string_view piece)>;

// One line per point of `input`, in input order, each with its cluster and
// whether it is its cluster's medoid (1 or 0: the first point, in input
// order, at the centre of its cluster's last pass in `medoids`). A table's
// rows are written as they were, with a "cluster" and a "medoid" field
// after the others (its header too); other input as "<x> <y> <cluster>
// <medoid>". `codes` are the input's codes, into the same positions as
// `clusters`. Put in blocks of about kBlock bytes as the lines are made;
// stops once `put` returns false. A table's rows are those of
// `input.rows`, or with `reread` the input's own text read again, whose
// lines that its reading skipped (blank ones, comments, the transcript's
// prompts) are skipped again: a file need not be kept in memory while it
// is clustered. Throws InputChanged when the text read again holds other
// rows than `codes` counts, std::system_error when a read fails.
template <PositionCodeType Code>
void put_labels(const TablePoints& input, std::span<const Code> codes,
                const CodedClusters<Code>& clusters, std::span<const ClusterCentre> medoids,
                const PutText& put, const ReadSome* reread = nullptr);

// The input read again for its rows is not the one clustered; what() says
// how it differs, as a message continues "it changed: ...".
class InputChanged : public std::runtime_error {
public:
    explicit InputChanged(const std::string& how) : std::runtime_error(how) {}
};

}  // namespace gridmedoids::formats

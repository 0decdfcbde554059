// SPDX-License-Identifier: MIT
// A person's own points for gridmedoids-run: how --delimiter and --columns
// say to read them, and --labels, every row's cluster written back in
// input order.
#pragma once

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

// Stages the labels of `input`'s points for the file `name` among the
// run's `outputs`, written as they are made; returns what went wrong, if
// anything. `codes` are the points' codes in input order, `record` the
// run's record, whose last pass has the final medoids.
template <PositionCodeType Code>
std::optional<std::string> write_labels(common::PendingOutputs& outputs, const std::string& name,
                                        const formats::TablePoints& input,
                                        std::span<const Code> codes,
                                        const CodedClusters<Code>& clusters,
                                        const ClusteringRecord& record);

}  // namespace gridmedoids::run

// SPDX-License-Identifier: MIT
#include "own_points.hpp"

#include "gridmedoids/formats/table_writer.hpp"
#include "messages.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "quoting.hpp"

namespace gridmedoids::run {

formats::TableOptions table_options(const std::optional<std::string>& delimiter,
                                    const std::optional<std::string>& columns, bool labels) {
    formats::TableOptions options;
    options.keep_rows = labels;
    if (delimiter) {
        options.delimiter = formats::delimiter_named(*delimiter);
        if (!options.delimiter) {
            throw common::UsageError{
                "the delimiter (--delimiter) must be one of , ; | tab space, not " +
                common::argument_in_quotes(*delimiter)};
        }
    }
    if (columns) {
        options.columns = formats::columns_named(*columns);
        if (!options.columns) {
            throw common::UsageError{
                "the columns (--columns) must be two, numbered from 1 or named by the header, "
                "as in 2,3 or lon,lat; not " +
                common::argument_in_quotes(*columns)};
        }
    }
    return options;
}

template <PositionCodeType Code>
std::optional<std::string> write_labels(common::PendingOutputs& outputs, const std::string& name,
                                        const formats::TablePoints& input,
                                        std::span<const Code> codes,
                                        const CodedClusters<Code>& clusters,
                                        const ClusteringRecord& record) {
    const std::span<const ClusterCentre> medoids =
        record.passes.empty() ? std::span<const ClusterCentre>()
                              : std::span<const ClusterCentre>(record.passes.back().centres);
    if (const auto failure = outputs.stage(name, [&](const formats::PutText& put) {
            formats::put_labels(input, codes, clusters, medoids, put);
        })) {
        return common::could_not_write(common::shown_name(failure->name), failure->reason);
    }
    return std::nullopt;
}

template std::optional<std::string> write_labels(common::PendingOutputs&, const std::string&,
                                                 const formats::TablePoints&,
                                                 std::span<const std::uint8_t>,
                                                 const CodedClusters<std::uint8_t>&,
                                                 const ClusteringRecord&);
template std::optional<std::string> write_labels(common::PendingOutputs&, const std::string&,
                                                 const formats::TablePoints&,
                                                 std::span<const std::uint32_t>,
                                                 const CodedClusters<std::uint32_t>&,
                                                 const ClusteringRecord&);

}  // namespace gridmedoids::run

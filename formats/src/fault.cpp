// SPDX-License-Identifier: MIT
#include "gridmedoids/formats/fault.hpp"

#include "quoting.hpp"

namespace gridmedoids::formats {

// Shares its limit, kExcerpt, with the passes reader's cut of JSON values.
std::string excerpt(std::string_view line) { return common::excerpt_in_quotes(line, kExcerpt); }

std::string located(std::string_view name, const FormatFault& fault) {
    return std::string(name) + ":" + std::to_string(fault.line()) + ": " + fault.what();
}

}  // namespace gridmedoids::formats

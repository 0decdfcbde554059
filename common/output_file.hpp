// SPDX-License-Identifier: MIT
// A file a person keeps, written as editors write theirs: to a new name
// beside it first, then renamed over it once complete, so that a failed
// write leaves the earlier file whole and no partial one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gridmedoids::common {

// Makes `name` hold exactly `text`. Returns nothing on success, else the
// system's reason; the temporary file is then removed. A name that stands
// for something other than a regular file (a link, a device, a pipe) is
// written into as it is, not replaced.
std::optional<std::string> replace_file(const std::string& name, std::string_view text);

}  // namespace gridmedoids::common

// SPDX-License-Identifier: MIT
// Whether the tests run under an emulator (qemu), where each takes many
// times as long as on this machine: there the longest loops over random
// inputs run only their first rounds, the same inputs as here.
#pragma once

namespace gridmedoids::testing {

#ifdef GRIDMEDOIDS_TEST_UNDER_EMULATOR
inline constexpr bool kUnderEmulator = true;
#else
inline constexpr bool kUnderEmulator = false;
#endif

}  // namespace gridmedoids::testing

// SPDX-License-Identifier: MIT
// Points as a failed comparison shows them, "(2, 0)", rather than as the
// bytes of an object. Every test file that compares points includes it, so
// that all of a test binary prints them alike.
#pragma once

#include <ostream>

#include "gridmedoids/engine.hpp"

namespace gridmedoids {

// Found by GoogleTest's printer through the argument's namespace.
inline void PrintTo(const Point& p, std::ostream* out) { *out << '(' << p.x << ", " << p.y << ')'; }

}  // namespace gridmedoids

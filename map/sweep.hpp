// SPDX-License-Identifier: MIT
// The sweep that gridmedoids-run --sweep writes, one line per number of
// clusters, drawn as its two curves: the total distance and the
// silhouette across k, the k of the widest silhouette marked.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "named_input.hpp"

namespace gridmedoids::map {

struct SweepPoint {
    std::int64_t k = 0;
    std::int64_t clusters = 0;
    double total_distance = 0;
    std::optional<double> silhouette;
};

struct Sweep {
    std::vector<SweepPoint> points;  // k rising
    bool medoid_silhouette = false;  // the medoid silhouette stands for the exact one
};

// A line that is no sweep line, with its number from 1.
class SweepFault : public std::runtime_error {
public:
    SweepFault(std::size_t line, const std::string& what) : std::runtime_error(what), line_(line) {}
    [[nodiscard]] std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

// Reads JSON Lines of objects with a whole "k" rising from line to line,
// "clusters", a "total_distance" not below 0, and a "silhouette" (or
// "medoid_silhouette", the same name on every line) that is a number or
// null. Other fields are left alone. Throws SweepFault; std::system_error
// when a read fails.
Sweep read_sweep(const common::ReadSome& in);

// The point of the widest silhouette, the earliest of equals; none when no
// k has one.
std::optional<std::size_t> widest_silhouette(const Sweep& sweep);

// For a terminal: a line per k with the total distance and the silhouette
// as bars, the widest marked.
std::string sweep_text(const Sweep& sweep);

// The two curves as one SVG picture: the total distance above, the
// silhouette below, k along both, the widest silhouette's k marked by a
// line across both (id "widest", its k in data-k).
std::string sweep_svg(const Sweep& sweep);

// The curves as a section of a page (id "sweep"), the picture inline.
std::string sweep_section(const Sweep& sweep);

// A whole page holding only that section.
std::string sweep_page(const Sweep& sweep);

}  // namespace gridmedoids::map

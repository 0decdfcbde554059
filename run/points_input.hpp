// SPDX-License-Identifier: MIT
// A person's own points, read in one streaming pass: one "<x> <y>" pair a
// line, or a report line "<cluster> : <x> <y>" whose cluster is ignored, so
// that a report can be clustered again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "gridmedoids/engine.hpp"
#include "named_input.hpp"

namespace gridmedoids::run {

using common::ReadSome;

// A line that holds no point; `line` counts from 1.
class InputFault : public std::runtime_error {
public:
    InputFault(std::uint64_t line, const std::string& what)
        : std::runtime_error(what), line_(line) {}
    [[nodiscard]] std::uint64_t line() const { return line_; }

private:
    std::uint64_t line_;
};

// Every point of the input in order, coded by its distinct positions in
// order of first appearance as it is read: no point is kept as such.
// Numbers are 32-bit decimal, optionally negative; blanks (spaces and tabs)
// may stand around each; every line ends in a line end but perhaps the
// last. Throws InputFault for any other line, std::system_error when a read
// fails and std::bad_alloc when memory runs out.
CodedPoints<std::uint32_t> read_points(const ReadSome& read_some);

// The same points in byte codes; `points` must have at most 256 positions.
// Releases the wide codes once copied.
CodedPoints<std::uint8_t> narrowed(CodedPoints<std::uint32_t>&& points);

}  // namespace gridmedoids::run

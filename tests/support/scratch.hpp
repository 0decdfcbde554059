// SPDX-License-Identifier: MIT
// A folder of this process's own for a test's files, removed at its end: the
// suites of other builds, and the other tests of this one under ctest -j,
// may run at the same time in the same temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>  // mkdtemp, which POSIX declares there
#include <filesystem>
#include <stdexcept>
#include <string>

namespace gridmedoids::testing {

class Scratch {
public:
    Scratch() {
        std::string pattern = ::testing::TempDir() + "gridmedoids-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder in " + ::testing::TempDir());
        }
        path_ = pattern + "/";
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() { std::filesystem::remove_all(path_); }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The process's scratch folder, ending in '/'.
inline const std::string& scratch() {
    static const Scratch folder;
    return folder.path();
}

}  // namespace gridmedoids::testing

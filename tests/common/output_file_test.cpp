// SPDX-License-Identifier: MIT
#include "output_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>  // setrlimit: a limit on a file's size, to fail a write
#include <sys/stat.h>      // stat, chmod: the permissions the file keeps

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace gridmedoids::common {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "output-file-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(OutputFile, ReplacesTheFileWholeAndLeavesNothingBeside) {
    const auto file = dir_ / "passes.jsonl";
    ASSERT_EQ(replace_file(file, "first\n"), std::nullopt);
    EXPECT_EQ(contents(file), "first\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(replace_file(file, "second, longer\n"), std::nullopt);
    EXPECT_EQ(contents(file), "second, longer\n");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640U) << "the file keeps its permissions";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(OutputFile, AFailureSaysWhyAndLeavesTheEarlierFile) {
    EXPECT_EQ(replace_file(dir_ / "missing" / "passes.jsonl", "text"),
              std::optional<std::string>("No such file or directory"));
    // A directory in the way is no regular file, so it is opened to be
    // written into as it stands, which fails and changes nothing.
    const auto in_the_way = dir_ / "taken";
    std::filesystem::create_directory(in_the_way);
    std::ofstream(in_the_way / "inside") << "kept";
    EXPECT_NE(replace_file(in_the_way, "text"), std::nullopt);
    EXPECT_EQ(contents(in_the_way / "inside"), "kept");
    // A write that fails once the temporary file exists: a file may grow
    // by a byte, and the signal of a larger one is ignored, so the write
    // fails with EFBIG.
    const auto earlier = dir_ / "passes.jsonl";
    std::ofstream(earlier) << "earlier";
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit one_byte{1, before.rlim_max};
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &one_byte), 0);
    const auto failed = replace_file(earlier, "longer than a byte");
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(failed, std::optional<std::string>("File too large"));
    EXPECT_EQ(contents(earlier), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2)
        << "no temporary file is left";
}

TEST_F(OutputFile, WhatIsNotARegularFileIsWrittenIntoNotReplaced) {
    const auto target = dir_ / "target";
    const auto link = dir_ / "link";
    std::ofstream(target) << "old text, longer";
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(replace_file(link, "new\n"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(contents(target), "new\n");
    EXPECT_EQ(replace_file("/dev/null", "anything"), std::nullopt);
    EXPECT_NE(replace_file("/dev/full", "anything"), std::nullopt);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

}  // namespace
}  // namespace gridmedoids::common

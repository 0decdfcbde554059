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
#include <new>
#include <string>
#include <vector>

namespace gridmedoids::common {
namespace {

// Stages and commits one output: what a run with one output file does.
std::optional<std::string> replace_file(const std::string& name, std::string_view text) {
    // The commit runs only when staging succeeded. Either failure is reduced to its reason, and
    // nullopt means that both steps went well.
    PendingOutputs outputs;
    auto failure = outputs.stage(name, text);
    if (!failure) {
        failure = outputs.commit();
    }
    return failure ? std::optional(failure->reason) : std::nullopt;
}

std::string contents(const std::filesystem::path& file) {
    // Binary mode and a read to the end make the comparisons exact to the byte. A file that cannot
    // be opened reads as empty.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test an empty directory of its own, so that counting its entries shows whether a
// temporary file was left behind.
class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "output-file-XXXXXX");
        // mkdtemp writes the final name over the X's in place, so pattern is copied to dir_ only
        // afterwards.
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
    // The mode is set by hand between the two writes, so the second one has to carry it over.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(replace_file(file, "second, longer\n"), std::nullopt);
    EXPECT_EQ(contents(file), "second, longer\n");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640U) << "the file keeps its permissions";
    // The one entry is the output itself.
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
    // Only the soft limit is lowered. The hard one stays as it was, because a process without
    // privileges could not raise it again.
    const rlimit one_byte{1, before.rlim_max};
    // By default this signal ends the process, and the test with it, before the write could return
    // its error.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &one_byte), 0);
    const auto failed = replace_file(earlier, "longer than a byte");
    // The limit holds for the whole process, so it is lifted before the results are judged.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(failed, std::optional<std::string>("File too large"));
    EXPECT_EQ(contents(earlier), "earlier");
    // The two entries are the directory "taken" and the earlier file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2)
        << "no temporary file is left";
}

TEST_F(OutputFile, TextMadePieceByPieceIsWrittenAsItComesAndWholeOrNotAtAll) {
    const auto file = dir_ / "labels.csv";
    std::ofstream(file) << "earlier";
    // Pieces of many sizes in the order made, then eleven of about a
    // megabyte: past a few megabytes what is written is sent on to the
    // device while the rest is made, here at offsets of no whole megabyte.
    std::vector<std::size_t> sizes{0, 1, 7, 3};
    for (std::size_t i = 0; i < 11; ++i) {
        // Piece i is 4099 * i bytes longer than 1048576, up to 1089566 bytes for i = 10, so the
        // ends of the pieces drift away from whole megabytes.
        sizes.push_back((std::size_t{1} << 20U) + 4099U * i);
    }
    std::string expected;
    {
        PendingOutputs outputs;
        ASSERT_EQ(outputs.stage(file,
                                [&](const PendingOutputs::PutText& put) {
                                    for (const std::size_t size : sizes) {
                                        // The letter follows from the size: 1, 7 and 3 give 'b',
                                        // 'h' and 'd', so pieces written in the wrong order would
                                        // show.
                                        const std::string piece(size,
                                                                static_cast<char>('a' + size % 26));
                                        // Gathered inside the callback, so expected holds the
                                        // pieces in the order in which they were handed over.
                                        expected += piece;
                                        EXPECT_TRUE(put(piece));
                                    }
                                }),
                  std::nullopt);
        EXPECT_EQ(contents(file), "earlier") << "nothing replaced before the commit";
        ASSERT_EQ(outputs.commit(), std::nullopt);
    }
    EXPECT_EQ(contents(file), expected);
    // What the maker throws goes on, and leaves neither a temporary file
    // nor a changed one.
    {
        PendingOutputs outputs;
        EXPECT_THROW(static_cast<void>(outputs.stage(file,
                                                     [](const PendingOutputs::PutText& put) {
                                                         put("half of it");
                                                         throw std::bad_alloc();
                                                     })),
                     std::bad_alloc);
        // Counted while outputs still exists: the temporary file has to go when the exception
        // passes through stage, not only when the object is destroyed.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
    }
    EXPECT_EQ(contents(file), expected);
    // A write that fails tells the maker that the rest is not wanted, and
    // the run why.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Four bytes let the first piece through and stop the second: "abc" makes 3, and "defgh" would
    // bring the file to 8.
    const rlimit few_bytes{4, before.rlim_max};
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &few_bytes), 0);
    std::vector<bool> wanted;
    PendingOutputs outputs;
    const auto failed = outputs.stage(file, [&](const PendingOutputs::PutText& put) {
        for (const char* piece : {"abc", "defgh", "ij"}) {
            // The loop goes on after a refusal on purpose, to show that put also refuses "ij" once
            // a write has failed.
            wanted.push_back(put(piece));
        }
    });
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    ASSERT_NE(failed, std::nullopt);
    EXPECT_EQ(failed->reason, "File too large");
    EXPECT_EQ(wanted, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(contents(file), expected);
    // Here too outputs is still alive, so the failed stage itself has removed its temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(OutputFile, WhatIsNotARegularFileIsWrittenIntoNotReplaced) {
    const auto target = dir_ / "target";
    const auto link = dir_ / "link";
    // Longer than the new text, so a tail of the old one would remain if the target were not
    // truncated.
    std::ofstream(target) << "old text, longer";
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(replace_file(link, "new\n"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(contents(target), "new\n");
    EXPECT_EQ(replace_file("/dev/null", "anything"), std::nullopt);
    // Linux's /dev/full fails each write for lack of space, so a failure must also be reported
    // when a device is written into directly.
    EXPECT_NE(replace_file("/dev/full", "anything"), std::nullopt);
    // The two entries are the target and the link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

TEST_F(OutputFile, NothingIsReplacedBeforeTheCommitNorLeftWithoutIt) {
    const auto first = dir_ / "first";
    // This one does not exist yet, so the test covers creating a file as well as replacing one.
    const auto second = dir_ / "second";
    std::ofstream(first) << "earlier";
    {
        PendingOutputs outputs;
        ASSERT_EQ(outputs.stage(first, "new first"), std::nullopt);
        ASSERT_EQ(outputs.stage(second, "new second"), std::nullopt);
        EXPECT_EQ(contents(first), "earlier");
        EXPECT_FALSE(std::filesystem::exists(second));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 3)
            << "the two temporary files beside the earlier one";
    }
    EXPECT_EQ(contents(first), "earlier") << "a run that fails after staging replaces nothing";
    // Leaving the block destroyed outputs without a commit, and both temporary files went with it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
    PendingOutputs outputs;
    ASSERT_EQ(outputs.stage(first, "new first"), std::nullopt);
    ASSERT_EQ(outputs.stage(second, "new second"), std::nullopt);
    ASSERT_EQ(outputs.commit(), std::nullopt);
    EXPECT_EQ(contents(first), "new first");
    EXPECT_EQ(contents(second), "new second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
}

TEST_F(OutputFile, AnOutputThatIsAnInputOrAnotherOutputIsNamed) {
    const std::string input = dir_ / "input";
    const std::string other = dir_ / "other";
    std::ofstream(input) << "points";
    std::filesystem::create_symlink(input, dir_ / "to-input");
    // A hard link is the same file under a path that resolves to itself, so comparing resolved
    // paths alone would miss this clash.
    std::filesystem::create_hard_link(input, dir_ / "hard");
    // The link leads to a file that does not exist, so there is no file identity to compare. The
    // clash with "not-yet" can only be found from where the link points.
    std::filesystem::create_symlink(dir_ / "not-yet", dir_ / "dangling");
    struct Case {
        std::string output;
        std::string other_output;
        std::optional<std::string> clash;
    };
    // A "-" clashes with nothing, not even with a second "-" or the one given for --stdin, and
    // /dev/null may be named twice. An empty clash means that the pair is accepted.
    const std::vector<Case> cases{
        {other, "-", std::nullopt},
        {input, "-", "--out " + input + " is the same file as --in " + input},
        {dir_ / "to-input", "-",
         "--out " + (dir_ / "to-input").string() + " is the same file as --in " + input},
        {dir_ / "hard", "-",
         "--out " + (dir_ / "hard").string() + " is the same file as --in " + input},
        {other, other, "--also " + other + " is the same file as --out " + other},
        {dir_ / "dangling", dir_ / "not-yet",
         "--also " + (dir_ / "not-yet").string() + " is the same file as --out " +
             (dir_ / "dangling").string()},
        {"/dev/null", "/dev/null", std::nullopt},
        {"-", "-", std::nullopt},
    };
    for (const Case& c : cases) {
        // When two outputs clash, the message starts with the later one: --also is said to be the
        // same file as --out.
        EXPECT_EQ(clashing_output({{"--in", input}, {"--stdin", "-"}},
                                  {{"--out", c.output}, {"--also", c.other_output}}),
                  c.clash)
            << c.output << " and " << c.other_output;
    }
}

}  // namespace
}  // namespace gridmedoids::common

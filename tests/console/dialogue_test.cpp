// SPDX-License-Identifier: MIT
#include "dialogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dialogue_parts.hpp"
#include "direct_clustering.hpp"
#include "grid_points.hpp"
#include "report_text.hpp"

namespace gridmedoids::console {
namespace {

// Runs the whole dialogue on streams held in memory and compares prompts, report, messages, exit
// status and unread input with exact texts. run feeds the replies and gathers a Transcript, while
// expected_report seeds std::rand the same way and clusters the points without the dialogue, which
// gives an independent report to compare with. Screen and run_on put both output streams on one
// text, to check the order of prompts and messages and what a failed write does. FailingAfter
// supplies an input that breaks partway.
constexpr unsigned kSeed = 1234;
// The prompts are compared byte for byte, with their spelling as it stands, the trailing blank and
// no line break.
const std::string kPoints = "Enter number of poins ";
const std::string kClusters = "Enter number of clasters ";
const std::string kClosing = "type any char";

struct Transcript {
    int status;
    std::string out;
    std::string err;
    std::string left;  // input the run did not read
};

Transcript run(const std::string& input, unsigned seed = kSeed) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = run_dialogue(in, out, err, seed);
    in.clear();
    // These iterators read the stream's buffer directly and skip no blanks, so left is exactly
    // what the run did not take.
    return {status, out.str(), err.str(), std::string(std::istreambuf_iterator<char>(in), {})};
}

// The report the rules give for n points in k clusters after this seed.
std::string expected_report(std::int32_t n, std::int32_t k, unsigned seed = kSeed) {
    std::srand(seed);
    // A negative n would turn into a huge size in the cast, so it is made 0 first and no point is
    // drawn.
    const Cluster points = testing::grid_points(n > 0 ? static_cast<std::size_t>(n) : 0);
    return testing::report_of(direct::cluster_points_held(points.begin(), points.end(), k));
}

TEST(Dialogue, PipedRepliesDoNotShowInTheOutput) {
    // A count of 0 or less draws no point, so no report line stands between the second prompt and
    // the closing one. With no points, 0 clusters are accepted too.
    for (const std::string input : {"0 1 x", "0 0 x", "-5 3 x"}) {
        const Transcript t = run(input);
        EXPECT_EQ(t.status, 0) << input;
        EXPECT_EQ(t.out, kPoints + kClusters + kClosing) << input;
        EXPECT_EQ(t.err, "") << input;
    }
}

TEST(Dialogue, ReportsEveryPointAfterTheSecondPrompt) {
    struct Case {
        std::int32_t n;
        std::int32_t k;
    };
    // The largest std::int32_t. Asking for this many clusters with 5 or 1000 points leaves nearly
    // all of them without a point, and the run must still finish with the usual report.
    constexpr std::int32_t kMost = 2147483647;
    for (const Case c : {Case{5, 2}, Case{1, 1}, Case{300, 1}, Case{3, 10}, Case{2500, 12},
                         Case{5, kMost}, Case{1000, kMost}, Case{3000, 70000}}) {
        const std::string input = std::to_string(c.n) + "\n" + std::to_string(c.k) + "\nx\n";
        const Transcript t = run(input);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.out, kPoints + kClusters + expected_report(c.n, c.k) + kClosing)
            << c.n << " points, " << c.k << " clusters";
        EXPECT_EQ(t.err, "");
    }
}

TEST(Dialogue, ReportLinesAreWellFormed) {
    const Transcript t = run("400 7 x");
    // Takes the two prompts off the front and the closing prompt off the back, which leaves only
    // the lines of the report.
    const std::string body =
        t.out.substr(kPoints.size() + kClusters.size(),
                     t.out.size() - kPoints.size() - kClusters.size() - kClosing.size());
    std::istringstream lines(body);
    std::string line;
    int count = 0;
    int last_cluster = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int cluster = -1;
        int x = -1;
        int y = -1;
        std::string colon;
        fields >> cluster >> colon >> x >> y;
        // The line is read into numbers and formatted again. Since >> skips blanks, only this
        // comparison would notice a second blank or text after the last number.
        ASSERT_EQ(testing::report_line(cluster, {x, y}), line + "\n");
        // Cluster numbers may repeat or leave gaps but must not fall, and with 7 clusters they
        // stay between 0 and 6.
        EXPECT_GE(cluster, last_cluster);
        EXPECT_LT(cluster, 7);
        // The grid has 20 * 5 = 100 places, so some of the 400 points must coincide. The count
        // below shows that each still gets its own line.
        EXPECT_TRUE(x >= 0 && x < 20 && y >= 0 && y < 5) << line;
        last_cluster = cluster;
        ++count;
    }
    EXPECT_EQ(count, 400);
}

TEST(Dialogue, WhitespaceAndTypedAheadRepliesGiveTheSameRun) {
    const Transcript plain = run("6\n3\nx\n");
    // Replies are separated by any white space, so both may come on one line or after blank lines,
    // and a plus sign changes nothing.
    for (const std::string input : {"6 3 x", "\n\n\t 6\t\n \n3 \t x", "+6 +3\n\n   x"}) {
        const Transcript t = run(input);
        EXPECT_EQ(t.status, 0);
        EXPECT_EQ(t.out, plain.out) << input;
    }
}

TEST(Dialogue, ClosingWaitTakesTheFirstNonBlankCharacterOrTheEnd) {
    // The wait skips the blanks and line breaks, takes x and stops, so "yz" and its line break
    // stay unread.
    const Transcript typed = run("0 1 \n \t\nxyz\n");
    EXPECT_EQ(typed.status, 0);
    EXPECT_EQ(typed.left, "yz\n");
    // With nothing but blanks left, the end of the input closes the run, and this counts as
    // success.
    for (const std::string input : {"0 1", "0 1\n", "0 1 \n \t\n"}) {
        const Transcript t = run(input);
        EXPECT_EQ(t.status, 0) << input;
        EXPECT_EQ(t.out, kPoints + kClusters + kClosing) << input;
    }
}

TEST(Dialogue, WhenTheGeneratorIsNotReproducedRandItselfGivesTheSameRun) {
    // Seeding with seed + 1 behind the check's back makes it fail, so every
    // value comes from std::rand: the run must be that of seed + 1.
    const auto seed_one_on = [](unsigned seed) { std::srand(seed + 1); };
    const auto library_rand = [] { return std::rand(); };
    for (const std::string input : {"2500 12 x", "40 2147483647 x", "0 1 x"}) {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        RandValues values = rand_after_srand(kSeed, seed_one_on, library_rand);
        // A null function would mean that the reproduced generator had passed its check, and the
        // comparison below would then not exercise std::rand.
        ASSERT_NE(values.library_rand(), nullptr) << "the check failed";
        EXPECT_EQ(run_dialogue(in, out, err, values), 0);
        // The reference run comes only after the dialogue has ended, because it seeds std::rand
        // again and both share that one state.
        EXPECT_EQ(out.str(), run(input, kSeed + 1).out) << input;
    }
}

TEST(Dialogue, SameSeedSameReport) { EXPECT_EQ(run("200 4 x", 77).out, run("200 4 x", 77).out); }

TEST(Dialogue, BadRepliesEndWithOneMessageAndStatusOne) {
    struct Case {
        std::string input;
        // Shows how far the dialogue got: kPoints alone means that the first reply was refused
        // before the second prompt was written.
        std::string out;
        std::string message;
    };
    const std::string whole = " must be a whole number (decimal digits, optionally signed), not ";
    const std::string range = " must lie between -2147483648 and 2147483647, not ";
    const std::string at_least =
        ": the number of clusters must be at least 1, or 0 when no point is drawn";
    // The range cases lie one step outside the limits, such as 2147483648 and -2147483649. A long
    // reply is quoted up to 20 characters: of the 26 letters, a to t appear and then the ellipsis.
    // Too few clusters can be judged only with both counts known, so those messages follow both
    // prompts; 0 is refused when there are points, a negative number even when there are none.
    const Case cases[] = {
        {"", kPoints, "the input ended before the number of points was given"},
        {" \n\t", kPoints, "the input ended before the number of points was given"},
        {"abc", kPoints, "the number of points" + whole + "\"abc\""},
        {"-", kPoints, "the number of points" + whole + "\"-\""},
        {"+ 5 2", kPoints, "the number of points" + whole + "\"+\""},
        {"2147483648 1 x", kPoints, "the number of points" + range + "\"2147483648\""},
        {"-2147483649 1 x", kPoints, "the number of points" + range + "\"-2147483649\""},
        {"99999999999999999999999 1 x", kPoints,
         "the number of points" + range + "\"99999999999999999999\"..."},
        {"5", kPoints + kClusters, "the input ended before the number of clusters was given"},
        {"5 two", kPoints + kClusters, "the number of clusters" + whole + "\"two\""},
        // What follows the digits is the next reply's.
        {"3.5 2 x", kPoints + kClusters, "the number of clusters" + whole + "\".5\""},
        {"0x10 2", kPoints + kClusters, "the number of clusters" + whole + "\"x10\""},
        {"5 \"q\\\x01\xc3\xa9 x", kPoints + kClusters,
         "the number of clusters" + whole + R"("\"q\\\x01\xc3\xa9")"},
        {"5 abcdefghijklmnopqrstuvwxyz", kPoints + kClusters,
         "the number of clusters" + whole + "\"abcdefghijklmnopqrst\"..."},
        {"5 4294967296", kPoints + kClusters, "the number of clusters" + range + "\"4294967296\""},
        {"5 -1 x", kPoints + kClusters, "-1 cluster" + at_least},
        {"0 -2 x", kPoints + kClusters, "-2 clusters" + at_least},
        {"5 0 x", kPoints + kClusters, "0 clusters" + at_least},
        {"1 0 x", kPoints + kClusters, "0 clusters" + at_least},
    };
    for (const auto& c : cases) {
        const Transcript t = run(c.input);
        EXPECT_EQ(t.status, 1) << c.input;
        EXPECT_EQ(t.out, c.out) << c.input;
        EXPECT_EQ(t.err, "gridmedoids: " + c.message + "\n") << c.input;
    }
}

TEST(Dialogue, LimitsOfTheCountsAreAccepted) {
    // -2147483648 has no positive counterpart in 32 bits, so code that negated the count would
    // overflow here. It draws no point, which is why 0 clusters are accepted.
    const Transcript t = run("-2147483648 0 x");
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.out, kPoints + kClusters + kClosing);
}

// On 32 bits the points' codes, the result's members and a cluster byte
// for each of 2147483647 points are more than the address space: the run
// is refused before a point is drawn (the status line's clock is never
// asked), with the memory message of any run that runs out.
TEST(Dialogue, ARunBeyondTheAddressSpaceIsRefusedBeforeAnyDraw) {
    if (sizeof(std::size_t) > 4) {
        GTEST_SKIP() << "the largest run fits a 64-bit address space";
    }
    std::istringstream in("2147483647 10 x");
    std::ostringstream out;
    std::ostringstream err;
    int clock_asked = 0;
    RunOptions options;
    // Brings the status line into play. Without it the clock might go unasked for another reason,
    // and a count of 0 would prove nothing.
    options.err_is_terminal = true;
    options.clock = [&] {
        ++clock_asked;
        return std::chrono::steady_clock::time_point{};
    };
    EXPECT_EQ(run_dialogue(in, out, err, kSeed, options), 1);
    EXPECT_EQ(out.str(), kPoints + kClusters);
    EXPECT_EQ(err.str(), "gridmedoids: not enough memory for 2147483647 points in 10 clusters\n");
    EXPECT_EQ(clock_asked, 0) << "the work had begun";
}

TEST(Dialogue, AFailedWriteIsAnError) {
    std::istringstream in("3 2 x");
    // A stream without a buffer is bad from the start, so the very first prompt fails.
    std::ostream out(nullptr);
    std::ostringstream err;
    EXPECT_EQ(run_dialogue(in, out, err, kSeed), 1);
    EXPECT_EQ(err.str(), "gridmedoids: could not write to standard output\n");
}

// One screen behind both streams, as with `2>&1`: standard error is
// written through at once, standard output is held until it is flushed or
// its buffer fills, as the program's own are. Standard output takes at
// most `room` bytes; the write that would pass them fails.
class Screen {
public:
    explicit Screen(std::size_t room = std::string::npos) : output_(text_, room), errors_(text_) {}

    std::streambuf* output() { return &output_; }
    std::streambuf* errors() { return &errors_; }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    class Held : public std::streambuf {
    public:
        Held(std::string& screen, std::size_t room) : screen_(screen), room_(room) {}

    protected:
        // No put area is set, so a single character arrives here and takes the same way as a
        // block.
        int_type overflow(int_type c) override {
            const char byte = traits_type::to_char_type(c);
            return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
        }
        std::streamsize xsputn(const char* text, std::streamsize count) override {
            held_.append(text, static_cast<std::size_t>(count));
            // Text is only held while fewer than 4096 bytes have gathered. From there on it is
            // passed to the screen, and returning 0 makes the stream report a failed write.
            return held_.size() < kBuffer || sync() == 0 ? count : 0;
        }
        // Puts what fits on the screen and lowers the room by as much. With room for 10 bytes, the
        // 22 of the first prompt leave 10 on the screen and the result is -1.
        int sync() override {
            const std::size_t fits = std::min(held_.size(), room_);
            screen_.append(held_, 0, fits);
            room_ -= fits;
            const bool whole = fits == held_.size();
            // Cleared after a failure too, so what did not fit is lost and a later flush does not
            // try it again.
            held_.clear();
            return whole ? 0 : -1;
        }

    private:
        static constexpr std::size_t kBuffer = 4096;
        std::string& screen_;
        std::size_t room_;
        std::string held_;
    };
    // It sets no put area either, so the inherited xsputn hands each character to overflow. A
    // message can therefore overtake output that is still held.
    class Through : public std::streambuf {
    public:
        explicit Through(std::string& screen) : screen_(screen) {}

    protected:
        int_type overflow(int_type c) override {
            screen_ += traits_type::to_char_type(c);
            return c;
        }

    private:
        std::string& screen_;
    };

    // Declared first, so that it is built before the two buffers that refer to it and outlives
    // them.
    std::string text_;
    Held output_;
    Through errors_;
};

// A run on one screen, the input tied to the output as the program's is.
Transcript run_on(Screen& screen, const std::string& input) {
    std::istringstream in(input);
    std::ostream out(screen.output());
    std::ostream err(screen.errors());
    // A tied input flushes the output before it reads, which brings a held prompt to the screen
    // before its reply is taken. Without the tie a message could appear ahead of the prompt.
    in.tie(&out);
    const int status = run_dialogue(in, out, err, kSeed);
    in.clear();
    // The err field stays empty because the text of both streams is in out.
    return {status, screen.text(), {}, std::string(std::istreambuf_iterator<char>(in), {})};
}

TEST(Dialogue, EachPromptComesBeforeTheMessageAboutItsReply) {
    struct Case {
        std::string input;
        std::string screen;
    };
    const std::string ended = "gridmedoids: the input ended before the number of ";
    // A count may be ended by the end of the input as well as by a blank: "12" and "12 " both pass
    // as the first reply, and only the second is missed.
    const Case cases[] = {
        {"", kPoints + ended + "points was given\n"},
        {"12", kPoints + kClusters + ended + "clusters was given\n"},
        {"12 ", kPoints + kClusters + ended + "clusters was given\n"},
        {"12 two", kPoints + kClusters +
                       "gridmedoids: the number of clusters must be a whole number (decimal "
                       "digits, optionally signed), not \"two\"\n"},
    };
    for (const auto& c : cases) {
        Screen screen;
        const Transcript t = run_on(screen, c.input);
        EXPECT_EQ(t.status, 1) << c.input;
        EXPECT_EQ(t.out, c.screen) << c.input;
    }
}

TEST(Dialogue, TheFirstFailedWriteEndsTheRunAtOnce) {
    struct Case {
        std::string input;
        std::size_t room;     // bytes that standard output takes
        std::string written;  // what reaches it
        std::string left;     // the replies that are then never read
    };
    // 3000 lines are far more than the 4096 bytes that are held, so the report goes out in parts
    // and a write can fail in the middle of it.
    const std::string report = expected_report(3000, 4);
    // The room decides which write fails, and left shows that no reply is read after it. With no
    // room the first prompt fails and all input remains; with room for just that prompt, 3000 has
    // been read when the second one fails. In the last case only the closing prompt does not fit,
    // so x stays unread.
    const Case cases[] = {
        {"3000 4 x", 0, "", "3000 4 x"},
        {"3000 4 x", 10, kPoints.substr(0, 10), "3000 4 x"},
        {"3000 4 x", kPoints.size(), kPoints, " 4 x"},
        {"3000 4 x", kPoints.size() + kClusters.size() + 5000,
         kPoints + kClusters + report.substr(0, 5000), " x"},
        {"0 1 x", kPoints.size() + kClusters.size(), kPoints + kClusters, " x"},
    };
    for (const auto& c : cases) {
        Screen screen(c.room);
        const Transcript t = run_on(screen, c.input);
        EXPECT_EQ(t.status, 1) << c.room;
        // The room limits standard output alone, so the message still appears, right after the
        // point where the output was cut.
        EXPECT_EQ(t.out, c.written + "gridmedoids: could not write to standard output\n") << c.room;
        EXPECT_EQ(t.left, c.left) << c.room;
    }
}

// Gives `text`, then fails as a broken device does.
class FailingAfter : public std::streambuf {
public:
    explicit FailingAfter(std::string text) : text_(std::move(text)) {
        // The whole text is the get area, so the stream calls underflow only once it is used up.
        // The pointers go into the member, since the argument has been moved from.
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    // Returning eof would look like an ordinary end of the input. The exception carries EIO, whose
    // text closes the expected message.
    int_type underflow() override { throw std::system_error(EIO, std::generic_category()); }

private:
    std::string text_;
};

TEST(Dialogue, AReadErrorIsNeverTakenForTheEndOfTheInput) {
    struct Case {
        std::string read_before;
        std::string out;
    };
    // The last case matters most: in the closing wait a plain end of the input gives status 0, but
    // a read error must still give 1.
    const Case cases[] = {
        {"", kPoints},
        {"1", kPoints},  // the digits read so far are no count
        {"1000", kPoints},
        {"1000 1", kPoints + kClusters},
        {"5 2147483647", kPoints + kClusters},
        {"0 1 \n", kPoints + kClusters + kClosing},  // in the closing wait
    };
    for (const auto& c : cases) {
        FailingAfter source(c.read_before);
        std::istream in(&source);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_dialogue(in, out, err, kSeed), 1) << c.read_before;
        EXPECT_EQ(out.str(), c.out) << c.read_before;
        EXPECT_EQ(err.str(), "gridmedoids: could not read standard input: Input/output error\n")
            << c.read_before;
        EXPECT_EQ(in.exceptions(), std::ios::goodbit) << "the stream's own setting is restored";
    }
}

TEST(ReadCount, LeavesWhatFollowsTheNumber) {
    std::istringstream in("  -42abc");
    // Skips the blanks, takes the sign and the digits, and leaves the first other character in the
    // stream. The dialogue relies on this: after "3.5" the first count is 3 and ".5" becomes the
    // next reply.
    const CountReply reply = read_count(in);
    EXPECT_EQ(reply.error, CountError::none);
    EXPECT_EQ(reply.value, -42);
    EXPECT_EQ(in.get(), 'a');
}

}  // namespace
}  // namespace gridmedoids::console

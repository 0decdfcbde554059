// SPDX-License-Identifier: MIT
// gridmedoids-run on the files people have: every dialect of a table
// clusters as the same points written as "<x> <y>" lines, decimals as the
// whole numbers they scale to; --labels gives every row its cluster back,
// so that joined to the input it is the report again.
#include <fcntl.h>  // open: the ends of a pipe put in a file's place
#include <gtest/gtest.h>
#include <sys/stat.h>  // stat, utimensat, mkfifo: a file changed behind its time of change
#include <unistd.h>    // gettid, read: the labels' thread seen asleep

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command.hpp"
#include "dialogue.hpp"
#include "gridmedoids/engine.hpp"
#include "gridmedoids/formats/decimal.hpp"
#include "gridmedoids/formats/passes.hpp"
#include "gridmedoids/formats/table.hpp"
#include "gridmedoids/formats/table_reader.hpp"
#include "output_file.hpp"
#include "posix_streams.hpp"
// run/own_points.hpp, not the tests' helper of the same name.
#include "../../run/own_points.hpp"
#include "run_outcome.hpp"
#include "scratch.hpp"

namespace gridmedoids::run {
namespace {

using testing::Outcome;

// Standard input comes in pieces of random sizes.
Outcome run(const std::vector<std::string>& arguments, const std::string& input = {}) {
    return testing::run_on(arguments, input, 5, 50);
}

Outcome cluster(const std::string& input, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--input", "-", "-k", "4", "--seed", "11", "--quiet"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return run(arguments, input);
}

std::string contents(const std::string& path) { return testing::file_text(path); }

// Points as written, with up to three decimals, and their values times 1000.
struct Value {
    std::string text;
    std::int64_t thousandths;
};

std::vector<std::pair<Value, Value>> fixture_points() {
    std::mt19937 gen(3);
    std::vector<std::pair<Value, Value>> points;
    const auto value = [&] {
        const int decimals = std::uniform_int_distribution<int>(0, 3)(gen);
        const std::int64_t units = std::uniform_int_distribution<std::int64_t>(-4000, 4000)(gen);
        const std::int64_t scale = formats::power_of_ten(3 - decimals);
        return Value{formats::scaled_text(units, decimals), units * scale};
    };
    for (int i = 0; i < 60; ++i) {
        Value x = value();
        Value y = value();
        points.emplace_back(std::move(x), std::move(y));
    }
    // Repeated positions, and one written with three decimals for the scale.
    points.push_back(points[4]);
    points.push_back(points[4]);
    points.push_back({{"0.125", 125}, {"-1", -1000}});
    return points;
}

// The report of the same points in thousandths, written back with three
// decimals: what every dialect must give.
std::string expected_report(const std::vector<std::pair<Value, Value>>& points) {
    std::string whole;
    for (const auto& [x, y] : points) {
        whole += std::to_string(x.thousandths) + " " + std::to_string(y.thousandths) + "\n";
    }
    const Outcome got = cluster(whole);
    EXPECT_EQ(got.status, 0) << got.err;
    std::istringstream lines(got.out);
    std::string report;
    std::int64_t c = 0;
    std::string colon;
    std::int64_t x = 0;
    std::int64_t y = 0;
    while (lines >> c >> colon >> x >> y) {
        report += std::to_string(c) + " : " + formats::scaled_text(x, 3) + " " +
                  formats::scaled_text(y, 3) + "\n";
    }
    return report;
}

// The value as written in another form of the same decimals: "-1.25" as
// "-125e-2", "7" as "+7".
std::string other_form(const std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos) {
        return text.front() == '-' ? text : "+" + text;
    }
    const std::string digits = text.substr(0, point) + text.substr(point + 1);
    return digits + "e-" + std::to_string(text.size() - point - 1);
}

TEST(OwnPoints, EveryDialectClustersAsItsPointsInWholeNumbers) {
    const auto points = fixture_points();
    const std::string expected = expected_report(points);
    ASSERT_FALSE(expected.empty());
    struct Dialect {
        std::string name;
        std::string header;
        std::string (*row)(std::size_t i, const Value& x, const Value& y);
        std::vector<std::string> options;
    };
    const std::vector<Dialect> dialects{
        {"x y lines",
         "",
         [](std::size_t, const Value& x, const Value& y) { return x.text + " " + y.text + "\n"; },
         {}},
        {"commas, a header, CRLF, BOM",
         "\xef\xbb\xbfx,y\r\n",
         [](std::size_t, const Value& x, const Value& y) { return x.text + "," + y.text + "\r\n"; },
         {}},
        {"tabs and a header of names",
         "point name\tx\ty\n",
         [](std::size_t i, const Value& x, const Value& y) {
             return "point " + std::to_string(i) + "\t" + x.text + "\t" + y.text + "\n";
         },
         {}},
        {"semicolons in quotes",
         "\"Y\";\"X\"\n",
         [](std::size_t, const Value& x, const Value& y) {
             return "\"" + y.text + "\";\"" + x.text + "\"\n";
         },
         {}},
        {"columns by name",
         "id,lon,w,lat\n",
         [](std::size_t i, const Value& x, const Value& y) {
             return std::to_string(i) + "," + x.text + ",\"a, b\"," + y.text + "\n";
         },
         {"--columns", "lon,lat"}},
        {"columns by number, no header",
         "",
         [](std::size_t i, const Value& x, const Value& y) {
             return y.text + "|" + std::to_string(i) + "|" + x.text + "\n";
         },
         {"--columns", "3,1", "--delimiter", "|"}},
        {"comments and blank lines",
         "# my points\n\nx,y\n",
         [](std::size_t i, const Value& x, const Value& y) {
             return x.text + "," + y.text + (i % 7 == 0 ? "\n\n# more\n" : "\n");
         },
         {}},
        {"exponents and signs",
         "",
         [](std::size_t, const Value& x, const Value& y) {
             return other_form(x.text) + " " + other_form(y.text) + "\n";
         },
         {}},
    };
    for (const Dialect& d : dialects) {
        std::string text = d.header;
        for (std::size_t i = 0; i < points.size(); ++i) {
            text += d.row(i, points[i].first, points[i].second);
        }
        const Outcome got = cluster(text, d.options);
        EXPECT_EQ(got.status, 0) << d.name << ": " << got.err;
        EXPECT_EQ(got.out, expected) << d.name;
    }
}

TEST(OwnPoints, WhatPeopleWriteAroundTheirPointsIsRead) {
    const Outcome plain = cluster("1 2\n3 4\n");
    ASSERT_EQ(plain.status, 0);
    for (const std::string text : {"1 2\n\n3 4\n", "1 2\r\n3 4\r\n", "+1 2\n3 +4\n",
                                   "1 2 3\n3 4 1\n", "1 2\n3 4\n\n", "# made by hand\n1 2\n3 4"}) {
        const Outcome got = cluster(text);
        EXPECT_EQ(got.status, 0) << text << got.err;
        EXPECT_EQ(got.out, plain.out) << text;
    }
}

TEST(OwnPoints, NineDecimalsAreWholeNumbersScaledByABillion) {
    const Outcome decimals = cluster("0.000000001 1\n-2 0.5\n1.5 -0.25\n2 2\n0 0\n");
    const Outcome whole = cluster(
        "1 1000000000\n-2000000000 500000000\n1500000000 -250000000\n"
        "2000000000 2000000000\n0 0\n");
    ASSERT_EQ(decimals.status, 0) << decimals.err;
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::istringstream a(decimals.out);
    std::istringstream b(whole.out);
    std::string line_a;
    std::string line_b;
    std::size_t lines = 0;
    while (std::getline(a, line_a) && std::getline(b, line_b)) {
        ++lines;
        const std::size_t at_a = line_a.find(" : ") + 3;
        const std::size_t at_b = line_b.find(" : ") + 3;
        ASSERT_EQ(line_a.substr(0, at_a), line_b.substr(0, at_b));
        const std::string xy_a = line_a.substr(at_a);
        const std::string xy_b = line_b.substr(at_b);
        const std::size_t blank_a = xy_a.find(' ');
        const std::size_t blank_b = xy_b.find(' ');
        EXPECT_EQ(xy_a.substr(0, blank_a),
                  formats::scaled_text(std::stoll(xy_b.substr(0, blank_b)), 9));
        EXPECT_EQ(xy_a.substr(blank_a + 1),
                  formats::scaled_text(std::stoll(xy_b.substr(blank_b + 1)), 9));
    }
    EXPECT_EQ(lines, 5U);
}

// A value as a whole number of thousandths.
std::int64_t thousandths(std::string_view text) {
    const formats::Decimal value = formats::parse_decimal(text);
    EXPECT_EQ(value.fault, formats::DecimalFault::none) << text;
    return value.units * formats::power_of_ten(3 - value.decimals);
}

TEST(OwnPoints, LabelsJoinedToTheInputAreTheReport) {
    const auto points = fixture_points();
    std::string text = "name,x,y\r\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        text += "\"p " + std::to_string(i) + "\"," + points[i].first.text + "," +
                points[i].second.text + "\r\n";
    }
    const std::string labels = testing::scratch() + "labels.csv";
    const Outcome got = cluster(text, {"--labels", labels});
    ASSERT_EQ(got.status, 0) << got.err;

    // The report's members by cluster, sorted, and each cluster's medoid.
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> reported;
    std::istringstream lines(got.out);
    std::int64_t c = 0;
    std::string colon;
    std::string x;
    std::string y;
    while (lines >> c >> colon >> x >> y) {
        reported[c].emplace_back(thousandths(x), thousandths(y));
    }
    std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> medoid_of;
    for (const auto& [number, members] : reported) {
        CodedPoints<std::uint32_t> coded;
        for (std::uint32_t i = 0; i < members.size(); ++i) {
            coded.positions.push_back({static_cast<std::int32_t>(members[i].first),
                                       static_cast<std::int32_t>(members[i].second)});
            coded.codes.push_back(i);
        }
        const auto code = find_medoid<std::uint32_t>(coded.positions, coded.codes);
        ASSERT_TRUE(code);
        medoid_of[number] = members[*code];
    }

    // The labels: every row as it was, then its cluster and medoid mark.
    const std::string written = contents(labels);
    std::istringstream rows(written);
    std::string row;
    ASSERT_TRUE(std::getline(rows, row));
    EXPECT_EQ(row, "name,x,y,cluster,medoid\r");
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> joined;
    std::map<std::int64_t, int> medoids;
    std::size_t i = 0;
    for (; std::getline(rows, row); ++i) {
        ASSERT_LT(i, points.size());
        const std::string given = "\"p " + std::to_string(i) + "\"," + points[i].first.text + "," +
                                  points[i].second.text + ",";
        ASSERT_EQ(row.substr(0, given.size()), given);
        ASSERT_EQ(row.back(), '\r');
        std::vector<std::string_view> fields;
        std::string unquoted;
        ASSERT_EQ(formats::split_fields(std::string_view(row).substr(0, row.size() - 1), ',',
                                        fields, unquoted),
                  formats::FieldsFault::none);
        ASSERT_EQ(fields.size(), 5U);
        const std::int64_t number = std::stoll(std::string(fields[3]));
        const std::pair position{points[i].first.thousandths, points[i].second.thousandths};
        joined[number].push_back(position);
        ASSERT_TRUE(fields[4] == "0" || fields[4] == "1") << row;
        if (fields[4] == "1") {
            ++medoids[number];
            EXPECT_EQ(position, medoid_of[number]) << row;
        }
    }
    EXPECT_EQ(i, points.size());
    for (auto& [number, members] : reported) {
        std::sort(members.begin(), members.end());
        std::sort(joined[number].begin(), joined[number].end());
        EXPECT_EQ(joined[number], members) << "cluster " << number;
        EXPECT_EQ(medoids[number], 1) << "cluster " << number;
    }
    EXPECT_EQ(joined.size(), reported.size());
}

// The "restart_totals" of a record's first line.
std::vector<double> restart_totals(const std::string& record) {
    const std::string key = "\"restart_totals\": [";
    const std::size_t from = record.find(key);
    EXPECT_NE(from, std::string::npos) << record.substr(0, record.find('\n'));
    std::istringstream numbers(
        record.substr(from + key.size(), record.find(']', from) - from - key.size()));
    std::vector<double> totals;
    for (std::string number; std::getline(numbers, number, ',');) {
        totals.push_back(std::stod(number));
    }
    return totals;
}

TEST(OwnPoints, ThePassesOfDecimalsAreInTheFilesUnits) {
    const auto points = fixture_points();
    std::string table = "x,y\n";
    std::string whole;
    for (const auto& [x, y] : points) {
        table += x.text + "," + y.text + "\n";
        whole += std::to_string(x.thousandths) + " " + std::to_string(y.thousandths) + "\n";
    }
    const std::string in_units = testing::scratch() + "units.jsonl";
    const std::string in_thousandths = testing::scratch() + "thousandths.jsonl";
    ASSERT_EQ(cluster(table, {"--restarts", "3", "--passes", in_units}).status, 0);
    ASSERT_EQ(cluster(whole, {"--restarts", "3", "--passes", in_thousandths}).status, 0);
    const std::string units_text = contents(in_units);
    const std::string thousandths_text = contents(in_thousandths);
    const formats::PassesRecord units = formats::read_passes(std::string_view(units_text));
    const formats::PassesRecord scaled = formats::read_passes(std::string_view(thousandths_text));
    EXPECT_EQ(units.run.decimals, 3);
    EXPECT_EQ(scaled.run.decimals, 0);
    EXPECT_EQ(thousandths_text.find("decimals"), std::string::npos);
    ASSERT_EQ(units.record.passes.size(), scaled.record.passes.size());
    EXPECT_EQ(units.record.dealt, scaled.record.dealt);
    for (std::size_t p = 0; p < units.record.passes.size(); ++p) {
        const PassRecord& a = units.record.passes[p];
        const PassRecord& b = scaled.record.passes[p];
        EXPECT_EQ(a.centres, b.centres) << "read back at the same scale, pass " << p + 1;
        EXPECT_EQ(a.sizes, b.sizes);
        EXPECT_EQ(a.total_distance, b.total_distance / 1000) << "pass " << p + 1;
    }
    // The centres as the file writes its values: three decimals each.
    const std::size_t centres = units_text.find("\"centres\": [[");
    ASSERT_NE(centres, std::string::npos);
    const std::string first =
        units_text.substr(centres + 13, units_text.find(']', centres) - centres - 13);
    EXPECT_EQ(std::count(first.begin(), first.end(), '.'), 2) << first;
    const std::vector<double> totals = restart_totals(units_text);
    const std::vector<double> whole_totals = restart_totals(thousandths_text);
    ASSERT_EQ(totals.size(), 3U);
    ASSERT_EQ(whole_totals.size(), 3U);
    for (std::size_t i = 0; i < totals.size(); ++i) {
        EXPECT_EQ(totals[i], whole_totals[i] / 1000) << "start " << i + 1;
    }
}

TEST(OwnPoints, LabelsOfXYLinesAreTheValuesWithTheirCluster) {
    const std::string labels = testing::scratch() + "labels.txt";
    const Outcome got =
        run({"--input", "-", "-k", "1", "--quiet", "--labels", labels}, "0 : 1 2\n+3 4.5\n1 2\n");
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "0 : 1.0 2.0\n0 : 3.0 4.5\n0 : 1.0 2.0\n");
    EXPECT_EQ(contents(labels), "1.0 2.0 0 1\n3.0 4.5 0 0\n1.0 2.0 0 0\n");
}

TEST(OwnPoints, LabelsKeepATablesMarkLineEndsQuotesAndDelimiter) {
    const std::string labels = testing::scratch() + "labels.tsv";
    const Outcome got =
        run({"--input", "-", "-k", "1", "--quiet", "--labels", labels},
            "\xef\xbb\xbf\"a name\"\tx\ty\r\n# left out\r\n\"p, q\"\t1\t2\r\n\nr\t3\t4\n");
    ASSERT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(
        contents(labels),
        "\xef\xbb\xbf\"a name\"\tx\ty\tcluster\tmedoid\r\n\"p, q\"\t1\t2\t0\t1\r\nr\t3\t4\t0\t0\n");
}

TEST(OwnPoints, LabelsOfANamedFileAreThoseOfItsTextOnStandardInput) {
    // A named regular file is read again for its rows, standard input's
    // are kept: both give the same labels, byte for byte.
    const auto points = fixture_points();
    std::string crlf = "\xef\xbb\xbfid;x;y\r\n# made by hand\r\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        crlf += (i % 9 == 0 ? "\r\n" : "") + std::to_string(i) + ";" + points[i].first.text + ";" +
                points[i].second.text + "\r\n";
    }
    const std::vector<std::string> texts{
        crlf,
        "\xef\xbb\xbf\"a name\"\tx\ty\r\n# left out\r\n\"p, q\"\t1\t2\r\n\nr\t3\t4\n",
        "x,y\n1,2\n  \n3,4\n5,6",
        "1 2\n3 4\n# no table\n5 6\n",
    };
    const std::string input = testing::scratch() + "named.csv";
    const std::string from_file = testing::scratch() + "from-file.csv";
    const std::string from_standard_input = testing::scratch() + "from-standard-input.csv";
    for (const std::string& text : texts) {
        std::ofstream(input, std::ios::binary) << text;
        const Outcome named =
            run({"--input", input, "-k", "3", "--seed", "5", "--quiet", "--labels", from_file});
        const Outcome piped = run(
            {"--input", "-", "-k", "3", "--seed", "5", "--quiet", "--labels", from_standard_input},
            text);
        ASSERT_EQ(named.status, 0) << named.err;
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(named.out, piped.out);
        EXPECT_EQ(contents(from_file), contents(from_standard_input)) << text.substr(0, 30);
    }
}

// "1,2" and "3,4" under a header, written to `input` and read as the
// program reads a named file (its status when opened, the sum of its
// bytes), with one cluster, numbered 7, holding both.
struct TwoRows {
    ReadFile file;
    formats::TablePoints points;
    CodedClusters<std::uint8_t> clusters;
};

TwoRows two_rows_in(const std::string& input) {
    const std::string text = "x,y\n1,2\n3,4\n";
    std::ofstream(input, std::ios::binary) << text;
    TwoRows rows{ReadFile{input, {}, {}}, formats::read_table(text, formats::TableOptions{}), {}};
    EXPECT_EQ(::stat(input.c_str(), &rows.file.status), 0);
    rows.file.sum.add(text);
    rows.clusters.positions = std::get<CodedPoints<std::uint8_t>>(rows.points.points).positions;
    rows.clusters.numbers = {7};
    rows.clusters.bounds = {0, 2};
    rows.clusters.members = {0, 1};
    return rows;
}

std::span<const std::uint8_t> codes_of(const TwoRows& rows) {
    return std::get<CodedPoints<std::uint8_t>>(rows.points.points).codes;
}

// The names of the files in `folder`, in no order.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(OwnPoints, AFileChangedBeforeItsRowsAreReadAgainWritesNoLabels) {
    const std::string folder = testing::scratch() + "changed/";
    std::filesystem::create_directory(folder);
    const std::string input = folder + "points.csv";
    const std::string labels = folder + "labels.csv";
    const std::string changed = " changed while its points were clustered (";
    const std::string after =
        "): its rows may no longer be those clustered, so nothing was "
        "written; run again";
    struct Case {
        std::string name;
        void (*change)(const std::string& path);  // nothing: the file as it was
        std::string why;
    };
    const std::vector<Case> cases{
        {"unchanged", nullptr, ""},
        {"a byte changed, its size and time of change as they were",
         [](const std::string& path) {
             struct stat before {};
             ASSERT_EQ(::stat(path.c_str(), &before), 0);
             std::ofstream(path, std::ios::binary) << "x,y\n1,2\n3,5\n";
             const std::array<timespec, 2> times{before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0);
         },
         "its bytes are not those read before"},
        {"a row added",
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::app) << "5,6\n";
         },
         "its size, its time of last change or the file itself is not what it was"},
        {"replaced by a copy",
         [](const std::string& path) {
             std::ofstream(path + ".new", std::ios::binary) << "x,y\n1,2\n3,4\n";
             std::filesystem::rename(path + ".new", path);
         },
         "its size, its time of last change or the file itself is not what it was"},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); },
         "it could not be opened again: No such file or directory"},
    };
    for (const Case& c : cases) {
        TwoRows rows = two_rows_in(input);
        if (c.change != nullptr) {
            c.change(input);
        }
        std::filesystem::remove(labels);
        common::PendingOutputs outputs;
        const std::optional<std::string> failure =
            write_labels(outputs, labels, rows.points, codes_of(rows), rows.clusters,
                         ClusteringRecord{}, &rows.file);
        if (c.why.empty()) {
            ASSERT_EQ(failure, std::nullopt) << *failure;
            ASSERT_EQ(outputs.commit(), std::nullopt);
            EXPECT_EQ(contents(labels), "x,y,cluster,medoid\n1,2,7,0\n3,4,7,0\n");
            continue;
        }
        EXPECT_EQ(failure, input + changed + c.why + after) << c.name;
        // Nothing of the labels, not even a temporary file beside them.
        EXPECT_EQ(names_in(folder), c.name == "removed" ? std::vector<std::string>()
                                                        : std::vector<std::string>{"points.csv"})
            << c.name;
    }
}

// The start of the small file at `path` (empty where it cannot be read),
// read into `text` without allocating, so that this thread cannot hold up
// the labels' thread's own allocations.
std::string_view small_file(const std::string& path, std::array<char, 512>& text) {
    const common::OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const ssize_t size = file.get() < 0 ? -1 : ::read(file.get(), text.data(), text.size());
    return size <= 0 ? std::string_view()
                     : std::string_view(text.data(), static_cast<std::size_t>(size));
}

// What a thread is doing, from its /proc files `stat` and `wchan`: awake,
// or asleep opening a pipe, or on something else, as its wait channel
// tells where the kernel tells it, or asleep on what the kernel does not
// say.
enum class Sleep { awake, opening_a_pipe, elsewhere, untold };

Sleep sleep_of(const std::string& stat_file, const std::string& wchan_file) {
    std::array<char, 512> text{};
    // "TID (NAME) STATE ...", the name itself perhaps holding ") ".
    const std::string_view stat = small_file(stat_file, text);
    const std::size_t name_end = stat.rfind(") ");
    if (name_end == std::string_view::npos || name_end + 2 >= stat.size() ||
        stat[name_end + 2] != 'S') {
        return Sleep::awake;
    }
    const std::string_view channel = small_file(wchan_file, text);
    if (channel.empty() || channel == "0") {
        return Sleep::untold;
    }
    return channel == "wait_for_partner" ? Sleep::opening_a_pipe : Sleep::elsewhere;
}

// A pipe in the file's place waits, once opened for reading, for a writer
// that never comes: the second opening must refuse it at once. Whether the
// labels' thread waits is told by what it does, not by a clock: asleep
// opening a pipe (or, where the kernel does not say on what, asleep with
// the pipe open for reading) it is waiting for a writer, and a writer
// opened here lets it go on, so that the test fails rather than hangs.
TEST(OwnPoints, AFileReplacedByAPipeBeforeItsRowsAreReadAgainIsRefusedAtOnce) {
    const std::string folder = testing::scratch() + "replaced-by-a-pipe/";
    std::filesystem::create_directory(folder);
    const std::string input = folder + "points.csv";
    // The pipe of a run before, in a repeated run, would hold up the writing.
    std::filesystem::remove(input);
    TwoRows rows = two_rows_in(input);
    std::filesystem::remove(input);
    ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
    std::atomic<pid_t> labelling{0};
    std::atomic<bool> done{false};
    std::optional<std::string> failure;
    std::thread labels([&] {
        labelling = ::gettid();
        common::PendingOutputs outputs;
        failure = write_labels(outputs, folder + "labels.csv", rows.points, codes_of(rows),
                               rows.clusters, ClusteringRecord{}, &rows.file);
        done = true;
    });
    while (labelling == 0) {
        std::this_thread::yield();
    }
    const std::string task = "/proc/self/task/" + std::to_string(labelling) + "/";
    const std::string stat_file = task + "stat";
    const std::string wchan_file = task + "wchan";
    bool waited = false;
    while (!done) {
        const Sleep sleep = sleep_of(stat_file, wchan_file);
        if (sleep != Sleep::awake) {
            const common::OpenFile writer(::open(input.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            waited = waited || (writer.get() >= 0 && sleep != Sleep::elsewhere);
        }
        std::this_thread::yield();
    }
    labels.join();
    EXPECT_FALSE(waited) << "the second opening waited for a writer";
    EXPECT_EQ(failure, input +
                           " changed while its points were clustered (it is no longer a regular "
                           "file): its rows may no longer be those clustered, so nothing was "
                           "written; run again");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"points.csv"});
}

// 2000 rows under a header.
std::string rows_of_a_growing_file() {
    std::string text = "x,y\n";
    for (int i = 0; i < 2000; ++i) {
        text += std::to_string(i % 17) + "," + std::to_string(i % 5) + "\n";
    }
    return text;
}

// A terminal's clock that grows `input` by a comment when it is read: not
// at the first reading, before the file is opened, and a few times only,
// so that the reading can reach the file's end.
Surroundings growing_while_clustered(const std::string& input) {
    Surroundings surroundings;
    surroundings.err_is_terminal = true;
    surroundings.clock = [input, now = std::chrono::steady_clock::time_point{},
                          readings = 0]() mutable {
        if (++readings > 1 && readings < 5) {
            std::ofstream(input, std::ios::binary | std::ios::app) << "# written meanwhile\n";
        }
        return now += std::chrono::seconds(1);
    };
    return surroundings;
}

// The whole run, on a terminal's clock that grows the file by a comment
// when it is read, as another program might write to it while it is
// clustered: no report, no labels, no record, and its own message.
TEST(OwnPoints, AFileThatGrowsWhileItIsClusteredEndsTheRunWithNothingWritten) {
    const std::string folder = testing::scratch() + "growing/";
    std::filesystem::create_directory(folder);
    const std::string input = folder + "points.csv";
    std::ofstream(input, std::ios::binary) << rows_of_a_growing_file();
    std::ostringstream out;
    std::ostringstream err;
    const Surroundings surroundings = growing_while_clustered(input);
    const int status = run_command({"--input", input, "-k", "3", "--seed", "2", "--labels",
                                    folder + "labels.csv", "--passes", folder + "passes.jsonl"},
                                   out, err, surroundings);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(err.str().ends_with(
        "gridmedoids-run: " + input +
        " changed while its points were clustered (its size, its time of last change or the "
        "file itself is not what it was): its rows may no longer be those clustered, so nothing "
        "was written; run again\n"))
        << err.str();
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"points.csv"});
}

TEST(OwnPoints, LabelsWrittenAsTheyAreMadeAreThoseOfTheRowsAsFirstRead) {
    // A pipe gets its labels at once, so they cannot wait for a second
    // reading to say the file is unchanged: the rows are kept instead, and
    // the file may change, as in the test above.
    const std::string folder = testing::scratch() + "piped/";
    std::filesystem::create_directory(folder);
    const std::string input = folder + "points.csv";
    std::ofstream(input, std::ios::binary) << rows_of_a_growing_file();
    const std::string pipe = folder + "labels";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string piped;
    std::thread reader([&] { piped = contents(pipe); });
    std::ostringstream out;
    std::ostringstream err;
    const Surroundings surroundings = growing_while_clustered(input);
    const int status = run_command({"--input", input, "-k", "4", "--seed", "11", "--labels", pipe},
                                   out, err, surroundings);
    reader.join();
    ASSERT_EQ(status, 0) << err.str();
    ASSERT_TRUE(contents(input) != rows_of_a_growing_file()) << "the file did not change";
    const Outcome expected =
        cluster(rows_of_a_growing_file(), {"--labels", folder + "expected.csv"});
    EXPECT_EQ(out.str(), expected.out);
    EXPECT_EQ(piped, contents(folder + "expected.csv"));
    EXPECT_EQ(std::count(piped.begin(), piped.end(), '\n'), 2001);
}

TEST(OwnPoints, AFailedWriteOfTheLabelsOfANamedFileIsTheWritesFailure) {
    // Labels of many blocks into a device: the write fails with rows still
    // to make, and the failure is the write's.
    const std::string input = testing::scratch() + "many-rows.csv";
    std::string text = "x,y\n";
    for (int i = 0; i < 40000; ++i) {
        text += std::to_string(i % 1009) + "," + std::to_string(i % 997) + "\n";
    }
    std::ofstream(input, std::ios::binary) << text;
    const Outcome got =
        run({"--input", input, "-k", "3", "--seed", "2", "--quiet", "--labels", "/dev/full"});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "gridmedoids-run: could not write /dev/full: No space left on device\n");
}

TEST(OwnPoints, TheDialoguesTranscriptIsItsReport) {
    std::istringstream in("300 6 x");
    std::ostringstream transcript;
    std::ostringstream err;
    ASSERT_EQ(console::run_dialogue(in, transcript, err, 17U), 0);
    const std::string text = transcript.str();
    const std::string prompts = "Enter number of poins Enter number of clasters ";
    const std::string closing = "type any char";
    ASSERT_TRUE(text.starts_with(prompts) && text.ends_with(closing));
    const std::string report =
        text.substr(prompts.size(), text.size() - prompts.size() - closing.size());
    const Outcome from_transcript = cluster(text);
    const Outcome from_report = cluster(report);
    ASSERT_EQ(from_transcript.status, 0) << from_transcript.err;
    EXPECT_EQ(from_transcript.out, from_report.out);
    EXPECT_EQ(std::count(from_report.out.begin(), from_report.out.end(), '\n'), 300);
}

TEST(OwnPoints, RefusalsWriteNoReportAndNoLabels) {
    const std::string labels = testing::scratch() + "never.csv";
    const Outcome bad = cluster("x,y\n1,2\n3,4\n5,0.1234567891\n", {"--labels", labels});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err,
              "gridmedoids-run: (standard input):4: \"0.1234567891\" has more than 9 "
              "decimals: round the values to 9 decimals or fewer\n");
    EXPECT_FALSE(std::ifstream(labels).good());

    const Outcome unwritable =
        cluster("1,2\n", {"--labels", testing::scratch() + "no such folder/labels.csv"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_NE(unwritable.err.find("could not write"), std::string::npos) << unwritable.err;
}

TEST(OwnPoints, OptionsThatNameNothingAreUsageErrors) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases{
        {{"--input", "-", "-k", "1", "--delimiter", "x"},
         "the delimiter (--delimiter) must be one of , ; | tab space, not 'x'"},
        {{"--input", "-", "-k", "1", "--columns", "3"},
         "the columns (--columns) must be two, numbered from 1 or named by the header, as in 2,3 "
         "or lon,lat; not '3'"},
        {{"--input", "-", "-k", "1", "--labels", "-"},
         "--labels -: standard output holds the report; give a file"},
        {{"-n", "5", "-k", "1", "--labels", "l.csv"},
         "--delimiter, --columns and --labels are about --input FILE"},
    };
    for (const Case& c : cases) {
        const Outcome got = run(c.arguments);
        EXPECT_EQ(got.status, 2);
        EXPECT_EQ(got.out, "");
        EXPECT_TRUE(got.err.starts_with("gridmedoids-run: " + c.message + "\n")) << got.err;
    }
}

}  // namespace
}  // namespace gridmedoids::run

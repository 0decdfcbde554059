// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>

#include "gridmedoids/formats/decimal.hpp"
#include "gridmedoids/formats/lines.hpp"
#include "gridmedoids/formats/passes.hpp"
#include "quoting.hpp"

namespace gridmedoids::formats {
namespace {

using nlohmann::json;

std::string points(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " point" : " points");
}

// A value of a line, as the record's checks need it: a whole number that
// fits 64 bits, or else the JSON text it was (cut as a faulty line is).
struct Value {
    std::optional<std::int64_t> whole;
    std::optional<double> number;  // any number
    std::string text;              // the JSON text, when not whole
};

// A value's JSON text, cut as a faulty line is.
std::string cut(const std::string& text) {
    return text.size() > kExcerpt ? text.substr(0, kExcerpt) + "..." : text;
}

// The rows of "sizes" or "centres", flat: each row's numbers in order, the
// first value that is not whole, and the first row that is not a row of
// whole numbers, with its text.
struct Rows {
    bool array = false;
    std::vector<std::int64_t> values;
    std::size_t count = 0;               // rows
    std::optional<std::size_t> odd_row;  // the first row of another width or form
    std::string odd_text;
    std::optional<std::size_t> odd_value;  // the first value not whole, by index in `values`
    std::string odd_value_text;
};

// The fields of one line's object, gathered as nlohmann-json parses it, in
// one pass and without a tree: a million centres take their numbers' room.
class LineFields {
public:
    // `decimals`: the record's, at which its centres' values are read.
    explicit LineFields(int decimals = 0) : decimals_(decimals) {}

    bool null() { return scalar({std::nullopt, std::nullopt, "null"}); }
    bool boolean(bool value) {
        return scalar({std::nullopt, std::nullopt, value ? "true" : "false"});
    }
    bool number_integer(json::number_integer_t value) {
        return scalar({value, static_cast<double>(value), {}});
    }
    bool number_unsigned(json::number_unsigned_t value) {
        const bool fits = value <= std::uint64_t{std::numeric_limits<std::int64_t>::max()};
        return scalar({fits ? std::optional(static_cast<std::int64_t>(value)) : std::nullopt,
                       static_cast<double>(value), std::to_string(value)});
    }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return scalar({std::nullopt, value, text});
    }
    bool string(json::string_t& value) {
        return scalar({std::nullopt, std::nullopt, cut(json(value).dump(-1, ' ', true))});
    }
    bool binary(json::binary_t&) { return scalar({std::nullopt, std::nullopt, "binary"}); }
    bool start_object(std::size_t) { return open('{'); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open('['); }
    bool end_array() { return close(); }
    bool key(const json::string_t& name) {
        if (depth_ == 1) {
            key_ = name;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        object_ = false;
        return false;
    }

    [[nodiscard]] bool object() const { return object_; }
    [[nodiscard]] const Value* field(const std::string& name) const {
        const auto at = scalars_.find(name);
        return at == scalars_.end() ? nullptr : &at->second;
    }
    [[nodiscard]] bool has(const std::string& name) const {
        return scalars_.contains(name) || (name == "sizes" && sizes_.array) ||
               (name == "centres" && centres_.array) || others_.contains(name);
    }
    [[nodiscard]] const Rows& rows_of(const std::string& name) const {
        return name == "sizes" ? sizes_ : centres_;
    }

private:
    Rows* rows_of_key() {
        return key_ == "sizes" ? &sizes_ : key_ == "centres" ? &centres_ : nullptr;
    }

    // A centre's x or y as a whole number at 10^decimals_, when it has no
    // more decimals and fits; else as it was, which the record's checks
    // refuse.
    [[nodiscard]] Value scaled(Value value) const {
        // Past 2^33 no value fits 32 bits at any scale, and the product
        // would not fit 64.
        constexpr std::int64_t kFar = std::int64_t{1} << 33U;
        if (value.whole) {
            if (*value.whole < -kFar || *value.whole > kFar) {
                return {std::nullopt, value.number, std::to_string(*value.whole)};
            }
            return {*value.whole * power_of_ten(decimals_), value.number, {}};
        }
        if (value.number) {
            const Decimal written = parse_decimal(value.text);
            if (written.fault == DecimalFault::none && written.decimals <= decimals_) {
                value.whole = written.units * power_of_ten(decimals_ - written.decimals);
            }
        }
        return value;
    }

    bool scalar(Value value) {
        if (depth_ == 0) {
            return false;  // not an object
        }
        if (decimals_ != 0 && depth_ == 3 && key_ == "centres" &&
            (row_width_ == 1 || row_width_ == 2)) {
            value = scaled(std::move(value));
        }
        if (depth_ == 1) {
            scalars_.insert_or_assign(key_, std::move(value));
        } else if (Rows* rows = rows_of_key(); rows != nullptr && depth_ == 3) {
            if (!value.whole && !rows->odd_value) {
                rows->odd_value = rows->values.size();
                rows->odd_value_text = value.text;
            }
            rows->values.push_back(value.whole.value_or(0));
            if (!value.whole) {
                row_texts_.emplace_back(row_width_, value.text);
            }
            ++row_width_;
        } else if (rows != nullptr && depth_ == 2) {
            // A value where a row belongs: a row of its own, of no form.
            odd_row(*rows, value.whole ? std::to_string(*value.whole) : value.text);
            rows->values.resize(rows->values.size() + (key_ == "sizes" ? 2 : 3), 0);
            ++rows->count;
        }
        return true;
    }

    // The row being read as JSON writes it.
    [[nodiscard]] std::string row_text(const Rows& rows) const {
        std::string text = "[";
        auto other = row_texts_.begin();
        for (std::size_t i = 0; i < row_width_; ++i) {
            text += i == 0 ? "" : ",";
            if (other != row_texts_.end() && other->first == i) {
                text += (other++)->second;
            } else {
                text += std::to_string(rows.values[row_start_ + i]);
            }
        }
        return text + "]";
    }

    void odd_row(Rows& rows, const std::string& text) {
        if (!rows.odd_row) {
            rows.odd_row = rows.count;
            rows.odd_text = cut(text);
        }
    }

    bool open(char bracket) {
        if (depth_ == 0) {
            object_ = bracket == '{';
            if (!object_) {
                return false;
            }
        } else if (Rows* rows = rows_of_key(); rows != nullptr) {
            if (depth_ == 1) {
                if (bracket == '[') {
                    *rows = Rows{};
                    rows->array = true;
                } else {
                    others_.insert(key_);
                }
            } else if (depth_ == 2 && rows->array) {
                row_texts_.clear();
                row_width_ = 0;
                row_start_ = rows->values.size();
                if (bracket == '{') {
                    odd_row(*rows, "{...}");
                }
            } else if (depth_ == 3) {
                row_texts_.emplace_back(row_width_, bracket == '[' ? "[...]" : "{...}");
                rows->values.push_back(0);  // keeps the row's values by their place
                ++row_width_;
                nested_ = true;
            }
        } else if (depth_ == 1) {
            others_.insert(key_);
        }
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        if (Rows* rows = rows_of_key(); rows != nullptr && rows->array && depth_ == 2) {
            const std::size_t width = key_ == "sizes" ? 2 : 3;
            if (row_width_ != width || nested_) {
                odd_row(*rows, row_text(*rows));
            }
            nested_ = false;
            rows->values.resize(row_start_ + width, 0);
            ++rows->count;
        }
        return true;
    }

    int decimals_ = 0;
    bool object_ = false;
    std::size_t depth_ = 0;
    std::string key_;
    std::map<std::string, Value> scalars_;
    std::set<std::string> others_;  // fields holding an object or an array
    Rows sizes_;
    Rows centres_;
    // The row being read: its values so far, and the text of those not whole.
    std::vector<std::pair<std::size_t, std::string>> row_texts_;
    std::size_t row_width_ = 0;
    std::size_t row_start_ = 0;
    bool nested_ = false;
};

// Whether the start of a line, its end not yet read, can still begin a
// JSON object: it is one so far, and the parse stopped only at its end.
class ObjectStart {
public:
    explicit ObjectStart(std::size_t size) : size_(size) {}
    bool null() { return depth_ > 0; }
    bool boolean(bool) { return depth_ > 0; }
    bool number_integer(json::number_integer_t) { return depth_ > 0; }
    bool number_unsigned(json::number_unsigned_t) { return depth_ > 0; }
    bool number_float(json::number_float_t, const json::string_t&) { return depth_ > 0; }
    bool string(json::string_t&) { return depth_ > 0; }
    bool binary(json::binary_t&) { return depth_ > 0; }
    bool start_object(std::size_t) { return open(); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return depth_ > 0 && open(); }
    bool end_array() { return close(); }
    bool key(json::string_t&) { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        viable_ = position >= size_;
        return false;
    }
    [[nodiscard]] bool viable() const { return viable_; }

private:
    bool open() {
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::size_t size_;
    std::size_t depth_ = 0;
    bool viable_ = false;
};

// Builds the record line by line, checking each as it comes.
class RecordBuilder {
public:
    // Throws the fault of the line at `start`, which has no end yet, once
    // no end can make it a JSON object.
    void check_viable(std::string_view start) const {
        ObjectStart object(start.size());
        // A whole object so far, blanks after it: more blanks may follow.
        const bool complete = json::sax_parse(start.begin(), start.end(), &object);
        if (!complete && !object.viable()) {
            throw FormatFault(line_ + 1, "expected a JSON object, found " + excerpt(start));
        }
    }

    void take(std::string_view text) {
        ++line_;
        fields_ = LineFields{run_.decimals};
        json::sax_parse(text.begin(), text.end(), &fields_);
        if (!fields_.object()) {
            fault("expected a JSON object, found " + excerpt(text));
        }
        const auto pass = whole("pass", 0, std::numeric_limits<std::int64_t>::max());
        if (static_cast<std::uint64_t>(pass) != line_ - 1) {
            fault("expected pass " + std::to_string(line_ - 1) + ", found pass " +
                  std::to_string(pass));
        }
        if (pass == 0) {
            run_.seed = static_cast<std::uint32_t>(whole("seed", 0, 4294967295));
            run_.points = static_cast<std::uint64_t>(
                whole("points", 0, std::numeric_limits<std::int64_t>::max()));
            // 0 clusters only with no point, as the programs accept them.
            run_.clusters =
                static_cast<std::int32_t>(whole("clusters", run_.points == 0 ? 0 : 1, 2147483647));
            // Written only for points with decimals.
            if (fields_.has("decimals")) {
                run_.decimals = static_cast<int>(whole("decimals", 0, kMostDecimals));
            }
            record_.dealt = sizes();
            if (fields_.has("start")) {
                const Value* start = fields_.field("start");
                if (start == nullptr || start->text != R"("spread")") {
                    fault(R"("start" must be "spread", as only the spread start tells it)");
                }
                run_.start = RecordedStart::spread;
            }
            return;
        }
        if (pass > 1 && record_.passes.back().moved == 0) {
            fault("pass " + std::to_string(pass - 1) + " moved nothing, so no pass follows it");
        }
        PassRecord next;
        next.centres =
            centres(record_.passes.empty() ? record_.dealt : record_.passes.back().sizes);
        next.moved = static_cast<std::uint64_t>(whole("moved", 0, points_limit()));
        next.sizes = sizes();
        const Value& total = field("total_distance");
        if (!total.number || !std::isfinite(*total.number) || *total.number < 0) {
            fault("\"total_distance\" must be a number not below 0");
        }
        next.total_distance = *total.number;
        record_.passes.push_back(std::move(next));
    }

    PassesRecord done() && {
        if (line_ == 0) {
            throw FormatFault(1, "the record is empty");
        }
        if (record_.passes.empty()) {
            fault("the record ends after the deal, before its first pass");
        }
        if (record_.passes.back().moved != 0) {
            fault("the record ends with pass " + std::to_string(record_.passes.size()) +
                  ", which moved " + points(record_.passes.back().moved) +
                  ": the last pass moves none");
        }
        return {run_, std::move(record_)};
    }

private:
    [[noreturn]] void fault(const std::string& what) const { throw FormatFault(line_, what); }

    [[nodiscard]] std::int64_t points_limit() const {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(run_.points, std::numeric_limits<std::int64_t>::max()));
    }

    const Value& field(const char* name) const {
        const Value* value = fields_.field(name);
        if (value == nullptr) {
            if (fields_.has(name)) {
                fault(std::string("\"") + name + "\" must be a number");
            }
            fault(std::string("no \"") + name + "\"");
        }
        return *value;
    }

    // A whole number in [low, high], alone or in a row.
    [[noreturn]] void outside(const std::string& what, std::int64_t low, std::int64_t high,
                              const std::string& text, int decimals = 0) const {
        fault(what + " must be " +
              (decimals == 0 ? std::string("a whole number")
                             : "a number of at most " + std::to_string(decimals) + " decimals") +
              " from " + scaled_text(low, decimals) + " to " + scaled_text(high, decimals) +
              ", not " + text);
    }

    std::int64_t whole(const char* name, std::int64_t low, std::int64_t high) const {
        const Value& value = field(name);
        if (!value.whole || *value.whole < low || *value.whole > high) {
            outside(std::string("\"") + name + "\"", low, high,
                    value.whole ? std::to_string(*value.whole) : value.text);
        }
        return *value.whole;
    }

    // The rows of `name`; a fault when the record has none, or something
    // other than an array by that name (the message shows rows of `width`).
    [[nodiscard]] const Rows& checked_rows(const char* name, std::size_t width) const {
        const Rows& rows = fields_.rows_of(name);
        if (!rows.array) {
            if (fields_.has(name)) {
                fault(std::string("\"") + name + "\" must be " + shape(width));
            }
            fault(std::string("no \"") + name + "\"");
        }
        return rows;
    }

    static std::string shape(std::size_t width) {
        return width == 2 ? "[[cluster, points], ...]" : "[[cluster, x, y], ...]";
    }

    // Checks row `row` of `rows` for its form, then value `column` of it.
    // A value at 10^`decimals` is shown as the decimal it stands for.
    std::int64_t value_in(const Rows& rows, const char* name, std::size_t width, std::size_t row,
                          std::size_t column, const std::string& what, std::int64_t low,
                          std::int64_t high, int decimals = 0) const {
        if (rows.odd_row && *rows.odd_row == row) {
            fault(std::string("\"") + name + "\" must be " + shape(width) + ", not holding " +
                  rows.odd_text);
        }
        const std::size_t index = row * width + column;
        if (rows.odd_value && *rows.odd_value == index) {
            outside(what, low, high, rows.odd_value_text, decimals);
        }
        const std::int64_t value = rows.values[index];
        if (value < low || value > high) {
            outside(what, low, high, scaled_text(value, decimals), decimals);
        }
        return value;
    }

    std::int32_t cluster_in(const Rows& rows, const char* name, std::size_t width, std::size_t row,
                            std::int64_t after) const {
        const auto cluster =
            value_in(rows, name, width, row, 0, std::string("a cluster in \"") + name + "\"", 0,
                     run_.clusters - 1);
        if (cluster <= after) {
            fault(std::string("the clusters in \"") + name + "\" must ascend, and " +
                  std::to_string(cluster) + " follows " + std::to_string(after));
        }
        return static_cast<std::int32_t>(cluster);
    }

    [[nodiscard]] std::vector<ClusterSize> sizes() const {
        const Rows& rows = checked_rows("sizes", 2);
        std::vector<ClusterSize> sizes;
        sizes.reserve(rows.count);
        std::uint64_t total = 0;
        std::int64_t after = -1;
        for (std::size_t row = 0; row < rows.count; ++row) {
            const std::int32_t cluster = cluster_in(rows, "sizes", 2, row, after);
            after = cluster;
            const auto size = static_cast<std::uint64_t>(
                value_in(rows, "sizes", 2, row, 1, "a size in \"sizes\"", 1, points_limit()));
            total += size;
            sizes.push_back({cluster, size});
        }
        if (total != run_.points) {
            fault("the sizes add up to " + std::to_string(total) + " points, not the " +
                  std::to_string(run_.points) + " of the record");
        }
        return sizes;
    }

    [[nodiscard]] std::vector<ClusterCentre> centres(const std::vector<ClusterSize>& held) const {
        const Rows& rows = checked_rows("centres", 3);
        std::vector<ClusterCentre> centres;
        centres.reserve(rows.count);
        std::int64_t after = -1;
        constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
        for (std::size_t row = 0; row < rows.count; ++row) {
            const std::int32_t cluster = cluster_in(rows, "centres", 3, row, after);
            after = cluster;
            if (centres.size() >= held.size() || held[centres.size()].cluster != cluster) {
                fault("cluster " + std::to_string(cluster) +
                      " has a centre but held no point at the start of the pass");
            }
            const int d = run_.decimals;
            const auto x = value_in(rows, "centres", 3, row, 1, "a centre's x", kLow, kHigh, d);
            const auto y = value_in(rows, "centres", 3, row, 2, "a centre's y", kLow, kHigh, d);
            centres.push_back(
                {cluster, {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}});
        }
        if (centres.size() != held.size()) {
            fault("cluster " + std::to_string(held[centres.size()].cluster) +
                  " held points at the start of the pass but has no centre");
        }
        return centres;
    }

    RunHeader run_;
    ClusteringRecord record_;
    std::uint64_t line_ = 0;
    LineFields fields_;  // the line being taken
};

// Takes every whole line of `text`, and the rest too when the input ends
// there; returns the bytes taken.
std::size_t take_lines(RecordBuilder& builder, std::string_view text, bool ends) {
    std::size_t taken = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos;
         end = text.find('\n', taken)) {
        builder.take(text.substr(taken, end - taken));
        taken = end + 1;
    }
    if (ends && taken != text.size()) {
        builder.take(text.substr(taken));
        taken = text.size();
    }
    return taken;
}

// Squeezes out of `line`, a line without its end yet, every blank outside
// a string that follows a blank: the JSON it holds is the same. Its first
// kExcerpt + 1 bytes, all that a fault quotes, stay as they are. Returns
// the length left.
std::size_t squeezed(std::span<char> line) {
    const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t kept = 0;
    bool in_string = false;
    bool escaped = false;  // in a string, after a backslash
    char before = '\n';
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool blank_after_blank = !in_string && is_blank(c) && is_blank(before);
        if (in_string) {
            in_string = escaped || c != '"';
            escaped = !escaped && c == '\\';
        } else {
            in_string = c == '"';
        }
        before = c;
        if (i <= kExcerpt || !blank_after_blank) {
            line[kept++] = c;
        }
    }
    return kept;
}

}  // namespace

PassesRecord read_passes(const ReadSome& read_some) {
    RecordBuilder builder;
    // A line is looked at before its end once it is longer than its
    // excerpt, so that its fault reads as it would at the end.
    split_lines(
        read_some, kExcerpt + 1,
        [&](std::string_view text, bool ends) { return take_lines(builder, text, ends); },
        [&](std::span<char> start) {
            builder.check_viable(std::string_view(start.data(), start.size()));
            return squeezed(start);
        });
    return std::move(builder).done();
}

PassesRecord read_passes(std::string_view text) {
    RecordBuilder builder;
    take_lines(builder, text, true);
    return std::move(builder).done();
}

}  // namespace gridmedoids::formats

// SPDX-License-Identifier: MIT
#include "passes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>

#include "gridmedoids/coded_positions.hpp"
#include "gridmedoids/grid.hpp"
#include "pass_figures.hpp"
#include "quoting.hpp"

namespace gridmedoids::map {
namespace {

using nlohmann::json;

// Input is read in blocks of this size.
constexpr std::size_t kBlock = std::size_t{1} << 16U;

// A faulty line is quoted up to this many bytes.
constexpr std::size_t kExcerpt = 40;

std::string excerpt(std::string_view line) {
    std::string found = common::in_quotes(line.substr(0, kExcerpt));
    return line.size() > kExcerpt ? found + "..." : found;
}

std::string points(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " point" : " points");
}

// Calls `take(line)` for each line, without its line end; the last may
// lack one. Each byte is searched for a line end once, whatever the reads.
template <class Take>
void for_each_line(const ReadSome& read_some, Take&& take) {
    // Holds the start of a line whose end has not been read yet. A line that lies whole in one
    // block is passed on straight from the block, so only lines that cross a read are copied.
    std::string pending;
    std::vector<char> block(kBlock);
    for (;;) {
        // A read of 0 bytes is taken as the end of the input. A shorter read than the block is
        // not, so a source may hand over its bytes in pieces of any size.
        const std::size_t got = read_some(std::span(block));
        if (got == 0) {
            break;
        }
        std::string_view bytes(block.data(), got);
        for (std::size_t end = bytes.find('\n'); end != std::string_view::npos;
             end = bytes.find('\n')) {
            if (pending.empty()) {
                take(bytes.substr(0, end));
            } else {
                pending.append(bytes.substr(0, end));
                // The view given to `take` points into `pending` or `block`, both of which are
                // reused, so it holds only during the call.
                take(std::string_view(pending));
                pending.clear();
            }
            bytes.remove_prefix(end + 1);
        }
        pending.append(bytes);
    }
    // Text after the last line end is a line too, but input that ends in a line end yields no
    // extra empty one. An empty line in the middle is passed on.
    if (!pending.empty()) {
        take(std::string_view(pending));
    }
}

// A value of a line, as the record's checks need it: a whole number that
// fits 64 bits, or else the JSON text it was (cut as a faulty line is).
struct Value {
    // Empty for 2.5 and also for 3.0, which the parser reports as a float, and for whole numbers
    // beyond 64 signed bits.
    std::optional<std::int64_t> whole;
    std::optional<double> number;  // any number
    std::string text;              // the JSON text, when not whole
};

std::string cut(const std::string& text) {
    return text.size() > kExcerpt ? text.substr(0, kExcerpt) + "..." : text;
}

// The rows of "sizes" or "centres", flat: each row's numbers in order, the
// first value that is not whole, and the first row that is not a row of
// whole numbers, with its text.
struct Rows {
    bool array = false;
    std::vector<std::int64_t> values;
    // While a row is being read this is its index, as it goes up only once the row is complete.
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
    bool null() { return scalar({std::nullopt, std::nullopt, "null"}); }
    bool boolean(bool value) {
        return scalar({std::nullopt, std::nullopt, value ? "true" : "false"});
    }
    bool number_integer(json::number_integer_t value) {
        return scalar({value, static_cast<double>(value), {}});
    }
    bool number_unsigned(json::number_unsigned_t value) {
        // The parser gives every integer without a minus sign here. 9223372036854775808 is one
        // more than the signed maximum, so it gets no `whole`, but keeps its digits for the
        // message and its approximate value as `number`.
        const bool fits = value <= std::uint64_t{std::numeric_limits<std::int64_t>::max()};
        return scalar({fits ? std::optional(static_cast<std::int64_t>(value)) : std::nullopt,
                       static_cast<double>(value), std::to_string(value)});
    }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return scalar({std::nullopt, value, text});
    }
    bool string(json::string_t& value) {
        // Dumped with its quotes and with everything outside ASCII escaped, so that the cut after
        // it, which counts bytes, cannot split a character.
        return scalar({std::nullopt, std::nullopt, cut(json(value).dump(-1, ' ', true))});
    }
    bool binary(json::binary_t&) { return scalar({std::nullopt, std::nullopt, "binary"}); }
    bool start_object(std::size_t) { return open('{'); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open('['); }
    bool end_array() { return close(); }
    bool key(const json::string_t& name) {
        // Keys of deeper objects are passed over, so whatever lies inside a field is still counted
        // to that field's name.
        if (depth_ == 1) {
            key_ = name;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        // Also drops a line that began as an object and broke off or had more text after it, so
        // `object()` is true only for a line that parsed to its end.
        object_ = false;
        return false;
    }

    [[nodiscard]] bool object() const { return object_; }
    [[nodiscard]] const Value* field(const std::string& name) const {
        const auto at = scalars_.find(name);
        return at == scalars_.end() ? nullptr : &at->second;
    }
    // Tells a field that is there in the wrong form from one that is missing, so that the two get
    // different messages.
    [[nodiscard]] bool has(const std::string& name) const {
        return scalars_.contains(name) || (name == "sizes" && sizes_.array) ||
               (name == "centres" && centres_.array) || others_.contains(name);
    }
    [[nodiscard]] const Rows& rows_of(const std::string& name) const {
        return name == "sizes" ? sizes_ : centres_;
    }

private:
    // Null for every field but the two that hold rows. What other arrays and objects contain is
    // then skipped, and only their names are kept.
    Rows* rows_of_key() {
        return key_ == "sizes" ? &sizes_ : key_ == "centres" ? &centres_ : nullptr;
    }

    // Sorts a value by depth: 1 is a field of the line's object, 2 an element of a field's array,
    // 3 a value within a row. Anything deeper is dropped, as the bracket that opened it has
    // already marked its row as odd.
    bool scalar(Value value) {
        if (depth_ == 0) {
            return false;  // not an object
        }
        if (depth_ == 1) {
            scalars_.insert_or_assign(key_, std::move(value));
        } else if (Rows* rows = rows_of_key(); rows != nullptr && depth_ == 3) {
            // The index is taken before the push below, so it is the one the placeholder gets.
            if (!value.whole && !rows->odd_value) {
                rows->odd_value = rows->values.size();
                rows->odd_value_text = value.text;
            }
            // A value that is not whole still takes its place as 0, so that later values keep
            // their index. `odd_value` and `row_texts_` remember what really stood there.
            rows->values.push_back(value.whole.value_or(0));
            if (!value.whole) {
                row_texts_.emplace_back(row_width_, value.text);
            }
            ++row_width_;
        } else if (rows != nullptr && depth_ == 2) {
            // A value where a row belongs: a row of its own, of no form.
            odd_row(*rows, value.whole ? std::to_string(*value.whole) : value.text);
            // Fills the missing row with zeros to keep all rows equally wide. In "sizes",
            // [[0,5],7,[1,2]] becomes 0,5,0,0,1,2, so row 2 still starts at index 2 * 2 = 4.
            rows->values.resize(rows->values.size() + (key_ == "sizes" ? 2 : 3), 0);
            ++rows->count;
        }
        return true;
    }

    // The row being read as JSON writes it.
    [[nodiscard]] std::string row_text(const Rows& rows) const {
        std::string text = "[";
        // `row_texts_` was filled from left to right, so one walk along it beside the values is
        // enough. For [1,"a",3] it holds only index 1, and the other two come from `values`.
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
        // Only the first odd row is kept. The checks go through the rows in order and stop at it,
        // so a later one would not be reported.
        if (!rows.odd_row) {
            rows.odd_row = rows.count;
            rows.odd_text = cut(text);
        }
    }

    // `depth_` is still that of the surroundings here, as it goes up only at the end: 0 opens the
    // line's object, 1 a field's value, 2 a row, 3 something nested in a row.
    bool open(char bracket) {
        if (depth_ == 0) {
            object_ = bracket == '{';
            // Returning false stops the parser, so a line that is an array is given up at its
            // first bracket.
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
                // The state of the row being read is shared by "sizes" and "centres", which works
                // because rows of the two are never open at once. It must be cleared here, or
                // `row_text` would show the texts of the row before.
                row_texts_.clear();
                row_width_ = 0;
                row_start_ = rows->values.size();
                // An object in a row's place is marked at once. Its values are still gathered at
                // depth 3, but the text noted here stays, since `odd_row` keeps the first.
                if (bracket == '{') {
                    odd_row(*rows, "{...}");
                }
            } else if (depth_ == 3) {
                row_texts_.emplace_back(row_width_, bracket == '[' ? "[...]" : "{...}");
                rows->values.push_back(0);  // keeps the row's values by their place
                ++row_width_;
                // A row such as [[1],2] has the right width for "sizes", so the width check in
                // `close` alone would let it through.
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
        // `depth_` has already gone down, so 2 means that a row has just ended. The end of the
        // whole array arrives here with 1.
        if (Rows* rows = rows_of_key(); rows != nullptr && rows->array && depth_ == 2) {
            const std::size_t width = key_ == "sizes" ? 2 : 3;
            if (row_width_ != width || nested_) {
                // Has to come before the resize below: that cuts a row that is too wide, and
                // `row_text` reads all `row_width_` values of it.
                odd_row(*rows, row_text(*rows));
            }
            nested_ = false;
            // Brings the row to its proper width, cutting or padding with zeros, so that value
            // `column` of row `row` is always at row * width + column.
            rows->values.resize(row_start_ + width, 0);
            ++rows->count;
        }
        return true;
    }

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

// Builds the record line by line, checking each as it comes.
class RecordBuilder {
public:
    void take(std::string_view text) {
        // Counted before anything can fail, so that a fault names its own line, the first being 1.
        ++line_;
        fields_ = LineFields{};
        // The result is not needed, as `object()` gives the same answer: once the object is open,
        // only a parse error stops the parser, and that clears it.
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
            record_.seed = static_cast<std::uint64_t>(whole("seed", 0, 4294967295));
            // `points` and `clusters` must be set before `sizes()` is called below, which takes
            // its limits and the expected total from them.
            record_.points = static_cast<std::uint64_t>(
                whole("points", 0, std::numeric_limits<std::int64_t>::max()));
            // 0 clusters only with no point, as the programs accept them.
            record_.clusters = whole("clusters", record_.points == 0 ? 0 : 1, 2147483647);
            record_.passes.push_back({{}, 0, sizes(), 0});
            return;
        }
        // A reference into `record_.passes`, good only until the push at the end of this method,
        // which may move the elements.
        const Pass& before = record_.passes.back();
        // The deal is stored with 0 moved, so without `pass > 1` the first pass would be refused.
        if (pass > 1 && before.moved == 0) {
            fault("pass " + std::to_string(pass - 1) + " moved nothing, so no pass follows it");
        }
        Pass next;
        // The centres are checked against the sizes the pass before left, as those are the
        // clusters that held points when this pass began.
        next.centres = centres(before.sizes);
        next.moved = static_cast<std::uint64_t>(whole("moved", 0, points_limit()));
        next.sizes = sizes();
        const Value& total = field("total_distance");
        if (!total.number || !std::isfinite(*total.number) || *total.number < 0) {
            fault("\"total_distance\" must be a number not below 0");
        }
        next.total_distance = *total.number;
        record_.passes.push_back(std::move(next));
    }

    PassRecord done() && {
        if (record_.passes.empty()) {
            throw PassesFault(1, "the record is empty");
        }
        if (record_.passes.size() == 1) {
            fault("the record ends after the deal, before its first pass");
        }
        if (record_.passes.back().moved != 0) {
            fault("the record ends with pass " + std::to_string(record_.passes.size() - 1) +
                  ", which moved " + points(record_.passes.back().moved) +
                  ": the last pass moves none");
        }
        // Moves the record out, so the builder is spent afterwards, which is why this can be
        // called only on an rvalue.
        return std::move(record_);
    }

private:
    [[noreturn]] void fault(const std::string& what) const { throw PassesFault(line_, what); }

    [[nodiscard]] std::int64_t points_limit() const {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(record_.points, std::numeric_limits<std::int64_t>::max()));
    }

    // The reference points into `fields_` and so lasts until the next line is taken. A null or a
    // string is returned as well, and it is for the caller to refuse it.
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
                              const std::string& text) const {
        fault(what + " must be a whole number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not " + text);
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
        // `rows_of` gives the centres for any name but "sizes", so `name` must be one of these
        // two.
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
    std::int64_t value_in(const Rows& rows, const char* name, std::size_t width, std::size_t row,
                          std::size_t column, const std::string& what, std::int64_t low,
                          std::int64_t high) const {
        // Checked before the values, since those of an odd row may be padding or cut short.
        if (rows.odd_row && *rows.odd_row == row) {
            fault(std::string("\"") + name + "\" must be " + shape(width) + ", not holding " +
                  rows.odd_text);
        }
        const std::size_t index = row * width + column;
        // Only the first value that is not whole is remembered, so callers must read rows and
        // columns in ascending order: they then stop here before a later placeholder 0 could pass
        // for a real value. An index left by a cut row, such as 2 from [[0,1,"a"],[1,2]], does no
        // harm, because row 0 is refused first.
        if (rows.odd_value && *rows.odd_value == index) {
            outside(what, low, high, rows.odd_value_text);
        }
        const std::int64_t value = rows.values[index];
        if (value < low || value > high) {
            outside(what, low, high, std::to_string(value));
        }
        return value;
    }

    std::int32_t cluster_in(const Rows& rows, const char* name, std::size_t width, std::size_t row,
                            std::int64_t after) const {
        // With 0 clusters the upper limit is -1, so any row at all is a fault. Otherwise the limit
        // is at most 2147483646, and the cast to 32 bits below loses nothing.
        const auto cluster =
            value_in(rows, name, width, row, 0, std::string("a cluster in \"") + name + "\"", 0,
                     record_.clusters - 1);
        // Strictly ascending, which also excludes a cluster listed twice. Callers start with
        // `after` at -1 so that cluster 0 can come first.
        if (cluster <= after) {
            fault(std::string("the clusters in \"") + name + "\" must ascend, and " +
                  std::to_string(cluster) + " follows " + std::to_string(after));
        }
        return static_cast<std::int32_t>(cluster);
    }

    [[nodiscard]] ClusterSizes sizes() const {
        const Rows& rows = checked_rows("sizes", 2);
        ClusterSizes sizes;
        sizes.reserve(rows.count);
        std::uint64_t total = 0;
        std::int64_t after = -1;
        for (std::size_t row = 0; row < rows.count; ++row) {
            const std::int32_t cluster = cluster_in(rows, "sizes", 2, row, after);
            after = cluster;
            // At least 1: a cluster without points is left out of the list rather than given as 0.
            // `centres` and `views_of` rely on this when they match clusters with sizes.
            const auto size = static_cast<std::uint64_t>(
                value_in(rows, "sizes", 2, row, 1, "a size in \"sizes\"", 1, points_limit()));
            total += size;
            sizes.emplace_back(cluster, size);
        }
        if (total != record_.points) {
            fault("the sizes add up to " + std::to_string(total) + " points, not the " +
                  std::to_string(record_.points) + " of the record");
        }
        return sizes;
    }

    // On return the centres name the same clusters as `held`, one each and in the same order. Both
    // lists ascend, so comparing them place by place is enough.
    [[nodiscard]] std::vector<Centre> centres(const ClusterSizes& held) const {
        const Rows& rows = checked_rows("centres", 3);
        std::vector<Centre> centres;
        centres.reserve(rows.count);
        std::int64_t after = -1;
        constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kHigh = std::numeric_limits<std::int32_t>::max();
        for (std::size_t row = 0; row < rows.count; ++row) {
            const std::int32_t cluster = cluster_in(rows, "centres", 3, row, after);
            after = cluster;
            if (centres.size() >= held.size() || held[centres.size()].first != cluster) {
                fault("cluster " + std::to_string(cluster) +
                      " has a centre but held no point at the start of the pass");
            }
            const auto x = value_in(rows, "centres", 3, row, 1, "a centre's x", kLow, kHigh);
            const auto y = value_in(rows, "centres", 3, row, 2, "a centre's y", kLow, kHigh);
            centres.push_back(
                {cluster, {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}});
        }
        // The loop lets no more centres through than `held` has entries, so here there are fewer,
        // and the next entry of `held` is the first cluster without one.
        if (centres.size() != held.size()) {
            fault("cluster " + std::to_string(held[centres.size()].first) +
                  " held points at the start of the pass but has no centre");
        }
        return centres;
    }

    PassRecord record_;
    std::uint64_t line_ = 0;
    LineFields fields_;  // the line being taken
};

}  // namespace

PassRecord read_passes(const ReadSome& read_some) {
    RecordBuilder builder;
    for_each_line(read_some, [&](std::string_view line) { builder.take(line); });
    return std::move(builder).done();
}

PassRecord read_passes(std::string_view text) {
    // The lambda keeps its own view of the text still to be read, shortened by each call. Once
    // that is empty it returns 0, which ends the reading.
    return read_passes([text](std::span<char> room) mutable {
        const std::size_t size = std::min(room.size(), text.size());
        std::copy_n(text.begin(), size, room.begin());
        text.remove_prefix(size);
        return size;
    });
}

namespace {

std::string where(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

}  // namespace

PassViews views_of(const PassRecord& record, const Summary& summary) {
    if (record.points != summary.points) {
        throw std::invalid_argument("the record has " + points(record.points) + ", the report " +
                                    std::to_string(summary.points));
    }
    // The report's clusters are the last pass's, size for size.
    std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> last_sizes;  // record, report
    // Needs at least one pass after the deal, which `done` makes sure of for a record that was
    // read.
    for (const auto& [cluster, size] : record.passes.back().sizes) {
        last_sizes[cluster].first = size;
    }
    for (const ClusterFigures& cluster : summary.clusters) {
        last_sizes[cluster.number].second = cluster.points;
    }
    for (const auto& [cluster, sizes] : last_sizes) {
        // A cluster that only one side lists has 0 on the other and so differs. The map is
        // ordered, so the lowest such number is the one reported.
        if (sizes.first != sizes.second) {
            throw std::invalid_argument("the last pass leaves cluster " + std::to_string(cluster) +
                                        " with " + points(sizes.first) + ", the report with " +
                                        std::to_string(sizes.second));
        }
    }
    const std::vector<PositionTally>& positions = summary.positions;
    std::unordered_map<std::uint64_t, std::size_t> index;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        index.emplace(position_key(positions[i].position), i);
    }

    PassViews views;
    // Entry 0 stands for the deal and stays empty, so that entry p belongs to `record.passes[p]`.
    views.clusters.emplace_back();
    views.centres.emplace_back();
    for (std::size_t p = 1; p < record.passes.size(); ++p) {
        const Pass& pass = record.passes[p];
        const std::string name = "pass " + std::to_string(p);
        // Of the centres at one position only the lowest cluster can win.
        std::vector<char> centre_at(positions.size(), 0);
        std::vector<Centre> distinct;
        for (const Centre& centre : pass.centres) {
            const auto at = index.find(position_key(centre.position));
            if (at == index.end()) {
                throw std::invalid_argument(
                    name + " has cluster " + std::to_string(centre.cluster) + "'s centre at " +
                    where(centre.position) + ", where the report has no point");
            }
            // The first centre met at a position is the one kept. It has the lowest cluster
            // because `pass.centres` ascends by cluster, as the reader demands.
            if (centre_at[at->second] == 0) {
                centre_at[at->second] = 1;
                distinct.push_back(centre);
            }
        }
        std::vector<std::int32_t> clusters(positions.size());
        std::unordered_map<std::int32_t, std::uint64_t> sizes;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const Point here = positions[i].position;
            double best = std::numeric_limits<double>::infinity();
            std::int32_t chosen = 0;
            for (const Centre& centre : distinct) {
                const double d = distance_to(here, centre.position.x, centre.position.y);
                // The first centre always beats the infinite start, so `chosen` stays 0 only when
                // there is no centre. With clusters 1 and 4 equally near, 1 is chosen.
                if (d < best || (d == best && centre.cluster < chosen)) {
                    best = d;
                    chosen = centre.cluster;
                }
            }
            clusters[i] = chosen;
            // Counts the points at the position, not the position as one, since the record's sizes
            // are in points.
            sizes[chosen] += positions[i].points;
        }
        for (const auto& [cluster, size] : pass.sizes) {
            const auto found = sizes.find(cluster);
            const std::uint64_t given = found == sizes.end() ? 0 : found->second;
            if (given != size) {
                throw std::invalid_argument(name + "'s centres give cluster " +
                                            std::to_string(cluster) + " " + points(given) +
                                            " of the report, the record " + std::to_string(size));
            }
        }
        // The loop above has found every recorded cluster, as each has a size of at least 1, so a
        // difference here means that the centres gave points to a cluster the record leaves out.
        // If it lists 0 and 1 and they give 0, 1 and 2, only this check notices.
        if (sizes.size() != pass.sizes.size()) {
            throw std::invalid_argument(name + "'s centres give the report's points to " +
                                        std::to_string(sizes.size()) + " clusters, the record to " +
                                        std::to_string(pass.sizes.size()));
        }
        views.clusters.push_back(std::move(clusters));
        views.centres.push_back(std::move(centre_at));
    }
    // Taken only after the loop, as each push to `views.clusters` may move its elements.
    const std::vector<std::int32_t>& last = views.clusters.back();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto& held = positions[i].clusters;
        // The report may show one position in several clusters, while a pass puts all its points
        // in one, so anything but a single matching entry is a fault.
        if (held.size() != 1 || held.front().first != last[i]) {
            std::string numbers;
            for (const auto& [number, count] : held) {
                // The first number brings its own leading space, so that two clusters read "in
                // clusters 2, 5".
                numbers += (numbers.empty() ? " " : ", ") + std::to_string(number);
            }
            throw std::invalid_argument("the last pass puts the points at " +
                                        where(positions[i].position) + " in cluster " +
                                        std::to_string(last[i]) + ", the report in cluster" +
                                        (held.size() == 1 ? "" : "s") + numbers);
        }
    }
    // Comes last because it is given the finished views, which by now agree with the report at
    // every position.
    check_pass_figures(record, views, summary);
    return views;
}

}  // namespace gridmedoids::map

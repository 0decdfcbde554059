// SPDX-License-Identifier: MIT
#include "sweep.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace gridmedoids::map {
namespace {

using json = nlohmann::json;

// Reads a sweep from JSON Lines and draws it as text with bars, as an SVG picture of two stacked
// panels, and as an HTML section or page around that picture. read_sweep gathers the whole input,
// then passes it line by line to point_of, which checks the fields and holds the lines to one kind
// of silhouette through the flag kept in the Sweep. The drawing functions only read the finished
// Sweep and take the marked k from widest_silhouette, so text, picture and section agree on it.
// sweep_svg takes its k axis from the first and last points, so it needs at least one point, which
// read_sweep ensures by throwing when there is none.
SweepPoint point_of(const json& line, std::size_t number, bool& medoid, bool first) {
    if (!line.is_object()) {
        throw SweepFault(number, "a line of the sweep must be a JSON object");
    }
    const auto whole = [&](const char* name) {
        const auto at = line.find(name);
        // A number written as 3.0 is a float to the JSON library and is refused. A whole number
        // above the signed 64-bit range turns negative in the conversion, so the test against 0
        // refuses it too.
        if (at == line.end() || !at->is_number_integer() || at->get<std::int64_t>() < 0) {
            throw SweepFault(number,
                             '"' + std::string(name) + R"(" must be a whole number not below 0)");
        }
        return at->get<std::int64_t>();
    };
    SweepPoint point;
    point.k = whole("k");
    point.clusters = whole("clusters");
    const auto total = line.find("total_distance");
    // The comparison is negated so that a value which compares with nothing would fail it as well.
    if (total == line.end() || !total->is_number() || !(total->get<double>() >= 0)) {
        throw SweepFault(number, R"("total_distance" must be a number not below 0)");
    }
    point.total_distance = total->get<double>();
    const bool exact = line.contains("silhouette");
    const bool of_medoids = line.contains("medoid_silhouette");
    // The two flags are equal when both names are present or when neither is, and either case
    // leaves it open which silhouette is meant.
    if (exact == of_medoids) {
        throw SweepFault(number, R"(a line needs one of "silhouette" and "medoid_silhouette")");
    }
    // The first line sets the kind and later lines are held to it: after a line with "silhouette",
    // one with "medoid_silhouette" is a fault.
    if (!first && of_medoids != medoid) {
        throw SweepFault(number, "every line must give the same silhouette");
    }
    medoid = of_medoids;
    const json& silhouette = line.at(of_medoids ? "medoid_silhouette" : "silhouette");
    // A null passes both branches and leaves the point without a silhouette: the curve skips it
    // and the text shows a dash.
    if (silhouette.is_number()) {
        const double width = silhouette.get<double>();
        if (!(width >= -1 && width <= 1)) {
            throw SweepFault(number, "a silhouette must lie between -1 and 1");
        }
        point.silhouette = width;
    } else if (!silhouette.is_null()) {
        throw SweepFault(number, "a silhouette must be a number or null");
    }
    return point;
}

// The form must take exactly one double. A result longer than 63 characters is cut to fit the
// buffer, which snprintf still ends with a null.
std::string format(const char* form, double value) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), form, value);
    return text.data();
}

std::string silhouette_name(const Sweep& sweep) {
    return sweep.medoid_silhouette ? "medoid silhouette" : "silhouette";
}

// Clamping comes first, so a negative silhouette gives an empty bar rather than a huge length
// after the cast to an unsigned size. Halves round up: 0.25 of a width of 30 is 7.5 and gives 8
// marks.
std::string bar(double fraction, int width) {
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    return std::string(static_cast<std::size_t>(std::lround(clamped * width)), '#');
}

// The picture's layout, in pixels.
constexpr double kWidth = 640;
constexpr double kLeft = 90;
constexpr double kRight = 24;
constexpr double kPanel = 180;
constexpr double kTop = 48;
constexpr double kGap = 56;
// 48 + 2 * 180 + 56 + 48 gives 512. The last 48 pixels hold the k labels, the axis name and the
// caption of the widest silhouette, which stands 40 below the lower panel.
constexpr double kHeight = kTop + 2 * kPanel + kGap + 48;

struct Axes {
    std::int64_t first_k = 0;
    std::int64_t last_k = 0;
    // Spreads first_k to last_k over the 526 pixels between the margins. For k from 2 to 10, k = 4
    // falls at 90 + 526 * 2 / 8 = 221.5, rounded to 222; a sweep of a single k stands in the
    // middle, at 353.
    [[nodiscard]] double x(std::int64_t k) const {
        const double span = static_cast<double>(std::max<std::int64_t>(last_k - first_k, 1));
        const double inner = kWidth - kLeft - kRight;
        // Whole pixels, so that the mark's line covers whole pixels.
        return std::round(last_k == first_k
                              ? kLeft + inner / 2
                              : kLeft + inner * static_cast<double>(k - first_k) / span);
    }
};

// A curve through the values given, top at `top`, from `low` to `high`.
std::string curve(const Sweep& sweep, const Axes& axes, double top, double low, double high,
                  bool silhouette, const std::string& id, const std::string& colour) {
    // Equal bounds, as when every total distance is 0, would divide by zero; a span of 1 puts such
    // points on the panel's lower edge.
    const double span = high > low ? high - low : 1;
    std::string points;
    std::string dots;
    for (const SweepPoint& p : sweep.points) {
        const std::optional<double> value =
            silhouette ? p.silhouette : std::optional(p.total_distance);
        // A k without a silhouette gets neither a dot nor a vertex, so the line joins its
        // neighbours directly.
        if (!value) {
            continue;
        }
        const double x = axes.x(p.k);
        // SVG's y grows downwards, hence the 1 minus the fraction: a value of 50 between 0 and 200
        // in a panel whose top is 48 lies at 48 + 180 * 0.75 = 183.
        const double y = top + kPanel * (1 - (*value - low) / span);
        // Appended piece by piece, as g++ 12 at -O3 warns falsely of a chain.
        if (!points.empty()) {
            points += ' ';
        }
        points += format("%.2f", x);
        points += ',';
        points += format("%.2f", y);
        dots += "<circle cx='" + format("%.2f", x) + "' cy='" + format("%.2f", y) +
                "' r='3.5' fill='" + colour + "'/>";
    }
    // The dots follow the polyline because SVG paints later elements over earlier ones.
    return "<polyline id='" + id + "' fill='none' stroke='" + colour +
           "' stroke-width='2' points='" + points + "'/>" + dots;
}

std::string panel(const std::string& title, double top, double low, double high, const char* form) {
    std::string out = "<rect x='" + format("%.0f", kLeft) + "' y='" + format("%.0f", top) +
                      "' width='" + format("%.0f", kWidth - kLeft - kRight) + "' height='" +
                      format("%.0f", kPanel) + "' fill='none' stroke='#bbbbbb'/>";
    out += "<text x='" + format("%.0f", kLeft) + "' y='" + format("%.0f", top - 8) +
           "' font-size='14'>" + title + "</text>";
    // The bounds stand left of the frame and end 6 pixels before it, the high one at its top and
    // the low one at its bottom. They must be the bounds given to curve, or the picture would show
    // a wrong scale.
    out += "<text x='" + format("%.0f", kLeft - 6) + "' y='" + format("%.0f", top + 12) +
           "' font-size='11' text-anchor='end'>" + format(form, high) + "</text>";
    out += "<text x='" + format("%.0f", kLeft - 6) + "' y='" + format("%.0f", top + kPanel) +
           "' font-size='11' text-anchor='end'>" + format(form, low) + "</text>";
    return out;
}

}  // namespace

Sweep read_sweep(const common::ReadSome& in) {
    std::string text;
    std::array<char, 65536> room{};
    for (std::size_t got = in(room); got > 0; got = in(room)) {
        text.append(room.data(), got);
    }
    Sweep sweep;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without a line end runs to the end of the text. After a final line end,
        // start equals the size and the loop stops, so no empty line is read; an empty line in
        // between is a fault.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        ++number;
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // With exceptions turned off, a parse error comes back as a discarded value, which lets
        // the fault carry the line's number.
        const json parsed = json::parse(line, nullptr, false);
        if (parsed.is_discarded()) {
            throw SweepFault(number, "a line of the sweep must be a JSON object");
        }
        const SweepPoint point = point_of(parsed, number, sweep.medoid_silhouette, number == 1);
        // Equal values are refused as well as falling ones. The order is what lets sweep_svg take
        // the first and last points as the limits of k.
        if (!sweep.points.empty() && point.k <= sweep.points.back().k) {
            throw SweepFault(number, R"("k" must rise from line to line)");
        }
        sweep.points.push_back(point);
    }
    if (sweep.points.empty()) {
        throw SweepFault(1, "the sweep holds no line");
    }
    return sweep;
}

std::optional<std::size_t> widest_silhouette(const Sweep& sweep) {
    std::optional<std::size_t> widest;
    for (std::size_t i = 0; i < sweep.points.size(); ++i) {
        const auto& width = sweep.points[i].silhouette;
        // Only a strictly greater width replaces the one held, so widths of none, 0.4, 0.6 and 0.6
        // give index 2.
        if (width && (!widest || *width > *sweep.points[*widest].silhouette)) {
            widest = i;
        }
    }
    return widest;
}

std::string sweep_text(const Sweep& sweep) {
    double most = 0;
    for (const SweepPoint& p : sweep.points) {
        most = std::max(most, p.total_distance);
    }
    const auto widest = widest_silhouette(sweep);
    std::string out = "Total distance and " + silhouette_name(sweep) + " across k";
    out += widest ? " (the widest " + silhouette_name(sweep) +
                        " at k = " + std::to_string(sweep.points[*widest].k) + ")\n"
                  : "\n";
    constexpr int kTotalBar = 30;
    constexpr int kWidthBar = 20;
    std::array<char, 160> line{};
    // The header's empty third field takes the bar's width, which keeps the silhouette's name
    // above its column.
    std::snprintf(line.data(), line.size(), "%10s  %16s  %-*s  %s\n", "k", "total distance",
                  kTotalBar, "", silhouette_name(sweep).c_str());
    out += line.data();
    for (std::size_t i = 0; i < sweep.points.size(); ++i) {
        const SweepPoint& p = sweep.points[i];
        // Bars are relative to the largest total, so the largest fills all 30 marks. The test
        // avoids dividing by zero when every total is 0.
        const std::string total_bar = bar(most > 0 ? p.total_distance / most : 0, kTotalBar);
        std::snprintf(line.data(), line.size(), "%10lld  %16.3f  %-*s  ",
                      static_cast<long long>(p.k), p.total_distance, kTotalBar, total_bar.c_str());
        out += line.data();
        if (p.silhouette) {
            // The silhouette itself is the fraction: 0.55 gives 11 of 20 marks. Zero and negative
            // values give no mark, and then the space before the bar is left out too.
            const std::string width_bar = bar(*p.silhouette, kWidthBar);
            out += format("%7.4f", *p.silhouette) + (width_bar.empty() ? "" : " ") + width_bar;
            if (widest && *widest == i) {
                out += " <- widest";
            }
        } else {
            out += "      -";
        }
        out += "\n";
    }
    return out;
}

std::string sweep_svg(const Sweep& sweep) {
    const Axes axes{sweep.points.front().k, sweep.points.back().k};
    double most = 0;
    for (const SweepPoint& p : sweep.points) {
        most = std::max(most, p.total_distance);
    }
    // Both bounds start from 0, so the silhouette panel's scale takes in 0 even when every value
    // lies on one side of it.
    double low_width = 0;
    double high_width = 0;
    for (const SweepPoint& p : sweep.points) {
        if (p.silhouette) {
            low_width = std::min(low_width, *p.silhouette);
            high_width = std::max(high_width, *p.silhouette);
        }
    }
    // Keeps the scale at least 0.1 high. When no k has a silhouette, or all are 0, the panel runs
    // from 0.00 to 0.10.
    high_width = std::max(high_width, low_width + 0.1);
    const double second = kTop + kPanel + kGap;
    std::string out = "<svg xmlns='http://www.w3.org/2000/svg' width='" + format("%.0f", kWidth) +
                      "' height='" + format("%.0f", kHeight) + "' viewBox='0 0 " +
                      format("%.0f", kWidth) + " " + format("%.0f", kHeight) +
                      "' font-family='sans-serif'>";
    out += "<rect width='100%' height='100%' fill='#ffffff'/>";
    out += panel("total distance", kTop, 0, most, "%.0f");
    out += panel(silhouette_name(sweep), second, low_width, high_width, "%.2f");
    // The marker goes in before the curves, so that their lines and dots are painted over it.
    // Without any silhouette there is neither marker nor caption.
    if (const auto widest = widest_silhouette(sweep)) {
        const SweepPoint& p = sweep.points[*widest];
        const std::string x = format("%.2f", axes.x(p.k));
        out += "<line id='widest' data-k='" + std::to_string(p.k) + "' x1='" + x + "' y1='" +
               format("%.0f", kTop) + "' x2='" + x + "' y2='" + format("%.0f", second + kPanel) +
               "' stroke='#d55e00' stroke-width='2' stroke-dasharray='6 4'/>";
        out += "<text x='" + x + "' y='" + format("%.0f", second + kPanel + 40) +
               "' font-size='13' text-anchor='middle' fill='#d55e00'>k = " + std::to_string(p.k) +
               ": the widest " + silhouette_name(sweep) + ", " + format("%.4f", *p.silhouette) +
               "</text>";
    }
    out += curve(sweep, axes, kTop, 0, most, false, "total", "#0072b2");
    out += curve(sweep, axes, second, low_width, high_width, true, "silhouette", "#009e73");
    // Each k swept gets its label, also one whose silhouette is missing from the lower curve.
    for (const SweepPoint& p : sweep.points) {
        out += "<text x='" + format("%.2f", axes.x(p.k)) + "' y='" +
               format("%.0f", second + kPanel + 16) + "' font-size='11' text-anchor='middle'>" +
               std::to_string(p.k) + "</text>";
    }
    out += "<text x='" + format("%.0f", kWidth - kRight) + "' y='" +
           format("%.0f", second + kPanel + 30) + "' font-size='12' text-anchor='end'>k</text>";
    out += "</svg>\n";
    return out;
}

std::string sweep_section(const Sweep& sweep) {
    const auto widest = widest_silhouette(sweep);
    std::string out = "<section id='sweep'><h2>Choosing k</h2><p>The total distance and the " +
                      silhouette_name(sweep) + " of every k swept";
    out += widest ? "; the widest " + silhouette_name(sweep) +
                        " is at k = " + std::to_string(sweep.points[*widest].k) + ".</p>"
                  : ".</p>";
    std::string picture = sweep_svg(sweep);
    picture.pop_back();  // its line end
    return out + picture + "</section>\n";
}

std::string sweep_page(const Sweep& sweep) {
    return "<!DOCTYPE html>\n<html lang='en'><head><meta charset='utf-8'><title>gridmedoids: "
           "choosing k</title></head><body>" +
           sweep_section(sweep) + "</body></html>\n";
}

}  // namespace gridmedoids::map

// SPDX-License-Identifier: MIT
// The summary and the passes as pictures: SVG, and a page to step through.
#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "format.hpp"
#include "render.hpp"

namespace gridmedoids::map {
namespace {

using detail::decimal;
using detail::fixed;
using detail::off_grid_points;
using detail::plural;
using detail::position_text;
using detail::title;

// Appends every part to `out`, with no string made on the way.
template <class... Parts>
void add(std::string& out, const Parts&... parts) {
    (out.append(std::string_view(parts)), ...);
}

// A map's layout in its own units (pixels at full size): the grid's left
// edge, its top, a position's cell, the whole map's width and height.
constexpr double kCell = 40;
constexpr double kLeft = 60;
constexpr double kTop = 16;
constexpr double kMapWidth = kLeft + kCell * grid::kWidth + 40;
constexpr double kMapHeight = kTop + kCell * grid::kHeight + 48;
constexpr double kLargest = 18;            // the radius of the fullest position's disc
constexpr double kSmallest = 1.5;          // no disc vanishes
constexpr double kLine = 17;               // a line of the legend and the notes
constexpr std::size_t kLegendLimit = 200;  // clusters named in the legend; the rest counted

double centre_x(int x) { return kLeft + kCell * x + kCell / 2; }
double centre_y(int y) { return kTop + kCell * (grid::kHeight - 1 - y) + kCell / 2; }

std::string px(double value) { return fixed(value, 1); }

std::size_t palette_index(std::int32_t cluster) {
    const auto size = static_cast<std::int64_t>(std::size(kPalette));
    return static_cast<std::size_t>(((cluster % size) + size) % size);
}

// Dark fills take white numbers.
bool dark(std::size_t index) { return index >= 4; }

double radius(std::uint64_t points, std::uint64_t most) {
    return std::max(kSmallest,
                    kLargest * std::sqrt(static_cast<double>(points) /
                                         static_cast<double>(std::max<std::uint64_t>(most, 1))));
}

// What a map shows at a grid position.
struct Disc {
    Point position;
    std::uint64_t points = 0;
    std::optional<std::int32_t> cluster;  // none: points of several clusters
    bool ringed = false;                  // a medoid, or a pass's centre
};

std::vector<Disc> summary_discs(const Summary& summary) {
    std::vector<Disc> discs;
    for (const PositionTally& tally : summary.positions) {
        if (on_map(summary, tally.position)) {
            discs.push_back(
                {tally.position, tally.points,
                 tally.clusters.size() == 1 ? std::optional(tally.clusters[0].first) : std::nullopt,
                 tally.medoid});
        }
    }
    return discs;
}

std::vector<Disc> pass_discs(const Summary& summary, const PassViews& views, std::size_t pass) {
    std::vector<Disc> discs;
    for (std::size_t i = 0; i < summary.positions.size(); ++i) {
        const PositionTally& tally = summary.positions[i];
        if (on_map(summary, tally.position)) {
            discs.push_back({tally.position, tally.points, views.clusters[pass][i],
                             views.centres[pass][i] != 0});
        }
    }
    return discs;
}

std::uint64_t fullest(const Summary& summary) {
    std::uint64_t most = 1;
    for (const PositionTally& tally : summary.positions) {
        most = std::max(most, on_map(summary, tally.position) ? tally.points : 0);
    }
    return most;
}

void add_text(std::string& svg, double x, double y, std::string_view words,
              std::string_view attributes = {}) {
    add(svg, "<text x='", px(x), "' y='", px(y), "'", attributes, ">", words, "</text>\n");
}

// A map of the grid as an <svg> element at (x, y), `scale` times its full
// size: axes, and a disc at each occupied position, its area proportional
// to its points, in its cluster's colour with its number where it fits.
void add_map(std::string& svg, std::span<const Disc> discs, std::uint64_t most, double x, double y,
             double scale, std::string_view attributes = {}) {
    add(svg, "<svg x='", px(x), "' y='", px(y), "' width='", px(kMapWidth * scale), "' height='",
        px(kMapHeight * scale), "' viewBox='0 0 ", px(kMapWidth), " ", px(kMapHeight), "'",
        attributes, ">\n");
    const double grid_bottom = kTop + kCell * grid::kHeight;
    const auto line = [&](double x1, double y1, double x2, double y2) {
        add(svg, "<line x1='", px(x1), "' y1='", px(y1), "' x2='", px(x2), "' y2='", px(y2),
            "'/>\n");
    };
    add(svg, "<g stroke='#555555' stroke-width='1'>\n");
    line(kLeft, grid_bottom, kLeft + kCell * grid::kWidth, grid_bottom);
    line(kLeft, kTop, kLeft, grid_bottom);
    for (int gx = 0; gx < grid::kWidth; ++gx) {
        line(centre_x(gx), grid_bottom, centre_x(gx), grid_bottom + 5);
    }
    for (int gy = 0; gy < grid::kHeight; ++gy) {
        line(kLeft - 5, centre_y(gy), kLeft, centre_y(gy));
    }
    add(svg, "</g>\n<g fill='#333333' text-anchor='middle' font-size='13'>\n");
    for (int gx = 0; gx < grid::kWidth; ++gx) {
        add_text(svg, centre_x(gx), grid_bottom + 20, decimal(gx));
    }
    for (int gy = 0; gy < grid::kHeight; ++gy) {
        add_text(svg, kLeft - 14, centre_y(gy) + 4, decimal(gy));
    }
    add_text(svg, kLeft + kCell * grid::kWidth / 2, grid_bottom + 40, "x");
    add_text(svg, kLeft - 40, kTop + kCell * grid::kHeight / 2, "y");
    add(svg, "</g>\n<g text-anchor='middle' font-size='11'>\n");
    for (const Disc& disc : discs) {
        const double r = radius(disc.points, most);
        const double cx = centre_x(disc.position.x);
        const double cy = centre_y(disc.position.y);
        const std::size_t colour = disc.cluster ? palette_index(*disc.cluster) : 0;
        add(svg, "<circle cx='", px(cx), "' cy='", px(cy), "' r='", px(r), "' fill='",
            disc.cluster ? kPalette[colour] : kMixedFill, "'/>\n");
        if (disc.ringed) {
            add(svg, "<circle cx='", px(cx), "' cy='", px(cy), "' r='", px(r + 3.5),
                "' fill='none' stroke='#000000' stroke-width='2'/>\n");
        }
        const std::string label = disc.cluster ? decimal(*disc.cluster) : std::string("+");
        // About 6.2 units a digit at this size, and a unit of room each side.
        if (r >= 7 && 6.2 * static_cast<double>(label.size()) + 2 <= 2 * r) {
            const bool white = disc.cluster && dark(colour);
            add(svg, "<text x='", px(cx), "' y='", px(cy + 4), "' fill='",
                white ? "#ffffff" : "#000000", "'>", label, "</text>\n");
        }
    }
    add(svg, "</g>\n</svg>\n");
}

// A round count for the key of disc sizes: 1, 2 or 5 times a power of ten,
// the largest not above `most`.
std::uint64_t round_below(std::uint64_t most) {
    if (most == 0) {
        return 0;
    }
    std::uint64_t power = 1;
    while (power <= most / 10) {
        power *= 10;
    }
    for (const std::uint64_t step : {5U, 2U}) {
        if (power * step <= most) {
            return power * step;
        }
    }
    return power;
}

// The legend, in columns, what the marks mean and the key of disc sizes,
// from `top`; returns where they end.
double add_legend(std::string& svg, const Summary& summary, double top) {
    const std::size_t named = std::min(summary.clusters.size(), kLegendLimit);
    std::vector<std::string> items;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < named; ++i) {
        items.push_back(decimal(summary.clusters[i].number) + ": " +
                        plural(summary.clusters[i].points, "point"));
        longest = std::max(longest, items.back().size());
    }
    // About 6.6 units a character at 12, a swatch and a gap in front.
    const double column = 6.6 * static_cast<double>(longest) + 30;
    const double room = kMapWidth - kLeft - 20;
    const auto columns = static_cast<std::size_t>(std::max(1.0, std::floor(room / column)));
    const std::size_t rows = (items.size() + columns - 1) / columns;
    double at = top;
    add(svg, "<g font-size='12'>\n");
    if (!items.empty()) {
        add_text(svg, kLeft, at, "cluster: its points", " fill='#333333'");
        at += kLine;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Down each column, then on to the next.
        const std::size_t column_index = i / rows;
        const double x = kLeft + column * static_cast<double>(column_index);
        const double y = at + kLine * static_cast<double>(i % rows);
        add(svg, "<circle cx='", px(x + 6), "' cy='", px(y - 4), "' r='6' fill='",
            kPalette[palette_index(summary.clusters[i].number)], "'/>\n");
        add_text(svg, x + 18, y, items[i]);
    }
    at += kLine * static_cast<double>(rows);
    add(svg, "</g>\n");

    std::vector<std::string> notes = {
        "a ring marks a medoid; a disc's area is proportional to its points"};
    if (std::any_of(summary.positions.begin(), summary.positions.end(),
                    [](const PositionTally& tally) { return tally.clusters.size() > 1; })) {
        notes.emplace_back("grey with +: points of several clusters");
    }
    if (summary.clusters.size() > std::size(kPalette)) {
        notes.push_back("the colours repeat every " + decimal(std::size(kPalette)) +
                        " clusters: the numbers tell them apart");
    }
    if (summary.clusters.size() > named) {
        notes.push_back("and " + plural(summary.clusters.size() - named, "more cluster") +
                        ", not listed");
    }
    if (const std::uint64_t off = off_grid_points(summary); off > 0) {
        notes.push_back(plural(off, "point") + " off the 20 by 5 grid, not drawn");
    }
    add(svg, "<g fill='#333333' font-size='12'>\n");
    for (const std::string& note : notes) {
        at += 4;
        add_text(svg, kLeft, at, note);
        at += kLine - 4;
    }
    add(svg, "</g>\n");

    // The key: discs for a few round counts, from the fullest position's
    // down to a tenth of it.
    if (summary.points == 0) {
        return at;
    }
    const std::uint64_t most = fullest(summary);
    add(svg, "<g font-size='12' fill='#333333'>\n");
    const double middle = at + 4 + kLargest;
    add_text(svg, kLeft, middle + 4, "disc sizes:");
    double x = kLeft + 80;
    std::uint64_t drawn = 0;
    for (const std::uint64_t part : {1U, 3U, 10U}) {
        const std::uint64_t count = round_below(most / part);
        if (count == 0 || count == drawn) {
            continue;
        }
        drawn = count;
        const double r = radius(count, most);
        add(svg, "<circle cx='", px(x + r), "' cy='", px(middle), "' r='", px(r),
            "' fill='#bbbbbb'/>\n");
        add_text(svg, x + 2 * r + 6, middle + 4, plural(count, "point"));
        x += 2 * r + 100;
    }
    add(svg, "</g>\n");
    return middle + kLargest + 8;
}

std::string svg_head(double height, const std::string& words) {
    std::string svg = "<?xml version='1.0' encoding='UTF-8'?>\n";
    add(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='", px(kMapWidth), "' height='",
        px(height), "' viewBox='0 0 ", px(kMapWidth), " ", px(height),
        "' font-family='sans-serif' font-size='13'>\n");
    add(svg, "<title>", words, "</title>\n");
    add(svg, "<rect width='100%' height='100%' fill='#ffffff'/>\n");
    return svg;
}

// The whole summary picture from `top`: title, map, legend; returns where
// it ends.
double add_summary(std::string& svg, const Summary& summary, double top, const std::string& words) {
    add_text(svg, kLeft, top + 28, words, " font-size='18'");
    add_map(svg, summary_discs(summary), fullest(summary), 0, top + 40, 1);
    return add_legend(svg, summary, top + 40 + kMapHeight + 12);
}

// The deal as sizes: one bar, a part for each cluster in its colour; parts
// of less than a unit go together in grey.
void add_deal(std::string& svg, const std::vector<ClusterSize>& sizes, std::uint64_t points,
              double x, double y, double width, double height) {
    double at = x;
    double small = 0;
    for (const auto& [cluster, size] : sizes) {
        const double part = width * static_cast<double>(size) / static_cast<double>(points);
        if (part < 1) {
            small += part;
            continue;
        }
        add(svg, "<rect x='", px(at), "' y='", px(y), "' width='", px(part), "' height='",
            px(height), "' fill='", kPalette[palette_index(cluster)],
            "' stroke='#ffffff' stroke-width='0.5'/>\n");
        at += part;
    }
    if (small > 0) {
        add(svg, "<rect x='", px(at), "' y='", px(y), "' width='", px(small), "' height='",
            px(height), "' fill='", kMixedFill, "'/>\n");
    }
}

std::string deal_words(const std::vector<ClusterSize>& sizes) {
    const auto largest =
        std::max_element(sizes.begin(), sizes.end(),
                         [](const auto& a, const auto& b) { return a.points < b.points; });
    std::string words = plural(sizes.size(), "cluster") + " dealt points";
    if (largest != sizes.end()) {
        words += ", the most cluster " + decimal(largest->cluster) + ": " +
                 plural(largest->points, "point");
    }
    return words;
}

std::string pass_words(const PassRecord& pass, std::size_t number) {
    return "pass " + decimal(number) + ": " + plural(pass.moved, "point") + " moved";
}

}  // namespace

std::string summary_svg(const Summary& summary) {
    std::string body;
    const double height = add_summary(body, summary, 0, title(summary));
    return svg_head(height, title(summary)) + body + "</svg>\n";
}

std::string passes_svg(const PassesRecord& record, const PassViews& views, const Summary& summary) {
    // Small multiples, three a row: the deal, then every pass before the
    // last, whose map is the summary's, full size below them.
    constexpr double kScale = 0.3;
    constexpr std::size_t kAcross = 3;
    const double panel_width = kMapWidth / kAcross;
    const double panel_height = 22 + kMapHeight * kScale + 10;
    const std::size_t small = record.record.passes.size();
    const std::size_t passes = record.record.passes.size();
    const std::string words =
        title(summary) + ", in " + decimal(passes) + (passes == 1 ? " pass" : " passes");
    std::string body;
    add_text(body, kLeft, 28, words, " font-size='18'");
    const std::uint64_t most = fullest(summary);
    for (std::size_t p = 0; p < small; ++p) {
        const std::size_t row = p / kAcross;
        const double x = panel_width * static_cast<double>(p % kAcross);
        const double y = 44 + panel_height * static_cast<double>(row);
        add_text(body, x + 14, y + 14,
                 p == 0 ? "pass 0: the deal" : pass_words(pass_of(record, p), p),
                 " font-size='13'");
        if (p == 0) {
            add_deal(body, record.record.dealt, record.run.points, x + 14, y + 30, panel_width - 40,
                     24);
            add_text(body, x + 14, y + 72, deal_words(record.record.dealt), " font-size='11'");
        } else {
            add_map(body, pass_discs(summary, views, p), most, x, y + 20, kScale);
        }
    }
    const std::size_t rows_of_panels = (small + kAcross - 1) / kAcross;
    const double top = 44 + panel_height * static_cast<double>(rows_of_panels);
    const std::size_t last = record.record.passes.size();
    const double height =
        add_summary(body, summary, top - 20,
                    pass_words(pass_of(record, last), last) + ": the result, " + title(summary));
    return svg_head(height, words) + body + "</svg>\n";
}

namespace {

constexpr std::string_view kStyle = R"(body { font-family: sans-serif; margin: 16px; color: #222; }
h1 { font-size: 20px; font-weight: normal; margin: 0 0 8px; }
#controls { margin: 8px 0; display: flex; gap: 8px; align-items: center; }
#controls input { width: 320px; }
#figures { font-variant-numeric: tabular-nums; }
.pass { display: block; }
table { border-collapse: collapse; margin: 12px 0; font-variant-numeric: tabular-nums; }
th, td { padding: 2px 10px; text-align: right; }
th { border-bottom: 1px solid #999; }
tr.current { background: #fff3c4; }
.swatch { display: inline-block; width: 10px; height: 10px; border-radius: 5px; margin-right: 4px; }
)";

// Shows pass P of the pictures, its figures and its row; keeps the address
// at "#pass=P" and follows it. Writes the pass shown and where its map lies
// on the page to the body's data attributes, and any error to the root's,
// for whoever checks the page.
constexpr std::string_view kScript = R"(window.addEventListener('error', function (event) {
  document.documentElement.setAttribute('data-error', String(event.message));
});
(function () {
  var maps = Array.prototype.slice.call(document.querySelectorAll('svg.pass'));
  var last = maps.length - 1;
  var slider = document.getElementById('slider');
  var figures = document.getElementById('figures');
  var playing = null;
  var current = last;
  function show(p) {
    current = Math.max(0, Math.min(last, p));
    maps.forEach(function (map, i) { map.style.display = i === current ? '' : 'none'; });
    slider.value = String(current);
    figures.textContent = words[current];
    Array.prototype.forEach.call(document.querySelectorAll('tr[data-pass]'), function (row) {
      row.className = Number(row.getAttribute('data-pass')) === current ? 'current' : '';
    });
    if (location.hash !== '#pass=' + current) {
      history.replaceState(null, '', '#pass=' + current);
    }
    var box = maps[current].getBoundingClientRect();
    document.body.setAttribute('data-shown', String(current));
    document.body.setAttribute('data-map-box', [box.left, box.top, box.width, box.height]
      .map(function (v) { return Math.round(v); }).join(','));
  }
  function stop() {
    if (playing !== null) { clearInterval(playing); playing = null; }
    document.getElementById('play').textContent = 'Play';
  }
  function play() {
    if (playing !== null) { stop(); return; }
    if (current >= last) { show(0); }
    document.getElementById('play').textContent = 'Pause';
    playing = setInterval(function () { if (current >= last) { stop(); } else { show(current + 1); } }, 800);
  }
  function fromAddress() {
    var found = /^#pass=(\d+)$/.exec(location.hash);
    return found ? Number(found[1]) : last;
  }
  document.getElementById('back').addEventListener('click', function () { stop(); show(current - 1); });
  document.getElementById('step').addEventListener('click', function () { stop(); show(current + 1); });
  document.getElementById('play').addEventListener('click', play);
  slider.addEventListener('input', function () { stop(); show(Number(slider.value)); });
  document.addEventListener('keydown', function (event) {
    if (event.key === 'ArrowRight') { stop(); show(current + 1); event.preventDefault(); }
    else if (event.key === 'ArrowLeft') { stop(); show(current - 1); event.preventDefault(); }
    else if (event.key === 'Home') { stop(); show(0); }
    else if (event.key === 'End') { stop(); show(last); }
  });
  window.addEventListener('hashchange', function () { show(fromAddress()); });
  show(fromAddress());
})();
)";

void add_cells(std::string& html, std::string_view tag, std::initializer_list<std::string> cells) {
    for (const std::string& cell : cells) {
        add(html, "<", tag, ">", cell, "</", tag, ">");
    }
}

void add_figures_table(std::string& html, const Summary& summary) {
    add(html, "<table id='clusters'>\n<tr>");
    add_cells(html, "th",
              {"cluster", "points", "medoid", "distance sum", "mean distance", "silhouette"});
    add(html, "</tr>\n");
    for (const ClusterFigures& c : summary.clusters) {
        add(html,
            "<tr><td><span class='swatch' style='background:", kPalette[palette_index(c.number)],
            "'></span>", decimal(c.number), "</td>");
        add_cells(
            html, "td",
            {decimal(c.points), position_text(c.medoid, summary.decimals), fixed(c.distance_sum, 3),
             fixed(c.mean_distance, 3), c.silhouette ? fixed(*c.silhouette, 3) : "-"});
        add(html, "</tr>\n");
    }
    add(html, "</table>\n<p>total distance to the medoids: ", fixed(summary.total_distance, 3),
        "; mean silhouette width: ",
        summary.silhouette ? fixed(*summary.silhouette, 3) : "undefined (fewer than two clusters)",
        "</p>\n");
}

// A pass's map alone as the page shows it.
void add_pass_map(std::string& html, const Summary& summary, const PassesRecord& record,
                  const PassViews& views, std::size_t p) {
    const std::string id = " class='pass' id='pass-" + decimal(p) + "'";
    if (p > 0) {
        add_map(html, pass_discs(summary, views, p), fullest(summary), 0, 0, 1,
                " xmlns='http://www.w3.org/2000/svg' font-family='sans-serif'" + id);
        return;
    }
    add(html, "<svg xmlns='http://www.w3.org/2000/svg' font-family='sans-serif' width='",
        px(kMapWidth), "' height='", px(kMapHeight), "' viewBox='0 0 ", px(kMapWidth), " ",
        px(kMapHeight), "'", id, ">\n");
    add_deal(html, record.record.dealt, record.run.points, kLeft, kTop + 60, kCell * grid::kWidth,
             60);
    add_text(html, kLeft, kTop + 40, "the deal: each point to a cluster drawn at random",
             " font-size='15'");
    add_text(html, kLeft, kTop + 150, deal_words(record.record.dealt), " font-size='13'");
    add(html, "</svg>\n");
}

}  // namespace

std::string summary_html(const Summary& summary, const PassesRecord* record,
                         const PassViews* views) {
    std::string html = "<!DOCTYPE html>\n<html lang='en'>\n<head>\n<meta charset='utf-8'>\n";
    add(html, "<meta name='viewport' content='width=device-width'>\n<title>", title(summary),
        "</title>\n<style>\n", kStyle, "</style>\n</head>\n<body>\n<h1>", title(summary),
        "</h1>\n");
    if (record == nullptr) {
        add_map(html, summary_discs(summary), fullest(summary), 0, 0, 1,
                " xmlns='http://www.w3.org/2000/svg' font-family='sans-serif' id='map'");
        add_figures_table(html, summary);
        add(html, "</body>\n</html>\n");
        return html;
    }
    const std::size_t last = record->record.passes.size();
    add(html, "<div id='controls'><button id='back' type='button'>Back</button>",
        "<button id='step' type='button'>Step</button>",
        "<button id='play' type='button'>Play</button>",
        "<input id='slider' type='range' min='0' max='", decimal(last), "' value='", decimal(last),
        "' aria-label='pass'><span id='figures'></span></div>\n",
        "<p>Each pass finds every cluster's centre (ringed) and moves every point to its ",
        "nearest centre, the lowest cluster number on ties, until a pass moves nothing. ",
        "Step, Back, Play, the slider and the arrow keys go through the passes.</p>\n",
        "<div id='maps'>\n");
    for (std::size_t p = 0; p <= last; ++p) {
        add_pass_map(html, summary, *record, *views, p);
    }
    add(html, "</div>\n<table id='passes'>\n<tr>");
    add_cells(html, "th", {"pass", "clusters holding points", "points moved", "total distance"});
    add(html, "</tr>\n");
    std::string words = "var words = [";
    for (std::size_t p = 0; p <= last; ++p) {
        const std::vector<ClusterSize>& sizes = sizes_after(*record, p);
        add(html, "<tr data-pass='", decimal(p), "'>");
        add_cells(
            html, "td",
            {decimal(p), decimal(sizes.size()), p == 0 ? "-" : decimal(pass_of(*record, p).moved),
             p == 0 ? "-" : fixed(pass_of(*record, p).total_distance, 3)});
        add(html, "</tr>\n");
        // Our own words and numbers: nothing to escape in the script.
        add(words, p == 0 ? "" : ", ", "'",
            p == 0 ? "pass 0, the deal: " + deal_words(sizes)
                   : pass_words(pass_of(*record, p), p) + ", " + plural(sizes.size(), "cluster") +
                         " holding points, total distance " +
                         fixed(pass_of(*record, p).total_distance, 3) + "; " +
                         detail::centres_words(pass_of(*record, p)),
            "'");
    }
    add(words, "];\n");
    add(html, "</table>\n");
    add_figures_table(html, summary);
    add(html, "<script>\n", words, kScript, "</script>\n</body>\n</html>\n");
    return html;
}

}  // namespace gridmedoids::map

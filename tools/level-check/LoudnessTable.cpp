#include "LoudnessTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovik::levelcheck {
namespace {

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string columns(const Summary& s) {
    char text[160];
    std::snprintf(text, sizeof text, "%6.1f%% %6.1f%% %+6.1f %5.1f %5.1f%% %5.1f%% %5.1f%% %+6.1f",
                  100.0 * s.withinThree, 100.0 * s.withinNine, s.medianDb, s.medianAbsDb,
                  100.0 * s.louderNine, 100.0 * s.quieterNine, 100.0 * s.overFullScale, s.largestPeakDb);
    return text;
}

} // namespace

Summary summarize(const std::vector<Draw>& draws) {
    Summary s;
    s.count = static_cast<int>(draws.size());
    if (draws.empty()) return s;
    std::vector<double> differences, magnitudes;
    for (const Draw& d : draws) {
        differences.push_back(d.differenceDb);
        magnitudes.push_back(std::fabs(d.differenceDb));
        if (std::fabs(d.differenceDb) <= 3.0) s.withinThree += 1.0;
        if (std::fabs(d.differenceDb) <= 9.0) s.withinNine += 1.0;
        if (d.differenceDb > 9.0) s.louderNine += 1.0;
        if (d.differenceDb < -9.0) s.quieterNine += 1.0;
        if (d.peak > 1.0) s.overFullScale += 1.0;
        s.largestPeakDb = std::max(s.largestPeakDb, 20.0 * std::log10(std::max(d.peak, 1e-10)));
    }
    for (double* share : {&s.withinThree, &s.withinNine, &s.louderNine, &s.quieterNine, &s.overFullScale})
        *share /= s.count;
    s.medianDb = median(differences);
    s.medianAbsDb = median(magnitudes);
    return s;
}

std::string tableHeader() {
    const std::string side = "  +-3dB   +-9dB median  |med|  >+9dB  <-9dB  >0dBFS  peak";
    return std::string(18, ' ') + "| LEVEL off" + std::string(side.size() - 10, ' ') + "| LEVEL on\n" +
           std::string(18, ' ') + "|" + side + " |" + side;
}

std::string tableRow(const std::string& name, const Summary& off, const Summary& on) {
    char label[32];
    std::snprintf(label, sizeof label, "%-17.17s", name.c_str());
    return std::string(label) + " | " + columns(off) + " | " + columns(on);
}

} // namespace tovik::levelcheck

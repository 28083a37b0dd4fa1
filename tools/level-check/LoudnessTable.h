#pragma once
// The numbers of one character's draws and the table row they make.

#include <string>
#include <vector>

namespace tovik::levelcheck {

// One draw as heard after the settling time: its loudness against the input's and its peak.
struct Draw {
    double differenceDb = 0.0; // output RMS minus input RMS
    double peak = 0.0;         // largest magnitude of the whole render, linear
};

struct Summary {
    int count = 0;
    double withinThree = 0.0; // share of draws within +-3 dB
    double withinNine = 0.0;
    double louderNine = 0.0;  // share more than 9 dB louder
    double quieterNine = 0.0; // share more than 9 dB quieter
    double overFullScale = 0.0;
    double medianDb = 0.0;
    double medianAbsDb = 0.0;
    double largestPeakDb = -200.0;
};

Summary summarize(const std::vector<Draw>& draws);
std::string tableHeader();
// "name | off columns | on columns".
std::string tableRow(const std::string& name, const Summary& off, const Summary& on);

} // namespace tovik::levelcheck

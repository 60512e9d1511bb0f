/*
 * Maps calibrator range numbers and AC frequency points to display names from two constant tables.
 * RangeName searches blocks of consecutive range numbers for the block that holds the number, and
 * RangeRowLabel puts the zero-padded number in front of that name.
 */
#include "Calibrator_Setup.h"

#include <array>

namespace {

// A run of consecutive range numbers starting at first, where names[i] belongs to range first + i.
struct Block {
    short first;
    std::initializer_list<const char*> names;
};

// Range numbers by block; the numbers between blocks are unused.
const Block kRanges[] = {
    {0, {"Null"}},
    {1, {"200mv DC", "2V DC", "20V DC", "200V DC", "1kV DC"}},
    {11, {"200uA DC", "2mA DC", "20mA DC", "200mA DC", "2A DC", "30A DC"}},
    {21, {"200mV AC", "2V AC", "20V AC", "200V AC", "1kV AC"}},
    {31, {"200uA AC", "2mA AC", "20mA AC", "200mA AC", "2A AC", "30A AC"}},
    {41,
     {"0R", "0.1R", "1R", "10R", "100R", "1kR", "10kR", "100kR", "1MR", "10MR", "100MR", "1GR"}},
    {61, {"1nF", "10nF", "20nF", "50nF", "100nF", "1uF", "10uF", "100uF", "1mF", "10mF", "100mF"}},
    {76, {"1mH", "10mH", "19mH", "29mH", "50mH", "100mH", "1H", "10H"}},
    {86, {"PRT -100", "PRT 0", "PRT 30", "PRT 60", "PRT 100", "PRT 200", "PRT 300", "PRT 400"}},
    {100,
     {"Timebase", "Bandwidth", "Bandwidth Ref", "Fast Rise", "2mV/Div", "5mV/Div", "10mV/Div (Cal)",
      "20mV/Div", "50mV/Div", "100mV/Div (Cal)", "200mV/Div", "500mV/Div", "1V/Div", "2V/Div",
      "5V/Div", "10V/Div", "20V/Div", "50V/Div"}},
    {120,
     {"Power 100uA AC", "Power 1mA AC", "Power 10mA AC", "Power 100mA AC", "Power 2A AC",
      "Power 20A AC", "Power 100uA DC", "Power 1mA DC", "Power 10mA DC", "Power 100mA DC",
      "Power 2A DC", "Power 20A DC"}},
    {135,
     {"Adapter", "Adapter", "Adapter", "Adapter", "Adapter", "Adapter", "Adapter", "Adapter",
      "Adapter", "Adapter"}},
};

// Point p is named by kPoints[p - 1], for p from 1 to 25.
const std::array<const char*, 25> kPoints = {
    "10Hz",  "30Hz",   "56Hz",   "106Hz",  "206Hz",  "596Hz",  "1kHz",  "2kHz",  "3.5kHz",
    "5kHz",  "7.5kHz", "10kHz",  "15kHz",  "20kHz",  "30kHz",  "40kHz", "50kHz", "60kHz",
    "80kHz", "100kHz", "200kHz", "400kHz", "500kHz", "750kHz", "1MHz"};

} // namespace

QString RangeName(short range) {
    for (const Block& block : kRanges) {
        // Range 13 falls in block 11 at index 2, giving "20mA DC". Range 7 is past block 1's five
        // names and before block 11, so no block holds it and it is "Unused". The blocks do not
        // overlap, so the search order does not change any result.
        const int index = range - block.first;
        if (index >= 0 && index < int(block.names.size()))
            return QLatin1String(block.names.begin()[index]);
    }
    return QStringLiteral("Unused");
}

QString FrequencyPointName(short point) {
    // Anything outside 1 to 25, negative values included, gives an empty name.
    if (point < 1 || point > short(kPoints.size()))
        return {};
    return QLatin1String(kPoints[size_t(point - 1)]);
}

QString RangeRowLabel(short range) {
    // The number is padded to at least three digits with zeros: 1 gives "001: 200mv DC" and 120
    // gives "120: Power 100uA AC".
    return QStringLiteral("%1: ").arg(range, 3, 10, QLatin1Char('0')) + RangeName(range);
}

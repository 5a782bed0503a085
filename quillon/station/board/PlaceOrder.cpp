// Digit runs compare by value (leading zeros aside, then by length of the run); other characters
// compare as bytes.
#include "quillon/station/board/PlaceOrder.h"

namespace {
// Only ASCII '0' to '9' count as digits.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The run of digits at the front of text.
std::string_view DigitRun(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return text.substr(0, end);
}

// All zeros, "0" or "000", give an empty value, so such runs compare equal as numbers.
std::string_view WithoutLeadingZeros(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}
}  // namespace

// Walks both places together. For "sim:2" against "sim:10", the bytes of "sim:" match, then the
// runs "2" and "10" differ in value length, 1 < 2, so the result is true. Equal values with
// different zero padding put the shorter run first, "7" before "07".
bool PlaceBefore(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        if (IsDigit(a.front()) && IsDigit(b.front())) {
            const std::string_view runA = DigitRun(a);
            const std::string_view runB = DigitRun(b);
            const std::string_view valueA = WithoutLeadingZeros(runA);
            const std::string_view valueB = WithoutLeadingZeros(runB);
            if (valueA.size() != valueB.size()) {
                return valueA.size() < valueB.size();
            }
            if (valueA != valueB) {
                return valueA < valueB;
            }
            if (runA.size() != runB.size()) {
                return runA.size() < runB.size();
            }
            a.remove_prefix(runA.size());
            b.remove_prefix(runB.size());
            continue;
        }
        if (a.front() != b.front()) {
            // Compared as unsigned, so bytes of 0x80 and above sort after ASCII.
            return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front());
        }
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    // Whatever is left decides: a place that is a prefix of the other comes first, and equal
    // places give false, as std::map's comparator needs.
    return a.size() < b.size();
}

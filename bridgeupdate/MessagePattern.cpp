// Filling a message template.
#include "bridgeupdate/MessagePattern.h"

// A "%s" with no text left is copied as it stands, extra texts are ignored, and texts are never
// scanned themselves. For example, FillPattern("%s and %s", {"a"}) gives "a and %s".
std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> texts) {
    constexpr std::string_view PLACE = "%s";
    std::string filled;
    auto text = texts.begin();
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern.compare(at, PLACE.size(), PLACE) == 0 && text != texts.end()) {
            filled += *text++;
            at += PLACE.size() - 1;
        } else {
            filled += pattern[at];
        }
    }
    return filled;
}

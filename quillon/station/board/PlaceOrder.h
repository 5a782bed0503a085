// The order of slots on the board: places compared as a person counts them, runs of digits as
// numbers ("sim:2" before "sim:10", "1-2.3" before "1-10"), so that the tiles stand as the hub's
// ports are numbered whatever the locale.
#pragma once

#include <string_view>

// Whether place a comes before place b.
bool PlaceBefore(std::string_view a, std::string_view b);

struct CPlaceOrder {
    bool operator()(std::string_view a, std::string_view b) const { return PlaceBefore(a, b); }
};

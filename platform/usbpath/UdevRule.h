// Which USB identities a udev rules file gives access to: the VID:PID pairs its lines match.
// A pure function over the file's text, shared by quillon-cli doctor and the rule's own test.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

using UsbIdPairs = std::set<std::pair<std::uint16_t, std::uint16_t>>;

// The pairs matched by lines holding ATTR{idVendor}=="v" and ATTR{idProduct}=="p|q|..." (or
// ATTRS{...}, in either order; a line ending in a backslash goes on in the next one). Comment
// lines are skipped, and so is an alternative that is a glob or not 1-4 hex digits: it names no
// single pair.
UsbIdPairs GrantedUsbIds(std::string_view rules);

// The identities the programs look for (BRIDGE_USB_IDS) as pairs.
UsbIdPairs LookedForUsbIds();

// "10c4:ea60, ea61, ea63": in order, each vendor named once before its run of products.
std::string UsbIdPairsText(const UsbIdPairs& ids);

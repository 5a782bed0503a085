// Which chip a dongle update writes: the dongles the configuration library lists, each with its
// place on the bus, part, serial number and product, and the one a run was told to write. With
// several that could be meant and none named, none is chosen: a guess could give a generic cable
// the Bramlet's identity, or rewrite a current dongle while the old one stays old.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridgeconfig/BridgeConfigLibrary.h"

// One chip that can be a Bramlet, as the library lists it. Texts are the chip's own bytes.
struct DongleCandidate {
    std::uint32_t index = 0;  // in library order
    std::string place;        // "1-3", "sim:2"
    std::string part;         // "CP2103"; "CP210x bridge" when not known
    std::optional<std::string> serial;
    std::optional<std::string> product;
};

// What a run was told to write: a library index (--device), a place (--path, BRAMLET_DONGLE), or
// nothing: then the only dongle there is.
struct DongleChoice {
    std::optional<std::uint32_t> index;
    std::optional<std::string> place;
};

enum class ChoiceOutcome {
    CHOSEN,
    NONE,     // no dongle at all, or none at the index named
    GONE,     // no dongle at the place named
    SEVERAL,  // more than one, and none named
};

struct ChosenDongle {
    ChoiceOutcome outcome = ChoiceOutcome::NONE;
    DongleCandidate dongle;                   // when CHOSEN
    std::vector<DongleCandidate> candidates;  // every dongle listed, in library order
};

// Every dongle the library lists, read without opening any: a chip another program holds is
// listed too.
std::vector<DongleCandidate> ListCandidates(IBridgeConfigLibrary& library);

ChosenDongle ChooseDongle(IBridgeConfigLibrary& library, const DongleChoice& choice);

// "sim:2: CP2103, serial 0010000001, product Bramlet", control characters escaped.
std::string CandidateText(const DongleCandidate& candidate);

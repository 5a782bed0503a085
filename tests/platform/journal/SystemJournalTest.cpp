// The libsystemd sender itself, against a journal socket of the test's own: every field arrives
// as sent, in order, line breaks and all; no journal is no refusal; a journal that does not listen
// is one.
#include <errno.h>
#include <gtest/gtest.h>

#include <ostream>

#include "tests/platform/journal/PrivateJournalSocket.h"

// A field in a failure message, as the journal's text form has it.
inline void PrintTo(const JournalField& field, std::ostream* out) {
    *out << testing::PrintToString(field.name + "=" + field.value);
}

namespace {

// A station's record as the journal gets it, with every form the wire has: a message over two
// lines, a value ending in a line break, a value holding "=", a field sent twice.
const JournalEntry STATION_ENTRY = {
    {"MESSAGE", "slot 1-2.3: KM7-HS21 pass\nfirmware 1.04 -> 1.05"},
    {"PRIORITY", "6"},
    {"SYSLOG_IDENTIFIER", "quillon"},
    {"QUILLON_STATION", "line-3"},
    {"QUILLON_SLOT", "1-2.3"},
    {"QUILLON_FILE", "/srv/line 3/KM7=HS21-1.05.kmx"},
    {"QUILLON_REASON", "the target answered:\n"},
    {"QUILLON_OUTCOME", "pass"},
    {"QUILLON_OUTCOME", "pass"},
};

struct SenderCase {
    const char* name;
    JournalSocket socket;
    int status;     // what Send returns
    bool received;  // whether the socket gets the entry
};

class SystemJournalTest : public testing::TestWithParam<SenderCase> {};

TEST_P(SystemJournalTest, SendsTheEntryFieldByFieldOrSaysWhyNot) {
    const SenderCase& sent = GetParam();
    const PrivateSend result = SendInPrivateRun(STATION_ENTRY, sent.socket);
    ASSERT_EQ(result.failure, "") << "no private mount namespace for the journal's socket";
    EXPECT_EQ(result.status, sent.status);
    ASSERT_EQ(result.datagram.has_value(), sent.received);
    if (sent.received) {
        EXPECT_EQ(ParseJournalDatagram(*result.datagram), STATION_ENTRY);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, SystemJournalTest,
    testing::Values(SenderCase{"Listening", JournalSocket::LISTENING, 0, true},
                    SenderCase{"NoJournalIsNoRefusal", JournalSocket::ABSENT, 0, false},
                    SenderCase{"NobodyListening", JournalSocket::DEAF, -ECONNREFUSED, false}),
    [](const testing::TestParamInfo<SenderCase>& info) { return info.param.name; });

}  // namespace

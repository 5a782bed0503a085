// quillon-cli history --csv: every record as one line of comma-separated values under a heading
// line, update sessions and station units alike, for a production line's spreadsheet.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// The heading's column names, in order.
const std::vector<std::string>& CsvHeading();

// One record's values under CsvHeading: a station's unit record or an update session's record;
// a value the record lacks is empty.
std::vector<std::string> CsvValues(const nlohmann::ordered_json& record);

// A line of fields: a field holding a comma, a quote or a line break is quoted (RFC 4180), and
// one that a spreadsheet would take for a formula (=, +, -, @ first, and not a number) gets a
// leading apostrophe. Ends with CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

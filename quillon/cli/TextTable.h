// Rows printed as columns lined up under a heading, for list and history.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

using TableRow = std::vector<std::string>;

// What a table, and the line beside it, shows for a value that is not known.
constexpr const char* UNKNOWN_VALUE = "?";

// Each column as wide as its widest cell (in characters), two spaces between columns, no
// trailing blanks; control characters in cells shown as \xNN (EscapeControls).
void PrintTable(std::ostream& out, const TableRow& heading, const std::vector<TableRow>& rows);

// Column widths from the cells, counted in UTF-8 characters.
#include "quillon/cli/TextTable.h"

#include <algorithm>
#include <ostream>

#include "platform/text/ControlEscape.h"

namespace {
constexpr const char* GAP = "  ";

std::size_t Width(const std::string& cell) {
    // Continuation bytes of UTF-8 do not start a character.
    return static_cast<std::size_t>(
        std::count_if(cell.begin(), cell.end(), [](char byte) { return (byte & 0xC0) != 0x80; }));
}

void Widen(std::vector<std::size_t>& widths, const TableRow& row) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t column = 0; column < row.size(); ++column) {
        widths[column] = std::max(widths[column], Width(row[column]));
    }
}

void PrintRow(std::ostream& out, const TableRow& row, const std::vector<std::size_t>& widths) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
        if (column > 0) {
            line += GAP;
        }
        line += row[column];
        if (column + 1 < row.size()) {
            line.append(widths[column] - Width(row[column]), ' ');
        }
    }
    out << line << "\n";
}
}  // namespace

void PrintTable(std::ostream& out, const TableRow& heading, const std::vector<TableRow>& rows) {
    // Cells hold device texts and records read back: their control characters are shown, and the
    // columns line up under what is shown.
    std::vector<TableRow> shown;
    for (const TableRow& row : rows) {
        TableRow& cells = shown.emplace_back();
        for (const std::string& cell : row) {
            cells.push_back(EscapeControls(cell));
        }
    }
    std::vector<std::size_t> widths;
    Widen(widths, heading);
    for (const TableRow& row : shown) {
        Widen(widths, row);
    }
    PrintRow(out, heading, widths);
    for (const TableRow& row : shown) {
        PrintRow(out, row, widths);
    }
    out << std::flush;
}

// Text from outside (a device's strings, a target's replies, a file's values, another process's
// name) made safe to write to a terminal or a log line: its control characters are shown, never
// obeyed.
#pragma once

#include <string>
#include <string_view>

// Shows every byte below 0x20, 0x7F and the C1 controls U+0080-U+009F (encoded in UTF-8, or as a
// lone byte that is no part of a UTF-8 character) as \xNN, upper-case hex; everything else stays
// as it is. Escaping escaped text changes nothing, so a line may pass through it twice.
std::string EscapeControls(std::string_view text);

// JSON text as a dump gives it (valid UTF-8, its structure ASCII) with DEL and the C1 controls
// written as \u escapes, as the controls below 0x20 already are: the same value, safe to print.
std::string EscapeJsonControls(std::string_view json);

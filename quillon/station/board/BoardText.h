// The engine's texts (UTF-8, in std strings and views) as Qt strings for the board's widgets.
#pragma once

#include <QString>
#include <string>
#include <string_view>

inline QString Text(const char* text) {
    return QString::fromUtf8(text);
}

inline QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline QString FromStd(const std::string& text) {
    return QString::fromStdString(text);
}

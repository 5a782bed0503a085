// Message templates of the tool's outputs: each "%s" takes the next text. Unlike printf, a text of
// any length fits, so a product string is never cut in a message.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> texts);

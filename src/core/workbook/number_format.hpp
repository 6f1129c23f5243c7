// Which number formats show a date or time: the built-in ids and custom format codes that xlsx
// and .xls share.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvalen {

bool is_date_format_code(std::string_view code);
bool is_builtin_date_format(std::uint32_t id);

}  // namespace korvalen

// The entries of a mapping slot's drop-down: each source column with its letter and sample
// values, found by typing and chosen with the arrow keys and Return.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/column_samples.hpp"
#include "core/model.hpp"
#include "core/texts.hpp"

namespace korvalen::app {

struct ColumnChoices {
    const std::vector<std::string>& headers;
    const ColumnSamples& samples;  // fits the headers
    std::uint32_t first_column;    // the sheet column of headers[0]
};

// What was typed into the open popup and where its cursor is, kept by the caller between frames;
// only one popup is open at a time, so one record serves every slot. Set afresh when a popup opens.
struct ColumnFind {
    std::array<char, 256> typed{};
    std::string applied;               // lower-cased text the matches were found for
    std::vector<std::size_t> matches;  // header indexes, when something is typed
    // Position in the list: -1 is "not found", 0.. the entries (matches, or all headers).
    int cursor = -1;
    bool moved = false;  // the cursor's entry is to be scrolled into view
};

// " · B · ШД-0457, ШД-0612": what follows a column's header; empty for an index past the headers.
std::string column_detail(const ColumnChoices& choices, std::size_t index);

// Before the slot's combo box: its popup is wide enough for the samples.
void size_column_popup();

// Draws the open popup's entries; returns the slot's new content when the user chose
// something other than what it holds.
std::optional<Slot> draw_column_popup(const ColumnChoices& choices, const Slot& current, ColumnFind& find,
                                      const Texts& t);

}  // namespace korvalen::app

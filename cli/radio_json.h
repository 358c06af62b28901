// The radio's channel table in dunelctl's JSON and TOML: an array "channels" of tables
// {channel, transmit, receive} with the frequency texts of the window's grid ("459.225", "X").
// Shared by `radio channels get|set|defaults` and the profile section "radio".
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/profile_section.h"
#include "ops/radio.h"

namespace dunel::cli {

nlohmann::json channelsJson(const ops::ChannelTexts& texts);

// The cells a file or the command line gives; a channel may be left out (nullopt).
struct GivenChannels {
    std::array<std::optional<std::string>, ops::kShownChannels> transmit;
    std::array<std::optional<std::string>, ops::kShownChannels> receive;
    bool complete() const;
};

// Reads a "channels" array into `out`. An element is a table with "transmit" and "receive"
// (strings) and an optional "channel" (0 to 15; the element's position when absent); with
// `requireAll` the array must list all 16 channels. Errors are keyed "channels",
// "channels[i]" or "channels[i].transmit"; the cells' texts are not checked here.
std::vector<FieldError> parseChannels(const nlohmann::json& array, bool requireAll,
                                      GivenChannels& out);
// The window's check of every given cell: one error per failing cell, keyed by its channel
// ("channels[3].receive", the position in a file that lists the channels in order), with the
// window's message.
std::vector<FieldError> channelCellErrors(const GivenChannels& given);
// The given cells over a base table.
ops::ChannelTexts mergeChannels(const GivenChannels& given, const ops::ChannelTexts& base);

}  // namespace dunel::cli

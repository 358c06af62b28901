/*
 * Converts the channel table between the per-channel texts from ops and the JSON "channels" array.
 * Input goes through three steps. parseChannels checks the array's shape and collects cells into
 * GivenChannels, channelCellErrors runs the cell check from ops on what was collected, and
 * mergeChannels lays the collected cells over a base table. Parse errors are keyed by an element's
 * position in the array, while cell-check errors are keyed by channel number.
 */
#include "cli/radio_json.h"

#include <set>

namespace dunel::cli {

namespace {

// key(3) gives "channels[3]", and key(3, "receive") gives "channels[3].receive".
std::string key(std::size_t i, const char* field = nullptr) {
    std::string k = "channels[" + std::to_string(i) + "]";
    if (field) k += std::string(".") + field;
    return k;
}

}  // namespace

nlohmann::json channelsJson(const ops::ChannelTexts& texts) {
    nlohmann::json list = nlohmann::json::array();
    // Each element carries its index as "channel", so a saved file lists the channels in order and
    // parses back with positions and numbers agreeing.
    for (std::size_t k = 0; k < ops::kShownChannels; ++k)
        list.push_back(
            {{"channel", k}, {"transmit", texts.transmit[k]}, {"receive", texts.receive[k]}});
    return list;
}

bool GivenChannels::complete() const {
    for (std::size_t k = 0; k < ops::kShownChannels; ++k)
        if (!transmit[k] || !receive[k]) return false;
    return true;
}

std::vector<FieldError> parseChannels(const nlohmann::json& array, bool requireAll,
                                      GivenChannels& out) {
    std::vector<FieldError> errors;
    // An error in the shape of the whole array is returned alone, and nothing is read into `out`.
    if (!array.is_array()) return {{"channels", "must be an array of channel tables"}};
    if (array.size() > ops::kShownChannels) return {{"channels", "lists more than 16 channels"}};
    std::set<std::size_t> seen;
    for (std::size_t i = 0; i < array.size(); ++i) {
        const auto& e = array[i];
        if (!e.is_object()) {
            errors.push_back({key(i), "must be a table with transmit and receive"});
            continue;
        }
        // An element without "channel" stands for the channel at its position.
        std::size_t channel = i;
        bool ok = true;
        for (const auto& [name, value] : e.items()) {
            if (name == "channel") {
                if (!value.is_number_integer() || value.get<long long>() < 0 ||
                    value.get<long long>() >= static_cast<long long>(ops::kShownChannels)) {
                    errors.push_back({key(i, "channel"), "must be a channel number, 0 to 15"});
                    ok = false;
                } else {
                    channel = value.get<std::size_t>();
                }
            } else if (name == "transmit" || name == "receive") {
                if (!value.is_string()) {
                    errors.push_back({key(i, name.c_str()), "must be a frequency text"});
                    ok = false;
                }
            } else {
                errors.push_back({key(i, name.c_str()), "unknown key"});
                ok = false;
            }
        }
        for (const char* field : {"transmit", "receive"})
            if (!e.contains(field)) {
                errors.push_back({key(i, field), "missing"});
                ok = false;
            }
        // An element with any error is neither recorded nor added to `seen`, so it cannot also
        // cause a duplicate or count toward completeness.
        if (!ok) continue;
        // The first element naming a channel wins. A later one, e.g. {channel = 0} at position 1,
        // gives "channels[1].channel: channel 0 is listed twice".
        if (!seen.insert(channel).second) {
            errors.push_back(
                {key(i, "channel"), "channel " + std::to_string(channel) + " is listed twice"});
            continue;
        }
        // Cells are stored in `out` over whatever it already held.
        out.transmit[channel] = e["transmit"].get<std::string>();
        out.receive[channel] = e["receive"].get<std::string>();
    }
    // Checked only when every element is valid. With no duplicates and every number in range, a
    // `seen` holding kShownChannels entries means every channel is listed.
    if (errors.empty() && requireAll && seen.size() != ops::kShownChannels)
        errors.push_back({"channels", "must list all 16 channels, 0 to 15"});
    return errors;
}

std::vector<FieldError> channelCellErrors(const GivenChannels& given) {
    std::vector<FieldError> errors;
    for (std::size_t k = 0; k < ops::kShownChannels; ++k) {
        for (const bool transmit : {true, false}) {
            const auto& cell = transmit ? given.transmit[k] : given.receive[k];
            // Cells not given are skipped, and for each channel the transmit cell is checked
            // before the receive cell.
            if (!cell) continue;
            const link::CellCode c = ops::channelCellCode(*cell);
            if (!c.error) continue;
            errors.push_back({key(k, transmit ? "transmit" : "receive"),
                              ops::channelCellMessage(static_cast<int>(k), transmit, *c.error)});
        }
    }
    return errors;
}

ops::ChannelTexts mergeChannels(const GivenChannels& given, const ops::ChannelTexts& base) {
    // Cells not given keep the base's text.
    ops::ChannelTexts texts = base;
    for (std::size_t k = 0; k < ops::kShownChannels; ++k) {
        if (given.transmit[k]) texts.transmit[k] = *given.transmit[k];
        if (given.receive[k]) texts.receive[k] = *given.receive[k];
    }
    return texts;
}

}  // namespace dunel::cli

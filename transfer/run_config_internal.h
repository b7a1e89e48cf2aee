// The run's settings: its copy of the site's settings, and the questions
// an option guards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace transfer {

// The run's copy of the site's settings, cfg and cfgi items in order: what
// a run reads while it goes. A connect reads the data file itself
// (settings::site_connect_read); settings/records.h says which is for what.
class RunConfig {
public:
    struct Item {
        bool is_int = false;
        std::string key, text;
        std::int64_t value = 0;
    };

    void clear() { items_.clear(); }
    // "chainc", "chainf" and "chaint" naming the site's chains, then every
    // item of its "_config" chain. Other records are left out.
    void take(const std::string& site);
    void add_text(const std::string& key, const std::string& value);
    void add_int(const std::string& key, std::int64_t value);

    // The first item of that kind and key.
    std::optional<std::string> config_value(const std::string& key) const;
    std::optional<std::int64_t> config_int(const std::string& key) const;
    std::vector<std::string> config_values(const std::string& key) const;
    // Some cfgi item is (key, value).
    bool option_is(const std::string& key, std::int64_t value) const;
    // Moves the first cfgi item of key to the end with value; false when
    // there is none.
    bool int_replace(const std::string& key, std::int64_t value);

    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

// The snapshot of the running run; empty outside a run.
RunConfig& run_config();

// True when the action may go ahead: at once when the option is 0, else by
// the question ("Yes"/"No", help topic). A ticked "don't ask anymore" sets
// the option to 0 in the snapshot only. Declined when the snapshot lacks it.
bool confirm_if_option(RunConfig& config, const std::string& option, const std::string& question, int help_topic);

}  // namespace transfer

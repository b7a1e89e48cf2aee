// Reading and writing settings items of the data file's chains.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/store.h"

namespace core {

plat::Store& data();

// cfg(Key, Text) and cfgi(Key, Int): the first item of that form wins.
std::optional<std::string> cfg_get(const std::string& chain, const std::string& key);
std::optional<std::int64_t> cfgi_get(const std::string& chain, const std::string& key);
std::vector<std::string> cfg_all(const std::string& chain, const std::string& key);
// Replaces the first item of that form in place; false when there is none.
bool cfg_replace(const std::string& chain, const std::string& key, const std::string& value);
bool cfgi_replace(const std::string& chain, const std::string& key, std::int64_t value);

// The first cfgi item of the key, with its reference.
std::optional<plat::Store::Record> cfgi_record(const std::string& chain, const std::string& key);
// Removes every cfg item of the key.
void cfg_remove_all(const std::string& chain, const std::string& key);
// The first record of a chain; none for a missing or empty chain.
std::optional<plat::Store::Record> first_record(const std::string& chain);

bool is_cfg(const plat::Term& t, const std::string& key);
bool is_cfgi(const plat::Term& t, const std::string& key);
plat::Term cfg(const std::string& key, const std::string& value);
plat::Term cfgi(const std::string& key, std::int64_t value);

// Site names: the chains ending in "_config", in store order.
std::vector<std::string> site_names();
bool ends_with(const std::string& s, const std::string& suffix);

}  // namespace core

// The site of the site benchmarks: its files, and the site as the data file
// holds it, against the benchmark's own vsftpd.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "bench/bench_util.h"
#include "core/keys.h"
#include "platform/secrets.h"
#include "platform/term.h"
#include "settings/site_fields.h"
#include "tests/support/ftp_servers.h"
#include "tests/support/run_options.h"
#include "tree/tree.h"

namespace bench {

// folders folders d100, d101, ... of files page100.htm, page101.htm, ...
// of 1 to 8 KiB each.
inline void make_site(const std::string& local, int folders, int files_per_folder) {
    for (int d = 0; d < folders; ++d) {
        std::string folder = local + "/d" + std::to_string(100 + d);
        std::filesystem::create_directories(folder);
        for (int f = 0; f < files_per_folder; ++f) {
            unsigned seed = static_cast<unsigned>(d * files_per_folder + f);
            make_file(folder + "/page" + std::to_string(100 + f) + ".htm", 1024 + (seed * 977u) % 7168u, seed);
        }
    }
}

inline std::string quoted(const std::string& s) { return plat::Term::Text(s).to_text(); }

// A site as the data file holds it: its connection, its folders, one
// file type for every name, subfolders included, nothing deleted or asked.
inline std::string site_chains(const std::string& site, const std::string& local, const std::string& remote,
                               std::uint16_t port) {
    std::map<std::string, std::string> text = {
        {core::key::ftp_host, "127.0.0.1"},
        {core::key::ftp_port, std::to_string(port)},
        {core::key::ftp_proxy_host, ""},
        {core::key::ftp_proxy_port, "0"},
        {core::key::ftp_retries, "1"},
        {core::key::ftp_timeout, "60"},
        {core::key::ftp_username, ftp_test::Vsftpd::user},
        {core::key::ftp_password, plat::password_verifier(ftp_test::Vsftpd::password)},
        {core::key::connection_noop, "90"},
        {core::key::connection_account, ""},
        {core::key::connection_attempts, "1"},
        {core::key::connection_delay, "10"},
        {core::key::ftp_remotedir, remote},
        {core::key::general_localdir, local},
        {core::key::advanced_ftp_tdiff, "0"},
        {core::key::general_types, testing_support::every_name_binary},
    };
    std::map<std::string, int> ints = testing_support::run_options(settings::site_id::end_disconnect);
    ints.insert({{core::key::ftp_proxy_use, 0},
                 {core::key::ftp_password_remember, 0},
                 {core::key::ftp_passive, 1},
                 {core::key::connection_dialup, 0}});
    std::string out = "chain \"" + site + "_config\"\n";
    for (const auto& [k, v] : text) out += "cfg(" + quoted(k) + "," + quoted(v) + ")\n";
    for (const auto& [k, v] : ints) out += "cfgi(" + quoted(k) + "," + std::to_string(v) + ")\n";
    using tree::TreeDom;
    TreeDom l = TreeDom::node(' ', site, true, {TreeDom::node(' ', local, false)});
    TreeDom r = TreeDom::node(' ', site, true, {TreeDom::node(' ', remote, false)});
    out += "chain \"" + site + "_tree\"\n" + l.to_term().to_text() + "\nchain \"" + site + "_tree2\"\n" +
           r.to_term().to_text() + "\n";
    return out;
}

}  // namespace bench

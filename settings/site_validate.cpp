// The site dialog's fields checked at OK, in a fixed order; the first one
// that is not acceptable is told and reported with its page and control.
#include <climits>
#include <string>

#include "core/datafile.h"
#include "core/dialogs.h"
#include "core/flags.h"
#include "core/keys.h"
#include "platform/dlgpkg.h"
#include "platform/files.h"
#include "settings/dialog_parts_internal.h"
#include "settings/passwords.h"
#include "settings/records.h"
#include "settings/site_dialog_internal.h"
#include "settings/site_fields.h"

namespace settings {

using plat::Win;

namespace {

constexpr int page_general = 1, page_server = 2, page_connection = 6, page_advanced = 4;

std::string field(Win d, int id) { return plat::dlgpkg_field_custom(d, id).text; }
void store(Win d, int id, const std::string& t) { plat::dlgpkg_set_custom(d, id, t, 0); }

bool has_space(const std::string& t) { return t.find(' ') != std::string::npos; }
bool has_control_char(const std::string& t) {
    for (unsigned char c : t)
        if (c < 32 || c == 127) return true;
    return false;
}

// Decimal digits with an optional minus sign and blanks around them.
std::optional<long long> integer_of(const std::string& t) { return decimal_read(t, LLONG_MIN / 2, LLONG_MAX / 2); }

struct Check {
    Win d;
    std::optional<SiteReport> report;

    bool fail(int sheet, int control, const std::string& message) {
        if (!message.empty()) error_box(d, message);
        report = SiteReport{sheet, control};
        return true;
    }

    // A text that must be there, without blanks or control characters.
    bool word(int sheet, int id, const std::string& what, bool can_be_empty = false) {
        std::string t = field(d, id);
        if (!can_be_empty && t.empty()) return fail(sheet, id, what + " must be non-empty");
        if (has_space(t)) return fail(sheet, id, what + " must not contain spaces");
        if (has_control_char(t)) return fail(sheet, id, what + " must not contain control characters");
        return false;
    }

    // A positive number no greater than max, in the messages' own words.
    bool positive(int sheet, int id, const std::string& what, long long max) {
        auto n = integer_of(field(d, id));
        if (!n) return fail(sheet, id, what + " must be an integer");
        if (*n <= 0) return fail(sheet, id, what + " must be positive");
        if (*n > max) return fail(sheet, id, what + " must not be greater than " + std::to_string(max));
        return false;
    }

    bool within(int sheet, int id, const std::string& what, long long min, long long max) {
        auto n = integer_of(field(d, id));
        if (n && *n >= min && *n <= max) return false;
        return fail(sheet, id,
                    what + " must be an integer between " + std::to_string(min) + " and " + std::to_string(max));
    }

    bool name() {
        for (;;) {
            std::string n = field(d, site_id::name);
            auto edit = sitedlg_flag_get(core::flag_key::edit);
            if ((!edit || *edit != n) && core::data().chain_exists(n + "_config"))
                return fail(page_general, site_id::name, "Site with such name is already exist!");
            if (n.empty()) return fail(page_general, site_id::name, "Site name must be non-empty string");
            if (n.front() != ' ') return false;
            store(d, site_id::name, n.substr(1));
        }
    }

    bool local_folder() {
        std::string f = field(d, site_id::localdir);
        // One separator goes; the root folder stays the root.
        if (f.size() > 1 && f.back() == '/') {
            f.pop_back();
            store(d, site_id::localdir, f);
        }
        // A relative folder would be made under whatever folder the program
        // was started from.
        if (f.empty() || f.front() != '/')
            return fail(page_general, site_id::localdir, "Local folder must be a full path");
        if (!plat::dir_exists(f) &&
            !core::ask_yes_no(d, "Local directory \"" + f + "\" doesn't exist. Create?"))
            return fail(page_general, site_id::localdir, "");
        if (!plat::dir_exists(f) && !plat::make_dir(f, 0755))
            return fail(page_general, site_id::localdir, "Unable to create specified directory");
        return false;
    }

    bool types() {
        if (plat::list_count(plat::child_by_id(d, site_id::types)) > 0) return false;
        return fail(page_general, site_id::type_add, "You should specify at least one file type to work with");
    }

    bool remote_folder() {
        std::string r = field(d, site_id::remotedir);
        if (r.empty()) {
            r.assign(1, '/');
            store(d, site_id::remotedir, r);
        }
        if (r.front() != '/') {
            r.insert(r.begin(), '/');
            store(d, site_id::remotedir, r);
        }
        if (r != "/" && r.back() == '/') {
            r.pop_back();
            store(d, site_id::remotedir, r);
        }
        if (has_control_char(r))
            return fail(page_server, site_id::remotedir, "Remote dir must not contain control characters");
        return false;
    }

    // On Edit an empty field keeps what the site has; only a typed password replaces it.
    bool password() {
        auto edit = sitedlg_flag_get(core::flag_key::edit);
        if (!edit || !field(d, site_id::password).empty()) return word(page_server, site_id::password, "Password");
        if (site_password_kept(*edit, int(plat::dlgpkg_field_custom(d, site_id::remember).number))) return false;
        return fail(page_server, site_id::password, "Password must be non-empty");
    }

    // A run measures zones up to 14 hours from the server and stores what it
    // found: left as it is, that value stands; a typed one keeps the rule.
    bool measured_kept(long long n) {
        auto edit = sitedlg_flag_get(core::flag_key::edit);
        auto stored = edit ? core::cfg_get(*edit + "_config", core::key::advanced_ftp_tdiff) : std::nullopt;
        auto m = stored ? integer_of(*stored) : std::nullopt;
        return m && *m == n;
    }

    bool time_difference() {
        if (plat::dlgpkg_field_radio(d, site_id::tdiff_auto) != site_id::tdiff_field) return false;
        auto n = integer_of(field(d, site_id::tdiff));
        if (n && ((*n >= -720 && *n <= 720) || measured_kept(*n))) return false;
        return fail(page_advanced, site_id::tdiff,
                    "If you want time difference to be taken from field, it must be an integer between -720 and 720");
    }

    bool proxy() {
        if (plat::dlgpkg_field_custom(d, site_id::proxy_use).number == 0) return false;
        return word(page_server, site_id::proxy_host, "Proxy host") ||
               positive(page_server, site_id::proxy_port, "Proxy port", 65535);
    }

    bool remember() {
        if (plat::dlgpkg_field_custom(d, site_id::remember).number != 0) return false;
        if (core::ask_yes_no(d, "By setting \"do not remember password\" you make program ask you for it every time "
                                "you are going to start site processing. Are you sure?"))
            return false;
        return fail(page_server, site_id::remember, "");
    }

    // Checked while dial-up is on; while it is off the field cannot be
    // reached, and a number it cannot hold goes back to a new site's.
    bool redial(int id, const std::string& what, long long min, const char* fallback) {
        if (plat::dlgpkg_field_custom(d, site_id::dialup).number != 0)
            return within(page_connection, id, what, min, 32767);
        auto n = integer_of(field(d, id));
        if (!n || *n < min || *n > 32767) store(d, id, fallback);
        return false;
    }

    bool noop() {
        auto n = integer_of(field(d, site_id::noop));
        if (!n) return fail(page_connection, site_id::noop, "NOOP command poriod must be an integer");
        if (*n < 5 || *n > 32767)
            return fail(page_connection, site_id::noop, "NOOP command poriod must be between 5 and 32767");
        return false;
    }
};

}  // namespace

std::optional<SiteReport> site_dialog_validate(Win dialog) {
    Check c{dialog, std::nullopt};
    (void)(c.name() || c.local_folder() || c.types() || c.remote_folder() ||
           c.word(page_server, site_id::host, "Host") || c.word(page_server, site_id::user, "Username") ||
           c.password() || c.positive(page_server, site_id::port, "Port", 65535) ||
           c.positive(page_server, site_id::timeout, "Timeout", 32767) ||
           c.within(page_server, site_id::retries, "Retries", 1, 32767) || c.time_difference() || c.proxy() ||
           c.remember() || c.noop() || c.redial(site_id::attempts, "Redial attempts", 1, "99") ||
           c.redial(site_id::delay, "Delay between redials", 0, "10"));
    return c.report;
}

}  // namespace settings

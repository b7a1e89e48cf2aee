// The Type dialog: one file-type row, with the permission text and its nine
// boxes kept in step both ways.
#include <map>
#include <optional>
#include <string>

#include "core/keys.h"
#include "platform/dlgpkg.h"
#include "settings/dialog_parts_internal.h"
#include "settings/layouts_internal.h"
#include "settings/records.h"
#include "settings/type_dialog_internal.h"

namespace settings {

using plat::Answer;
using plat::Ev;
using plat::Event;
using plat::Note;
using plat::Win;

namespace {

constexpr int id_mask = 10069, id_mode = 10064, id_update = 10067, id_synch = 10084;
constexpr int id_chmod_box = 10068, id_chmod_text = 10085;
// Ordered from the largest weight to the smallest. The loop that turns the text into boxes depends
// on this order, and every id here needs an entry in chmod_box_weight.
constexpr int perm_ids[9] = {10073, 10074, 10075, 10076, 10077, 10078, 10079, 10080, 10081};
// Stands for "no permissions" both in a row and in the dialog's text field, and is compared as a
// whole.
const std::string no_chmod = "-no-";

bool is_button(const Event& e) { return e.note == Note::clicked || e.note == Note::activated; }

// The text and the nine boxes are enabled or disabled as one group; the box that governs them is
// left out, so it can be switched back on.
std::vector<std::pair<int, bool>> permission_states(bool on) {
    std::vector<std::pair<int, bool>> v{{id_chmod_text, on}};
    for (int id : perm_ids) v.emplace_back(id, on);
    return v;
}

// A tab or a line break in a mask would split the row into other fields.
bool mask_breaks_row(const std::string& mask) { return mask.find_first_of("\t\r\n") != std::string::npos; }

// 1 to 4 octal digits.
bool chmod_text_valid(const std::string& t) {
    // Empty is not valid here; the OK step accepts it separately, before asking this.
    if (t.empty() || t.size() > 4) return false;
    for (char c : t)
        if (c < '0' || c > '7') return false;
    return true;
}

}  // namespace

// The weights are decimal numbers whose digits read as octal permissions, so plain addition builds
// the text: 400 + 200 + 40 + 4 is 644. No value means the id is not a permission box, which
// dlg_type_eh uses as its test.
std::optional<int> chmod_box_weight(int id) {
    static const std::map<int, int> w = {{10073, 400}, {10074, 200}, {10075, 100}, {10076, 40}, {10077, 20},
                                         {10078, 10},  {10079, 4},   {10080, 2},   {10081, 1}};
    auto it = w.find(id);
    if (it == w.end()) return std::nullopt;
    return it->second;
}

// "upload" and "download" share position 0 because the two action lists differ only in their first
// word. An unknown word gives nothing, and type_row_edit then refuses the row.
std::optional<int> type_action_index(const std::string& word) {
    if (word == "upload" || word == "download") return 0;
    if (word == "skip") return 1;
    if (word == "delete") return 2;
    return std::nullopt;
}

std::optional<int> type_mode_index(const std::string& word) {
    if (word == "ASCII") return 0;
    if (word == "BINARY") return 1;
    return std::nullopt;
}

// Drops what is not a decimal digit, so "6a4" becomes "64". 8 and 9 pass here and are refused at
// OK by chmod_text_valid.
std::string chmod_text_filter(const std::string& t) {
    if (t == no_chmod) return t;
    std::string out;
    for (char c : t)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

std::optional<long long> chmod_number(const std::string& t) {
    // Twelve digits at most keep the sum far inside long long. "-no-" and an empty text give no
    // number.
    if (t.empty() || t.size() > 12) return std::nullopt;
    long long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A text without a number counts as 0, which clears all nine boxes.
long long chmod_text_value(const std::string& t) { return chmod_number(t).value_or(0); }

// Gives the box's state and what is left for the smaller weights. For 644: 400 fits and leaves
// 244, 200 fits and leaves 44, 100 does not, 40 fits and leaves 4, 20 and 10 do not, 4 fits and
// leaves 0.
std::pair<int, long long> chmod_weight_take(long long remainder, int weight) {
    if (remainder - weight >= 0) return {1, remainder - weight};
    return {0, remainder};
}

Answer dlg_type_eh(Win w, const Event& e) {
    if (e.kind == Ev::create) {
        centre_over(w, plat::parent_of(w));
        // The two events run the ordinary steps on the row's starting values: the first enables or
        // disables the permission fields, the second sets the nine boxes from the text.
        plat::send(w, Event::control(id_chmod_box, plat::child_by_id(w, id_chmod_box), Note::activated));
        plat::send(w, Event::control(id_chmod_text, plat::child_by_id(w, id_chmod_text), Note::modified));
        return Answer::declined();
    }
    if (e.kind != Ev::control) return Answer::declined();
    if (e.id == id_help && is_button(e)) {
        help_show(17);
        return Answer::done();
    }
    if (e.id == id_ok && is_button(e)) {
        // Checked while the dialog is still open, so the user can correct the mask; type_row_edit
        // tests again and could only drop the row.
        if (mask_breaks_row(plat::dlgpkg_result_edit_choice(plat::dlgpkg_values_now(w), id_mask))) {
            error_box(w, "Mask must not contain tabs or line breaks");
            plat::set_focus(plat::child_by_id(w, id_mask));
            return Answer::done();
        }
        // What the row is to hold: an empty text means no permissions.
        std::string t = plat::dlgpkg_field_custom(w, id_chmod_text).text;
        // Declining lets the OK press go on, while done() holds it back. "644", "-no-" and an
        // empty text pass; "689" does not.
        if (t.empty() || t == no_chmod || chmod_text_valid(t)) return Answer::declined();
        error_box(w, "Permission must be 1 to 4 octal digits");
        plat::set_focus(plat::child_by_id(w, id_chmod_text));
        return Answer::done();
    }
    if (e.id == id_chmod_box) {
        if (plat::dlgpkg_field_custom(w, id_chmod_box).number == 0) {
            // Switching permissions off overwrites the typed text, so switching them on again
            // starts from "0".
            plat::dlgpkg_set_custom(w, id_chmod_text, no_chmod, 0);
            for (int id : perm_ids) plat::dlgpkg_set_custom(w, id, "", 0);
            plat::dlgpkg_set_enabled(w, permission_states(false));
        } else {
            // A row that already has permissions keeps its text here; only "-no-" is turned into a
            // number.
            plat::dlgpkg_set_enabled(w, permission_states(true));
            if (plat::dlgpkg_field_custom(w, id_chmod_text).text == no_chmod)
                plat::dlgpkg_set_custom(w, id_chmod_text, "0", 0);
        }
        return Answer::done();
    }
    if (e.id == id_chmod_text) {
        if (e.note != Note::modified) return Answer::declined();
        // "-no-" is itself four characters long, so it is excluded before the length test below.
        std::string t = plat::dlgpkg_field_custom(w, id_chmod_text).text;
        // A change of the text comes back here and runs the steps on it.
        if (t != no_chmod && t.size() == 4) {
            plat::dlgpkg_set_custom(w, id_chmod_text, t.substr(0, 3), 0);
            return Answer::done();
        }
        // Filtered text passes through the filter unchanged, so the repeated event ends here
        // instead of looping.
        if (std::string f = chmod_text_filter(t); f != t) {
            plat::dlgpkg_set_custom(w, id_chmod_text, f, 0);
            return Answer::done();
        }
        long long rest = chmod_text_value(t);
        // Takes the weights from large to small, each from what the one before left over.
        for (int id : perm_ids) {
            auto [bit, left] = chmod_weight_take(rest, *chmod_box_weight(id));
            rest = left;
            plat::dlgpkg_set_custom(w, id, "", bit);
        }
        return Answer::done();
    }
    if (auto weight = chmod_box_weight(e.id)) {
        // The state after the click: ticking adds the weight, clearing subtracts it. From 644,
        // clearing 10074 gives 444 and ticking 10078 gives 654. The new text then sets the boxes
        // again.
        auto state = plat::dlgpkg_field_custom(w, e.id).number;
        auto n = chmod_number(plat::dlgpkg_field_custom(w, id_chmod_text).text);
        // With "-no-" or an empty text there is no number to add to.
        if (!n) return Answer::declined();
        long long v = state == 1 ? *n + *weight : *n - *weight;
        plat::dlgpkg_set_custom(w, id_chmod_text, std::to_string(v), 0);
        return Answer::done();
    }
    return Answer::declined();
}

std::optional<std::string> type_row_edit(Win parent, const std::string& row) {
    TypeRow r = type_row_split(row, "\t");
    auto pu = type_action_index(r.update), ps = type_action_index(r.synch), pm = type_mode_index(r.mode);
    // A row with an unknown word is refused before the dialog opens, since its lists would have no
    // position to start from.
    if (!pu || !ps || !pm) return std::nullopt;
    std::vector<plat::DlgField> fields = {
        {id_mask, plat::EditChoiceValue{history_values(core::key::type_mask), r.mask}},
        {id_update, plat::ChoiceValue{{"upload", "skip", "delete"}, *pu, ""}},
        {id_synch, plat::ChoiceValue{{"download", "skip", "delete"}, *ps, ""}},
        {id_mode, plat::ChoiceValue{{"ASCII", "BINARY"}, *pm, ""}},
        {id_chmod_box, plat::CustomValue{"", r.chmod == no_chmod ? 0 : 1}},
        {id_chmod_text, plat::CustomValue{r.chmod, 0}},
        // The nine permission boxes, clear until the text sets them.
        {perm_ids[0], plat::CustomValue{}}, {perm_ids[1], plat::CustomValue{}}, {perm_ids[2], plat::CustomValue{}},
        {perm_ids[3], plat::CustomValue{}}, {perm_ids[4], plat::CustomValue{}}, {perm_ids[5], plat::CustomValue{}},
        {perm_ids[6], plat::CustomValue{}}, {perm_ids[7], plat::CustomValue{}}, {perm_ids[8], plat::CustomValue{}},
    };
    auto result = plat::dlgpkg_open(parent, type_layout(), "", fields, dlg_type_eh);
    // No result means the row is to stay as it was; Cancel and a refused row look the same to the
    // caller.
    if (result.button != id_ok) return std::nullopt;
    const auto& v = result.values;
    TypeRow out;
    out.update = plat::dlgpkg_result_choice(v, id_update).selected;
    out.synch = plat::dlgpkg_result_choice(v, id_synch).selected;
    out.mode = plat::dlgpkg_result_choice(v, id_mode).selected;
    out.mask = plat::dlgpkg_result_edit_choice(v, id_mask);
    if (out.mask.empty() || mask_breaks_row(out.mask)) return std::nullopt;
    std::string chmod = plat::dlgpkg_result_custom(v, id_chmod_text).text;
    // An empty text and "-no-" both end up as "-no-" in the row, so the column is never blank.
    out.chmod = chmod_number(chmod) ? chmod : no_chmod;
    // Remembered only once the row is accepted, so cancelled or refused masks stay out of the
    // history.
    history_add(core::key::type_mask, out.mask);
    return type_row_format(out);
}

}  // namespace settings

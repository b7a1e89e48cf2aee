// The dialog package and the tab package, over the dialogs and windows of
// this layer: each open dialog keeps the kinds of its fields and its sheets.
#include "platform/dlgpkg.h"

#include <algorithm>
#include <memory>

#include "platform/draw.h"
#include "platform/paint.h"

namespace plat {
namespace {

// Keeps a record for each open dialog, holding the kinds of its fields, its radio groups and its
// tab sheets, so that values can be put in and read back by kind. dlgpkg_open adds the record at
// the create event, fills the fields and then lets the caller's handler see the event; the record
// goes after the handler has seen destroy. An unhandled click on button 1 or 2 copies the values
// out while the controls still exist, so results can be read after closing. Sheets are sets of
// controls in the dialog itself, made together and then shown or hidden; select_index makes the
// change and tells the dialog by user events.
enum class Kind { custom, choice, edit_choice, list, radio };

// controls and hidden run side by side: entry i of one belongs to entry i of the other, and
// show_sheet relies on it.
struct Sheet {
    int number = 0;
    std::string title;
    std::vector<Win> controls;
    std::vector<bool> hidden;  // hidden in its layout: stays hidden when the sheet shows
};

struct Tabs {
    int tab_id = 0;
    Win tab = no_win;
    std::vector<Sheet> sheets;
    // Stays -1 until the first selection, so that choosing index 0 then is not taken for no
    // change.
    int current = -1;  // index into sheets
};

struct OpenDlg {
    Win dialog = no_win;
    std::map<int, Kind> kinds;
    std::map<int, std::vector<int>> radios;  // first id -> every button
    std::vector<int> order;                   // field ids in the order they were given
    std::vector<Tabs> tabs;
};

struct PkgFacts {
    // Held by pointer so that a record keeps its address when another dialog opens and the vector
    // grows.
    std::vector<std::unique_ptr<OpenDlg>> open;
    bool tab_class = false;
};

PkgFacts& facts() {
    static PkgFacts f;
    return f;
}

const char* const tab_class_name = "BL_TABCONTROL";

OpenDlg* state_of(Win dialog) {
    for (auto& d : facts().open)
        if (d->dialog == dialog) return d.get();
    return nullptr;
}

// For calls that cannot work without a record; most of the tab queries use state_of and come back
// empty.
OpenDlg& state_or_throw(Win dialog) {
    if (OpenDlg* s = state_of(dialog)) return *s;
    throw RunError(err_no_field, "not an open dialog of the dialog package");
}

Win control(Win dialog, int id) {
    Win c = child_by_id(dialog, id);
    if (!c) throw RunError(err_no_control, "no control " + std::to_string(id));
    return c;
}

bool is_check_box(Win w) { return class_of(w) == "CHECKBOX"; }

void fill_list(Win c, const std::vector<std::string>& items) {
    // Fields may be applied more than once, so old lines go first or they would pile up.
    list_clear(c);
    for (const auto& i : items) list_add(c, i);
}

void apply_field(OpenDlg& s, Win dialog, const DlgField& f) {
    // Has to come before the visit, which enters the id in kinds. An id given twice keeps its
    // first place in the order and takes the later kind and value.
    if (!s.kinds.count(f.id)) s.order.push_back(f.id);
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, CustomValue>) {
                s.kinds[f.id] = Kind::custom;
                dlgpkg_set_custom(dialog, f.id, v.text, v.number);
            } else if constexpr (std::is_same_v<T, ChoiceValue>) {
                s.kinds[f.id] = Kind::choice;
                Win c = control(dialog, f.id);
                fill_list(c, v.items);
                // The position refers to the new items, so it is set after the list has been
                // filled.
                list_select(c, v.position);
            } else if constexpr (std::is_same_v<T, EditChoiceValue>) {
                s.kinds[f.id] = Kind::edit_choice;
                Win c = control(dialog, f.id);
                fill_list(c, v.items);
                set_text(c, v.text);
            } else if constexpr (std::is_same_v<T, ListValue>) {
                s.kinds[f.id] = Kind::list;
                Win c = control(dialog, f.id);
                fill_list(c, v.items);
                list_select(c, v.selection);
            } else {
                s.kinds[f.id] = Kind::radio;
                // The group is stored under the field's own id, which is the id dlgpkg_field_radio
                // has to be given. A checked id that is not in the group matches no button and
                // leaves them as they are.
                s.radios[f.id] = v.ids;
                // Checking one button of a group unchecks the others.
                for (int id : v.ids)
                    if (id == v.checked) set_value(control(dialog, id), 1);
            }
        },
        f.value);
}

std::vector<std::string> items_of(Win c) {
    std::vector<std::string> out;
    for (int i = 0, n = list_count(c); i < n; ++i) out.push_back(list_item(c, i));
    return out;
}

// Takes the present state from the controls, not the values once given to apply_field; the stored
// kind decides which form the answer has.
FieldValue read_field(const OpenDlg& s, Win dialog, int id, Kind k) {
    switch (k) {
        case Kind::custom: return dlgpkg_field_custom(dialog, id);
        case Kind::choice: {
            Win c = control(dialog, id);
            ChoiceValue v;
            v.items = items_of(c);
            v.position = list_selected(c);
            v.selected = list_item(c, v.position);
            return v;
        }
        case Kind::edit_choice: {
            Win c = control(dialog, id);
            // The text is read from the control itself, so it may be something typed that is not
            // among the items.
            return EditChoiceValue{items_of(c), text(c)};
        }
        case Kind::list: {
            Win c = control(dialog, id);
            return ListValue{items_of(c), list_selected(c)};
        }
        case Kind::radio: {
            RadioValue v;
            // at finds the group because apply_field stores its ids whenever it sets this kind.
            v.ids = s.radios.at(id);
            v.checked = dlgpkg_field_radio(dialog, id);
            return v;
        }
    }
    return CustomValue{};
}

template <class T>
const T& result_of(const DlgValues& v, int id) {
    // A field of another kind is reported like a missing one: asking for a list under the id of a
    // choice throws err_no_field.
    auto it = v.fields.find(id);
    if (it != v.fields.end())
        if (const T* x = std::get_if<T>(&it->second)) return *x;
    throw RunError(err_no_field, "no field " + std::to_string(id) + " of that kind");
}

// ---- the tab control ----

Tabs* tabs_of(Win dialog, int tab_id) {
    // The pointer leads into a vector that tabpkg_create can grow and that goes with the dialog,
    // so look it up again after anything that may run the dialog's handler.
    OpenDlg* s = state_of(dialog);
    if (!s) return nullptr;
    for (auto& t : s->tabs)
        if (t.tab_id == tab_id) return &t;
    return nullptr;
}

Tabs* tabs_by_window(Win tab) {
    for (auto& d : facts().open)
        for (auto& t : d->tabs)
            if (t.tab == tab) return &t;
    return nullptr;
}

// Ten vertical dialog units turned into pixels, so the header grows with the font.
int header_height(const Font& f) { return dialog_units(f, Rect{0, 0, 0, 10}).b; }

// Drawing, mouse hits and tabpkg_tabs all use these places, so they agree. With text widths 30 and
// 40 the tabs run from 2 to 44 and from 44 to 96. The 2 at the start leaves room for the current
// tab to be drawn wider.
std::vector<Rect> tab_rects(Win tab, const Tabs& t) {
    std::vector<Rect> out;
    Font f = font_of(tab);
    int h = header_height(f);
    int x = 2;
    for (const auto& s : t.sheets) {
        int w = text_extent(f, s.title).w + 12;
        out.push_back(Rect{x, 0, x + w, h});
        x += w;
    }
    return out;
}

void draw_tabs(Win tab) {
    Tabs* t = tabs_by_window(tab);
    Rect c = client_rect(tab);
    Dc dc(tab);
    const Colour face = sys_colour(SysColour::btnface), light = sys_colour(SysColour::btnhighlight),
                 shadow = sys_colour(SysColour::btnshadow), dark = sys_colour(SysColour::btndkshadow);
    dc.fill_rect(c, face);
    int h = header_height(font_of(tab));
    // The panel, raised.
    dc.set_pen(light);
    dc.polyline({{0, c.b - 1}, {0, h}, {c.r - 1, h}});
    dc.set_pen(dark);
    dc.polyline({{0, c.b - 1}, {c.r - 1, c.b - 1}, {c.r - 1, h - 1}});
    dc.set_pen(shadow);
    dc.polyline({{1, c.b - 2}, {c.r - 2, c.b - 2}, {c.r - 2, h}});
    // A tab control without a record yet, before tabpkg_create, still gets its bare panel.
    if (!t) return;
    dc.set_font(font_of(tab));
    dc.set_bk_opaque(false);
    dc.set_text_colour(sys_colour(SysColour::windowtext));
    auto rects = tab_rects(tab, *t);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        Rect r = rects[i];
        bool on = int(i) == t->current;
        // The current tab grows by 2 on both sides and down to h + 1, over the panel's top line at
        // h, so that it joins the panel. A tab from 44 to 96 is drawn from 42 to 98; the others
        // start 2 lower.
        if (on) r = Rect{r.l - 2, 0, r.r + 2, h + 1};
        else r.t = 2;
        dc.fill_rect(Rect{r.l, r.t, r.r, r.b}, face);
        dc.set_pen(light);
        dc.polyline({{r.l, r.b - 1}, {r.l, r.t + 2}, {r.l + 2, r.t}, {r.r - 2, r.t}});
        dc.set_pen(dark);
        dc.polyline({{r.r - 2, r.t + 1}, {r.r - 1, r.t + 2}, {r.r - 1, r.b - (on ? 1 : 0)}});
        dc.set_pen(shadow);
        dc.polyline({{r.r - 2, r.t + 2}, {r.r - 2, r.b - (on ? 1 : 0)}});
        dc.draw_text(Rect{r.l, r.t, r.r, h}, t->sheets[i].title, dt_center | dt_vcenter | dt_singleline);
    }
}

void show_sheet(const Sheet& s, bool on) {
    // A control may have been destroyed since the sheet was made, so each is tested first. One
    // hidden in its layout stays hidden even when its sheet is shown.
    for (std::size_t i = 0; i < s.controls.size(); ++i)
        if (alive(s.controls[i])) show(s.controls[i], on && !s.hidden[i]);
}

// The dialog gets the old sheet's number with 0 while that sheet is still visible, and the new
// sheet's number with 1 once it is shown. An index out of range or already current sends nothing.
void select_index(Win dialog, Tabs& t, int index) {
    if (index < 0 || index >= int(t.sheets.size()) || index == t.current) return;
    // Copied out because t may no longer exist after the send: the handler can close the dialog or
    // add another tab control.
    int tab_id = t.tab_id;
    if (t.current >= 0) {
        int old = t.sheets[t.current].number;
        send(dialog, Event::user(old, 0));
    }
    Tabs* now = tabs_of(dialog, tab_id);  // the handler may have changed things
    if (!now) return;
    if (now->current >= 0) show_sheet(now->sheets[now->current], false);
    now->current = index;
    show_sheet(now->sheets[index], true);
    invalidate(now->tab);
    // Comes last, since this handler too may close the dialog; the record is not touched
    // afterwards.
    send(dialog, Event::user(now->sheets[index].number, 1));
}

Answer tab_eh(Win w, const Event& e) {
    switch (e.kind) {
        case Ev::update: draw_tabs(w); return Answer::done();
        case Ev::mousedown: {
            Tabs* t = tabs_by_window(w);
            // Clicks with other buttons, or before any sheets are set up, are swallowed without
            // effect.
            if (!t || !(e.button & btn_left)) return Answer::done();
            auto rects = tab_rects(w, *t);
            for (std::size_t i = 0; i < rects.size(); ++i) {
                const Rect& r = rects[i];
                // The right and bottom edges are left out, so where two tabs meet at x = 44 the
                // click belongs to the second.
                if (e.x >= r.l && e.x < r.r && e.y >= r.t && e.y < r.b) {
                    select_index(parent_of(w), *t, int(i));
                    break;
                }
            }
            return Answer::done();
        }
        default: return Answer::declined();
    }
}

void register_tab_class() {
    // The class is registered once per process, however many dialogs are opened.
    if (facts().tab_class) return;
    register_class(tab_class_name, tab_eh);
    facts().tab_class = true;
}

}  // namespace

const char* tab_control_class() {
    register_tab_class();
    return tab_class_name;
}

DlgResult dlgpkg_open(Win parent, const DlgTemplate& t, const std::string& title, const std::vector<DlgField>& fields,
                      Handler h) {
    // The template may hold a tab control, whose class has to be known before the dialog creates
    // its controls.
    register_tab_class();
    DlgTemplate tt = t;
    if (!title.empty()) tt.title = title;
    DlgResult result;
    Win made = no_win;
    auto forget = [](Win w) {
        auto& open = facts().open;
        open.erase(std::remove_if(open.begin(), open.end(), [w](const auto& d) { return d->dialog == w; }), open.end());
    };
    // The lambda refers to made, result and fields of this call, so it must not run after
    // dlgpkg_open has returned. The handler h is copied in.
    dialog_modal(parent, tt, [&, h](Win w, const Event& e) -> Answer {
        if (e.kind == Ev::create) {
            made = w;
            auto s = std::make_unique<OpenDlg>();
            s->dialog = w;
            OpenDlg& ref = *s;
            // Moving the unique_ptr leaves the record where it is, so ref stays good. It joins the
            // list before h sees the create event, so h can already call tabpkg_create and the
            // value functions.
            facts().open.push_back(std::move(s));
            for (const auto& f : fields) apply_field(ref, w, f);
        }
        Answer a = h ? h(w, e) : Answer::declined();
        // The caller's handler goes first: if it handles the click, or closes the window, the
        // result is left alone. Otherwise the values are taken now, and a later click on 1 or 2
        // replaces them.
        if (e.kind == Ev::control && !a.handled && alive(w) && e.note == Note::clicked && (e.id == 1 || e.id == 2) &&
            state_of(w)) {
            result.button = e.id;
            result.values = dlgpkg_values_now(w);
        }
        // After h, so that a handler can still read the fields during destroy.
        if (e.kind == Ev::destroy) forget(w);
        return a;
    });
    // Covers a dialog whose destroy event did not come through the handler; when the record is
    // already gone this finds nothing.
    if (made) forget(made);
    return result;
}

CustomValue dlgpkg_field_custom(Win dialog, int id) {
    Win c = control(dialog, id);
    CustomValue v;
    // One member is filled, by the control's class; the other keeps its default.
    if (is_check_box(c))
        v.number = value(c);
    else
        v.text = text(c);
    return v;
}

void dlgpkg_set_custom(Win dialog, int id, const std::string& t, std::intptr_t number) {
    Win c = control(dialog, id);
    // A check box takes the number and ignores the text; any other control takes the text and
    // ignores the number. Equal text is not set again, but the control is redrawn either way.
    if (is_check_box(c)) {
        set_value(c, number);
    } else if (text(c) != t) {
        set_text(c, t);
    }
    invalidate(c);
}

int dlgpkg_field_radio(Win dialog, int first_id) {
    const OpenDlg& s = state_or_throw(dialog);
    auto it = s.radios.find(first_id);
    if (it == s.radios.end()) throw RunError(err_no_field, "no radio group " + std::to_string(first_id));
    // The first button with a nonzero value wins; 0 means that none is checked.
    for (int id : it->second)
        if (value(control(dialog, id)) != 0) return id;
    return 0;
}

void dlgpkg_set_enabled(Win dialog, const std::vector<std::pair<int, bool>>& states) {
    // A missing control throws in the middle of the list, and the changes made before it remain.
    for (const auto& [id, on] : states) enable(control(dialog, id), on);
}

DlgValues dlgpkg_values_now(Win dialog) {
    const OpenDlg& s = state_or_throw(dialog);
    DlgValues v;
    // order and kinds are filled together, so at finds each id. A control that has since gone
    // makes the whole reading throw.
    for (int id : s.order) v.fields[id] = read_field(s, dialog, id, s.kinds.at(id));
    return v;
}

// These work on saved values and need no open dialog; a missing id or another kind throws.
CustomValue dlgpkg_result_custom(const DlgValues& v, int id) { return result_of<CustomValue>(v, id); }
int dlgpkg_result_radio(const DlgValues& v, int first_id) { return result_of<RadioValue>(v, first_id).checked; }
ChoiceValue dlgpkg_result_choice(const DlgValues& v, int id) { return result_of<ChoiceValue>(v, id); }
std::string dlgpkg_result_edit_choice(const DlgValues& v, int id) { return result_of<EditChoiceValue>(v, id).text; }
ListValue dlgpkg_result_list(const DlgValues& v, int id) { return result_of<ListValue>(v, id); }

// ---- the tab package ----

void tabpkg_create(Win dialog, int tab_id, const Font& font, const std::vector<TabSheet>& sheets, int initial) {
    OpenDlg& s = state_or_throw(dialog);
    Win tab = control(dialog, tab_id);
    // Set before anything is measured, because the tab widths are worked out later from the
    // control's own font.
    set_font(tab, font);
    Rect tr = rect_of(tab);
    // Sheet controls start at the tab control's left edge, just below the header: with the control
    // at 10, 20 and a header of 16 the origin is 10, 36.
    int ox = tr.l, oy = tr.t + header_height(font);
    Tabs t;
    t.tab_id = tab_id;
    t.tab = tab;
    // An initial number that no sheet has leaves the first sheet chosen; if several sheets share
    // it, the last of them is taken.
    int first = 0;
    for (const auto& sheet : sheets) {
        Sheet made;
        made.number = sheet.number;
        made.title = sheet.title;
        // The dialog is the parent, not the tab control, so control finds these by id like any
        // other field.
        made.controls = dialog_items_create(dialog, font, sheet.layout.items, ox, oy);
        for (std::size_t i = 0; i < made.controls.size(); ++i) {
            bool hidden = (sheet.layout.items[i].style & is_hidden) != 0;
            made.hidden.push_back(hidden);
            // Everything starts out of sight, and select_index then shows one sheet.
            show(made.controls[i], false);
        }
        if (sheet.number == initial) first = int(t.sheets.size());
        t.sheets.push_back(std::move(made));
    }
    // Stored before the selection below, which finds the record again through tabs_of.
    s.tabs.push_back(std::move(t));
    for (const auto& sheet : sheets)
        for (const auto& f : sheet.fields) apply_field(*state_of(dialog), dialog, f);
    // With current still -1 no leaving event is sent, just the one for the sheet shown. Without
    // sheets nothing is selected.
    if (Tabs* now = tabs_of(dialog, tab_id); now && !now->sheets.empty()) select_index(dialog, *now, first);
}

void tabpkg_select(Win dialog, int tab_id, int number) {
    Tabs* t = tabs_of(dialog, tab_id);
    if (!t) return;
    // The first sheet with the number is taken; an unknown number changes nothing and sends no
    // events.
    for (std::size_t i = 0; i < t->sheets.size(); ++i)
        if (t->sheets[i].number == number) {
            select_index(dialog, *t, int(i));
            return;
        }
}

int tabpkg_current(Win dialog, int tab_id) {
    Tabs* t = tabs_of(dialog, tab_id);
    // 0 stands for an unknown tab control as well as for no selection, so a sheet numbered 0 could
    // not be told from either.
    if (!t || t->current < 0) return 0;
    return t->sheets[t->current].number;
}

std::vector<int> tabpkg_sheet_controls(Win dialog, int number) {
    std::vector<int> out;
    OpenDlg* s = state_of(dialog);
    if (!s) return out;
    // Goes through all tab controls of the dialog, so sheets that share a number have their
    // controls joined in one list.
    for (const auto& t : s->tabs)
        for (const auto& sheet : t.sheets)
            if (sheet.number == number)
                for (Win c : sheet.controls) out.push_back(id_of(c));
    return out;
}

std::vector<int> tabpkg_all_controls(Win dialog) {
    std::vector<int> out;
    OpenDlg* s = state_of(dialog);
    if (!s) return out;
    // Sheets not on show are included, and so are controls hidden in their layout.
    for (const auto& t : s->tabs)
        for (const auto& sheet : t.sheets)
            for (Win c : sheet.controls) out.push_back(id_of(c));
    return out;
}

std::vector<std::pair<std::string, Rect>> tabpkg_tabs(Win dialog, int tab_id) {
    std::vector<std::pair<std::string, Rect>> out;
    Tabs* t = tabs_of(dialog, tab_id);
    if (!t) return out;
    // The places are relative to the tab control, not the dialog, and leave out the widening of
    // the current tab when drawn.
    auto rects = tab_rects(t->tab, *t);
    for (std::size_t i = 0; i < rects.size(); ++i) out.emplace_back(t->sheets[i].title, rects[i]);
    return out;
}

}  // namespace plat

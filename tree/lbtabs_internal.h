// The list box with column tabs: a header strip of column titles whose
// separators the user drags, over an owner-drawn list box whose rows hold
// the column values separated by tab characters.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/gui.h"

namespace tree {

struct TabField {
    std::string title;
    int right;  // x of the column's right separator in the control's client pixels
    bool operator==(const TabField&) const = default;
};

class LbtabsControl {
public:
    LbtabsControl() = default;
    ~LbtabsControl();
    LbtabsControl(const LbtabsControl&) = delete;
    LbtabsControl& operator=(const LbtabsControl&) = delete;

    // Creates the control (class "LBTABSCTL") inside parent with its list box, control id 1.
    void lbtabs_init(plat::Win parent, int ctl_id, plat::Rect r, std::vector<TabField> fields);
    void lbtabs_destroy();

    plat::Win window() const { return window_; }
    plat::Win list() const { return plat::child_by_id(window_, 1); }
    const std::vector<TabField>& fields() const { return fields_; }
    int tabs_height() const { return tabs_height_; }

    plat::Answer handle(const plat::Event& e);

private:
    struct Dragging {
        int orig_x, cur_x, height, min_x, max_x;
    };
    void paint_header();
    void draw_row(const plat::Event& e, bool selected);
    int separator_at(int x) const;  // the column whose separator is at x, or -1
    void drag_line(int x) const;

    plat::Win window_ = plat::no_win;
    std::vector<TabField> fields_;
    int tabs_height_ = 0;
    std::optional<Dragging> now_dragging_;
};
using lbtabs_control = LbtabsControl;

// The class's window handler.
plat::Answer lbtabs_event_handler(plat::Win w, const plat::Event& e);

// A row's fields: cut at each separator; "" gives none and a separator at
// the very end no empty last field.
std::vector<std::string> separate_string(const std::string& row, char separator);
// The text drawn for s, measured `text_width` wide, in `room` pixels: s
// itself when it fits, else its first round(length * room / width - 2)
// characters (none when that is negative) followed by "..".
std::string fit_text(const std::string& s, int text_width, int room);

}  // namespace tree

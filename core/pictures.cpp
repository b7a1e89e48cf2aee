// The picture cache: small bitmaps with their key colour replaced by the
// background they are drawn on, kept in memory and in the data file.
#include <set>

#include "core/pictures.h"

#include "core/datafile.h"
#include "core/globals.h"
#include "core/log.h"

// The bitmaps are compiled in: XPM text images drawn for the program.
#include "resources/bmp_10266.xpm"
#include "resources/bmp_10267.xpm"
#include "resources/bmp_10268.xpm"
#include "resources/bmp_10269.xpm"
#include "resources/bmp_10270.xpm"
#include "resources/bmp_10271.xpm"
#include "resources/bmp_10272.xpm"
#include "resources/bmp_10263.xpm"
#include "resources/bmp_10264.xpm"
#include "resources/bmp_10265.xpm"
#include "resources/bmp_10281.xpm"
#include "resources/bmp_10282.xpm"
#include "resources/bmp_10283.xpm"
#include "resources/bmp_10284.xpm"
#include "resources/bmp_10285.xpm"
#include "resources/bmp_10294.xpm"
#include "resources/bmp_10295.xpm"
#include "resources/bmp_10298.xpm"
#include "resources/bmp_10299.xpm"
#include "resources/bmp_10273.xpm"
#include "resources/bmp_10274.xpm"
#include "resources/bmp_10275.xpm"
#include "resources/bmp_10276.xpm"
#include "resources/bmp_10277.xpm"
#include "resources/bmp_10278.xpm"
#include "resources/bmp_10279.xpm"
#include "resources/bmp_10280.xpm"
#include "resources/bmp_10286.xpm"
#include "resources/bmp_10287.xpm"
#include "resources/bmp_10288.xpm"
#include "resources/bmp_10289.xpm"
#include "resources/bmp_10290.xpm"
#include "resources/bmp_10291.xpm"
#include "resources/bmp_10292.xpm"
#include "resources/bmp_10293.xpm"
#include "resources/bmp_10296.xpm"
#include "resources/bmp_10297.xpm"
#include "resources/bmp_10300.xpm"
#include "resources/bmp_10301.xpm"
#include "resources/bmp_10302.xpm"
#include "resources/bmp_10303.xpm"
#include "resources/bmp_10304.xpm"
#include "resources/bmp_10305.xpm"
#include "resources/bmp_10306.xpm"
#include "resources/bmp_10307.xpm"
#include "resources/icon_9012_16.xpm"
#include "resources/icon_9012_32.xpm"

namespace core {

using plat::Colour;
using plat::Picture;
using plat::Term;

namespace {

// Compared for exact equality in convert, so a green that is off by a single step in any channel
// is an ordinary pixel and stays.
constexpr Colour key_colour = plat::rgb(0, 255, 0);
// The chain of the data file that picture_get appends to and stored_picture reads. Only pictures
// for one background go there; the two-colour ones live in memory alone.
const char* const pictures_chain = "_pictures_";

// One converted picture, found by bitmap and background together. The background is already
// painted into it, so the same bitmap on another background needs its own entry.
struct PictureRec {
    int id;
    Colour colour;
    Picture picture;
};
// The order of the two colours is part of the key: the same pair swapped is another picture and
// another entry.
struct Picture2Rec {
    int id;
    Colour first, second;
    Picture picture;
};

// The module's facts.
struct PictureFacts {
    plat::Facts<PictureRec> picture;
    plat::Facts<Picture2Rec> picture2;
    // Holds bitmap ids without their background, so a bitmap that fails on a second background is
    // not reported again.
    std::set<int> reported;  // bitmaps that failed to draw, told once
};
PictureFacts& facts() { return module_facts<PictureFacts>(); }

struct Resource {
    int id;
    const char* const* xpm;
};
// Searched from the top by id, so the order is free but an id must stay unique. Each id that
// image_code_bitmap hands out needs a row here, or drawing its code fails.
const Resource bitmaps[] = {
        {10266, bmp_10266_xpm},
        {10267, bmp_10267_xpm},
        {10268, bmp_10268_xpm},
        {10269, bmp_10269_xpm},
        {10270, bmp_10270_xpm},
        {10271, bmp_10271_xpm},
        {10272, bmp_10272_xpm},
        {10263, bmp_10263_xpm},
        {10264, bmp_10264_xpm},
        {10265, bmp_10265_xpm},
        {10281, bmp_10281_xpm},
        {10282, bmp_10282_xpm},
        {10283, bmp_10283_xpm},
        {10284, bmp_10284_xpm},
        {10285, bmp_10285_xpm},
        {10294, bmp_10294_xpm},
        {10295, bmp_10295_xpm},
        {10298, bmp_10298_xpm},
        {10299, bmp_10299_xpm},
        {10273, bmp_10273_xpm},
        {10274, bmp_10274_xpm},
        {10275, bmp_10275_xpm},
        {10276, bmp_10276_xpm},
        {10277, bmp_10277_xpm},
        {10278, bmp_10278_xpm},
        {10279, bmp_10279_xpm},
        {10280, bmp_10280_xpm},
        {10286, bmp_10286_xpm},
        {10287, bmp_10287_xpm},
        {10288, bmp_10288_xpm},
        {10289, bmp_10289_xpm},
        {10290, bmp_10290_xpm},
        {10291, bmp_10291_xpm},
        {10292, bmp_10292_xpm},
        {10293, bmp_10293_xpm},
        {10296, bmp_10296_xpm},
        {10297, bmp_10297_xpm},
        {10300, bmp_10300_xpm},
        {10301, bmp_10301_xpm},
        {10302, bmp_10302_xpm},
        {10303, bmp_10303_xpm},
        {10304, bmp_10304_xpm},
        {10305, bmp_10305_xpm},
        {10306, bmp_10306_xpm},
        {10307, bmp_10307_xpm},
};

// Every pixel of the key colour becomes `key`; with `other` set, every other pixel becomes it.
Picture convert(int id, Colour key, std::optional<Colour> other) {
    // Throws for a bitmap that cannot be had. This comes before either cache is touched, so a
    // failure leaves no entry behind and the next call tries again.
    Picture loaded = bitmap_resource(id);
    int w = loaded.width(), h = loaded.height();
    Picture first = Picture::blank(w, h, 0);
    Picture second = Picture::blank(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) first.set_pixel(x, y, loaded.pixel(x, y));
    // The source picture is given up once its pixels are copied; from here on only the copy is
    // read.
    loaded = Picture();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Colour c = first.pixel(x, y);
            // The test reads the copy and the result goes to a separate picture, so a replacement
            // colour that is itself pure green is not replaced again. With `other` empty a red
            // pixel stays red; with `other` white it turns white, while a green one takes `key` in
            // both cases.
            second.set_pixel(x, y, c == key_colour ? key : other.value_or(c));
        }
    return second;
}

// A `pic` record of the data file for the pair; one that does not read back
// counts as none, and so does a data file that cannot be walked.
std::optional<Picture> stored_picture(int id, Colour colour) {
    try {
        for (const auto& rec : data().walk(pictures_chain)) {
            const Term& t = rec.term;
            // The shape is checked before any value is used, and the test stops at the first
            // mismatch, so the arguments of a term that is not a three-part `pic` are not touched.
            if (!t.is("pic", 3) || !t.args[0].is_int() || !t.args[1].is_int() || !t.args[2].is_text()) continue;
            // The colour is widened to the signed 64-bit type to be compared with the integer that
            // picture_get stored.
            if (t.args[0].i != id || t.args[1].i != static_cast<std::int64_t>(colour)) continue;
            // When the bytes do not decode, the walk goes on, so a later record for the same pair
            // can still serve.
            if (auto p = Picture::from_bytes(t.args[2].s)) return p;
        }
    } catch (const plat::RunError&) {
    }
    return std::nullopt;
}

}  // namespace

Picture bitmap_resource(int id) {
    // The XPM text is parsed again at each call; keeping the result is left to the callers. A
    // listed bitmap whose text does not parse ends in the same error as an unknown id.
    for (const auto& r : bitmaps)
        if (r.id == id)
            if (auto p = Picture::from_xpm(r.xpm)) return *p;
    throw plat::RunError(err_bitmap_missing, "no bitmap " + std::to_string(id));
}

// An unknown index and an icon that does not parse both give an empty picture, where
// bitmap_resource would throw.
Picture program_icon(int index, bool small) {
    if (index != 0) return {};
    auto p = Picture::from_xpm(small ? icon_9012_16_xpm : icon_9012_32_xpm);
    return p ? *p : Picture();
}

// Looks in memory only. An empty answer says that the pair has not been made or loaded yet, not
// that the bitmap is missing.
std::optional<Picture> picture_find(int bitmap_id, Colour background) {
    auto r = facts().picture.find(
        [&](const PictureRec& p) { return p.id == bitmap_id && p.colour == background; });
    if (!r) return std::nullopt;
    return r->picture;
}

// Tries memory, then the data file, then a fresh conversion, and each later source fills memory
// for the next call. Throws what bitmap_resource throws when the bitmap cannot be had.
Picture picture_get(int bitmap_id, Colour background) {
    if (auto p = picture_find(bitmap_id, background)) return *p;
    if (auto p = stored_picture(bitmap_id, background)) {
        // Added to memory only: the record is already in the chain, and appending it again would
        // store it twice.
        facts().picture.add(PictureRec{bitmap_id, background, *p});
        return *p;
    }
    Picture result = convert(bitmap_id, background, std::nullopt);
    // Memory comes first, so if the append throws, the next call for this pair still finds the
    // picture here.
    facts().picture.add(PictureRec{bitmap_id, background, result});
    // Reaches the disk with the data file's next flush.
    data().append(pictures_chain, Term::Comp("pic", {Term::Int(bitmap_id), Term::Int(background),
                                                      Term::Text(result.to_bytes())}));
    return result;
}

Picture picture2_get(int bitmap_id, Colour first, Colour second) {
    auto r = facts().picture2.find([&](const Picture2Rec& p) {
        return p.id == bitmap_id && p.first == first && p.second == second;
    });
    if (r) return r->picture;
    // The colours change places, because convert takes the key pixels' colour first. With `first`
    // black and `second` white, green pixels come out white and the rest black.
    Picture result = convert(bitmap_id, second, first);
    facts().picture2.add(Picture2Rec{bitmap_id, first, second, result});
    return result;
}

// The records in the data file remain, so the next picture_get for a pair can load it from there
// without converting it again.
void pictures_destroy_all() { facts().picture.clear(); }

// ---------------------------------------------------------------- image codes

std::optional<int> image_code_bitmap(const std::string& code) {
    // Codes are compared as whole strings: "1" does not match "01", and codes without a row, such
    // as "16" or "20", give an empty answer.
    static const std::pair<const char*, int> table[] = {
        {"01", 10279}, {"02", 10286}, {"03", 10287}, {"04", 10288}, {"05", 10289}, {"06", 10290}, {"07", 10291},
        {"08", 10292}, {"09", 10293}, {"10", 10296}, {"11", 10297}, {"12", 10300}, {"13", 10301}, {"14", 10302},
        {"15", 10303}, {"17", 10304}, {"18", 10305}, {"19", 10306}, {"21", 10307}, {"22", 10274}, {"24", 10272},
        {"25", 10271}, {"27", 10270}, {"28", 10269}, {"29", 10268}, {"30", 10267}, {"31", 10266},
    };
    for (const auto& [c, id] : table)
        if (code == c) return id;
    return std::nullopt;
}

bool image_code_draw(plat::Dc& dc, int x, int y, const std::string& code, Colour background) {
    // Answered before the lookup, since "00" has no row in the table and would otherwise count as
    // an unknown code.
    if (code == "00") return true;
    auto id = image_code_bitmap(code);
    if (!id) return false;
    Picture p;
    // Covers getting the picture, not drawing it: an exception from the drawing call itself goes
    // on to the caller.
    try {
        p = picture_get(*id, background);
    } catch (...) {
        // Drawing goes on without the picture; telling the log box would
        // repaint it and fail again, so the log file hears of it, once.
        if (facts().reported.insert(*id).second)
            plat::output_write("Picture " + std::to_string(*id) + " cannot be drawn\n");
        return false;
    }
    dc.picture(x, y, p);
    return true;
}

// For callers without a drawing context of their own: one is opened on the window and lives until
// the drawing is done.
bool image_code_draw(int x, int y, const std::string& code, Colour background, Win w) {
    plat::Dc dc(w);
    return image_code_draw(dc, x, y, code, background);
}

}  // namespace core

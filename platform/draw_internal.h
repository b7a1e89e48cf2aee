// What other platform files need of the drawing layer's insides.
#pragma once

#include "platform/draw.h"
#include "platform/window.h"

class QImage;
class QPainter;

namespace plat {

// While it lives, a Dc on `w` draws with `p` (owner drawing of list rows and
// menu items hands the handler what is being painted).
class PainterLoan {
public:
    PainterLoan(Win w, QPainter* p);
    ~PainterLoan();
    PainterLoan(const PainterLoan&) = delete;
    PainterLoan& operator=(const PainterLoan&) = delete;
};

// The pixels of a picture, alpha included.
QImage picture_qimage(const Picture& p);

// What the drawing layer's files see of a picture's inside.
struct PictureAccess {
    static Picture of(const QImage& img);  // a picture of its own copy of img
    static const QImage& image(const Picture& p);  // p is not null
};

}  // namespace plat

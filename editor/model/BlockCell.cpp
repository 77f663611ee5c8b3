/*
 * Turns a cell back into a free one, with next, shape and rotation 0 and its paint emptied.
 */
#include "BlockCell.h"

void sBlockCell::Clear() {
    link = kBlockFreeZ << 17;
    visible = 255;
    for (sFacePaint& face : paint) {
        face = sFacePaint{};
    }
}

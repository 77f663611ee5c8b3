/*
 * Maps the toolkit's stock ids to the system's standard cursor shapes and loads the shape when the
 * cursor is made.
 */
#include "QNStockCursor.h"

cQNStockCursor::cQNStockCursor(u32 id) : m_stockId(id) {
    // A code of 0 means no shape: id 3 loads nothing, while id 14 loads the wait cursor.
    if (const u32 code = StockCodeOf(id)) {
        m_handle = plat::LoadStockCursor(code);
    }
}

bool cQNStockCursor::Load(cIQNString*) {
    return false;
}

u32 cQNStockCursor::StockCodeOf(u32 id) {
    switch (id) {
    case 0:
        return plat::kCursorArrow;
    case 1:
        return plat::kCursorCross;
    case 2:
        return plat::kCursorIBeam;
    case 4:
        return plat::kCursorNo;
    case 5:
        return plat::kCursorSizeAll;
    case 6:
        return plat::kCursorSizeWE;
    case 7:
        return plat::kCursorSizeNS;
    case 8:
        return plat::kCursorSizeNWSE;
    case 9:
        return plat::kCursorSizeNESW;
    case 10:
        return plat::kCursorUpArrow;
    case 14:
        return plat::kCursorWait;
    default:
        return 0;
    }
}

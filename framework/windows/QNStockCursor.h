// A cursor of the system's standard shapes, by the toolkit's stock id.
#pragma once

#include "QNCursor.h"

class cQNStockCursor : public cQNCursor {
public:
    // Ids without a shape (3, 11 to 13 and above 14) make a cursor without one.
    explicit cQNStockCursor(u32 id);

    // A stock cursor is not read from a file: false.
    bool Load(cIQNString* name) override;

    u32 GetStockId() const { return m_stockId; }

    // The system's stock code of an id, 0 for none.
    static u32 StockCodeOf(u32 id);

private:
    u32 m_stockId;
};

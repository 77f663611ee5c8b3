// A passive shape: a two-colour frame of its bounds, or once it has points a polygon filled
// scan line by scan line and outlined. Every event goes on to the parent, mouse positions
// in the parent's coordinates.
#pragma once

#include "QNWin.h"

#include <vector>

enum : u32 {
    kCLSID_QNWinPolygon = 0x4303E5B6,
    kIID_IQNWinPolygon = 0xE303E5AE,
};

// Style bits.
enum : u32 {
    QNPOLY_OUTLINE = 0x01,
    QNPOLY_FRAME_AB = 0x02,
    QNPOLY_FRAME_BA = 0x04,
    QNPOLY_POINTS = 0x10,
    QNPOLY_FILL = 0x20,
};

class cIQNWinPolygon : public cIQNUnknown {
public:
    virtual void SetStyle(u32 style) = 0;
    virtual u32 GetStyle() = 0;
    virtual void SetColor(u32 colour) = 0;
    virtual void SetBorderColorA(u32 colour) = 0;
    virtual void SetBorderColorB(u32 colour) = 0;
    virtual u32 GetColor() = 0;
    virtual u32 GetBorderColorA() = 0;
    virtual u32 GetBorderColorB() = 0;
    // Points in window coordinates, in their cyclic order; a negative count answers false.
    virtual bool SetPoints(i32 count, const sQNPoint* points) = 0;
    virtual cQNWin* GetWindow() = 0;

protected:
    ~cIQNWinPolygon() = default;
};

// The interface comes first in the object, the window after it.
class cQNWinPolygon : public cIQNWinPolygon, public cQNWin {
public:
    cQNWinPolygon();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool DoMessage(const sQNMessage* event) override;
    bool Draw() override;
    void SetColor(u32 colour) override;
    u32 GetColor() override;
    ~cQNWinPolygon() override;

    void SetStyle(u32 style) override;
    u32 GetStyle() override;
    void SetBorderColorA(u32 colour) override;
    void SetBorderColorB(u32 colour) override;
    u32 GetBorderColorA() override;
    u32 GetBorderColorB() override;
    bool SetPoints(i32 count, const sQNPoint* points) override;
    cQNWin* GetWindow() override;

    const std::vector<sQNPoint>& GetPoints() const { return m_points; }
    // The x values scan line y collects, sorted (tests).
    std::vector<i64> ScanLine(i32 y) const;

private:
    u32 m_style = QNPOLY_OUTLINE;
    u32 m_colourA = 0;
    u32 m_colourB = 0;
    std::vector<sQNPoint> m_points;
};

cIQNUnknown* QNCreateWinPolygon();

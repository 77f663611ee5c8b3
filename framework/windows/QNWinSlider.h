// A value in a range shown as a square thumb on a horizontal or vertical track; pressing,
// dragging and releasing the left button anywhere on it sets the value. It draws plain
// fills in the window colour, or a strip of four parts: start cap, track, end cap, thumb.
#pragma once

#include "QNWin.h"

enum : u32 {
    kCLSID_QNWinSlider = 0x21325208,
    kIID_IQNWinSlider = 0x21325207,
};

// Orientations; every other value is taken as vertical unless said.
enum : i32 {
    kQNSliderHorizontal = 1,
    kQNSliderVertical = 2,
};

// Notification codes (event type 3, sent at once).
enum : u32 {
    kQNSliderChanging = 12, // b = the window's ID, after 14
    kQNSliderReleased = 13, // b = the window's ID
    kQNSliderChanged = 14,  // b = the window
};

class cIQNWinSlider : public cIQNUnknown {
public:
    virtual cQNWin* GetWindow() = 0;
    virtual i32 GetValue() = 0;
    // False when the value asked equals the value or a notification is under way.
    virtual bool SetValue(i32 value) = 0;
    // Neither re-clamps the value.
    virtual void SetMinimum(i32 minimum) = 0;
    virtual void SetMaximum(i32 maximum) = 0;
    // Stored as given; the next SetRect or SetImage lays it out.
    virtual void SetOrientation(i32 orientation) = 0;
    virtual bool SetImage(cQNBuffer* image, const sQNRect* source) = 0;

protected:
    ~cIQNWinSlider() = default;
};

class cQNWinSlider : public cQNWin, public cIQNWinSlider {
public:
    cQNWinSlider();

    using cQNWin::SetRect;

    // The window's operations.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    ~cQNWinSlider() override;
    // After the window's operations.
    virtual bool ValueFromPoint(i32* value, i32 x, i32 y);
    virtual void UpdateThumb();
    virtual void Layout();
    virtual i32 GetThumbWidth();
    virtual i32 GetThumbHeight();

    // The interface's.
    cQNWin* GetWindow() override;
    i32 GetValue() override;
    bool SetValue(i32 value) override;
    void SetMinimum(i32 minimum) override;
    void SetMaximum(i32 maximum) override;
    void SetOrientation(i32 orientation) override;
    bool SetImage(cQNBuffer* image, const sQNRect* source) override;

    i32 GetOrientationValue() const { return m_orientation; }
    i32 GetMinimum() const { return m_minimum; }
    i32 GetMaximum() const { return m_maximum; }
    i32 GetTrackStart() const { return m_trackStart; }
    i32 GetThumbPosition() const { return m_thumbPosition; }
    i32 GetTrackEnd() const { return m_trackEnd; }
    const sQNRect& GetThumbRect() const { return m_thumbRect; }
    const sQNRect& GetPartRect() const { return m_partRect; }
    cQNBuffer* GetImage() const { return m_image; }

protected:
    bool IsHorizontal() const { return m_orientation == kQNSliderHorizontal; }
    // The thumb's side: the cross size of the window or of the art's part.
    i32 ThumbSide();
    // Holds the image (a reference each), dropping the old one.
    void HoldImage(cQNBuffer* image);

    i32 m_orientation = kQNSliderVertical;
    i32 m_minimum = 0;
    i32 m_maximum = 32;
    i32 m_value = 0;
    i32 m_trackStart = 0;
    i32 m_thumbPosition = 0;
    i32 m_trackEnd = 0;
    sQNRect m_thumbRect{0, 0, 0, 0};
    bool m_notifying = false;
    cQNBuffer* m_image = nullptr;
    sQNRect m_partRect{0, 0, 0, 0};
};

// The class registry's creation function: the window, with no reference yet.
cIQNUnknown* QNCreateWinSlider();

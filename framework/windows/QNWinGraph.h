// The common base of the chart windows: a two-axis chart drawn into the window's own
// pixels (background, plot area, ticks and grid, tick labels, the subclass's data, free
// overlays, a title and a label per axis). Axis 0 runs right, axis 1 up. Made only by the
// dialog's graph operations.
#pragma once

#include "QNWin.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

class cIQNFont;
class cIQNWinGraph;

enum : u32 {
    kIID_IQNWinGraph = 0x02CF2351,
};

// Text drawn in its font's own colour; a float or rect worked out at the next render.
constexpr u32 kQNGraphFontColour = 0x80000000;
constexpr float kQNGraphUnset = FLT_MIN;
constexpr i32 kQNGraphAutoLeft = 0x7FFFFFFF;
constexpr sQNRect kQNGraphAutoRect{kQNGraphAutoLeft, 0, 0, 0};

// A free object drawn over the chart; the graph owns the ones in its list.
class cQNGraphOverlay {
public:
    virtual ~cQNGraphOverlay() = default;
    virtual void Draw(cIQNWinGraph* graph, cQNBuffer* buffer);
};

class cQNGraphTextBox : public cQNGraphOverlay {
public:
    ~cQNGraphTextBox() override;
    void Draw(cIQNWinGraph* graph, cQNBuffer* buffer) override;
    // Takes the resource font 0 when none is set; answers whether one is.
    virtual bool EnsureFont();
    virtual void SetFont(cIQNFont* font, u32 colour);

    cQNString text;
    sQNRect rect{0, 0, 0, 0};
    i32 alignment = 0;
    bool frameShown = false;
    u32 frameColour = 0;
    bool fillShown = false;
    u32 fillColour = 0xFFFFFFFF;
    cIQNFont* font = nullptr; // one reference
    u32 textColour = kQNGraphFontColour;
};

class cQNGraphLine : public cQNGraphOverlay {
public:
    void Draw(cIQNWinGraph* graph, cQNBuffer* buffer) override;

    i32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    u32 colour = 0;
    i32 thickness = 1;
};

class cQNGraphBox : public cQNGraphOverlay {
public:
    void Draw(cIQNWinGraph* graph, cQNBuffer* buffer) override;

    sQNRect rect{0, 0, 0, 0};
    bool frameShown = true;
    i32 frameThickness = 1;
    u32 frameColour = 0;
    bool fillShown = false;
    u32 fillColour = 0xFFFFFFFF;
};

// The head settings are kept; no head is drawn.
class cQNGraphArrow : public cQNGraphOverlay {
public:
    void Draw(cIQNWinGraph* graph, cQNBuffer* buffer) override;

    i32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    u32 colour = 0;
    i32 thickness = 1;
    bool heads[2] = {true, false};
    i32 headLength = 8;
    float headAngle = 0.7853982f;
};

class cQNGraphImage : public cQNGraphOverlay {
public:
    ~cQNGraphImage() override;
    void Draw(cIQNWinGraph* graph, cQNBuffer* buffer) override;
    virtual bool Prepare();
    virtual void SetImage(cQNBuffer* image);

    cQNBuffer* image = nullptr; // one reference
    i32 x = 0, y = 0;
    bool relativeToPlot = false;
};

// Axis arguments are 0 or 1. A font or image given takes a reference before the old one
// goes; null only releases.
class cIQNWinGraph : public cIQNUnknown {
public:
    virtual void ShowBorder(bool on) = 0;
    virtual void SetBackColor(u32 colour) = 0;
    virtual void SetBorderColor(u32 colour) = 0;
    virtual void SetBackImage(cQNBuffer* image) = 0;
    virtual void ShowPlotFrame(bool frame, bool fill) = 0;
    virtual void SetPlotFrameColor(u32 colour) = 0;
    virtual void SetPlotColor(u32 colour) = 0;
    virtual void SetPlotImage(cQNBuffer* image) = 0;
    virtual void SetPlotRect(const sQNRect* rect) = 0;
    virtual void GetPlotRect(sQNRect* out) = 0;
    virtual void Render(cQNBuffer* buffer) = 0;
    virtual void SetAxisMin(u32 axis, float value) = 0;
    virtual void SetAxisMax(u32 axis, float value) = 0;
    virtual void SetAxisOrigin(u32 axis, i32 origin) = 0;
    virtual void SetAxisFrameColor(u32 colour) = 0;
    virtual void SetAxisLabel(u32 axis, cIQNString* text, bool resetRect) = 0;
    virtual void SetAxisLabelRect(u32 axis, const sQNRect* rect) = 0;
    virtual void SetAxisLabelFont(u32 axis, cIQNFont* font, u32 colour) = 0;
    virtual void SetDefaultAxisLabelFont(u32 axis, i32 size, i32 style, i32 flags) = 0;
    virtual void SetAxisLabelRotation(u32 axis, i32 rotation) = 0;
    virtual void ShowMajorTicks(u32 axis, bool on) = 0;
    virtual void SetMajorStep(u32 axis, float step) = 0;
    virtual void SetMajorDivisions(u32 axis, i32 count, bool snap) = 0;
    virtual void SetMajorGrid(u32 axis, bool on) = 0;
    virtual void SetPrecision(u32 axis, i32 digits) = 0;
    virtual void SetMajorTickLength(u32 axis, i32 length) = 0;
    virtual void SetTickLabelFont(u32 axis, cIQNFont* font, u32 colour) = 0;
    virtual void SetDefaultTickLabelFont(u32 axis, i32 size, i32 style, i32 flags) = 0;
    virtual void ShowTickLabels(u32 axis, bool on) = 0;
    virtual void SetTickColor(u32 colour) = 0;
    virtual void ShowMinorTicks(u32 axis, i32 on) = 0;
    virtual void SetMinorStep(u32 axis, float step) = 0;
    virtual void SetMinorDivisions(u32 axis, u32 count, bool snap) = 0;
    virtual void SetMinorGrid(u32 axis, i32 on) = 0;
    virtual void SetMinorTickLength(u32 axis, i32 length) = 0;
    virtual void SetTitle(cIQNString* text, bool resetRect) = 0;
    virtual void SetTitleRect(const sQNRect* rect) = 0;
    virtual void SetTitleFont(cIQNFont* font, u32 colour) = 0;
    virtual void SetDefaultTitleFont(i32 size, i32 style, i32 flags) = 0;
    virtual bool HitTestData(const sQNPoint* point, u32* code) = 0;
    virtual bool ReserveHitInfo(u32 bytes) = 0;
    virtual void* GetHitInfo() = 0;
    virtual void AddOverlay(cQNGraphOverlay* overlay) = 0;
    virtual void RemoveOverlay(cQNGraphOverlay* overlay) = 0;
    virtual cQNGraphTextBox* AddTextBox() = 0;
    virtual cQNGraphLine* AddLine() = 0;
    virtual cQNGraphBox* AddBox() = 0;
    virtual cQNGraphArrow* AddArrow() = 0;
    virtual cQNGraphImage* AddImage() = 0;

protected:
    ~cIQNWinGraph() = default;
};

// Any float to an int: NaN is 0, the rest truncated and held in the i32 range.
i32 QNGraphToInt(double value);

// The parallel lists of the data graphs: one sequence of values and one style per series
// (the style operations may make the style list differ in length). A series argument of -1
// means every style, or for values series 0 when it is the only one; an index beyond the
// end does nothing.
template <class Value, class Style> struct tQNGraphSeries {
    std::vector<std::vector<Value>> values;
    std::vector<Style> styles;

    void SetCount(u32 n) {
        values.resize(n);
        styles.assign(n, Style{});
    }
    void Add(i32 index) {
        if (index == -1) {
            values.emplace_back();
            styles.emplace_back();
        } else if (index >= 0 && static_cast<size_t>(index) < values.size()) {
            values.insert(values.begin() + index, std::vector<Value>{});
            styles.insert(styles.begin() + std::min<size_t>(index, styles.size()), Style{});
        }
    }
    void Remove(i32 index) {
        if (index == -1) {
            if (!values.empty()) {
                values.pop_back();
            }
            if (!styles.empty()) {
                styles.pop_back();
            }
        } else if (index >= 0 && static_cast<size_t>(index) < values.size()) {
            values.erase(values.begin() + index);
            if (static_cast<size_t>(index) < styles.size()) {
                styles.erase(styles.begin() + index);
            }
        }
    }
    void InsertStyle(const Style& style, i32 index) {
        if (index == -1) {
            styles.push_back(style);
        } else if (index >= 0 && static_cast<size_t>(index) < styles.size()) {
            styles.insert(styles.begin() + index, style);
        }
    }
    void RemoveStyle(i32 index) {
        if (index == -1) {
            if (!styles.empty()) {
                styles.pop_back();
            }
        } else if (index >= 0 && static_cast<size_t>(index) < styles.size()) {
            styles.erase(styles.begin() + index);
        }
    }
    template <class F> void EachStyle(i32 series, F f) {
        if (series == -1) {
            for (Style& style : styles) {
                f(style);
            }
        } else if (series >= 0 && static_cast<size_t>(series) < styles.size()) {
            f(styles[static_cast<size_t>(series)]);
        }
    }
    std::vector<Value>* Series(i32 series) {
        if (series == -1) {
            return values.size() == 1 ? &values[0] : nullptr;
        }
        return Exact(static_cast<u32>(series));
    }
    std::vector<Value>* Exact(u32 series) {
        return series < values.size() ? &values[series] : nullptr;
    }
    const Style* StyleOf(size_t series) const {
        return series < styles.size() ? &styles[series] : nullptr;
    }
    void Insert(const Value& value, i32 series, i32 index) {
        std::vector<Value>* s = Series(series);
        if (!s) {
            return;
        }
        if (index == -1) {
            s->push_back(value);
        } else if (index >= 0 && static_cast<size_t>(index) <= s->size()) {
            s->insert(s->begin() + index, value);
        }
    }
    void RemoveAt(u32 index, i32 series) {
        std::vector<Value>* s = Series(series);
        if (s && index < s->size()) {
            s->erase(s->begin() + index);
        }
    }
    void Replace(const std::vector<Value>* from, i32 series) {
        std::vector<Value>* s = Series(series);
        if (s && from) {
            *s = *from;
        }
    }
    void Set(const Value& value, i32 index, std::vector<Value>* s) {
        if (!s) {
            return;
        }
        if (index == -1) {
            s->push_back(value);
        } else if (index >= 0 && static_cast<size_t>(index) < s->size()) {
            (*s)[static_cast<size_t>(index)] = value;
        }
    }
    void Append(const std::vector<Value>* from, i32 series) {
        std::vector<Value>* s = Series(series);
        if (s && from) {
            s->insert(s->end(), from->begin(), from->end());
        }
    }
};

// A marker character centred on the point, in the colour (the font's own for
// kQNGraphFontColour), the font's colour restored after it.
void QNGraphDrawMarker(cIQNFont* font, cQNBuffer* buffer, const sQNPoint& at, char marker,
                       u32 colour);

// The category labels of the line and bar graphs: -1 sets just past the end, clears the last.
void QNGraphSetCategoryLabel(std::vector<cQNString>* labels, cIQNString* text, i32 index);
void QNGraphClearCategoryLabel(std::vector<cQNString>* labels, i32 index);
// The largest (or smallest) finite value: -FLT_MAX (FLT_MAX) without any.
float QNGraphExtreme(const std::vector<std::vector<float>>& series, bool largest);

class cQNWinGraph : public cQNWin, public cIQNWinGraph {
public:
    cQNWinGraph();

    using cQNWin::SetRect;

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Init() override;
    bool Shutdown() override;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    ~cQNWinGraph() override;

    // The steps of a render, in this order of the table.
    virtual void ApplyDefaultStyle();
    virtual void DrawBackground(cQNBuffer* buffer);
    virtual void DrawPlotBackground(cQNBuffer* buffer);
    virtual void DrawAxisFrame(cQNBuffer* buffer);
    virtual void DrawTicks(cQNBuffer* buffer, u32 axisMask);
    virtual void DrawTickLabels(cQNBuffer* buffer, u32 axisMask);
    virtual void DrawData(cQNBuffer* buffer);
    virtual void DrawOverlays(cQNBuffer* buffer);
    virtual void DrawLabels(cQNBuffer* buffer);
    virtual i32 ValueToCoord(u32 axis, float value, bool clamp);
    virtual float CoordToValue(u32 axis, i32 coordinate, bool clamp);
    virtual i32 ValueToPixels(u32 axis, float value);
    virtual float PixelsToValue(u32 axis, i32 pixels);
    virtual float GetDataMax(u32 axis);
    virtual float GetDataMin(u32 axis);
    virtual void UpdateOrigin(u32 axis);
    virtual i32 CoordToOffset(u32 axis, i32 coordinate);
    virtual i32 OffsetToCoord(u32 axis, i32 offset);
    virtual i32 GetTickLength(u32 axis);
    virtual void ResolveDefaults();
    virtual void GetDefaultTitleRect(sQNRect* out);
    virtual void GetDefaultPlotRect(sQNRect* out);
    virtual void GetDefaultAxisLabelRect(u32 axis, sQNRect* out);
    virtual void GetAutoMin(u32 axis, float* out);
    virtual void GetAutoMax(u32 axis, float* out);
    virtual void GetDefaultMajorStep(u32 axis, float* out);
    virtual void GetDefaultMinorStep(u32 axis, float* out);

    void ShowBorder(bool on) override;
    void SetBackColor(u32 colour) override;
    void SetBorderColor(u32 colour) override;
    void SetBackImage(cQNBuffer* image) override;
    void ShowPlotFrame(bool frame, bool fill) override;
    void SetPlotFrameColor(u32 colour) override;
    void SetPlotColor(u32 colour) override;
    void SetPlotImage(cQNBuffer* image) override;
    void SetPlotRect(const sQNRect* rect) override;
    void GetPlotRect(sQNRect* out) override;
    void Render(cQNBuffer* buffer) override;
    void SetAxisMin(u32 axis, float value) override;
    void SetAxisMax(u32 axis, float value) override;
    void SetAxisOrigin(u32 axis, i32 origin) override;
    void SetAxisFrameColor(u32 colour) override;
    void SetAxisLabel(u32 axis, cIQNString* text, bool resetRect) override;
    void SetAxisLabelRect(u32 axis, const sQNRect* rect) override;
    void SetAxisLabelFont(u32 axis, cIQNFont* font, u32 colour) override;
    void SetDefaultAxisLabelFont(u32 axis, i32 size, i32 style, i32 flags) override;
    void SetAxisLabelRotation(u32 axis, i32 rotation) override;
    void ShowMajorTicks(u32 axis, bool on) override;
    void SetMajorStep(u32 axis, float step) override;
    void SetMajorDivisions(u32 axis, i32 count, bool snap) override;
    void SetMajorGrid(u32 axis, bool on) override;
    void SetPrecision(u32 axis, i32 digits) override;
    void SetMajorTickLength(u32 axis, i32 length) override;
    void SetTickLabelFont(u32 axis, cIQNFont* font, u32 colour) override;
    void SetDefaultTickLabelFont(u32 axis, i32 size, i32 style, i32 flags) override;
    void ShowTickLabels(u32 axis, bool on) override;
    void SetTickColor(u32 colour) override;
    void ShowMinorTicks(u32 axis, i32 on) override;
    void SetMinorStep(u32 axis, float step) override;
    void SetMinorDivisions(u32 axis, u32 count, bool snap) override;
    void SetMinorGrid(u32 axis, i32 on) override;
    void SetMinorTickLength(u32 axis, i32 length) override;
    void SetTitle(cIQNString* text, bool resetRect) override;
    void SetTitleRect(const sQNRect* rect) override;
    void SetTitleFont(cIQNFont* font, u32 colour) override;
    void SetDefaultTitleFont(i32 size, i32 style, i32 flags) override;
    bool HitTestData(const sQNPoint* point, u32* code) override;
    bool ReserveHitInfo(u32 bytes) override;
    void* GetHitInfo() override;
    void AddOverlay(cQNGraphOverlay* overlay) override;
    void RemoveOverlay(cQNGraphOverlay* overlay) override;
    cQNGraphTextBox* AddTextBox() override;
    cQNGraphLine* AddLine() override;
    cQNGraphBox* AddBox() override;
    cQNGraphArrow* AddArrow() override;
    cQNGraphImage* AddImage() override;

    // What a render resolved (tests and subclasses).
    struct sAxis {
        bool majorTicks = true;
        bool minorTicks = false;
        bool majorGrid = true;
        bool minorGrid = false;
        bool tickLabels = false;
        float minimum = kQNGraphUnset;
        float maximum = kQNGraphUnset;
        float majorStep = kQNGraphUnset;
        float minorStep = kQNGraphUnset;
        i8 precision = -127;
        i32 majorTickLength = 4;
        i32 minorTickLength = 2;
        i32 tickLabelAlignment = 1;
        i32 origin = kQNGraphAutoLeft;
        cQNString label;
        sQNRect labelRect = kQNGraphAutoRect;
        i32 labelAlignment = 1;
        cIQNFont* labelFont = nullptr; // one reference
        u32 labelColour = kQNGraphFontColour;
        cIQNFont* tickLabelFont = nullptr; // one reference
        u32 tickLabelColour = kQNGraphFontColour;
        i32 labelRotation = 0;
    };
    const sAxis& GetAxis(u32 axis) const { return m_axes[axis & 1]; }
    const sQNRect& GetPlotRectRef() const { return m_plotRect; }
    const sQNRect& GetTitleRectRef() const { return m_titleRect; }
    cIQNWinGraph* GraphInterface() { return this; }
    const std::vector<cQNGraphOverlay*>& GetOverlays() const { return m_overlays; }
    // The size of the last temporary buffer a rotated label went through (tests).
    sQNPoint GetLastRotatedBufferSize() const { return m_lastRotated; }

protected:
    // An axis's mapping as it stands, worked out once for many values: what ValueToPixels
    // and ValueToCoord answer.
    struct sAxisMap {
        float perPixel = 0; // 0: every value maps to the origin
        i32 origin = 0;
        i32 low = 0;
        i32 high = 0;
        bool vertical = false;
        i32 Pixels(float value) const {
            return perPixel == 0 || !std::isfinite(value)
                       ? 0
                       : QNGraphToInt(static_cast<double>(value / perPixel));
        }
        i32 Coord(float value, bool clamp) const {
            const double pixels = Pixels(value);
            const i32 coord = QNGraphToInt(vertical ? origin - pixels : origin + pixels);
            return clamp ? std::clamp(coord, low, high) : coord;
        }
    };
    sAxisMap MapOf(u32 axis);
    sAxis& Axis(u32 axis) { return m_axes[axis & 1]; }
    u32 GetTickColour() const { return m_tickColour; }
    // The tick values of an axis from its minimum while v <= maximum + step / 4; an axis
    // whose step makes no progress gets none, and none gets more than its plot's pixels.
    std::vector<float> MajorTickValues(u32 axis);
    // The text of a tick value with the axis's precision.
    cQNString FormatTick(u32 axis, float value);
    // A tick line across axis 0 (vertical) or axis 1 (horizontal) at the coordinate.
    void TickLine(cQNBuffer* buffer, u32 axis, i32 at, bool major);
    // Draws text into the rect in the colour (the font's own for kQNGraphFontColour).
    static bool DrawTextIn(cIQNFont* font, cQNBuffer* buffer, const sQNRect& rect, cIQNString* text,
                           u32 colour, u32 alignment);
    i32 PlotExtent(u32 axis) const;

private:
    // The blit of an image over a rect; the part the image does not cover is filled.
    void BlitCovering(cQNBuffer* buffer, cQNBuffer* image, const sQNRect& at, u32 rest);
    i32 TickLabelSize(u32 axis);
    i32 LabelSize(u32 axis);
    void DrawRotatedLabel(cQNBuffer* buffer);

    sQNRect m_plotRect = kQNGraphAutoRect;
    bool m_defaultsApplied = false;
    cQNString m_title;
    sQNRect m_titleRect = kQNGraphAutoRect;
    cIQNFont* m_titleFont = nullptr;
    u32 m_titleColour = kQNGraphFontColour;
    i32 m_titleHeight = 32;
    i32 m_titleAlignment = 1;
    u32 m_backColour = 0xFFFFFFFF;
    bool m_border = true;
    u32 m_borderColour = 0;
    bool m_plotFill = false;
    u32 m_plotColour = 0x12345678;
    bool m_plotFrame = true;
    u32 m_plotFrameColour = 0;
    cQNBuffer* m_backImage = nullptr;
    cQNBuffer* m_plotImage = nullptr;
    bool m_axisFrame = false;
    u32 m_axisFrameColour = 0;
    u32 m_tickColour = 0;
    sAxis m_axes[2];
    u16 m_keyColour = 0xF81F;
    u8* m_hitInfo = nullptr;
    u32 m_hitInfoSize = 0;
    std::vector<cQNGraphOverlay*> m_overlays;
    sQNPoint m_lastRotated{0, 0};
};

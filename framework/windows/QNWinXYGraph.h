// A graph of series of points (x on axis 0, y on axis 1) drawn as marker characters; both
// axes share one automatic range and the automatic plot area is square.
#pragma once

#include "QNWinGraph.h"

// QueryInterface answers this id with the cIQNWinXYGraph part of the window; other ids go on to
// cQNWinGraph.
enum : u32 {
    kIID_IQNWinXYGraph = 0x32CF2351,
};

// A position in data values, not pixels. A point with an infinite or NaN coordinate may be stored,
// but it is left out of both the automatic range and the drawing.
struct sQNGraphPoint {
    float x;
    float y;
};

// How one series looks. DrawMarker hands the marker character and colour on together with the
// graph's marker font, so a default style shows the letter A in that font's own colour.
struct sQNGraphXYStyle {
    char marker = 'A';
    i32 markerSize = 12;
    u32 colour = 0; // kQNGraphFontColour: the marker font's own colour
    cQNString name;
};

// Lets a caller edit and draw the graph without knowing the window class. It repeats drawing
// methods that the graph base also has, so the implementing class must override them for both.
class cIQNWinXYGraph : public cIQNUnknown {
public:
    // The graph takes its own reference to the font, and null clears the font held.
    virtual void SetMarkerFont(cIQNFont* font, u32 colour) = 0;
    virtual void SetDefaultMarkerFont(i32 size, i32 style, i32 flags) = 0;
    virtual void SetSeriesCount(u32 count) = 0;
    virtual void AddSeries(i32 index) = 0;
    virtual void RemoveSeries(i32 index) = 0;
    virtual void SetSeriesMarker(char marker, i32 series) = 0;
    virtual void SetSeriesMarkerSize(i32 size, i32 series) = 0;
    virtual void SetSeriesColor(u32 colour, i32 series) = 0;
    virtual void SetSeriesName(cIQNString* name, i32 series) = 0;
    // Changes exactly one existing series and copies the style; a null style or an index past the
    // end is ignored.
    virtual void SetSeriesStyle(const sQNGraphXYStyle* style, u32 series) = 0;
    virtual void InsertSeriesStyle(const sQNGraphXYStyle* style, i32 index) = 0;
    virtual void RemoveSeriesStyle(i32 index) = 0;
    virtual void InsertPointXY(float x, float y, i32 series, i32 index) = 0;
    virtual void InsertPoint(const sQNGraphPoint* point, i32 series, i32 index) = 0;
    virtual void RemovePoint(u32 index, i32 series) = 0;
    virtual void SetPoints(const std::vector<sQNGraphPoint>* points, i32 series) = 0;
    virtual void SetPointXY(float x, float y, i32 index, u32 series) = 0;
    virtual void SetPoint(const sQNGraphPoint* point, i32 index, u32 series) = 0;
    virtual void AppendPoints(const std::vector<sQNGraphPoint>* points, i32 series) = 0;
    virtual void GetDefaultPlotRect(sQNRect* out) = 0;
    virtual void GetAutoMin(u32 axis, float* out) = 0;
    virtual void GetAutoMax(u32 axis, float* out) = 0;
    // With no finite point the answer is -FLT_MAX, and GetDataMin gives FLT_MAX; callers must
    // expect these values.
    virtual float GetDataMax(u32 axis) = 0;
    virtual float GetDataMin(u32 axis) = 0;
    virtual void Render(cQNBuffer* buffer) = 0;
    virtual void DrawData(cQNBuffer* buffer) = 0;
    virtual void ApplyDefaultStyle() = 0;
    virtual void DrawMarker(cQNBuffer* buffer, const sQNPoint* at, u32 series) = 0;

protected:
    // Protected and not virtual: holders of the interface give it up with Release and cannot
    // delete through it.
    ~cIQNWinXYGraph() = default;
};

// Joins the base graph, which supplies axes and plot area, with the series interface. The window
// base keeps the single reference count for both sides.
class cQNWinXYGraph : public cQNWinGraph, public cIQNWinXYGraph {
public:
    cQNWinXYGraph();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Shutdown() override;
    ~cQNWinXYGraph() override;

    void ApplyDefaultStyle() override;
    void DrawData(cQNBuffer* buffer) override;
    float GetDataMax(u32 axis) override;
    float GetDataMin(u32 axis) override;
    void GetDefaultPlotRect(sQNRect* out) override;
    void GetAutoMin(u32 axis, float* out) override;
    void GetAutoMax(u32 axis, float* out) override;
    void Render(cQNBuffer* buffer) override;

    void SetMarkerFont(cIQNFont* font, u32 colour) override;
    void SetDefaultMarkerFont(i32 size, i32 style, i32 flags) override;
    void SetSeriesCount(u32 count) override;
    void AddSeries(i32 index) override;
    void RemoveSeries(i32 index) override;
    void SetSeriesMarker(char marker, i32 series) override;
    void SetSeriesMarkerSize(i32 size, i32 series) override;
    void SetSeriesColor(u32 colour, i32 series) override;
    void SetSeriesName(cIQNString* name, i32 series) override;
    void SetSeriesStyle(const sQNGraphXYStyle* style, u32 series) override;
    void InsertSeriesStyle(const sQNGraphXYStyle* style, i32 index) override;
    void RemoveSeriesStyle(i32 index) override;
    void InsertPointXY(float x, float y, i32 series, i32 index) override;
    void InsertPoint(const sQNGraphPoint* point, i32 series, i32 index) override;
    void RemovePoint(u32 index, i32 series) override;
    void SetPoints(const std::vector<sQNGraphPoint>* points, i32 series) override;
    void SetPointXY(float x, float y, i32 index, u32 series) override;
    void SetPoint(const sQNGraphPoint* point, i32 index, u32 series) override;
    void AppendPoints(const std::vector<sQNGraphPoint>* points, i32 series) override;
    void DrawMarker(cQNBuffer* buffer, const sQNPoint* at, u32 series) override;

    // Gives a view of the live points, not a copy. Later edits show through it, and they can
    // invalidate iterators and references to its elements.
    const std::vector<std::vector<sQNGraphPoint>>& GetSeries() const { return m_data.values; }

private:
    bool m_equalAxes = true;
    // Points and styles are matched by series index: DrawData looks up the style with the same
    // index as the values, and skips a series that has none.
    tQNGraphSeries<sQNGraphPoint, sQNGraphXYStyle> m_data;
    // Holds a counted reference, or null until a font is set. Shutdown gives it back.
    cIQNFont* m_markerFont = nullptr;
    u32 m_markerColour = kQNGraphFontColour;
};

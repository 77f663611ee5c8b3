// A graph of series of values over a row of evenly spread categories: segments between
// neighbouring values and a marker character at each.
#pragma once

#include "QNWinGraph.h"

enum : u32 {
    kIID_IQNWinLineGraph = 0x12CF2351,
};

// How one series looks. The graph keeps these apart from the values, and a series without a style
// is not drawn at all.
struct sQNGraphSeriesStyle {
    bool markersShown = true;
    // The character of the marker font printed at each value, so the shape depends on that font.
    char marker = 'A';
    i32 markerSize = 12;
    // A line also needs at least two values, and finite ones at both ends of a segment.
    bool lineShown = true;
    u32 colour = 0; // kQNGraphFontColour: markers in the font's own colour
    // A negative value is drawn as 0.
    i32 thickness = 1;
    cQNString name;
};

// The graph as other code sees it, got through QueryInterface with the identifier above. The
// protected destructor keeps callers from deleting through this pointer; they call Release
// instead.
class cIQNWinLineGraph : public cIQNUnknown {
public:
    // With 0 the categories run left to right and values go up; any other number runs categories
    // from the bottom upward and values across.
    virtual void SetOrientation(i32 orientation) = 0;
    // The graph takes its own reference, so the caller keeps and releases its own. Null removes
    // the font, and the markers with it.
    virtual void SetMarkerFont(cIQNFont* font, u32 colour) = 0;
    virtual void SetDefaultMarkerFont(i32 size, i32 style, i32 flags) = 0;
    virtual void SetSeriesCount(u32 count) = 0;
    virtual void AddSeries(i32 index) = 0;
    virtual void RemoveSeries(i32 index) = 0;
    virtual void RemoveAllSeries() = 0;
    virtual void ShowSeries(bool markers, bool line, i32 series) = 0;
    virtual void SetSeriesMarker(char marker, i32 series) = 0;
    virtual void SetSeriesMarkerSize(i32 size, i32 series) = 0;
    virtual void SetSeriesColor(u32 colour, i32 series) = 0;
    virtual void SetSeriesName(cIQNString* name, i32 series) = 0;
    // The index must name an existing style, unlike the signed indices of the setters above, which
    // the series container interprets.
    virtual void SetSeriesStyle(const sQNGraphSeriesStyle* style, u32 series) = 0;
    virtual void InsertSeriesStyle(const sQNGraphSeriesStyle* style, i32 index) = 0;
    virtual void RemoveSeriesStyle(i32 index) = 0;
    virtual void SetCategoryLabel(cIQNString* text, i32 index) = 0;
    virtual void ClearCategoryLabel(i32 index) = 0;
    virtual void InsertValue(float value, i32 series, i32 index) = 0;
    virtual void RemoveValue(u32 index, i32 series) = 0;
    virtual void SetValues(const std::vector<float>* values, i32 series) = 0;
    virtual void SetValue(float value, i32 index, u32 series) = 0;
    virtual void AppendValues(const std::vector<float>* values, i32 series) = 0;
    virtual float GetDataMax(u32 axis) = 0;
    virtual float GetDataMin(u32 axis) = 0;
    virtual void Render(cQNBuffer* buffer) = 0;
    virtual void DrawData(cQNBuffer* buffer) = 0;
    virtual void ApplyDefaultStyle() = 0;
    // The pixel of a category along its axis: an x in orientation 0, a y otherwise. It depends on
    // the present plot rectangle and on the length of the first series, so a kept result goes
    // stale when either changes.
    virtual i32 GetPointCoord(u32 index) = 0;
    virtual void DrawMarker(cQNBuffer* buffer, const sQNPoint* at, u32 series) = 0;
    virtual void DrawSegment(cQNBuffer* buffer, const sQNRect* line, u32 series) = 0;

protected:
    ~cIQNWinLineGraph() = default;
};

// Joins the base graph and the interface in one object. Both sides have reference counting, so
// AddRef and Release are overridden here to share the window's single count.
class cQNWinLineGraph : public cQNWinGraph, public cIQNWinLineGraph {
public:
    cQNWinLineGraph();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Shutdown() override;
    ~cQNWinLineGraph() override;

    void ApplyDefaultStyle() override;
    void DrawTicks(cQNBuffer* buffer, u32 axisMask) override;
    void DrawTickLabels(cQNBuffer* buffer, u32 axisMask) override;
    void DrawData(cQNBuffer* buffer) override;
    float GetDataMax(u32 axis) override;
    float GetDataMin(u32 axis) override;
    void Render(cQNBuffer* buffer) override;

    void SetOrientation(i32 orientation) override;
    void SetMarkerFont(cIQNFont* font, u32 colour) override;
    void SetDefaultMarkerFont(i32 size, i32 style, i32 flags) override;
    void SetSeriesCount(u32 count) override;
    void AddSeries(i32 index) override;
    void RemoveSeries(i32 index) override;
    void RemoveAllSeries() override;
    void ShowSeries(bool markers, bool line, i32 series) override;
    void SetSeriesMarker(char marker, i32 series) override;
    void SetSeriesMarkerSize(i32 size, i32 series) override;
    void SetSeriesColor(u32 colour, i32 series) override;
    void SetSeriesName(cIQNString* name, i32 series) override;
    void SetSeriesStyle(const sQNGraphSeriesStyle* style, u32 series) override;
    void InsertSeriesStyle(const sQNGraphSeriesStyle* style, i32 index) override;
    void RemoveSeriesStyle(i32 index) override;
    void SetCategoryLabel(cIQNString* text, i32 index) override;
    void ClearCategoryLabel(i32 index) override;
    void InsertValue(float value, i32 series, i32 index) override;
    void RemoveValue(u32 index, i32 series) override;
    void SetValues(const std::vector<float>* values, i32 series) override;
    void SetValue(float value, i32 index, u32 series) override;
    void AppendValues(const std::vector<float>* values, i32 series) override;
    i32 GetPointCoord(u32 index) override;
    void DrawMarker(cQNBuffer* buffer, const sQNPoint* at, u32 series) override;
    void DrawSegment(cQNBuffer* buffer, const sQNRect* line, u32 series) override;

    const std::vector<std::vector<float>>& GetSeries() const { return m_data.values; }
    const std::vector<cQNString>& GetCategoryLabels() const { return m_labels; }
    cIQNFont* GetMarkerFont() const { return m_markerFont; }

private:
    // Where value k of a series lies; false for a value that is not finite.
    bool Place(const sAxisMap& map, u32 k, float value, sQNPoint* out);

    i32 m_orientation = 0;
    // Values and styles by series. The first series decides how many categories there are, and
    // StyleOf may give null, which the drawing code checks for.
    tQNGraphSeries<float, sQNGraphSeriesStyle> m_data;
    // Text by category index, independent of the values: removing a value does not move the
    // labels.
    std::vector<cQNString> m_labels;
    // A counted reference, changed through SetMarkerFont and dropped in Shutdown.
    cIQNFont* m_markerFont = nullptr;
    u32 m_markerColour = kQNGraphFontColour;
};

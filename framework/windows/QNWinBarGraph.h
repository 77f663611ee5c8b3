// A graph of series of values as bars over a row of categories: stacked (positive pieces
// up from the zero line, negative ones down) or grouped side by side; it also answers which
// bar lies under a point.
#pragma once

#include "QNWinGraph.h"

enum : u32 {
    kIID_IQNWinBarGraph = 0x22CF2351,
    kQNGraphBarHit = 1001,
};

// Bar modes.
enum : i32 {
    kQNBarsStacked = 0,
    kQNBarsGrouped = 1,
};

// A style holds one reference on its image; copies take their own.
struct sQNGraphBarStyle {
    sQNGraphBarStyle() = default;
    sQNGraphBarStyle(const sQNGraphBarStyle& other);
    sQNGraphBarStyle& operator=(const sQNGraphBarStyle& other);
    ~sQNGraphBarStyle();
    void SetImage(cQNBuffer* newImage);

    bool frameShown = true;
    u32 frameColour = 0;
    bool fillShown = true;
    u32 fillColour = 0xFFFFFFFF;
    cQNBuffer* image = nullptr; // tiled over the bar instead of fill and frame
    cQNString name;
};

class cIQNWinBarGraph : public cIQNUnknown {
public:
    virtual void SetBarMode(i32 mode) = 0;
    virtual void SetOrientation(i32 orientation) = 0;
    virtual void SetSeriesCount(u32 count) = 0;
    virtual void AddSeries(i32 index) = 0;
    virtual void RemoveSeries(i32 index) = 0;
    virtual void SetSeriesName(cIQNString* name, i32 series) = 0;
    virtual void SetSeriesStyle(const sQNGraphBarStyle* style, u32 series) = 0;
    virtual void InsertSeriesStyle(const sQNGraphBarStyle* style, i32 index) = 0;
    virtual void RemoveSeriesStyle(i32 index) = 0;
    virtual void SetCategoryLabel(cIQNString* text, i32 index) = 0;
    virtual void ClearCategoryLabel(i32 index) = 0;
    virtual void ShowSeriesBar(bool frame, bool fill, i32 series) = 0;
    virtual void SetSeriesFillColor(u32 colour, i32 series) = 0;
    virtual void SetSeriesFrameColor(u32 colour, i32 series) = 0;
    virtual void SetSeriesImage(cQNBuffer* image, u32 series) = 0;
    virtual void SetBarWidth(float fraction) = 0;
    virtual void InsertValue(float value, i32 series, i32 index) = 0;
    virtual void RemoveValue(u32 index, i32 series) = 0;
    virtual void SetValues(const std::vector<float>* values, i32 series) = 0;
    virtual void SetValue(float value, i32 index, i32 series) = 0;
    virtual void AppendValues(const std::vector<float>* values, i32 series) = 0;
    virtual i32 GetBarStart(u32 index, u32 series) = 0;
    virtual i32 GetBarEnd(u32 index, u32 series) = 0;
    virtual i32 GetBarCentre(u32 index, u32 series) = 0;
    virtual bool GetBarRect(u32 index, u32 series, sQNRect* out) = 0;
    virtual bool GetCategoryRect(u32 index, sQNRect* out) = 0;
    virtual bool HitTestData(const sQNPoint* point, u32* code) = 0;
    virtual void Render(cQNBuffer* buffer) = 0;
    virtual void DrawData(cQNBuffer* buffer) = 0;
    virtual void DrawBars(cQNBuffer* buffer) = 0;
    virtual void DrawBar(cQNBuffer* buffer, const sQNRect* rect, u32 series, bool negative) = 0;
    virtual float GetDataMax(u32 axis) = 0;
    virtual float GetDataMin(u32 axis) = 0;
    virtual void LayoutBars() = 0;
    virtual i32 GetDefaultBarWidth() = 0;

protected:
    ~cIQNWinBarGraph() = default;
};

// Orientation 1 mirrors orientation 0: categories down axis 1 from the plot top, values
// along axis 0.
class cQNWinBarGraph : public cQNWinGraph, public cIQNWinBarGraph {
public:
    cQNWinBarGraph();

    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    u32 Release() override;
    bool Shutdown() override;
    ~cQNWinBarGraph() override;

    void DrawTicks(cQNBuffer* buffer, u32 axisMask) override;
    void DrawTickLabels(cQNBuffer* buffer, u32 axisMask) override;
    void DrawData(cQNBuffer* buffer) override;
    float GetDataMax(u32 axis) override;
    float GetDataMin(u32 axis) override;
    void Render(cQNBuffer* buffer) override;
    // Lays the bars out once the plot rect is known, so that a first render has them right.
    void ResolveDefaults() override;
    bool HitTestData(const sQNPoint* point, u32* code) override;

    void SetBarMode(i32 mode) override;
    void SetOrientation(i32 orientation) override;
    void SetSeriesCount(u32 count) override;
    void AddSeries(i32 index) override;
    void RemoveSeries(i32 index) override;
    void SetSeriesName(cIQNString* name, i32 series) override;
    void SetSeriesStyle(const sQNGraphBarStyle* style, u32 series) override;
    void InsertSeriesStyle(const sQNGraphBarStyle* style, i32 index) override;
    void RemoveSeriesStyle(i32 index) override;
    void SetCategoryLabel(cIQNString* text, i32 index) override;
    void ClearCategoryLabel(i32 index) override;
    void ShowSeriesBar(bool frame, bool fill, i32 series) override;
    void SetSeriesFillColor(u32 colour, i32 series) override;
    void SetSeriesFrameColor(u32 colour, i32 series) override;
    void SetSeriesImage(cQNBuffer* image, u32 series) override;
    void SetBarWidth(float fraction) override;
    void InsertValue(float value, i32 series, i32 index) override;
    void RemoveValue(u32 index, i32 series) override;
    void SetValues(const std::vector<float>* values, i32 series) override;
    void SetValue(float value, i32 index, i32 series) override;
    void AppendValues(const std::vector<float>* values, i32 series) override;
    i32 GetBarStart(u32 index, u32 series) override;
    i32 GetBarEnd(u32 index, u32 series) override;
    i32 GetBarCentre(u32 index, u32 series) override;
    bool GetBarRect(u32 index, u32 series, sQNRect* out) override;
    bool GetCategoryRect(u32 index, sQNRect* out) override;
    void DrawBars(cQNBuffer* buffer) override;
    void DrawBar(cQNBuffer* buffer, const sQNRect* rect, u32 series, bool negative) override;
    void LayoutBars() override;
    i32 GetDefaultBarWidth() override;

    float GetBarWidthPixels() const { return m_barWidth; }
    float GetGap() const { return m_gap; }
    float GetWidthFraction() const { return m_fraction; }

private:
    u32 CategoryAxis() const { return m_orientation == 0 ? 0 : 1; }
    u32 ValueAxis() const { return m_orientation == 0 ? 1 : 0; }
    // The value extent of a piece: from the edge by the value's pixels, as a pair
    // (low, high) on the value axis's coordinates.
    void Piece(i32 edge, float value, i32* a, i32* b);
    // A rect from a category extent and a value extent.
    sQNRect MakeRect(i32 c0, i32 c1, i32 v0, i32 v1) const;

    i32 m_mode = kQNBarsStacked;
    i32 m_orientation = 0;
    tQNGraphSeries<float, sQNGraphBarStyle> m_data;
    std::vector<cQNString> m_labels;
    float m_barWidth = 1.0f;
    float m_gap = 1.0f;
    float m_fraction = 0.75f;
};

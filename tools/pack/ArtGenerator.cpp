// "art": the pictures of the user-interface folders, drawn from the manifest's recipes.
//   art <TAB> output <TAB> WxH <TAB> cells CxR <TAB> style <TAB> arguments <TAB> what fixes it
// The output lies in one of the seven art folders and is named by its instance in eight
// lower-case hexadecimal digits, "_" and a word. The picture is W x H pixels of C x R
// equal cells (C side by side, R stacked); the build fails when W or H does not divide by
// them. Arguments are words key=value (a value in double quotes may hold blanks).
//
// One flat style in the window colours: a dark outline, faces lit from the top left, and
// magenta wherever the picture is transparent. Buttons hold their state cells in the order
// the toolkit reads them: 4 cells (disabled, normal, pressed or checked, hover) or 8 cells
// (checked, normal, checked hover, hover, checked pressed, pressed, checked disabled,
// disabled). Symbols are glyphs of a free font, so the pictures carry no words.
#include "PackBuilder.h"
#include "PackPicture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace pack {
namespace {

constexpr uint32_t kInk = Rgb(49, 54, 124);
constexpr uint32_t kPale = Rgb(218, 221, 255);
constexpr uint32_t kMid = Rgb(108, 113, 185);
constexpr uint32_t kLight = Rgb(179, 182, 224);
constexpr uint32_t kAccent = Rgb(124, 144, 255);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kGold = Rgb(255, 215, 127);

// The art folders by the group their records belong to.
struct sFolder {
    const char* path;
    uint32_t group;
};
constexpr sFolder kFolders[] = {
    {"Res/UI/Shared/Sys/", 0x82B9B75B},
    {"Res/UI/Shared/Dlg/", 0xC2BF3646},
    {"Res/UI/Shared/42DEC7D2_QuarnCtrls/", 0x42DEC7D2},
    {"Res/UI/Shared/C3EF9CED_Thumbnails/", 0xC3EF9CED},
    {"Res/UI/Shared/83F0E3A4_ESUI/", 0x83F0E3A4},
    {"Res/UI/Shared/C41602B3_CBUI/", 0xC41602B3},
    {"Res/UI/Shared/6410B233_Main/", 0x6410B233},
};

using Args = std::map<std::string, std::string>;

bool ParseArgs(const std::string& text, Args* out, std::string* error) {
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const size_t eq = text.find('=', i);
        if (eq == std::string::npos) {
            *error = "an argument is key=value: " + text.substr(i);
            return false;
        }
        const std::string key = text.substr(i, eq - i);
        std::string value;
        i = eq + 1;
        if (i < text.size() && text[i] == '"') {
            const size_t close = text.find('"', i + 1);
            if (close == std::string::npos) {
                *error = "an unclosed quote: " + text.substr(eq + 1);
                return false;
            }
            value = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const size_t blank = text.find(' ', i);
            value = text.substr(i, blank == std::string::npos ? std::string::npos : blank - i);
            i = blank == std::string::npos ? text.size() : blank;
        }
        (*out)[key] = value;
    }
    return true;
}

// What a style draws with: the picture's cells, its arguments and the fonts.
class cArt {
public:
    using Faces = std::map<int, std::unique_ptr<cTextFace>>;

    cArt(uint32_t w, uint32_t h, uint32_t columns, uint32_t rows, const Args& args, Faces* faces)
        : picture(w, h), m_args(args), m_columns(columns), m_rows(rows), m_faces(faces) {}

    sPicture picture;
    std::string error;

    int CellWidth() const { return static_cast<int>(picture.width / m_columns); }
    int CellHeight() const { return static_cast<int>(picture.height / m_rows); }
    int Columns() const { return static_cast<int>(m_columns); }
    int Rows() const { return static_cast<int>(m_rows); }
    sRect Cell(int column, int row) const {
        return {column * CellWidth(), row * CellHeight(), (column + 1) * CellWidth(),
                (row + 1) * CellHeight()};
    }

    std::string Text(const std::string& key, const std::string& fallback = "") const {
        auto it = m_args.find(key);
        return it == m_args.end() ? fallback : it->second;
    }
    int Number(const std::string& key, int fallback) const {
        auto it = m_args.find(key);
        return it == m_args.end() ? fallback : std::atoi(it->second.c_str());
    }
    uint32_t Colour(const std::string& key, uint32_t fallback) {
        auto it = m_args.find(key);
        uint32_t c = fallback;
        if (it != m_args.end() && !ParseRgb(it->second, &c)) {
            Fail("the colour " + key + " is not RRGGBB: " + it->second);
        }
        return c;
    }
    // A symbol named by its code point in hexadecimal ("2714"), as UTF-8.
    std::string Symbol(const std::string& key) {
        const std::string hex = Text(key);
        if (hex.empty()) {
            return "";
        }
        if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Fail(key + " names a code point in hexadecimal: " + hex);
            return "";
        }
        return EncodeUtf8(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    }
    void Fail(const std::string& message) {
        if (error.empty()) {
            error = message;
        }
    }
    // The sans face of the art, bold, at a pixel size; every symbol must have a glyph.
    const cTextFace* Face(int size, bool bold = true) {
        const int key = size * 2 + (bold ? 1 : 0);
        auto it = m_faces->find(key);
        if (it == m_faces->end()) {
            std::string why;
            std::unique_ptr<cTextFace> face =
                cTextFace::Open("DejaVu Sans", bold, size, "fonts-dejavu-core", &why);
            if (!face) {
                Fail(why);
                return nullptr;
            }
            it = m_faces->emplace(key, std::move(face)).first;
        }
        return it->second.get();
    }
    void DrawSymbol(const sRect& r, const std::string& utf8, int size, uint32_t c,
                    bool bold = true) {
        const cTextFace* face = Face(size, bold);
        if (!face || utf8.empty()) {
            return;
        }
        if (face->InkBox(utf8).Width() == 0) {
            Fail("the font has no glyph for \"" + utf8 + "\"");
            return;
        }
        face->DrawCentred(picture, r, utf8, c);
    }

private:
    const Args& m_args;
    uint32_t m_columns;
    uint32_t m_rows;
    Faces* m_faces; // the fonts live for one run of the generator
};

// ---- Faces -------------------------------------------------------------------------------

enum eState { kDisabled, kNormal, kPressed, kHover };

// The looks of the states of one face.
struct sLook {
    uint32_t fill;
    uint32_t outline;
    uint32_t light;
    uint32_t dark;
    uint32_t content;
    int shift;
};

sLook LookFor(uint32_t base, eState state, bool checked = false) {
    sLook look{base, kInk, Shade(base, 110), Shade(base, -70), kInk, 0};
    if (checked) {
        look.fill = Shade(base, -35);
        look.light = Shade(base, -80);
        look.dark = Shade(base, 60);
        look.content = kWhite;
        look.shift = 1;
    }
    switch (state) {
    case kDisabled:
        look.fill = Shade(Grey(look.fill), 60);
        look.outline = Rgb(150, 150, 160);
        look.light = Shade(look.fill, 80);
        look.dark = Shade(look.fill, -30);
        look.content = Rgb(160, 160, 170);
        break;
    case kPressed:
        look.fill = Shade(look.fill, -45);
        std::swap(look.light, look.dark);
        look.content = checked ? kGold : kWhite;
        look.shift = 1;
        break;
    case kHover:
        look.fill = Shade(look.fill, 45);
        look.outline = Rgb(26, 32, 107);
        look.light = kWhite;
        break;
    case kNormal:
        break;
    }
    return look;
}

// A face box with rounded corners (the corner pixels stay transparent); square for
// pictures that their users draw without a key.
void DrawFaceBox(sPicture& p, const sRect& r, const sLook& look, bool round = true) {
    FillRect(p, r, look.outline);
    FillRect(p, r.Inset(1), look.fill);
    BevelRect(p, r.Inset(1), look.light, look.dark, 1);
    if (round && r.Width() > 6 && r.Height() > 6) {
        for (int x : {r.left, r.right - 1}) {
            for (int y : {r.top, r.bottom - 1}) {
                p.Put(x, y, kKeyColour);
            }
        }
    }
}

// Faces of 4 cells in a row ("face"): a symbol or nothing over each state. With plain=1
// the cell keeps its middle third free of content, for faces drawn in three parts.
void StyleFace(cArt& a) {
    const uint32_t base = a.Colour("colour", kPale);
    const std::string symbol = a.Symbol("symbol");
    const int size = a.Number("size", std::max(8, a.CellHeight() * 5 / 8));
    const bool round = a.Number("round", 1) != 0;
    sRect area{0, 0, a.CellWidth(), a.CellHeight()};
    const std::string where = a.Text("area");
    if (!where.empty() && std::sscanf(where.c_str(), "%d %d %d %d", &area.left, &area.top,
                                      &area.right, &area.bottom) != 4) {
        a.Fail("area is \"left top right bottom\" inside the cell");
        return;
    }
    if (a.Columns() != 4) {
        a.Fail("a face has 4 cells side by side");
        return;
    }
    for (int row = 0; row < a.Rows(); ++row) {
        for (int c = 0; c < 4; ++c) {
            const eState state = c == 0 ? kDisabled : c == 1 ? kNormal : c == 2 ? kPressed : kHover;
            const bool toggle = a.Number("toggle", 0) != 0 && c == 2;
            const sLook look = LookFor(base, state, toggle);
            const sRect cell = a.Cell(c, row);
            DrawFaceBox(a.picture, cell, look, round);
            a.DrawSymbol(area.Offset(cell.left + look.shift, cell.top + look.shift), symbol, size,
                         look.content);
        }
    }
}

// Eight cells of a check box, radio button or tab ("check", "radio", "tab").
void StyleEight(cArt& a, const std::string& style) {
    if (a.Columns() != 8) {
        a.Fail("kind-7 pictures have 8 cells side by side");
        return;
    }
    const uint32_t base = a.Colour("colour", kWhite);
    const std::string symbol = a.Symbol("symbol");
    for (int c = 0; c < 8; ++c) {
        const bool checked = c % 2 == 0;
        const int pair = c / 2; // 0 plain, 1 hover, 2 pressed, 3 disabled
        const eState state = pair == 0   ? kNormal
                             : pair == 1 ? kHover
                             : pair == 2 ? kPressed
                                         : kDisabled;
        const sRect cell = a.Cell(c, 0);
        sLook look = LookFor(base, state);
        if (style == "tab") {
            look = LookFor(base, state, checked);
            DrawFaceBox(a.picture, cell, look, true);
            if (checked) {
                FillRect(a.picture, {cell.left + 2, cell.top + 2, cell.left + 4, cell.bottom - 2},
                         kGold);
            }
            a.DrawSymbol(cell.Offset(look.shift, look.shift), symbol,
                         a.Number("size", cell.Width() - 2), look.content);
            continue;
        }
        const int side = std::min(cell.Width(), cell.Height());
        const sRect box{cell.left + (cell.Width() - side) / 2,
                        cell.top + (cell.Height() - side) / 2,
                        cell.left + (cell.Width() - side) / 2 + side,
                        cell.top + (cell.Height() - side) / 2 + side};
        const uint32_t mark = state == kDisabled ? Rgb(160, 160, 170) : kInk;
        if (style == "radio") {
            FillEllipse(a.picture, box, look.outline);
            FillEllipse(a.picture, box.Inset(1), state == kPressed ? kLight : look.fill);
            if (checked) {
                FillEllipse(a.picture, box.Inset(std::max(3, side / 4)), mark);
            }
        } else {
            FillRect(a.picture, box, look.outline);
            FillRect(a.picture, box.Inset(1), state == kPressed ? kLight : look.fill);
            if (checked) {
                a.DrawSymbol(box.Inset(1), EncodeUtf8(0x2714), side - 3, mark);
            }
        }
    }
}

// The frame's caption buttons: a column of rows (close, B, C, unused), each row 4 states.
void StyleCaptionButtons(cArt& a) {
    if (a.Columns() != 4 || a.Rows() != 4) {
        a.Fail("the caption buttons are 4 rows of 4 cells");
        return;
    }
    const char32_t symbols[4] = {0x2716, 0x2012, 0x25A1, 0};
    const bool round = a.Number("round", 1) != 0;
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 4; ++c) {
            const eState state = c == 0 ? kDisabled : c == 1 ? kNormal : c == 2 ? kPressed : kHover;
            const sLook look = LookFor(row == 0 ? Rgb(255, 196, 196) : kPale, state);
            const sRect cell = a.Cell(c, row);
            DrawFaceBox(a.picture, cell, look, round);
            if (symbols[row]) {
                a.DrawSymbol(cell.Offset(look.shift, look.shift), EncodeUtf8(symbols[row]),
                             a.CellHeight() - 4, look.content);
            }
        }
    }
}

// The message box's icons: warning, stop, information, question.
void StyleBoxIcons(cArt& a) {
    if (a.Columns() != 4) {
        a.Fail("the box icons are 4 cells side by side");
        return;
    }
    struct sIcon {
        uint32_t colour;
        char32_t symbol;
        bool triangle;
    };
    const sIcon icons[4] = {{Rgb(240, 196, 40), '!', true},
                            {Rgb(200, 40, 40), 0x2716, false},
                            {Rgb(60, 90, 200), 'i', false},
                            {Rgb(60, 90, 200), '?', false}};
    for (int c = 0; c < 4; ++c) {
        const sRect cell = a.Cell(c, 0).Inset(1);
        if (icons[c].triangle) {
            const double w = cell.Width();
            const double h = cell.Height();
            FillPolygon(a.picture,
                        {{cell.left + w / 2, cell.top + 0.0},
                         {cell.left + w, cell.top + h},
                         {cell.left + 0.0, cell.top + h}},
                        kInk);
            FillPolygon(a.picture,
                        {{cell.left + w / 2, cell.top + 2.5},
                         {cell.left + w - 2.0, cell.top + h - 1.0},
                         {cell.left + 2.0, cell.top + h - 1.0}},
                        icons[c].colour);
            a.DrawSymbol(cell.Offset(0, static_cast<int>(h / 8)), "!", cell.Height() * 2 / 3, kInk);
        } else {
            FillEllipse(a.picture, cell, kInk);
            FillEllipse(a.picture, cell.Inset(2), icons[c].colour);
            a.DrawSymbol(cell, EncodeUtf8(icons[c].symbol), cell.Height() * 2 / 3, kWhite);
        }
    }
}

// Arrows of the value controls.
std::string Arrow(char direction) {
    switch (direction) {
    case 'l':
        return EncodeUtf8(0x25C0);
    case 'r':
        return EncodeUtf8(0x25B6);
    case 'u':
        return EncodeUtf8(0x25B2);
    default:
        return EncodeUtf8(0x25BC);
    }
}

void ArrowCell(cArt& a, const sRect& cell, eState state, char direction) {
    const sLook look = LookFor(kPale, state);
    DrawFaceBox(a.picture, cell, look, false);
    a.DrawSymbol(cell.Inset(2).Offset(look.shift, look.shift), Arrow(direction),
                 std::max(6, cell.Height() / 2), look.content);
}

void Track(sPicture& p, const sRect& r) {
    FillRect(p, r, kLight);
    BevelRect(p, r, Shade(kLight, -50), Shade(kLight, 70), 1);
}

void Thumb(sPicture& p, const sRect& r, bool vertical) {
    DrawFaceBox(p, r, LookFor(kAccent, kNormal), false);
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    for (int k = -2; k <= 2; k += 2) {
        if (vertical) {
            FillRect(p, {r.left + 3, cy + k, r.right - 3, cy + k + 1}, kInk);
        } else {
            FillRect(p, {cx + k, r.top + 3, cx + k + 1, r.bottom - 3}, kInk);
        }
    }
}

// Slider: four parts side by side (horizontal) or stacked (vertical): start cap, track
// middle, end cap, thumb.
void StyleSlider(cArt& a) {
    const bool vertical = a.Text("orientation") == "v";
    if ((vertical ? a.Rows() : a.Columns()) != 4) {
        a.Fail("a slider is 4 parts along its orientation");
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const sRect part = vertical ? a.Cell(0, k) : a.Cell(k, 0);
        const int mid = vertical ? (part.left + part.right) / 2 : (part.top + part.bottom) / 2;
        const sRect groove = vertical ? sRect{mid - 2, part.top, mid + 2, part.bottom}
                                      : sRect{part.left, mid - 2, part.right, mid + 2};
        if (k < 3) {
            sRect g = groove;
            if (k == 0) {
                (vertical ? g.top : g.left) += 2;
            } else if (k == 2) {
                (vertical ? g.bottom : g.right) -= 2;
            }
            Track(a.picture, g);
        } else {
            Thumb(a.picture, part.Inset(1), vertical);
        }
    }
}

// Scroll bar: twelve square parts; per orientation decrease arrow, pressed, thumb, track,
// increase arrow, pressed.
void StyleScrollBar(cArt& a) {
    if (a.Columns() != 12) {
        a.Fail("a scroll bar is 12 parts side by side");
        return;
    }
    for (int k = 0; k < 12; ++k) {
        const bool vertical = k >= 6;
        const int part = k % 6;
        const sRect cell = a.Cell(k, 0);
        switch (part) {
        case 0:
        case 1:
            ArrowCell(a, cell, part == 0 ? kNormal : kPressed, vertical ? 'u' : 'l');
            break;
        case 2:
            Track(a.picture, cell);
            Thumb(a.picture, cell.Inset(1), vertical);
            break;
        case 3:
            Track(a.picture, cell);
            break;
        default:
            ArrowCell(a, cell, part == 4 ? kNormal : kPressed, vertical ? 'd' : 'r');
            break;
        }
    }
}

// Spin arrows: columns disabled, normal, pressed, hover; rows up, down.
void StyleSpin(cArt& a) {
    if (a.Columns() != 4 || a.Rows() != 2) {
        a.Fail("spin arrows are 4 columns of 2 rows");
        return;
    }
    for (int row = 0; row < 2; ++row) {
        for (int c = 0; c < 4; ++c) {
            const eState state = c == 0 ? kDisabled : c == 1 ? kNormal : c == 2 ? kPressed : kHover;
            ArrowCell(a, a.Cell(c, row), state, row == 0 ? 'u' : 'd');
        }
    }
}

// The combo box's button: disabled, enabled, open, (hover, never drawn).
void StyleCombo(cArt& a) {
    if (a.Columns() != 4) {
        a.Fail("the combo button is 4 parts side by side");
        return;
    }
    for (int c = 0; c < 4; ++c) {
        ArrowCell(a, a.Cell(c, 0),
                  c == 0   ? kDisabled
                  : c == 1 ? kNormal
                  : c == 2 ? kPressed
                           : kHover,
                  'd');
    }
}

// A nine-cell frame: a filled panel with an outline and a bevel.
void StyleNine(cArt& a) {
    const uint32_t fill = a.Colour("colour", kWhite);
    const uint32_t outline = a.Colour("outline", kInk);
    FillRect(a.picture, a.picture.Bounds(), outline);
    FillRect(a.picture, a.picture.Bounds().Inset(1), fill);
    BevelRect(a.picture, a.picture.Bounds().Inset(1), Shade(fill, 90), Shade(fill, -40),
              a.Number("bevel", 1));
}

// A flat panel with an optional outline ("panel").
void StylePanel(cArt& a) {
    FillRect(a.picture, a.picture.Bounds(), a.Colour("colour", kPale));
    if (a.Text("outline") != "") {
        FrameRect(a.picture, a.picture.Bounds(), a.Colour("outline", kInk));
    }
}

// A seamless tile: a soft woven pattern of two colours.
void StyleTile(cArt& a) {
    const uint32_t base = a.Colour("colour", kPale);
    const uint32_t line = a.Colour("line", Shade(base, -12));
    const int step = std::max(2, a.Number("step", 8));
    sPicture& p = a.picture;
    FillRect(p, p.Bounds(), base);
    for (int y = 0; y < static_cast<int>(p.height); ++y) {
        for (int x = 0; x < static_cast<int>(p.width); ++x) {
            const int d = (x + y) % step;
            const int e = (x - y + static_cast<int>(p.height) * step) % step;
            if (d == 0 || e == 0) {
                p.Put(x, y, line);
            }
        }
    }
}

// Separators and fillers of the button groups: cells of a flat band with a line.
void StyleBand(cArt& a) {
    const uint32_t base = a.Colour("colour", Rgb(193, 194, 250));
    const uint32_t line = a.Colour("line", Rgb(111, 114, 163));
    for (int c = 0; c < a.Columns(); ++c) {
        const sRect cell = a.Cell(c, 0);
        FillRect(a.picture, cell, base);
        if (a.Number("dots", 0)) {
            for (int x = cell.left + 2; x < cell.right - 1; x += 4) {
                a.picture.Put(x, (cell.top + cell.bottom) / 2, line);
            }
        } else {
            const int y = (cell.top + cell.bottom) / 2;
            FillRect(a.picture, {cell.left + 3, y - 1, cell.right - 3, y}, line);
            FillRect(a.picture, {cell.left + 3, y, cell.right - 3, y + 1}, kWhite);
        }
    }
}

// The round ends of the tool strip ("cap", top or bottom).
void StyleCap(cArt& a) {
    const uint32_t base = a.Colour("colour", Rgb(188, 158, 125));
    const bool top = a.Text("end") != "bottom";
    sPicture& p = a.picture;
    const int h = static_cast<int>(p.height);
    const sRect r = top ? sRect{0, 0, static_cast<int>(p.width), h * 2}
                        : sRect{0, -h, static_cast<int>(p.width), h};
    FillRoundRect(p, r, std::min(h, 6), kInk);
    FillRoundRect(p, r.Inset(1), std::min(h, 6) - 1, base);
}

// The idle strip: a tall panel with the program's name upwards.
void StyleStrip(cArt& a) {
    sPicture& p = a.picture;
    const uint32_t base = a.Colour("colour", Rgb(181, 165, 185));
    FillRoundRect(p, p.Bounds(), 6, kInk);
    FillRoundRect(p, p.Bounds().Inset(1), 5, base);
    const cTextFace* face = a.Face(a.Number("size", 14));
    if (!face) {
        return;
    }
    const std::string name = a.Text("text", "Voxwright");
    const int w = face->Width(name);
    sPicture band(static_cast<uint32_t>(std::max(1, w + 8)), p.width - 4, base);
    face->DrawCentred(band, band.Bounds(), name, Shade(base, -110));
    sPicture turned = RotateLeft(band);
    Paste(p, turned, 2, (static_cast<int>(p.height) - static_cast<int>(turned.height)) / 2);
}

// A title in the art's bold face, upright or upwards ("title"): crisp ink with a one-pixel
// glow around it, everything else transparent.
void StyleTitle(cArt& a) {
    sPicture& p = a.picture;
    const bool upwards = a.Text("direction") == "up";
    const std::string text = a.Text("text", "Voxwright");
    const uint32_t ink = a.Colour("colour", kInk);
    const uint32_t glow = a.Colour("glow", kWhite);
    sPicture mask(upwards ? p.height : p.width, upwards ? p.width : p.height, Rgb(0, 0, 0));
    const cTextFace* face = a.Face(a.Number("size", static_cast<int>(mask.height) * 3 / 4));
    if (!face) {
        return;
    }
    if (face->InkBox(text).Width() > static_cast<int>(mask.width) - 2) {
        a.Fail("the title \"" + text + "\" is wider than the picture");
        return;
    }
    face->DrawCentred(mask, mask.Bounds(), text, kWhite);
    const auto inked = [&](int x, int y) {
        return mask.Inside(x, y) && (mask.At(x, y) & 0xFF) >= 110;
    };
    sPicture band(mask.width, mask.height);
    for (int y = 0; y < static_cast<int>(mask.height); ++y) {
        for (int x = 0; x < static_cast<int>(mask.width); ++x) {
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    near = near || inked(x + dx, y + dy);
                }
            }
            band.Put(x, y, inked(x, y) ? ink : near ? glow : kKeyColour);
        }
    }
    Paste(p, upwards ? RotateLeft(band) : band, 0, 0);
}

// ---- Pictures of the editor --------------------------------------------------------------

// A little town of blocks along the bottom of r.
void Town(sPicture& p, const sRect& r, int unit, uint32_t seed) {
    const uint32_t colours[] = {Rgb(230, 196, 150), Rgb(190, 120, 100), Rgb(150, 170, 210),
                                Rgb(200, 200, 180), Rgb(170, 190, 140)};
    uint32_t s = seed;
    for (int x = r.left - unit; x < r.right; x += unit * 2) {
        s = s * 1103515245u + 12345u;
        const int storeys = 1 + static_cast<int>((s >> 16) % 4);
        IsoBlock(p, x, r.bottom - unit / 2.0, unit, unit * 0.8 * storeys, colours[(s >> 8) % 5]);
    }
}

void Outline(sPicture& p, const sRect& r, uint32_t c) {
    FrameRect(p, r, c, 1);
}

// The start-up notice: sky, town, the program's name; the two lines of text lie over the
// dark band at the bottom (at H - 66 and H - 20).
void SceneNotice(cArt& a) {
    sPicture& p = a.picture;
    const int w = static_cast<int>(p.width);
    const int h = static_cast<int>(p.height);
    GradientV(p, {0, 0, w, h - 80}, Rgb(96, 112, 200), Rgb(200, 206, 255));
    Town(p, {0, 0, w, h - 80}, 20, 7);
    GradientV(p, {0, h - 80, w, h}, Rgb(26, 32, 107), Rgb(12, 14, 52));
    FillRect(p, {0, h - 81, w, h - 80}, kGold);
    Outline(p, p.Bounds(), kInk);
    if (const cTextFace* face = a.Face(34)) {
        face->DrawCentred(p, {0, 18, w + 2, 72}, "Voxwright", kInk);
        face->DrawCentred(p, {0, 16, w, 70}, "Voxwright", kWhite);
    }
}

// The menu and art background: a soft gradient with a faint iso grid.
void SceneBackdrop(cArt& a) {
    sPicture& p = a.picture;
    const int w = static_cast<int>(p.width);
    const int h = static_cast<int>(p.height);
    GradientV(p, p.Bounds(), a.Colour("top", Rgb(180, 186, 240)),
              a.Colour("bottom", Rgb(88, 96, 170)));
    const uint32_t line = a.Colour("line", Rgb(230, 232, 255));
    for (int k = -h; k < w + h; k += 32) {
        for (int x = 0; x < w; ++x) {
            const int y1 = (x - k) / 2;
            const int y2 = (k - x) / 2 + h / 2;
            for (int y : {y1, y2}) {
                if (y >= 0 && y < h) {
                    p.Blend(x, y, line, 40);
                }
            }
        }
    }
}

// A set of buildings: three blocks on a plate (the file dialog's set picture).
void SceneSet(cArt& a) {
    sPicture& p = a.picture;
    const double w = p.width;
    const double h = p.height;
    FillPolygon(p, {{4, h * 0.72}, {w / 2, h * 0.45}, {w - 4, h * 0.72}, {w / 2, h - 2}}, kInk);
    FillPolygon(p, {{7, h * 0.72}, {w / 2, h * 0.47}, {w - 7, h * 0.72}, {w / 2, h - 5}},
                Rgb(150, 175, 128));
    IsoBlock(p, w * 0.22, h * 0.70, w * 0.12, h * 0.35, Rgb(230, 196, 150));
    IsoBlock(p, w * 0.42, h * 0.80, w * 0.12, h * 0.50, Rgb(150, 170, 210));
    IsoBlock(p, w * 0.56, h * 0.66, w * 0.12, h * 0.25, Rgb(190, 120, 100));
}

// A round tile with a symbol (the art screen's entries, the browser's decoration); with
// radius=0 a square one, for a picture shown without a key colour.
void SceneBadge(cArt& a) {
    sPicture& p = a.picture;
    const uint32_t base = a.Colour("colour", kAccent);
    const int radius =
        std::max(0, a.Number("radius", static_cast<int>(std::min(p.width, p.height) / 4)));
    FillRoundRect(p, p.Bounds(), radius, kInk);
    FillRoundRect(p, p.Bounds().Inset(2), std::max(0, radius - 2), base);
    const std::string symbol = a.Symbol("symbol");
    const std::string text = a.Text("text");
    if (!symbol.empty()) {
        a.DrawSymbol(p.Bounds(), symbol, static_cast<int>(p.height) * 3 / 5, kWhite);
    }
    if (!text.empty()) {
        if (const cTextFace* face = a.Face(a.Number("size", static_cast<int>(p.height) / 2))) {
            face->DrawCentred(p, p.Bounds().Offset(1, 1), text, kInk);
            face->DrawCentred(p, p.Bounds(), text, kWhite);
        }
    }
}

// The lot plate: a paved diamond with a kerb, a little larger than the floor of the lot's
// cells at the fit zoom so that it lies under the building. The view centres the picture on
// the floor's far corner moved by the lot's offset (dx, dy), so the floor's far corner lies
// at the middle less that offset; the floor is cells << zoom to each side of it and half as
// deep to its left and right corners.
void ScenePlate(cArt& a) {
    sPicture& p = a.picture;
    const double side = static_cast<double>(a.Number("cells", 8) << a.Number("zoom", 4));
    const double farX = p.width / 2 - a.Number("dx", 0);
    const double farY = p.height / 2 - a.Number("dy", 0);
    const double kerb = 12; // beyond the floor's left and right corners; half that in depth
    const auto diamond = [&](double inset) {
        const double grow = kerb - inset;
        return std::vector<sPoint>{{farX - side - grow, farY + side / 2},
                                   {farX, farY - grow / 2},
                                   {farX + side + grow, farY + side / 2},
                                   {farX, farY + side + grow / 2}};
    };
    if (farX - side - kerb < 0 || farX + side + kerb > p.width || farY - kerb / 2 < 0 ||
        farY + side + kerb / 2 > p.height) {
        a.Fail("the plate under the floor does not fit the picture");
        return;
    }
    FillPolygon(p, diamond(0), Rgb(90, 90, 96));
    FillPolygon(p, diamond(2), Rgb(170, 170, 160));
    FillPolygon(p, diamond(5), a.Colour("colour", Rgb(140, 170, 110)));
}

// A plane handle: a round knob with an arrow.
void SceneHandle(cArt& a) {
    sPicture& p = a.picture;
    FillEllipse(p, p.Bounds(), kInk);
    FillEllipse(p, p.Bounds().Inset(1), a.Colour("colour", kGold));
    a.DrawSymbol(p.Bounds(), a.Symbol("symbol"), static_cast<int>(p.height) - 6, kInk);
}

// The iso overview's background: a plain dark square. The overview draws the building's
// own ground over it, scaled to fit; a ground drawn here would show behind every lot as a
// second one of the wrong size and place.
void SceneOverview(cArt& a) {
    sPicture& p = a.picture;
    GradientV(p, p.Bounds(), Rgb(60, 66, 120), Rgb(30, 34, 80));
    FrameRect(p, p.Bounds(), kInk);
}

// A frame around a transparent opening (the browser's current-slot frame F, the file
// area's picture): the opening is the rectangle given by inner="l t r b".
void SceneFrame(cArt& a) {
    sPicture& p = a.picture;
    const uint32_t base = a.Colour("colour", Rgb(151, 175, 129));
    int l = 8, t = 8, r = static_cast<int>(p.width) - 8, b = static_cast<int>(p.height) - 8;
    const std::string inner = a.Text("inner");
    if (!inner.empty() && std::sscanf(inner.c_str(), "%d %d %d %d", &l, &t, &r, &b) != 4) {
        a.Fail("inner is \"left top right bottom\"");
        return;
    }
    FillRoundRect(p, p.Bounds(), 8, kInk);
    FillRoundRect(p, p.Bounds().Inset(2), 6, base);
    BevelRect(p, p.Bounds().Inset(2), Shade(base, 90), Shade(base, -60), 1);
    FillRect(p, {l - 2, t - 2, r + 2, b + 2}, Shade(base, -90));
    FillRect(p, {l - 1, t - 1, r + 1, b + 1}, Shade(base, 80));
    FillRect(p, {l, t, r, b}, kKeyColour);
}

using Style = std::function<void(cArt&)>;

const std::map<std::string, Style>& Styles() {
    static const std::map<std::string, Style> styles = {
        {"face", StyleFace},
        {"check", [](cArt& a) { StyleEight(a, "check"); }},
        {"radio", [](cArt& a) { StyleEight(a, "radio"); }},
        {"tab", [](cArt& a) { StyleEight(a, "tab"); }},
        {"captionbuttons", StyleCaptionButtons},
        {"boxicons", StyleBoxIcons},
        {"slider", StyleSlider},
        {"scrollbar", StyleScrollBar},
        {"spin", StyleSpin},
        {"combo", StyleCombo},
        {"nine", StyleNine},
        {"panel", StylePanel},
        {"tile", StyleTile},
        {"band", StyleBand},
        {"cap", StyleCap},
        {"strip", StyleStrip},
        {"title", StyleTitle},
        {"notice", SceneNotice},
        {"backdrop", SceneBackdrop},
        {"set", SceneSet},
        {"badge", SceneBadge},
        {"plate", ScenePlate},
        {"handle", SceneHandle},
        {"overview", SceneOverview},
        {"frame", SceneFrame},
    };
    return styles;
}

bool ParsePair(const std::string& text, uint32_t* a, uint32_t* b) {
    unsigned x = 0;
    unsigned y = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &x, &y, &end) != 2 || x == 0 || y == 0 || x > 4096 ||
        y > 4096) {
        return false;
    }
    *a = x;
    *b = y;
    return true;
}

// The group of an art file's folder and its instance; false with a message.
bool ArtKey(const std::string& output, uint32_t* group, uint32_t* instance, std::string* error) {
    const size_t slash = output.rfind('/');
    const std::string folder = output.substr(0, slash + 1);
    const std::string name = output.substr(slash + 1);
    const sFolder* found = nullptr;
    for (const sFolder& f : kFolders) {
        if (folder == f.path) {
            found = &f;
        }
    }
    if (!found) {
        *error = "not one of the art folders: " + folder;
        return false;
    }
    if (name.size() < 14 || name[8] != '_' || name.substr(name.size() - 4) != ".bmp" ||
        name.find_first_not_of("0123456789abcdef") < 8) {
        *error = "an art file is named <8 lower-case hex digits>_<word>.bmp: " + name;
        return false;
    }
    *group = found->group;
    *instance = static_cast<uint32_t>(std::stoul(name.substr(0, 8), nullptr, 16));
    return true;
}

void BuildArt(const std::vector<sEntry>& entries, cContext& context) {
    std::set<std::pair<uint32_t, uint32_t>> keys;
    cArt::Faces faces;
    for (const sEntry& entry : entries) {
        const std::vector<std::string>& f = entry.fields;
        if (f.size() != 5) {
            context.Fail(&entry, "art needs its size, cells, style, arguments and what fixes it");
            continue;
        }
        uint32_t group = 0;
        uint32_t instance = 0;
        std::string error;
        if (!ArtKey(entry.output, &group, &instance, &error)) {
            context.Fail(&entry, error);
            continue;
        }
        if (!keys.insert({group, instance}).second) {
            context.Fail(&entry, "a second picture of the instance " +
                                     entry.output.substr(entry.output.rfind('/') + 1, 8));
            continue;
        }
        uint32_t w = 0, h = 0, columns = 0, rows = 0;
        if (!ParsePair(f[0], &w, &h) || !ParsePair(f[1], &columns, &rows)) {
            context.Fail(&entry, "size and cells are WxH and CxR: " + f[0] + ", " + f[1]);
            continue;
        }
        if (w % columns != 0 || h % rows != 0) {
            context.Fail(&entry, "the picture " + f[0] + " does not divide into cells " + f[1]);
            continue;
        }
        auto style = Styles().find(f[2]);
        if (style == Styles().end()) {
            context.Fail(&entry, "no art style \"" + f[2] + "\"");
            continue;
        }
        Args args;
        if (!ParseArgs(f[3], &args, &error)) {
            context.Fail(&entry, error);
            continue;
        }
        cArt art(w, h, columns, rows, args, &faces);
        style->second(art);
        if (!art.error.empty()) {
            context.Fail(&entry, art.error);
            continue;
        }
        context.Write(entry.output, EncodeBmp24(art.picture));
    }
}

const sRegisterGenerator g_art("art", BuildArt);

} // namespace
} // namespace pack

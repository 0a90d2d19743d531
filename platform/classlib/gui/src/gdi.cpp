// Drawing objects, device contexts, text drawing, fonts, pictures, icons, cursors and raw
// resource access.
#include "platform/classlib/gui/src/peers.h"

#include <wx/artprov.h>
#include <wx/mstream.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_set>

// ---------------------------------------------------------------------------------------------
// Rectangles

BOOL SetRect(LPRECT r, int l, int t, int rr, int b) { *r = RECT{l, t, rr, b}; return TRUE; }
BOOL SetRectEmpty(LPRECT r) { *r = RECT{0, 0, 0, 0}; return TRUE; }
BOOL CopyRect(LPRECT d, const RECT* s) { *d = *s; return TRUE; }
// Negative amounts shrink the rectangle and nothing stops it from turning inside out:
// {10,10,20,20} inflated by -6 becomes {16,16,14,14}, which IsRectEmpty then reports as empty.
BOOL InflateRect(LPRECT r, int dx, int dy) { r->left -= dx; r->top -= dy; r->right += dx; r->bottom += dy; return TRUE; }
BOOL OffsetRect(LPRECT r, int dx, int dy) { r->left += dx; r->right += dx; r->top += dy; r->bottom += dy; return TRUE; }
// The result is built in a local rectangle and copied out last, so d may be the same rectangle as
// a or b. CDC::IntersectClipRect relies on this.
BOOL IntersectRect(LPRECT d, const RECT* a, const RECT* b) { CRect r; BOOL ok = r.IntersectRect(a, b); *d = r; return ok; }
BOOL UnionRect(LPRECT d, const RECT* a, const RECT* b) { CRect r; BOOL ok = r.UnionRect(a, b); *d = r; return ok; }
// The left and top edges belong to the rectangle, the right and bottom edges do not: with left 0
// and right 10, x = 9 is inside and x = 10 is outside.
BOOL PtInRect(const RECT* r, POINT pt) { return pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom; }
// A rectangle whose edges are crossed counts as empty just like one of zero width or height.
BOOL IsRectEmpty(const RECT* r) { return r->left >= r->right || r->top >= r->bottom; }
BOOL EqualRect(const RECT* a, const RECT* b) { return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom; }

// Computes nNumber * nNumerator / nDenominator with rounding. A zero denominator and a result
// outside the int range both give -1, which a caller cannot tell from a true result of -1.
// Example: MulDiv(8, 96, 72) is 768 / 72 = 10 remainder 48, rounded to 11.
int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    // The product of two ints can exceed an int, so it is formed in 64 bits, where it fits.
    long long v = static_cast<long long>(nNumber) * nNumerator;
    // Rounded half away from zero, as the system rounds.
    long long q = v / nDenominator;
    // The remainder takes the sign of the dividend, which is why the test below compares absolute
    // values.
    long long rem = v % nDenominator;
    // Division has cut toward zero, so rounding moves one step away from it. The direction comes
    // from the signs of the operands, not from q, because q may be 0: for -1 * 1 / 2 the quotient
    // is 0, the remainder -1, and the result must be -1.
    if (2 * std::llabs(rem) >= std::llabs(static_cast<long long>(nDenominator)))
        q += ((v < 0) != (nDenominator < 0)) ? -1 : 1;
    // Tested after rounding, since the rounding step itself can push the value past the limit.
    if (q > 0x7FFFFFFF || q < -0x7FFFFFFFLL - 1)
        return -1;
    return static_cast<int>(q);
}

// ---------------------------------------------------------------------------------------------
// Handles of drawing objects

namespace {
// The set of all drawing objects that currently exist; membership is what makes a handle valid
// here.
std::unordered_set<VxGdiObject*>& LiveGdi()
{
    // Allocated once and never destroyed, so handles can still be looked up while static objects
    // are being torn down at exit.
    static auto* s = new std::unordered_set<VxGdiObject*>;
    return *s;
}
} // namespace

// Each function that allocates a drawing object must call this before handing out the handle;
// VxGdi treats an unregistered object as if it did not exist.
void VxRegisterGdi(VxGdiObject* obj) { LiveGdi().insert(obj); }

// Looks the pointer up without dereferencing it, so it can be asked about deleted handles and
// about the small integers that FillRect accepts in place of a brush.
bool VxIsLiveGdi(HGDIOBJ h)
{
    return h && LiveGdi().count(static_cast<VxGdiObject*>(h)) != 0;
}

// Only liveness is checked, not the kind of object. A caller that casts the result to a specific
// type must know the kind already or test it first.
VxGdiObject* VxGdi(HGDIOBJ h) { return VxIsLiveGdi(h) ? static_cast<VxGdiObject*>(h) : nullptr; }

// Final release of an object. Stock objects and objects no longer registered are left alone, so
// the shared fonts and stock handles survive any attempt to delete them.
void VxDeleteGdi(VxGdiObject* obj)
{
    if (!obj || !LiveGdi().count(obj) || obj->stock)
        return;
    LiveGdi().erase(obj);
    if (obj->pTemp) {
        // The wrapper's handle is cleared before the wrapper is deleted; otherwise its destructor
        // would look the object up again while it is being released.
        obj->pTemp->m_hObject = nullptr;
        delete obj->pTemp;
    }
    delete obj;
}

namespace {

HPEN NewPen(int style, int width, COLORREF color)
{
    auto* p = new HPEN__;
    p->style = style;
    // The width is kept exactly as passed, so GetObject reports it unchanged; PenOf raises it to
    // at least 1 when drawing.
    p->width = width;
    p->color = color;
    VxRegisterGdi(p);
    return p;
}

HBRUSH NewBrush(int style, COLORREF color)
{
    auto* b = new HBRUSH__;
    b->style = style;
    b->color = color;
    VxRegisterGdi(b);
    return b;
}

// Picks the font face to ask the toolkit for. The comparison ignores case, and a face that is not
// in the lists is returned in its original spelling. "Courier New" becomes "DejaVu Sans Mono".
std::string MapFace(const char* face, BYTE pitchAndFamily)
{
    std::string f = face ? face : "";
    std::string lower;
    for (char c : f)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Faces of the original system, mapped to faces this system has.
    if (lower.empty() || lower == "ms sans serif" || lower == "ms shell dlg" || lower == "arial" ||
        lower == "helvetica" || lower == "system" || lower == "ms shell dlg 2" || lower == "tahoma" ||
        lower == "microsoft sans serif" || lower == "small fonts") {
        // Only a request without a face name is decided by the family and pitch bits. "Arial"
        // passed with FF_ROMAN still gets the sans face, while an empty name with FF_ROMAN gets
        // the serif one.
        if (lower.empty() && (pitchAndFamily & 0xF0) == FF_ROMAN)
            return "DejaVu Serif";
        if (lower.empty() && ((pitchAndFamily & 0xF0) == FF_MODERN || (pitchAndFamily & 3) == FIXED_PITCH))
            return "DejaVu Sans Mono";
        return "DejaVu Sans";
    }
    if (lower == "courier new" || lower == "courier" || lower == "fixedsys" || lower == "terminal" || lower == "lucida console")
        return "DejaVu Sans Mono";
    if (lower == "times new roman" || lower == "times" || lower == "ms serif")
        return "DejaVu Serif";
    return f;
}

} // namespace

// Turns a LOGFONT into a toolkit font. The sign of lfHeight selects the unit: negative is the
// character height, positive the height of the whole cell, and zero asks for the default of 8
// points.
wxFont VxMakeFont(const LOGFONT& lf)
{
    wxFontInfo info;
    if (lf.lfHeight < 0) {
        // Character height in pixels: points at the display's 96 pixels an inch.
        info = wxFontInfo(static_cast<double>(-lf.lfHeight) * 72.0 / 96.0);
    } else if (lf.lfHeight > 0) {
        // The width of 0 leaves the toolkit to choose a width that suits the height.
        info = wxFontInfo(wxSize(0, lf.lfHeight));
    } else {
        info = wxFontInfo(8);
    }
    info.FaceName(VxW(MapFace(lf.lfFaceName, lf.lfPitchAndFamily)));
    BYTE family = lf.lfPitchAndFamily & 0xF0;
    if (family == FF_ROMAN) info.Family(wxFONTFAMILY_ROMAN);
    else if (family == FF_MODERN) info.Family(wxFONTFAMILY_MODERN);
    else if (family == FF_SCRIPT) info.Family(wxFONTFAMILY_SCRIPT);
    else if (family == FF_DECORATIVE) info.Family(wxFONTFAMILY_DECORATIVE);
    else info.Family(wxFONTFAMILY_SWISS);
    if (lf.lfItalic) info.Italic();
    if (lf.lfUnderline) info.Underlined();
    if (lf.lfStrikeOut) info.Strikethrough();
    // Weight 0 means the caller does not care and is read as normal.
    int weight = lf.lfWeight ? static_cast<int>(lf.lfWeight) : FW_NORMAL;
    // Weights are rounded to the nearest hundred and held within 100 to 900: 650 becomes 700, 649
    // becomes 600, and 20 becomes 100.
    weight = std::max(100, std::min(900, (weight + 50) / 100 * 100));
    wxFont font(info);
    font.SetNumericWeight(weight);
    return font;
}

namespace {
HFONT NewFont(const LOGFONT& lf)
{
    auto* f = new HFONT__;
    f->lf = lf;
    // Before the toolkit runs only the LOGFONT is filled in and the toolkit font stays invalid.
    // Code that sets the font on a DC from VxApplyDCState therefore tests IsOk first.
    f->font = VxToolkitRunning() ? VxMakeFont(lf) : wxFont();
    VxRegisterGdi(f);
    return f;
}
} // namespace

// Returns a shared font for the given face and size, making it on the first request. The handles
// are marked as stock and stay in the cache, so callers may keep them and need not delete them.
HFONT VxFontOfTemplate(const std::string& face, int pointSize, int weight, bool italic, int charSet)
{
    static std::map<std::string, HFONT>* cache = new std::map<std::string, HFONT>;
    // The separators keep neighbouring fields apart; the default GUI font gets the key "MS Sans
    // Serif|8|400|".
    std::string key = face + "|" + std::to_string(pointSize) + "|" + std::to_string(weight) + "|" + (italic ? "i" : "");
    auto it = cache->find(key);
    if (it != cache->end())
        return it->second;
    LOGFONT lf{};
    // Point size at 96 pixels an inch, as character height.
    lf.lfHeight = -MulDiv(pointSize > 0 ? pointSize : 8, 96, 72);
    lf.lfWeight = weight ? weight : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // The structure was zeroed and one byte less than the field is copied, so a long face name is
    // cut but still ends in a null.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT f = NewFont(lf);
    if (VxToolkitRunning()) {
        // A template font is given in points; keep the exact point size.
        wxFont font = f->font;
        // The rounding to whole pixels would otherwise show: 8 points give lfHeight -11, and
        // VxMakeFont turns 11 pixels back into 8.25 points.
        font.SetPointSize(pointSize > 0 ? pointSize : 8);
        f->font = font;
    }
    // With this mark DeleteObject reports success but keeps the font, which other holders of the
    // cached handle still need.
    f->stock = true;
    (*cache)[key] = f;
    return f;
}

HFONT VxDefaultGuiFont() { return VxFontOfTemplate("MS Sans Serif", 8, FW_NORMAL, false, DEFAULT_CHARSET); }

// Creates each stock object on first use and returns the same handle from then on. An unknown
// index gives nullptr and is not cached.
HGDIOBJ GetStockObject(int fnObject)
{
    static std::map<int, HGDIOBJ>* stock = new std::map<int, HGDIOBJ>;
    auto it = stock->find(fnObject);
    if (it != stock->end())
        return it->second;
    VxGdiObject* obj = nullptr;
    switch (fnObject) {
    case WHITE_BRUSH: obj = NewBrush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: obj = NewBrush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: obj = NewBrush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: obj = NewBrush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: obj = NewBrush(BS_SOLID, RGB(0, 0, 0)); break;
    // The colour is irrelevant here, as BrushOf answers this style with the transparent brush.
    case NULL_BRUSH: obj = NewBrush(BS_NULL, 0); break;
    case WHITE_PEN: obj = NewPen(PS_SOLID, 1, RGB(255, 255, 255)); break;
    case BLACK_PEN: obj = NewPen(PS_SOLID, 1, RGB(0, 0, 0)); break;
    case NULL_PEN: obj = NewPen(PS_NULL, 0, 0); break;
    case ANSI_FIXED_FONT:
    case OEM_FIXED_FONT:
    case SYSTEM_FIXED_FONT: {
        LOGFONT lf{};
        // A character height of 13 pixels, which VxMakeFont converts to 9.75 points.
        lf.lfHeight = -13;
        lf.lfWeight = FW_NORMAL;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::strcpy(lf.lfFaceName, "Courier New");
        obj = NewFont(lf);
        break;
    }
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case DEFAULT_GUI_FONT:
        // These four indexes all share the one default GUI font from the template cache, so their
        // handles are equal.
        obj = static_cast<VxGdiObject*>(VxDefaultGuiFont());
        break;
    // The default palette has no entries. It mainly serves as the previous palette that
    // SelectPalette returns for a DC with none selected.
    case DEFAULT_PALETTE: {
        auto* p = new HPALETTE__;
        VxRegisterGdi(p);
        obj = p;
        break;
    }
    default:
        return nullptr;
    }
    // Must be set before the handle is given out, because it is what keeps DeleteObject from
    // freeing the shared object.
    obj->stock = true;
    (*stock)[fnObject] = obj;
    return obj;
}

// Deleting a stock object does nothing but still returns TRUE, so callers can treat every handle
// alike. A handle that is not registered returns FALSE.
BOOL DeleteObject(HGDIOBJ hObject)
{
    VxGdiObject* o = VxGdi(hObject);
    if (!o)
        return FALSE;
    if (o->stock)
        return TRUE;
    VxDeleteGdi(o);
    return TRUE;
}

// Describes an object in the structure that fits its kind. The return value is the size of that
// structure even when pv is null or c is too small; in those cases nothing is written, so a caller
// can ask for the size first.
int GetObject(HGDIOBJ h, int c, LPVOID pv)
{
    VxGdiObject* o = VxGdi(h);
    if (!o)
        return 0;
    switch (o->kind) {
    case VX_GDI_FONT:
        if (pv && c >= static_cast<int>(sizeof(LOGFONT)))
            *static_cast<LOGFONT*>(pv) = static_cast<HFONT__*>(o)->lf;
        return sizeof(LOGFONT);
    case VX_GDI_PEN:
        if (pv && c >= static_cast<int>(sizeof(LOGPEN))) {
            auto* p = static_cast<HPEN__*>(o);
            *static_cast<LOGPEN*>(pv) = LOGPEN{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
        }
        return sizeof(LOGPEN);
    case VX_GDI_BRUSH:
        if (pv && c >= static_cast<int>(sizeof(LOGBRUSH))) {
            auto* b = static_cast<HBRUSH__*>(o);
            *static_cast<LOGBRUSH*>(pv) = LOGBRUSH{static_cast<UINT>(b->style), b->color, 0};
        }
        return sizeof(LOGBRUSH);
    case VX_GDI_BITMAP:
        if (pv && c >= static_cast<int>(sizeof(BITMAP))) {
            auto* b = static_cast<HBITMAP__*>(o);
            BITMAP bm{};
            bm.bmWidth = b->bitmap.IsOk() ? b->bitmap.GetWidth() : 0;
            bm.bmHeight = b->bitmap.IsOk() ? b->bitmap.GetHeight() : 0;
            bm.bmPlanes = 1;
            // Each bitmap is reported as 24 bits deep, in line with the way CreateCompatibleBitmap
            // makes them.
            bm.bmBitsPixel = 24;
            // Rows are padded to whole 16-bit words: a width of 5 needs 120 bits, which rounds up
            // to 8 words or 16 bytes.
            bm.bmWidthBytes = ((bm.bmWidth * 24 + 15) / 16) * 2;
            *static_cast<BITMAP*>(pv) = bm;
        }
        return sizeof(BITMAP);
    case VX_GDI_PALETTE:
        // For a palette the answer is the number of entries, not the entries themselves; those
        // come from GetPaletteEntries.
        if (pv && c >= static_cast<int>(sizeof(WORD)))
            *static_cast<WORD*>(pv) = static_cast<WORD>(static_cast<HPALETTE__*>(o)->entries.size());
        return sizeof(WORD);
    default:
        return 0;
    }
}

HFONT CreateFontIndirect(const LOGFONTA* lplf) { return lplf ? NewFont(*lplf) : nullptr; }
HBRUSH CreateSolidBrush(COLORREF color) { return NewBrush(BS_SOLID, color); }
HPEN CreatePen(int iStyle, int cWidth, COLORREF color) { return NewPen(iStyle, cWidth, color); }

// The entries are copied, so the caller's LOGPALETTE may be released right after the call. A
// palette without entries is refused.
HPALETTE CreatePalette(const LOGPALETTE* plpal)
{
    if (!plpal || plpal->palNumEntries == 0)
        return nullptr;
    auto* p = new HPALETTE__;
    p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    VxRegisterGdi(p);
    return p;
}

// Copies entries from iStart on and returns how many were copied, stopping at the end of the
// palette. With a null buffer it returns the total count instead, and a start beyond the end gives
// 0.
UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, PALETTEENTRY* pPalEntries)
{
    auto* p = static_cast<HPALETTE__*>(VxGdi(hpal));
    // VxGdi accepts any kind of object, so the kind has to be confirmed before the palette's own
    // fields are read.
    if (!p || p->kind != VX_GDI_PALETTE)
        return 0;
    if (!pPalEntries)
        return static_cast<UINT>(p->entries.size());
    UINT n = 0;
    for (UINT i = iStart; i < p->entries.size() && n < cEntries; ++i, ++n)
        pPalEntries[n] = p->entries[i];
    return n;
}

// ---------------------------------------------------------------------------------------------
// Pictures

wxBitmap VxBitmapFromResource(const VxImageResource& img)
{
    // An invalid bitmap is the failure value for missing data, for a toolkit that is not running
    // and for data no image handler can read. Callers must test IsOk.
    if (!img.data || !img.size || !VxToolkitRunning())
        return wxBitmap();
    wxMemoryInputStream in(img.data, img.size);
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_ANY))
        return wxBitmap();
    return wxBitmap(image);
}

// Delivers a picture as a packed device-independent bitmap: header, colour table if there is one,
// then pixels. Data already in bitmap file form is copied and works without the toolkit; other
// formats are decoded and rewritten as 24-bit rows.
bool VxDibOfResource(const VxImageResource& img, std::vector<BYTE>& dib)
{
    dib.clear();
    if (!img.data || img.size < 2)
        return false;
    if (img.data[0] == 'B' && img.data[1] == 'M' && img.size > sizeof(BITMAPFILEHEADER)) {
        // The device-independent bitmap as the file holds it, without the file header.
        dib.assign(img.data + sizeof(BITMAPFILEHEADER), img.data + img.size);
        return dib.size() >= sizeof(BITMAPCOREHEADER);
    }
    if (!VxToolkitRunning())
        return false;
    wxMemoryInputStream in(img.data, img.size);
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_ANY))
        return false;
    int w = image.GetWidth(), h = image.GetHeight();
    // Each row is padded to a multiple of 4 bytes: 5 pixels take 15 bytes and get a stride of 16.
    int stride = ((w * 3 + 3) / 4) * 4;
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = static_cast<DWORD>(stride * h);
    dib.resize(sizeof bih + static_cast<size_t>(stride) * h);
    std::memcpy(dib.data(), &bih, sizeof bih);
    BYTE* bits = dib.data() + sizeof bih;
    const unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    for (int y = 0; y < h; ++y) {
        // A positive biHeight means the rows are stored from the bottom up, so image row 0 goes
        // into the last row of the buffer.
        BYTE* row = bits + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const unsigned char* px = rgb + (static_cast<size_t>(y) * w + x) * 3;
            // Transparent parts become the white a 24-bit picture has there.
            int a = alpha ? alpha[static_cast<size_t>(y) * w + x] : 255;
            // The bitmap stores blue, green, red while the image has red, green, blue, hence the
            // reversed index. Each channel is mixed with white by its opacity: a black pixel with
            // alpha 128 becomes 255 * 127 / 255 = 127, and alpha 255 leaves the value as it is.
            row[x * 3 + 0] = static_cast<BYTE>((px[2] * a + 255 * (255 - a)) / 255);
            row[x * 3 + 1] = static_cast<BYTE>((px[1] * a + 255 * (255 - a)) / 255);
            row[x * 3 + 2] = static_cast<BYTE>((px[0] * a + 255 * (255 - a)) / 255);
        }
    }
    return true;
}

// Decodes an uncompressed device-independent bitmap into an image whose first row is the top one.
// If bits is null the pixels are taken to follow the header and colour table, the layout
// VxDibOfResource produces. Unsupported input gives an invalid image and leaves pWidth and pHeight
// untouched.
wxImage VxImageFromDib(const BITMAPINFO* bmi, const void* bits, int* pWidth, int* pHeight)
{
    if (!bmi)
        return wxImage();
    const BYTE* base = reinterpret_cast<const BYTE*>(bmi);
    DWORD hdrSize = bmi->bmiHeader.biSize;
    int w, h, bpp;
    DWORD compression = BI_RGB, clrUsed = 0;
    int entrySize;
    // The old core header has its own field layout and 3-byte colour entries. Headers longer than
    // BITMAPINFOHEADER begin with the same fields, so they are read through it with 4-byte
    // entries.
    if (hdrSize == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
        w = core->bcWidth;
        h = core->bcHeight;
        bpp = core->bcBitCount;
        entrySize = 3;
    } else if (hdrSize >= sizeof(BITMAPINFOHEADER)) {
        w = bmi->bmiHeader.biWidth;
        h = bmi->bmiHeader.biHeight;
        bpp = bmi->bmiHeader.biBitCount;
        compression = bmi->bmiHeader.biCompression;
        clrUsed = bmi->bmiHeader.biClrUsed;
        entrySize = 4;
    } else {
        return wxImage();
    }
    // A negative height marks rows stored from the top down; the size itself is the absolute
    // value.
    bool topDown = h < 0;
    int height = std::abs(h);
    // The limits also keep the stride calculation within an int: 32768 pixels of 32 bits are about
    // a million bits.
    if (w <= 0 || height <= 0 || w > 32768 || height > 32768)
        return wxImage();
    // Run-length and other compressed forms are refused. Explicit colour masks make sense only for
    // 16 and 32 bits.
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
        return wxImage();
    int colors = 0;
    // A count of 0 stands for a full table, which is 16 entries at 4 bits. Deeper bitmaps get no
    // table, so their pixels start straight after the header.
    if (bpp <= 8)
        colors = clrUsed ? static_cast<int>(std::min<DWORD>(clrUsed, 256u)) : (1 << bpp);
    const BYTE* table = base + hdrSize + (compression == BI_BITFIELDS ? 12 : 0);
    // For a packed 8-bit bitmap with a full table of 4-byte entries, the pixels begin 1024 bytes
    // after the start of the table.
    const BYTE* pix = bits ? static_cast<const BYTE*>(bits) : table + colors * entrySize;
    // The masks used when the bitmap carries none: five bits a channel at 16 bits, and eight bits
    // a channel at 32 bits.
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == BI_BITFIELDS)
        std::memcpy(masks, base + hdrSize, 12);
    // The two helpers reduce a mask to its position and its largest value: 0x03E0 gives a shift of
    // 5 and a maximum of 31. A mask of 0 gives a maximum of 1, which keeps the scaling below from
    // dividing by zero.
    auto shiftOf = [](DWORD m) { int s = 0; while (m && !(m & 1)) { m >>= 1; ++s; } return s; };
    auto maxOf = [](DWORD m) { while (m && !(m & 1)) m >>= 1; return m ? m : 1; };
    // Rows are padded to 32 bits: 10 pixels of 1 bit still occupy 4 bytes.
    int stride = ((w * bpp + 31) / 32) * 4;
    wxImage image(w, height);
    unsigned char* out = image.GetData();
    for (int y = 0; y < height; ++y) {
        const BYTE* row = pix + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            BYTE r = 0, g = 0, b = 0;
            if (bpp <= 8) {
                int bitpos = x * bpp;
                // Pixels are packed from the high bits down. At 4 bits, x = 0 is shifted right by
                // 4 and yields the upper half of the byte, while x = 1 is shifted by 0 and yields
                // the lower half.
                int v = (row[bitpos / 8] >> (8 - bpp - bitpos % 8)) & ((1 << bpp) - 1);
                // An index beyond the colour table stays black instead of reading past the table.
                if (v < colors) {
                    const BYTE* e = table + v * entrySize;
                    b = e[0];
                    g = e[1];
                    r = e[2];
                }
            } else if (bpp == 24) {
                b = row[x * 3];
                g = row[x * 3 + 1];
                r = row[x * 3 + 2];
            } else if (bpp == 16 || bpp == 32) {
                DWORD v = bpp == 16 ? static_cast<DWORD>(row[x * 2] | (row[x * 2 + 1] << 8))
                                    : static_cast<DWORD>(row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) |
                                                         (static_cast<DWORD>(row[x * 4 + 3]) << 24));
                // Stretches a channel to the full 0 to 255 range. With five bits, 31 becomes 255
                // and 16 becomes 16 * 255 / 31 = 131.
                r = static_cast<BYTE>(((v & masks[0]) >> shiftOf(masks[0])) * 255 / maxOf(masks[0]));
                g = static_cast<BYTE>(((v & masks[1]) >> shiftOf(masks[1])) * 255 / maxOf(masks[1]));
                b = static_cast<BYTE>(((v & masks[2]) >> shiftOf(masks[2])) * 255 / maxOf(masks[2]));
            }
            unsigned char* o = out + (static_cast<size_t>(y) * w + x) * 3;
            o[0] = r;
            o[1] = g;
            o[2] = b;
        }
    }
    if (pWidth)
        *pWidth = w;
    // The height is reported as a positive number even for a top-down bitmap.
    if (pHeight)
        *pHeight = height;
    return image;
}

namespace {
HBITMAP NewBitmap(const wxBitmap& bmp)
{
    auto* b = new HBITMAP__;
    b->bitmap = bmp;
    VxRegisterGdi(b);
    return b;
}

// Looks in the given module first and then repeats the search without naming a module, so a
// picture missing from the caller's module can still be found.
const VxImageResource* FindImageByName(HINSTANCE hInst, LPCSTR name, VxImageKind kind)
{
    if (!name || !IS_INTRESOURCE(name))
        return nullptr;   // the programs name their resources by number
    // The resource number travels in the pointer value itself. IS_INTRESOURCE has shown that it is
    // a small number, so the narrowing loses nothing.
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    const VxImageResource* img = hInst ? VxFindImage(kind, id, hInst) : nullptr;
    return img ? img : VxFindImage(kind, id);
}
} // namespace

// Makes a new bitmap on each call, which the caller has to delete, unlike icons and cursors, which
// are cached and shared.
HBITMAP LoadBitmap(HINSTANCE hInstance, LPCSTR lpBitmapName)
{
    const VxImageResource* img = FindImageByName(hInstance, lpBitmapName, VX_IMAGE_BITMAP);
    if (!img || !VxEnsureToolkit())
        return nullptr;
    wxBitmap bmp = VxBitmapFromResource(*img);
    if (!bmp.IsOk())
        return nullptr;
    HBITMAP h = NewBitmap(bmp);
    // Keeps the packed form next to the toolkit bitmap. Its result is not checked, because the
    // bitmap can be drawn even if this copy could not be made.
    VxDibOfResource(*img, h->dib);
    return h;
}

// The DC is ignored: the bitmap is 24 bits deep whatever it is meant to match.
HBITMAP CreateCompatibleBitmap(HDC, int cx, int cy)
{
    if (!VxEnsureToolkit() || cx <= 0 || cy <= 0)
        return nullptr;
    return NewBitmap(wxBitmap(cx, cy, 24));
}

// ---------------------------------------------------------------------------------------------
// Icons and cursors

namespace {

// Holds icons and cursors under their module and number. Entries are not removed, so a returned
// handle stays valid and DestroyIcon has nothing to free.
std::map<std::pair<HINSTANCE, UINT>, HICON>& IconCache()
{
    static auto* m = new std::map<std::pair<HINSTANCE, UINT>, HICON>;
    return *m;
}

// The cursor last passed to SetCursor, remembered even while the cursor is hidden or the toolkit
// is not running.
HCURSOR g_cursor = nullptr;
// The display count of ShowCursor; the cursor is hidden while it is below 0.
int g_showCursor = 0;

// Finds the toolkit cursor for a handle: its own picture first, then the stock shape.
wxCursor CursorOf(HCURSOR h)
{
    if (!h)
        return wxNullCursor;
    if (h->cursor.IsOk())
        return h->cursor;
    // A stock cursor made before the toolkit ran has no toolkit cursor yet, so one is built here
    // on demand.
    if (h->stock != wxCURSOR_NONE)
        return wxCursor(h->stock);
    return wxNullCursor;
}

} // namespace

HICON VxStockCursor(wxStockCursor id, UINT resourceId)
{
    // The added bit lies above the 16-bit resource numbers. It keeps stock cursors apart from
    // stock icons, which also use a null module: cursor 32513 is stored as 0x17F01, icon 32513 as
    // 0x7F01.
    auto key = std::make_pair(static_cast<HINSTANCE>(nullptr), resourceId | 0x10000u);
    auto it = IconCache().find(key);
    if (it != IconCache().end())
        return it->second;
    auto* c = new HICON__;
    c->isCursor = true;
    c->stock = id;
    c->resourceId = resourceId;
    if (VxToolkitRunning())
        c->cursor = wxCursor(id);
    IconCache()[key] = c;
    return c;
}

HCURSOR VxCurrentCursor() { return g_cursor; }

// Serves the system's icons from the toolkit's art when no module is given, and otherwise the
// program's own pictures. Both end up in IconCache, so repeated calls return the same handle.
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName)
{
    if (!lpIconName || !IS_INTRESOURCE(lpIconName) || !VxEnsureToolkit())
        return nullptr;
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpIconName));
    if (!hInstance && id >= 32512 && id <= 32516) {
        auto key = std::make_pair(static_cast<HINSTANCE>(nullptr), id);
        auto it = IconCache().find(key);
        if (it != IconCache().end())
            return it->second;
        // This is also the result for 32516, the one number in the range that the tests below do
        // not mention.
        wxArtID art = wxART_INFORMATION;
        if (id == 32513) art = wxART_ERROR;
        else if (id == 32514) art = wxART_QUESTION;
        else if (id == 32515) art = wxART_WARNING;
        else if (id == 32512) art = wxART_EXECUTABLE_FILE;
        auto* icon = new HICON__;
        icon->bitmap = wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX, wxSize(32, 32));
        icon->resourceId = id;
        IconCache()[key] = icon;
        return icon;
    }
    const VxImageResource* img = FindImageByName(hInstance, lpIconName, VX_IMAGE_ICON);
    if (!img)
        return nullptr;
    auto key = std::make_pair(VxFindResourceModuleOf(VX_IMAGE_ICON, id), id);
    auto it = IconCache().find(key);
    if (it != IconCache().end())
        return it->second;
    auto* icon = new HICON__;
    // If the picture cannot be decoded, the icon is still cached and returned; DrawIcon tests the
    // bitmap and then draws nothing.
    icon->bitmap = VxBitmapFromResource(*img);
    icon->resourceId = id;
    IconCache()[key] = icon;
    return icon;
}

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    if (!lpCursorName || !IS_INTRESOURCE(lpCursorName))
        return nullptr;
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpCursorName));
    // When the given module has a cursor of its own under this number, that one takes precedence
    // over the system shape.
    if (!hInstance || !VxFindImage(VX_IMAGE_CURSOR, id, hInstance)) {
        switch (id) {
        case 32512: return VxStockCursor(wxCURSOR_ARROW, id);
        case 32513: return VxStockCursor(wxCURSOR_IBEAM, id);
        case 32514: return VxStockCursor(wxCURSOR_WAIT, id);
        case 32515: return VxStockCursor(wxCURSOR_CROSS, id);
        case 32516: return VxStockCursor(wxCURSOR_ARROW, id);
        case 32640: case 32646: return VxStockCursor(wxCURSOR_SIZING, id);
        case 32642: return VxStockCursor(wxCURSOR_SIZENWSE, id);
        case 32643: return VxStockCursor(wxCURSOR_SIZENESW, id);
        case 32644: return VxStockCursor(wxCURSOR_SIZEWE, id);
        case 32645: return VxStockCursor(wxCURSOR_SIZENS, id);
        case 32648: return VxStockCursor(wxCURSOR_NO_ENTRY, id);
        case 32650: return VxStockCursor(wxCURSOR_ARROWWAIT, id);
        case 32651: return VxStockCursor(wxCURSOR_QUESTION_ARROW, id);
        // Numbers without a stock shape go on to the resource search below.
        default: break;
        }
    }
    const VxImageResource* img = FindImageByName(hInstance, lpCursorName, VX_IMAGE_CURSOR);
    // The class library's no-drop cursor has a stock substitute; any other missing cursor is a
    // failure.
    if (!img)
        return id == AFX_IDC_NODROPCRSR ? VxStockCursor(wxCURSOR_NO_ENTRY, id) : nullptr;
    // The entry is filed under the module that holds the cursor, so loading it by way of different
    // modules yields a single shared handle.
    HINSTANCE owner = hInstance && VxFindImage(VX_IMAGE_CURSOR, id, hInstance) ? hInstance : VxFindResourceModuleOf(VX_IMAGE_CURSOR, id);
    auto key = std::make_pair(owner, id);
    auto it = IconCache().find(key);
    if (it != IconCache().end())
        return it->second;
    auto* c = new HICON__;
    c->isCursor = true;
    c->resourceId = id;
    // A handle is created and cached even if the toolkit cannot start or the picture cannot be
    // read; it then simply has no picture.
    if (VxEnsureToolkit()) {
        wxMemoryInputStream in(img->data, img->size);
        wxImage image;
        if (image.LoadFile(in, wxBITMAP_TYPE_ANY)) {
            // The hot spot has to be on the image before the cursor is made, because the toolkit
            // reads these options while converting the image.
            image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, img->hotX);
            image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, img->hotY);
            c->cursor = wxCursor(image);
            c->bitmap = wxBitmap(image);
        }
    }
    IconCache()[key] = c;
    return c;
}

// The wanted size and the flags are ignored, so pictures come in their own size. A bitmap belongs
// to the caller, while icons and cursors are shared.
HANDLE LoadImage(HINSTANCE hInst, LPCSTR name, UINT type, int, int, UINT)
{
    switch (type) {
    case IMAGE_BITMAP: return LoadBitmap(hInst, name);
    case IMAGE_ICON: return LoadIcon(hInst, name);
    case IMAGE_CURSOR: return LoadCursor(hInst, name);
    default: return nullptr;
    }
}

// Loaded icons and cursors are shared by every caller, as the system shares resource icons.
BOOL DestroyCursor(HCURSOR hCursor) { return hCursor != nullptr; }
BOOL DestroyIcon(HICON hIcon) { return hIcon != nullptr; }

// Records the cursor first, so GetCursor is right even before the toolkit runs, and then shows it.
// Returns the previous handle.
HCURSOR SetCursor(HCURSOR hCursor)
{
    HCURSOR old = g_cursor;
    g_cursor = hCursor;
    if (!VxToolkitRunning())
        return old;
    // While the display count is negative a blank cursor is shown, but the requested one stays in
    // g_cursor and appears once ShowCursor raises the count.
    wxCursor c = g_showCursor < 0 ? wxCursor(wxCURSOR_BLANK) : CursorOf(hCursor);
    HWND cap = GetCapture();
    if (cap && cap->wx)
        cap->wx->SetCursor(c);
    wxSetCursor(c);
    return old;
}

HCURSOR GetCursor() { return g_cursor; }

// Hides and shows are counted. After two hides the count is -2; one show brings it to -1, still
// hidden, and only the second makes the cursor visible again.
int ShowCursor(BOOL bShow)
{
    g_showCursor += bShow ? 1 : -1;
    // Setting the same cursor again makes the new count take effect on the screen.
    if (VxToolkitRunning())
        SetCursor(g_cursor);
    return g_showCursor;
}

// ---------------------------------------------------------------------------------------------
// Raw resources

struct HRSRC__ {
    // The module named by the first request for this picture, which may be null.
    HINSTANCE module;
    // The record's own copy of the data. LockResource hands out its address, so it must not be
    // resized once the record is in the cache.
    std::vector<BYTE> bytes;
};

// Finds the module to load a resource from. Pictures are searched for by number; any other type
// gets the current resource handle. Names given as text are not supported and give nullptr.
HINSTANCE AfxFindResourceHandle(LPCSTR lpszName, LPCSTR lpszType)
{
    if (!IS_INTRESOURCE(lpszName))
        return nullptr;
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpszName));
    if (lpszType == RT_BITMAP)
        return VxFindResourceModuleOf(VX_IMAGE_BITMAP, id);
    if (lpszType == RT_ICON || lpszType == RT_GROUP_ICON)
        return VxFindResourceModuleOf(VX_IMAGE_ICON, id);
    if (lpszType == RT_CURSOR || lpszType == RT_GROUP_CURSOR)
        return VxFindResourceModuleOf(VX_IMAGE_CURSOR, id);
    return AfxGetResourceHandle();
}

// Supports bitmaps, icons and cursors by number; other types give nullptr. The result for a
// picture is cached, so its handle and the pointer from LockResource stay the same across calls.
HRSRC FindResource(HMODULE hModule, LPCSTR lpName, LPCSTR lpType)
{
    if (!IS_INTRESOURCE(lpName))
        return nullptr;
    UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpName));
    VxImageKind kind;
    if (lpType == RT_BITMAP) kind = VX_IMAGE_BITMAP;
    else if (lpType == RT_ICON || lpType == RT_GROUP_ICON) kind = VX_IMAGE_ICON;
    else if (lpType == RT_CURSOR || lpType == RT_GROUP_CURSOR) kind = VX_IMAGE_CURSOR;
    else return nullptr;
    const VxImageResource* img = hModule ? VxFindImage(kind, id, hModule) : nullptr;
    if (!img)
        img = VxFindImage(kind, id);
    if (!img)
        return nullptr;
    static std::map<const VxImageResource*, HRSRC>* cache = new std::map<const VxImageResource*, HRSRC>;
    auto it = cache->find(img);
    if (it != cache->end())
        return it->second;
    auto* r = new HRSRC__;
    r->module = hModule;
    if (kind == VX_IMAGE_BITMAP) {
        // Bitmap resources are delivered without a file header, so they go through the conversion.
        // A failure is not cached, which lets a later call succeed, for instance once the toolkit
        // is running.
        if (!VxDibOfResource(*img, r->bytes)) {
            delete r;
            return nullptr;
        }
    } else {
        r->bytes.assign(img->data, img->data + img->size);
    }
    (*cache)[img] = r;
    return r;
}

// The resource handle already holds the data, so it is passed on as it is; LockResource casts it
// back. Only handles from FindResource may be used here.
HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) { return hResInfo ? static_cast<HGLOBAL>(hResInfo) : nullptr; }
LPVOID LockResource(HGLOBAL hResData) { return hResData ? static_cast<HRSRC__*>(hResData)->bytes.data() : nullptr; }
// For a bitmap this is the size of the converted data that LockResource returns, not that of the
// stored picture.
DWORD SizeofResource(HMODULE, HRSRC hResInfo) { return hResInfo ? static_cast<DWORD>(hResInfo->bytes.size()) : 0; }
// The data stays in the cache of FindResource, so nothing is released. FALSE is the system's sign
// of success for this call.
BOOL FreeResource(HGLOBAL) { return FALSE; }

// ---------------------------------------------------------------------------------------------
// Device contexts

HDC VxNewDC(wxDC* dc, bool owns, HWND hWnd)
{
    auto* h = new HDC__;
    h->dc = dc;
    h->ownsDc = owns;
    h->hWnd = hWnd;
    // A new DC starts with the system's defaults, a black pen and a white brush.
    h->pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    h->brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // A window's own font is taken over if it has one, so text is drawn and measured as the window
    // shows it.
    h->font = VxIsLive(hWnd) && hWnd->font ? hWnd->font : VxDefaultGuiFont();
    if (dc)
        VxApplyDCState(h);
    return h;
}

// Unhooks everything that points at the DC before freeing it: the selected bitmap, the toolkit's
// selection and the temporary wrapper.
void VxFreeDC(HDC h)
{
    if (!h)
        return;
    // The bitmap may have been deleted while it was selected, so it is looked up before its back
    // pointer is cleared.
    if (h->bitmap && VxIsLiveGdi(h->bitmap))
        h->bitmap->selectedInto = nullptr;
    // Takes the bitmap out of the toolkit's memory DC so that it can be selected elsewhere.
    if (h->memory)
        h->memory->SelectObject(wxNullBitmap);
    if (h->pTemp) {
        // With its handle cleared, the wrapper's destructor does not try to free this DC a second
        // time.
        h->pTemp->m_hDC = nullptr;
        h->pTemp->m_hAttribDC = nullptr;
        delete h->pTemp;
    }
    // For a memory DC, dc points at the object owned by the memory member, which is destroyed
    // along with h. Deleting it here as well would free it twice.
    if (h->ownsDc && !h->memory)
        delete h->dc;
    delete h;
}

namespace {

// Converts a pen handle for the toolkit. A null or deleted handle draws no outline, the same as
// PS_NULL.
wxPen PenOf(HPEN hp)
{
    auto* p = static_cast<HPEN__*>(VxGdi(hp));
    if (!p || p->style == PS_NULL)
        return *wxTRANSPARENT_PEN;
    wxPenStyle s = wxPENSTYLE_SOLID;
    switch (p->style) {
    case PS_DASH: s = wxPENSTYLE_SHORT_DASH; break;
    case PS_DOT: s = wxPENSTYLE_DOT; break;
    case PS_DASHDOT: s = wxPENSTYLE_DOT_DASH; break;
    // The toolkit has no dash-dot-dot style, so it shares the dash-dot one.
    case PS_DASHDOTDOT: s = wxPENSTYLE_DOT_DASH; break;
    default: break;
    }
    // A width of 0 stands for the thinnest line and is drawn one pixel wide.
    return wxPen(VxColour(p->color), std::max(1, p->width), s);
}

// Apart from BS_NULL, the style is not looked at: the brush fills with its plain colour. A null or
// deleted handle fills nothing.
wxBrush BrushOf(HBRUSH hb)
{
    auto* b = static_cast<HBRUSH__*>(VxGdi(hb));
    if (!b || b->style == BS_NULL)
        return *wxTRANSPARENT_BRUSH;
    return wxBrush(VxColour(b->color));
}

// Translates the raster operations that combine source and destination; codes not listed fall back
// to a plain copy.
wxRasterOperationMode RopOf(DWORD rop)
{
    switch (rop) {
    case SRCCOPY: return wxCOPY;
    case SRCPAINT: return wxOR;
    case SRCAND: return wxAND;
    case SRCINVERT: return wxXOR;
    case NOTSRCCOPY: return wxSRC_INVERT;
    case DSTINVERT: return wxINVERT;
    case BLACKNESS: return wxCLEAR;
    case WHITENESS: return wxSET;
    default: return wxCOPY;
    }
}

} // namespace

// Pushes the state recorded in the HDC to its toolkit DC. Setters call it after a change, and
// drawing functions that put temporary pens, brushes or functions on the toolkit DC call it to
// undo them. The clipping region is not part of it and must be handled separately.
void VxApplyDCState(HDC h)
{
    if (!h || !h->dc)
        return;
    wxDC& dc = *h->dc;
    dc.SetPen(PenOf(h->pen));
    dc.SetBrush(BrushOf(h->brush));
    // If the font has been deleted, or was made before the toolkit ran, the toolkit DC keeps the
    // font it has.
    if (VxIsLiveGdi(h->font) && h->font->font.IsOk())
        dc.SetFont(h->font->font);
    dc.SetTextForeground(VxColour(h->textColor));
    dc.SetTextBackground(VxColour(h->bkColor));
    dc.SetBackgroundMode(h->bkMode == OPAQUE ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_TRANSPARENT);
    // Together the two origins place a logical point at point - windowOrg + viewportOrg, the same
    // sum LPtoDP uses. With viewportOrg (10, 0) and windowOrg (3, 0), x = 5 lands at 12.
    dc.SetDeviceOrigin(h->viewportOrg.x, h->viewportOrg.y);
    dc.SetLogicalOrigin(h->windowOrg.x, h->windowOrg.y);
    // Only these two modes switch to exclusive-or; every other drawing mode paints as a plain
    // copy.
    dc.SetLogicalFunction(h->rop2 == R2_XORPEN || h->rop2 == R2_NOT ? wxXOR : wxCOPY);
}

// Text as the system's DrawText lays it out: '&' marks the next letter unless DT_NOPREFIX,
// line ends break lines, DT_WORDBREAK breaks at blanks, and the block is aligned in the
// rectangle.
int VxDrawText(wxDC& dc, const std::string& text, wxRect rc, UINT format, int tabWidth)
{
    struct Line {
        std::string text;
        int underline = -1;   // byte offset of the marked letter
    };
    bool prefix = !(format & DT_NOPREFIX);
    bool single = (format & DT_SINGLELINE) != 0;
    // Without an explicit width, tab stops lie eight widths of "x" apart.
    int tab = tabWidth > 0 ? tabWidth : dc.GetTextExtent("x").x * 8;
    // Measures a line exactly as the drawing loop below lays it out. Tabs count as tab stops only
    // with DT_EXPANDTABS; otherwise the string is measured whole.
    auto width = [&](const std::string& s) {
        if (!(format & DT_EXPANDTABS) || s.find('\t') == std::string::npos)
            return dc.GetTextExtent(VxW(s)).x;
        int x = 0;
        size_t start = 0;
        for (;;) {
            size_t t = s.find('\t', start);
            x += dc.GetTextExtent(VxW(s.substr(start, t == std::string::npos ? std::string::npos : t - start))).x;
            if (t == std::string::npos)
                break;
            // Moves to the next stop strictly to the right: with stops 40 apart, 39 goes to 40 and
            // 40 goes to 80.
            x = (x / tab + 1) * tab;
            start = t + 1;
        }
        return x;
    };
    // Paragraphs, with the prefix marks taken out.
    std::vector<Line> paragraphs(1);
    // Splits the text into paragraphs and strips the marks: "a&bc" becomes "abc" with the
    // underline at byte 1, and "&&" becomes a plain "&". If a paragraph holds several marks the
    // last one counts, and a single "&" at the very end of the text is dropped.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (prefix && c == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                paragraphs.back().text += '&';
                ++i;
            } else if (i + 1 < text.size()) {
                paragraphs.back().underline = static_cast<int>(paragraphs.back().text.size());
            }
            continue;
        }
        if (!single && (c == '\r' || c == '\n')) {
            // A carriage return and line feed together count as one line end.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            paragraphs.emplace_back();
            continue;
        }
        // Single-line text loses its line ends; the parts on both sides are joined.
        if (single && (c == '\r' || c == '\n'))
            continue;
        paragraphs.back().text += c;
    }
    std::vector<Line> lines;
    for (Line& p : paragraphs) {
        if (!(format & DT_WORDBREAK) || single || width(p.text) <= rc.width) {
            lines.push_back(p);
            continue;
        }
        // Break at blanks; a word longer than the line is broken where it must be.
        std::string rest = p.text;
        // The byte position of rest within the paragraph, needed to find which broken line the
        // underlined letter ends up on.
        int offset = 0;
        while (!rest.empty()) {
            if (width(rest) <= rc.width) {
                Line l;
                l.text = rest;
                l.underline = p.underline >= offset ? p.underline - offset : -1;
                lines.push_back(l);
                break;
            }
            // cut becomes the longest prefix found to fit, and lastBlank the last fitting position
            // that is followed by a blank.
            size_t cut = 0, lastBlank = std::string::npos;
            for (size_t i = 1; i <= rest.size(); ++i) {
                if ((rest[i - 1] & 0xC0) == 0x80)
                    continue;
                if (i < rest.size() && (rest[i] & 0xC0) == 0x80)
                    continue;
                if (width(rest.substr(0, i)) > rc.width)
                    break;
                cut = i;
                if (i < rest.size() && rest[i] == ' ')
                    lastBlank = i;
            }
            // A break at a blank is preferred over one inside a word. At least one byte is taken
            // even if nothing fits, otherwise the loop would never end in a very narrow rectangle.
            size_t take = lastBlank != std::string::npos ? lastBlank : std::max<size_t>(cut, 1);
            // Extends the piece over the remaining bytes of a UTF-8 character so that it is not
            // split.
            while (take < rest.size() && (rest[take] & 0xC0) == 0x80)
                ++take;
            Line l;
            l.text = rest.substr(0, take);
            // Only the line that contains the marked letter keeps the underline, moved to its own
            // start: a mark at byte 7 in a line starting at offset 6 becomes 1.
            l.underline = (p.underline >= offset && p.underline < offset + static_cast<int>(take)) ? p.underline - offset : -1;
            lines.push_back(l);
            // Blanks at the break are dropped from the next line but still counted in offset, so
            // later underline positions stay correct.
            size_t next = take;
            while (next < rest.size() && rest[next] == ' ')
                ++next;
            offset += static_cast<int>(next);
            rest = rest.substr(next);
        }
    }
    int lineHeight = dc.GetCharHeight();
    int total = lineHeight * static_cast<int>(lines.size());
    // Measuring stops before anything is drawn or clipped. Only the height is given here; DrawText
    // works out the width. Empty text still counts as one line.
    if (format & DT_CALCRECT)
        return total;
    int y = rc.y;
    // Vertical placement applies to single-line text only; several lines start at the top of the
    // rectangle.
    if (single && (format & DT_VCENTER))
        y = rc.y + (rc.height - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        y = rc.y + rc.height - lineHeight;
    bool clip = !(format & DT_NOCLIP);
    if (clip)
        dc.SetClippingRegion(rc);
    for (Line& l : lines) {
        std::string shown = l.text;
        if ((format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS)) && width(shown) > rc.width) {
            std::string dots = "...";
            if (format & DT_PATH_ELLIPSIS) {
                // The last component of the path is kept whole and the part before it is shortened
                // from its end, as in "C:\di...\file.txt".
                size_t slash = shown.find_last_of("\\/");
                std::string tail = slash == std::string::npos ? shown : shown.substr(slash);
                std::string head = slash == std::string::npos ? std::string() : shown.substr(0, slash);
                while (!head.empty() && width(head + dots + tail) > rc.width)
                    head.pop_back();
                shown = head + dots + tail;
            } else {
                while (!shown.empty() && width(shown + dots) > rc.width)
                    shown.pop_back();
                // Trimming went byte by byte and may have stopped inside a character. The trailing
                // continuation bytes and the byte before them are removed as well, so no partial
                // character stands before the dots.
                while (!shown.empty() && (shown.back() & 0xC0) == 0x80)
                    shown.pop_back();
                if (!shown.empty())
                    shown.pop_back();
                shown += dots;
            }
            // The shortened text no longer matches the recorded byte offset, so the underline is
            // left out.
            l.underline = -1;
        }
        int w = width(shown);
        int x = rc.x;
        if (format & DT_CENTER)
            x = rc.x + (rc.width - w) / 2;
        else if (format & DT_RIGHT)
            x = rc.x + rc.width - w;
        // Draws the pieces between tabs one at a time. Stops are counted from the start of the
        // line with the same formula as in width; if the two differed, centred and right-aligned
        // lines would be misplaced.
        if ((format & DT_EXPANDTABS) && shown.find('\t') != std::string::npos) {
            int cx = x;
            size_t start = 0;
            for (;;) {
                size_t t = shown.find('\t', start);
                std::string part = shown.substr(start, t == std::string::npos ? std::string::npos : t - start);
                dc.DrawText(VxW(part), cx, y);
                cx += dc.GetTextExtent(VxW(part)).x;
                if (t == std::string::npos)
                    break;
                cx = x + ((cx - x) / tab + 1) * tab;
                start = t + 1;
            }
        } else {
            dc.DrawText(VxW(shown), x, y);
        }
        // The toolkit draws only the text, so the line under the marked letter is drawn by hand. A
        // letter of several UTF-8 bytes is measured as a whole.
        if (l.underline >= 0 && l.underline < static_cast<int>(shown.size())) {
            size_t len = 1;
            while (l.underline + len < shown.size() && (shown[l.underline + len] & 0xC0) == 0x80)
                ++len;
            int ux = x + dc.GetTextExtent(VxW(shown.substr(0, static_cast<size_t>(l.underline)))).x;
            int uw = dc.GetTextExtent(VxW(shown.substr(static_cast<size_t>(l.underline), len))).x;
            wxCoord ascent = 0, descent = 0, h = 0, ext = 0;
            // The first value the toolkit returns is the width, so the variable ascent receives
            // the width of "X" and is not used.
            dc.GetTextExtent("X", &ascent, &h, &descent, &ext);
            // Height less descent is the baseline; the line runs one pixel below it.
            int uy = y + h - descent + 1;
            // This pen stays on the toolkit DC afterwards. The outline functions of CDC push the
            // HDC's state before they draw and so replace it.
            dc.SetPen(wxPen(dc.GetTextForeground()));
            dc.DrawLine(ux, uy, ux + uw, uy);
        }
        y += lineHeight;
    }
    if (clip)
        dc.DestroyClippingRegion();
    return total;
}

// Free drawing functions

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h)
{
    // Null or deleted objects change nothing and give nullptr. Otherwise the object's kind decides
    // which slot of the DC is replaced, and the previous occupant is returned so that the caller
    // can put it back.
    VxGdiObject* o = VxGdi(h);
    if (!hdc || !o)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case VX_GDI_PEN: old = hdc->pen; hdc->pen = static_cast<HPEN>(h); break;
    case VX_GDI_BRUSH: old = hdc->brush; hdc->brush = static_cast<HBRUSH>(h); break;
    case VX_GDI_FONT: old = hdc->font; hdc->font = static_cast<HFONT>(h); break;
    case VX_GDI_BITMAP: {
        auto* bmp = static_cast<HBITMAP__*>(o);
        if (!hdc->memory)
            return nullptr;   // only memory contexts take bitmaps
        old = hdc->bitmap;
        // The bitmap selected before may have been deleted in the meantime, so it is checked
        // before its back pointer is written.
        if (hdc->bitmap && VxIsLiveGdi(hdc->bitmap))
            hdc->bitmap->selectedInto = nullptr;
        // The old bitmap is let go first, so the DC holds none if the new one turns out to be
        // invalid.
        hdc->memory->SelectObject(wxNullBitmap);
        if (bmp->bitmap.IsOk())
            hdc->memory->SelectObject(bmp->bitmap);
        // The back pointer tells which DC holds the bitmap; VxFreeDC clears it when that DC goes
        // away.
        bmp->selectedInto = hdc;
        hdc->bitmap = bmp;
        break;
    }
    case VX_GDI_RGN: {
        auto* r = static_cast<HRGN__*>(o);
        // Only the rectangle is copied, so the region may be deleted afterwards. It replaces the
        // earlier clip, and the return value is a region code rather than a handle.
        hdc->clipped = true;
        hdc->clip = r->rect;
        if (hdc->dc) {
            hdc->dc->DestroyClippingRegion();
            hdc->dc->SetClippingRegion(r->rect.left, r->rect.top, r->rect.right - r->rect.left, r->rect.bottom - r->rect.top);
        }
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(2));   // SIMPLEREGION
    }
    default:
        return nullptr;
    }
    VxApplyDCState(hdc);
    return old;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hPal, BOOL)
{
    if (!hdc)
        return nullptr;
    // A DC without a palette reports the stock one, so the caller gets a palette to select back
    // later.
    HPALETTE old = hdc->palette ? hdc->palette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    hdc->palette = hPal;
    return old;
}

// A true-colour display shows every colour of a palette as it is: nothing to map.
UINT RealizePalette(HDC hdc)
{
    if (!hdc || !hdc->palette || !VxIsLiveGdi(hdc->palette))
        return 0;
    return static_cast<UINT>(hdc->palette->entries.size());
}

// Only recorded, as the toolkit DC has no such setting; StretchDIBits reads it to choose the
// scaling quality.
int SetStretchBltMode(HDC hdc, int mode)
{
    if (!hdc)
        return 0;
    int old = hdc->stretchMode;
    hdc->stretchMode = mode;
    return old;
}

// Like the other setters below, records the value, pushes it to the toolkit DC and returns the old
// value for restoring. CLR_INVALID reports a null DC.
COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    if (!hdc)
        return CLR_INVALID;
    COLORREF old = hdc->textColor;
    hdc->textColor = color;
    VxApplyDCState(hdc);
    return old;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    if (!hdc)
        return CLR_INVALID;
    COLORREF old = hdc->bkColor;
    hdc->bkColor = color;
    VxApplyDCState(hdc);
    return old;
}

int SetBkMode(HDC hdc, int mode)
{
    if (!hdc)
        return 0;
    int old = hdc->bkMode;
    hdc->bkMode = mode;
    VxApplyDCState(hdc);
    return old;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr)
{
    if (!hDC || !hDC->dc || !lprc)
        return 0;
    // Live handles are recognised first. Only then is a value from 1 to 31 read as a system
    // colour, so 6 fills with colour 5.
    HBRUSH b = hbr;
    // The class library passes system colours as COLOR_x + 1.
    if (!VxIsLiveGdi(b) && reinterpret_cast<intptr_t>(hbr) > 0 && reinterpret_cast<intptr_t>(hbr) <= 31)
        b = GetSysColorBrush(static_cast<int>(reinterpret_cast<intptr_t>(hbr)) - 1);
    wxDC& dc = *hDC->dc;
    // The toolkit outlines rectangles with the current pen; without one only the brush fills the
    // area.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(BrushOf(b));
    dc.DrawRectangle(lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top);
    VxApplyDCState(hDC);
    return 1;
}

// Measures with the DC itself if it has a toolkit DC, with a screen DC and the selected font if
// only the toolkit runs, and otherwise reports fixed sizes.
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC lptm)
{
    if (!hdc || !lptm)
        return FALSE;
    *lptm = TEXTMETRIC{};
    wxCoord w = 0, h = 0, descent = 0, ext = 0;
    if (hdc->dc) {
        hdc->dc->GetTextExtent("Xg", &w, &h, &descent, &ext);
        lptm->tmHeight = hdc->dc->GetCharHeight();
        lptm->tmAveCharWidth = hdc->dc->GetTextExtent("x").x;
        lptm->tmMaxCharWidth = hdc->dc->GetTextExtent("W").x;
    } else if (VxToolkitRunning()) {
        wxScreenDC dc;
        if (VxIsLiveGdi(hdc->font))
            dc.SetFont(hdc->font->font);
        dc.GetTextExtent("Xg", &w, &h, &descent, &ext);
        lptm->tmHeight = dc.GetCharHeight();
        lptm->tmAveCharWidth = dc.GetTextExtent("x").x;
        lptm->tmMaxCharWidth = dc.GetTextExtent("W").x;
    } else {
        lptm->tmHeight = 13;
        lptm->tmAveCharWidth = 6;
        lptm->tmMaxCharWidth = 12;
        descent = 3;
    }
    lptm->tmDescent = descent;
    // The ascent is derived from the height so that ascent and descent add up to tmHeight exactly.
    lptm->tmAscent = lptm->tmHeight - descent;
    lptm->tmExternalLeading = ext;
    if (VxIsLiveGdi(hdc->font)) {
        const LOGFONT& lf = hdc->font->lf;
        lptm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
        lptm->tmItalic = lf.lfItalic;
        lptm->tmUnderlined = lf.lfUnderline;
        lptm->tmStruckOut = lf.lfStrikeOut;
        lptm->tmCharSet = lf.lfCharSet;
        lptm->tmPitchAndFamily = static_cast<BYTE>((lf.lfPitchAndFamily & 0xF0) | 0x06);
        // A negative lfHeight is the character height, and what the line needs beyond it is
        // internal leading: a line of 13 with lfHeight -11 gives 2. With other heights the leading
        // comes out as 0.
        int em = lf.lfHeight < 0 ? -lf.lfHeight : lptm->tmHeight;
        lptm->tmInternalLeading = std::max(0, static_cast<int>(lptm->tmHeight) - em);
    }
    lptm->tmFirstChar = 0x20;
    lptm->tmLastChar = 0xFF;
    lptm->tmDefaultChar = 0x1F;
    lptm->tmBreakChar = 0x20;
    lptm->tmDigitizedAspectX = lptm->tmDigitizedAspectY = 96;
    return TRUE;
}

// The answers do not depend on the DC. The 96 pixels an inch must agree with the value used to
// convert font heights, or point sizes computed by callers would not match.
int GetDeviceCaps(HDC, int index)
{
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case HORZRES: return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return GetSystemMetrics(SM_CYSCREEN);
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DI_BITMAP;
    default: return 0;
    }
}

// Makes a new DC on each call, which must be given back with ReleaseDC. A window that is gone or
// has no toolkit window yet gives nullptr.
HDC GetDC(HWND hWnd)
{
    if (!VxIsLive(hWnd) || !hWnd->wx)
        return nullptr;
    return VxNewDC(new wxClientDC(hWnd->wx), true, hWnd);
}

// Frees the HDC together with its toolkit DC, so the handle and any wrapper obtained by
// CDC::FromHandle are invalid afterwards.
int ReleaseDC(HWND, HDC hDC)
{
    if (!hDC)
        return 0;
    VxFreeDC(hDC);
    return 1;
}

// The DC to be compatible with is ignored. The result has nothing to draw on until a bitmap is
// selected, and that selection is also what first pushes the default pen, brush and font.
HDC CreateCompatibleDC(HDC)
{
    if (!VxEnsureToolkit())
        return nullptr;
    auto* h = new HDC__;
    h->memory = std::make_unique<wxMemoryDC>();
    // A second pointer to the object owned by memory, so that drawing code can use dc for every
    // kind of DC.
    h->dc = h->memory.get();
    h->ownsDc = true;
    h->pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    h->brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    h->font = VxDefaultGuiFont();
    return h;
}

BOOL DeleteDC(HDC hdc)
{
    if (!hdc)
        return FALSE;
    VxFreeDC(hdc);
    return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    if (!hdc || !hdc->dc)
        return FALSE;
    // These operations need no source and are done by filling a rectangle. A null source leads
    // here for any operation, which is what CDC::PatBlt uses.
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT || rop == PATINVERT || !hdcSrc) {
        wxDC& dc = *hdc->dc;
        dc.SetPen(*wxTRANSPARENT_PEN);
        if (rop == BLACKNESS) dc.SetBrush(*wxBLACK_BRUSH);
        else if (rop == WHITENESS) dc.SetBrush(*wxWHITE_BRUSH);
        else dc.SetBrush(BrushOf(hdc->brush));
        // The fill is combined with the destination through the drawing function: inversion
        // ignores the brush colour, while PATINVERT mixes it in by exclusive-or.
        dc.SetLogicalFunction(rop == DSTINVERT ? wxINVERT : rop == PATINVERT ? wxXOR : wxCOPY);
        dc.DrawRectangle(x, y, cx, cy);
        VxApplyDCState(hdc);
        return TRUE;
    }
    if (!hdcSrc->dc)
        return FALSE;
    return hdc->dc->Blit(x, y, cx, cy, hdcSrc->dc, x1, y1, RopOf(rop));
}

// Decodes the bitmap, cuts out the source part, scales and mirrors it, and draws the result.
// Negative destination sizes ask for mirroring. Returns the number of source rows, or 0 on
// failure.
int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT, DWORD rop)
{
    if (!hdc || !hdc->dc)
        return 0;
    int w = 0, h = 0;
    wxImage image = VxImageFromDib(lpbmi, lpBits, &w, &h);
    if (!image.IsOk())
        return 0;
    // The old core header cannot express a negative height, so such bitmaps are always bottom-up.
    bool bottomUp = lpbmi->bmiHeader.biSize >= sizeof(BITMAPINFOHEADER) ? lpbmi->bmiHeader.biHeight > 0 : true;
    bool flipX = DestWidth < 0, flipY = DestHeight < 0;
    int sw = std::abs(SrcWidth), sh = std::abs(SrcHeight);
    // Source rows count from the bottom of a bottom-up bitmap.
    int top = bottomUp ? h - ySrc - sh : ySrc;
    // The decoded image starts at the top, so the rows were converted above: in a bottom-up bitmap
    // of 100 rows, ySrc 10 with a height of 20 gives top = 100 - 10 - 20 = 70.
    wxRect src(xSrc, top, sw, sh);
    // GetSubImage needs a rectangle inside the image, so the part beyond its edges is cut off
    // first.
    src.Intersect(wxRect(0, 0, w, h));
    if (src.IsEmpty())
        return 0;
    wxImage part = image.GetSubImage(src);
    int dw = std::abs(DestWidth), dh = std::abs(DestHeight);
    // Scaling is skipped when the sizes agree, which keeps the pixels exact. The toolkit needs at
    // least one pixel each way, hence the lower limit.
    if (dw != part.GetWidth() || dh != part.GetHeight())
        part.Rescale(std::max(1, dw), std::max(1, dh),
                     hdc->stretchMode == HALFTONE ? wxIMAGE_QUALITY_HIGH : wxIMAGE_QUALITY_NORMAL);
    if (flipX)
        part = part.Mirror(true);
    if (flipY)
        part = part.Mirror(false);
    // With a negative size the origin names the far edge: xDest 100 and a width of -40 cover 60 to
    // 100, so drawing starts at 60.
    int dx = flipX ? xDest + DestWidth : xDest;
    int dy = flipY ? yDest + DestHeight : yDest;
    wxBitmap bmp(part);
    wxMemoryDC mem(bmp);
    hdc->dc->Blit(dx, dy, part.GetWidth(), part.GetHeight(), &mem, 0, 0, RopOf(rop));
    return sh;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan, UINT cLines,
                      const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse)
{
    (void)StartScan;
    (void)cLines;
    // Source and destination have the same size, so nothing is scaled. The scan line arguments are
    // not used: lpvBits has to hold the complete bitmap.
    return StretchDIBits(hdc, xDest, yDest, static_cast<int>(w), static_cast<int>(h), xSrc, ySrc, static_cast<int>(w),
                         static_cast<int>(h), lpvBits, lpbmi, ColorUse, SRCCOPY);
}

BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon)
{
    if (!hDC || !hDC->dc || !hIcon)
        return FALSE;
    // An icon without a picture draws nothing and still counts as a success.
    if (hIcon->bitmap.IsOk())
        hDC->dc->DrawBitmap(hIcon->bitmap, X, Y, true);
    return TRUE;
}

// Draws or measures text in a rectangle and returns its height. With DT_CALCRECT nothing is drawn
// and lprc is adjusted to fit the text.
int DrawText(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    if (!hdc || !lpchText || !lprc)
        return 0;
    // A negative count means the text ends at its null.
    std::string text = cchText < 0 ? std::string(lpchText) : std::string(lpchText, static_cast<size_t>(cchText));
    std::unique_ptr<wxScreenDC> screen;
    wxDC* dc = hdc->dc;
    // A DC without a toolkit DC borrows the screen's, with its own font set, so that text can
    // still be measured.
    if (!dc) {
        if (!VxEnsureToolkit())
            return 0;
        screen = std::make_unique<wxScreenDC>();
        dc = screen.get();
        if (VxIsLiveGdi(hdc->font))
            dc->SetFont(hdc->font->font);
    }
    wxRect rc(lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top);
    if (format & DT_CALCRECT) {
        // The rectangle grows or shrinks to the text: one line's width, or the broken lines.
        int widest = 0;
        // Text that is not to be wrapped gets a practically unlimited width. DT_SINGLELINE
        // overrides DT_WORDBREAK here just as it does in VxDrawText.
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE))
            rc.width = 0x3FFFFFFF;
        int height = VxDrawText(*dc, text, rc, format);
        std::string plain;
        bool prefix = !(format & DT_NOPREFIX);
        // Removes the marks by the same rule as VxDrawText; if the two differed, the width would
        // include characters that are not drawn.
        for (size_t i = 0; i < text.size(); ++i) {
            if (prefix && text[i] == '&') {
                if (i + 1 < text.size() && text[i + 1] == '&')
                    plain += '&', ++i;
                continue;
            }
            plain += text[i];
        }
        size_t start = 0;
        for (;;) {
            size_t nl = (format & DT_SINGLELINE) ? std::string::npos : plain.find('\n', start);
            std::string line = plain.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            // The carriage return of a line end is not drawn and must not add to the width.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            widest = std::max(widest, static_cast<int>(dc->GetTextExtent(VxW(line)).x));
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
        // The lines were measured unbroken, but wrapped text gets no wider than the rectangle it
        // was given.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
            widest = std::min(widest, static_cast<int>(lprc->right - lprc->left));
        lprc->right = lprc->left + widest;
        lprc->bottom = lprc->top + height;
        return height;
    }
    return VxDrawText(*dc, text, rc, format);
}

BOOL TextOut(HDC hdc, int x, int y, LPCSTR lpString, int c)
{
    if (!hdc || !hdc->dc || !lpString)
        return FALSE;
    std::string text(lpString, static_cast<size_t>(std::max(0, c)));
    VxApplyDCState(hdc);
    wxString w = VxW(text);
    int tx = x, ty = y;
    wxSize ext = hdc->dc->GetTextExtent(w);
    // TA_CENTER includes the bit of TA_RIGHT, so all of its bits are compared and it is tested
    // first. TA_BASELINE and TA_BOTTOM are related in the same way below.
    if ((hdc->textAlign & TA_CENTER) == TA_CENTER)
        tx -= ext.x / 2;
    else if (hdc->textAlign & TA_RIGHT)
        tx -= ext.x;
    if ((hdc->textAlign & TA_BASELINE) == TA_BASELINE) {
        wxCoord w2, h2, d2;
        hdc->dc->GetTextExtent(w, &w2, &h2, &d2);
        // Moves the text up by its ascent, so that the baseline rather than the top edge falls on
        // y.
        ty -= h2 - d2;
    } else if (hdc->textAlign & TA_BOTTOM) {
        ty -= ext.y;
    }
    hdc->dc->DrawText(w, tx, ty);
    if (hdc->textAlign & TA_UPDATECP)
        hdc->pos.x = tx + ext.x;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The class library's drawing objects

IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject::~CGdiObject()
{
    // Deletes the handle if this object owns it. The temporary wrapper made by FromHandle does not
    // own its object, and a handle that is no longer registered is skipped.
    if (VxGdiObject* o = VxGdi(m_hObject))
        if (o->pTemp != this)
            DeleteObject();
}

HGDIOBJ CGdiObject::GetSafeHandle() const
{
    // May be called through a null pointer. The compiler takes this to be non-null and could drop
    // a plain test; reading it through a volatile copy keeps the test in place.
    const void* volatile self = this;
    return self ? m_hObject : nullptr;
}

// Each object has at most one temporary wrapper, made on first request and deleted with the
// object. The pointer must not be deleted by the caller nor kept beyond the object's life.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ hObject)
{
    VxGdiObject* o = VxGdi(hObject);
    if (!o)
        return nullptr;
    if (!o->pTemp) {
        // The wrapper's class has to match the kind, because CDC casts the result to CPen, CBrush
        // and so on without a check.
        switch (o->kind) {
        case VX_GDI_PEN: o->pTemp = new CPen; break;
        case VX_GDI_BRUSH: o->pTemp = new CBrush; break;
        case VX_GDI_FONT: o->pTemp = new CFont; break;
        case VX_GDI_BITMAP: o->pTemp = new CBitmap; break;
        case VX_GDI_PALETTE: o->pTemp = new CPalette; break;
        case VX_GDI_RGN: o->pTemp = new CRgn; break;
        }
        o->pTemp->m_hObject = hObject;
    }
    return o->pTemp;
}

// Takes only live handles. The handle held before is overwritten, not deleted, so it has to be
// detached or deleted first.
BOOL CGdiObject::Attach(HGDIOBJ hObject)
{
    if (!VxIsLiveGdi(hObject))
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // The handle is given up before the deletion, so this object holds none whatever the outcome.
    HGDIOBJ h = Detach();
    return ::DeleteObject(h);
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const { return ::GetObject(m_hObject, nCount, lpObject); }

// The handle is shared, but the destructor needs no exception for it, as deleting a stock object
// has no effect.
BOOL CGdiObject::CreateStockObject(int nIndex)
{
    m_hObject = ::GetStockObject(nIndex);
    return m_hObject != nullptr;
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // As in the other create functions, whatever was held before is deleted first, so one object
    // can be created repeatedly.
    DeleteObject();
    m_hObject = ::CreatePen(nPenStyle, nWidth, crColor);
    return m_hObject != nullptr;
}

BOOL CPen::CreatePenIndirect(LOGPEN* lpLogPen)
{
    return lpLogPen && CreatePen(static_cast<int>(lpLogPen->lopnStyle), lpLogPen->lopnWidth.x, lpLogPen->lopnColor);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    DeleteObject();
    m_hObject = ::CreateSolidBrush(crColor);
    return m_hObject != nullptr;
}

// The colour is looked up once; the brush does not follow later changes of the system colours.
BOOL CBrush::CreateSysColorBrush(int nIndex) { return CreateSolidBrush(GetSysColor(nIndex)); }

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush)
{
    // Checked before the old brush is deleted, so a null argument leaves the object as it was.
    if (!lpLogBrush)
        return FALSE;
    DeleteObject();
    m_hObject = NewBrush(static_cast<int>(lpLogBrush->lbStyle), lpLogBrush->lbColor);
    return TRUE;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lpLogFont)
{
    DeleteObject();
    m_hObject = ::CreateFontIndirect(lpLogFont);
    return m_hObject != nullptr;
}

// Width, escapement and orientation are stored and can be read back with GetObject, but VxMakeFont
// does not use them, so they do not affect what is drawn.
BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename)
{
    LOGFONT lf{};
    lf.lfHeight = nHeight;
    lf.lfWidth = nWidth;
    lf.lfEscapement = nEscapement;
    lf.lfOrientation = nOrientation;
    lf.lfWeight = nWeight;
    lf.lfItalic = bItalic;
    lf.lfUnderline = bUnderline;
    lf.lfStrikeOut = cStrikeOut;
    lf.lfCharSet = nCharSet;
    lf.lfOutPrecision = nOutPrecision;
    lf.lfClipPrecision = nClipPrecision;
    lf.lfQuality = nQuality;
    lf.lfPitchAndFamily = nPitchAndFamily;
    if (lpszFacename)
        std::strncpy(lf.lfFaceName, lpszFacename, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC*)
{
    LOGFONT lf{};
    // The size is in tenths of a point, hence 720 instead of 72: 80 gives 80 * 96 / 720 = 10.67,
    // rounded to a character height of 11.
    lf.lfHeight = -MulDiv(nPointSize, 96, 720);
    lf.lfWeight = FW_NORMAL;
    if (lpszFaceName)
        std::strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCE(nIDResource)); }

BOOL CBitmap::LoadBitmap(LPCTSTR lpszResourceName)
{
    DeleteObject();
    m_hObject = ::LoadBitmap(AfxFindResourceHandle(lpszResourceName, RT_BITMAP), lpszResourceName);
    return m_hObject != nullptr;
}

// The system's own bitmaps are not provided; the bitmap held so far stays in place.
BOOL CBitmap::LoadOEMBitmap(UINT) { return FALSE; }

// Builds a bitmap from raw pixels given from the top row down. Without pixels, or with a depth
// other than 1, 24 or 32 bits, the result is a black picture of the requested size.
BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    DeleteObject();
    if (!VxEnsureToolkit() || nWidth <= 0 || nHeight <= 0 || nPlanes != 1)
        return FALSE;
    wxImage image(nWidth, nHeight);
    if (lpBits && (nBitcount == 1 || nBitcount == 24 || nBitcount == 32)) {
        const BYTE* p = static_cast<const BYTE*>(lpBits);
        // Rows here are padded to 16 bits, not to 32 as in a device-independent bitmap: 10 pixels
        // of 1 bit take 2 bytes.
        int stride = ((nWidth * static_cast<int>(nBitcount) + 15) / 16) * 2;
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x) {
                const BYTE* row = p + static_cast<size_t>(y) * stride;
                BYTE r, g, b;
                if (nBitcount == 1) {
                    // The leftmost pixel is the highest bit of the byte; a set bit becomes white.
                    bool on = (row[x / 8] >> (7 - x % 8)) & 1;
                    r = g = b = on ? 255 : 0;
                } else {
                    int bytes = static_cast<int>(nBitcount) / 8;
                    // Pixels are stored blue first. At 32 bits the fourth byte is skipped by the
                    // step and otherwise ignored.
                    b = row[x * bytes];
                    g = row[x * bytes + 1];
                    r = row[x * bytes + 2];
                }
                image.SetRGB(x, y, r, g, b);
            }
    }
    m_hObject = NewBitmap(wxBitmap(image));
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    DeleteObject();
    m_hObject = ::CreateCompatibleBitmap(pDC ? pDC->m_hDC : nullptr, nWidth, nHeight);
    return m_hObject != nullptr;
}

CSize CBitmap::GetBitmapDimension() const
{
    auto* b = static_cast<HBITMAP__*>(VxGdi(m_hObject));
    if (!b || !b->bitmap.IsOk())
        return CSize(0, 0);
    return CSize(b->bitmap.GetWidth(), b->bitmap.GetHeight());
}

BOOL CPalette::CreatePalette(LPLOGPALETTE lpLogPalette)
{
    DeleteObject();
    m_hObject = ::CreatePalette(lpLogPalette);
    return m_hObject != nullptr;
}

// Builds a cube of 6 levels for each channel, 216 colours in steps of 51 from 0 to 255. A colour
// stands at r * 36 + g * 6 + b, so pure red (5, 0, 0) is entry 180.
BOOL CPalette::CreateHalftonePalette(CDC*)
{
    // LOGPALETTE already includes one entry, so 255 more make room for 256. The buffer can go at
    // the end because the palette copies its entries.
    std::vector<BYTE> buf(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 216;
    int i = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                lp->palPalEntry[i++] = PALETTEENTRY{static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0};
    return CreatePalette(lp);
}

int CPalette::GetEntryCount()
{
    auto* p = static_cast<HPALETTE__*>(VxGdi(m_hObject));
    return p ? static_cast<int>(p->entries.size()) : 0;
}

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, PALETTEENTRY* lpPaletteColors) const
{
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

// Overwrites existing entries and returns how many were changed. The palette never grows: entries
// beyond its end are ignored.
UINT CPalette::SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, const PALETTEENTRY* lpPaletteColors)
{
    auto* p = static_cast<HPALETTE__*>(VxGdi(m_hObject));
    if (!p || !lpPaletteColors)
        return 0;
    UINT n = 0;
    for (UINT i = nStartIndex; i < p->entries.size() && n < nNumEntries; ++i, ++n)
        p->entries[i] = lpPaletteColors[n];
    return n;
}

// Finds the entry with the smallest squared distance in red, green and blue. In the 216-colour
// cube, a grey of 128 lies 26 from level 102 and 25 from level 153, so the answer is 3 * 36 + 3 *
// 6 + 3 = 129.
UINT CPalette::GetNearestPaletteIndex(COLORREF crColor) const
{
    auto* p = static_cast<HPALETTE__*>(VxGdi(m_hObject));
    if (!p || p->entries.empty())
        return CLR_INVALID;
    UINT best = 0;
    long bestD = -1;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        long dr = p->entries[i].peRed - GetRValue(crColor);
        long dg = p->entries[i].peGreen - GetGValue(crColor);
        long db = p->entries[i].peBlue - GetBValue(crColor);
        long d = dr * dr + dg * dg + db * db;
        // A negative bestD means nothing has been compared yet. The strict comparison lets the
        // first of several equally close entries win.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2)
{
    DeleteObject();
    auto* r = new HRGN__;
    // A region is just this one rectangle; the corners are stored as given, without sorting them.
    r->rect = RECT{x1, y1, x2, y2};
    VxRegisterGdi(r);
    m_hObject = r;
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) { return lpRect && CreateRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }

// ---------------------------------------------------------------------------------------------
// CDC

IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CDC::~CDC()
{
    // Also releases the DCs of CClientDC and CWindowDC. Wrappers that merely refer to a DC do not
    // own it and leave it alone.
    if (m_hDC && m_bOwnsHandle)
        DeleteDC();
}

HDC CDC::GetSafeHdc() const
{
    const void* volatile self = this;
    return self ? m_hDC : nullptr;
}

// Returns the one temporary wrapper of the DC. VxFreeDC deletes it, so it must not be used after
// the DC is released.
CDC* CDC::FromHandle(HDC hDC)
{
    if (!hDC)
        return nullptr;
    if (!hDC->pTemp) {
        hDC->pTemp = new CDC;
        hDC->pTemp->m_hDC = hDC;
        hDC->pTemp->m_hAttribDC = hDC;
    }
    return hDC->pTemp;
}

// Takes ownership: the destructor will free the DC unless Detach is called first.
BOOL CDC::Attach(HDC hDC)
{
    m_hDC = m_hAttribDC = hDC;
    m_bOwnsHandle = true;
    return hDC != nullptr;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    m_bOwnsHandle = false;
    return h;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    HDC h = m_hDC;
    m_hDC = m_hAttribDC = nullptr;
    // VxFreeDC deletes the wrapper it finds on the DC. Unhooking it first keeps this object from
    // being deleted in the middle of its own call.
    if (h->pTemp == this)
        h->pTemp = nullptr;
    VxFreeDC(h);
    return TRUE;
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    HDC h = ::CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr);
    if (!h)
        return FALSE;
    return Attach(h);
}

CWnd* CDC::GetWindow() const { return m_hDC ? CWnd::FromHandle(m_hDC->hWnd) : nullptr; }

// Pushes the state on the DC's stack and returns the new depth, so the first save gives 1.
// RestoreDC takes that number to come back to this state.
int CDC::SaveDC()
{
    if (!m_hDC)
        return 0;
    HDC h = m_hDC;
    // The drawing mode, stretch mode, text alignment, map mode and current position are not in the
    // record and keep their values across RestoreDC.
    h->saved.push_back(HDC__::Saved{h->pen, h->brush, h->font, h->textColor, h->bkColor, h->bkMode, h->viewportOrg,
                                    h->windowOrg, h->clipped, h->clip});
    return static_cast<int>(h->saved.size());
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    if (!m_hDC || m_hDC->saved.empty())
        return FALSE;
    HDC h = m_hDC;
    // Negative numbers count back from the latest save, positive ones name a depth: with three
    // saves, -1 gives index 2 and 1 gives index 0. Zero and numbers too far back wrap to a huge
    // index and fail the next test.
    size_t index = nSavedDC < 0 ? h->saved.size() + static_cast<size_t>(nSavedDC) : static_cast<size_t>(nSavedDC) - 1;
    if (index >= h->saved.size())
        return FALSE;
    // Copied out because the following line removes this entry along with all later ones.
    HDC__::Saved s = h->saved[index];
    h->saved.resize(index);
    h->pen = s.pen;
    h->brush = s.brush;
    h->font = s.font;
    h->textColor = s.text;
    h->bkColor = s.bk;
    h->bkMode = s.bkMode;
    h->viewportOrg = s.vo;
    h->windowOrg = s.wo;
    h->clipped = s.clipped;
    h->clip = s.clip;
    // VxApplyDCState does not cover clipping, so the restored clip is set on the toolkit DC here.
    if (h->dc) {
        h->dc->DestroyClippingRegion();
        if (h->clipped)
            h->dc->SetClippingRegion(h->clip.left, h->clip.top, h->clip.right - h->clip.left, h->clip.bottom - h->clip.top);
    }
    VxApplyDCState(h);
    return TRUE;
}

int CDC::GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hDC, nIndex); }

CGdiObject* CDC::SelectStockObject(int nIndex) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(nIndex))); }
// The cast holds because the previous object returned is of the same kind, and FromHandle wraps a
// pen in a CPen. A null argument selects nothing and returns nullptr. The overloads below work
// alike.
CPen* CDC::SelectObject(CPen* pPen) { return static_cast<CPen*>(CGdiObject::FromHandle(::SelectObject(m_hDC, pPen ? pPen->m_hObject : nullptr))); }
CBrush* CDC::SelectObject(CBrush* pBrush) { return static_cast<CBrush*>(CGdiObject::FromHandle(::SelectObject(m_hDC, pBrush ? pBrush->m_hObject : nullptr))); }
CFont* CDC::SelectObject(CFont* pFont) { return static_cast<CFont*>(CGdiObject::FromHandle(::SelectObject(m_hDC, pFont ? pFont->m_hObject : nullptr))); }
CBitmap* CDC::SelectObject(CBitmap* pBitmap) { return static_cast<CBitmap*>(CGdiObject::FromHandle(::SelectObject(m_hDC, pBitmap ? pBitmap->m_hObject : nullptr))); }
// For a region the free function returns a region code in place of a handle, so it is turned back
// into a number rather than wrapped.
int CDC::SelectObject(CRgn* pRgn) { return static_cast<int>(reinterpret_cast<intptr_t>(::SelectObject(m_hDC, pRgn ? pRgn->m_hObject : nullptr))); }
CGdiObject* CDC::SelectObject(CGdiObject* pObject) { return CGdiObject::FromHandle(::SelectObject(m_hDC, pObject ? pObject->m_hObject : nullptr)); }
CPen* CDC::GetCurrentPen() const { return m_hDC ? CPen::FromHandle(m_hDC->pen) : nullptr; }
CBrush* CDC::GetCurrentBrush() const { return m_hDC ? CBrush::FromHandle(m_hDC->brush) : nullptr; }
CFont* CDC::GetCurrentFont() const { return m_hDC ? CFont::FromHandle(m_hDC->font) : nullptr; }
CBitmap* CDC::GetCurrentBitmap() const { return m_hDC ? CBitmap::FromHandle(m_hDC->bitmap) : nullptr; }

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground)
{
    return CPalette::FromHandle(::SelectPalette(m_hDC, pPalette ? static_cast<HPALETTE>(pPalette->m_hObject) : nullptr, bForceBackground));
}
UINT CDC::RealizePalette() { return ::RealizePalette(m_hDC); }

COLORREF CDC::GetTextColor() const { return m_hDC ? m_hDC->textColor : CLR_INVALID; }
COLORREF CDC::SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
COLORREF CDC::GetBkColor() const { return m_hDC ? m_hDC->bkColor : CLR_INVALID; }
COLORREF CDC::SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
int CDC::GetBkMode() const { return m_hDC ? m_hDC->bkMode : 0; }
int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
int CDC::SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
int CDC::GetStretchBltMode() const { return m_hDC ? m_hDC->stretchMode : 0; }
int CDC::SetROP2(int nDrawMode)
{
    if (!m_hDC)
        return 0;
    int old = m_hDC->rop2;
    m_hDC->rop2 = nDrawMode;
    VxApplyDCState(m_hDC);
    return old;
}
// Only recorded; TextOut reads it when it places the text.
UINT CDC::SetTextAlign(UINT nFlags)
{
    if (!m_hDC)
        return 0;
    UINT old = m_hDC->textAlign;
    m_hDC->textAlign = nFlags;
    return old;
}
UINT CDC::GetTextAlign() const { return m_hDC ? m_hDC->textAlign : 0; }

int CDC::GetMapMode() const { return m_hDC ? m_hDC->mapMode : 0; }
// The mode is remembered and reported but changes no coordinates: the conversions below only shift
// by the origins.
int CDC::SetMapMode(int nMapMode)
{
    if (!m_hDC)
        return 0;
    int old = m_hDC->mapMode;
    m_hDC->mapMode = nMapMode;
    return old;
}
CPoint CDC::GetViewportOrg() const { return m_hDC ? CPoint(m_hDC->viewportOrg) : CPoint(); }
CPoint CDC::SetViewportOrg(int x, int y)
{
    if (!m_hDC)
        return CPoint();
    CPoint old(m_hDC->viewportOrg);
    m_hDC->viewportOrg = POINT{x, y};
    VxApplyDCState(m_hDC);
    return old;
}
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    CPoint old = GetViewportOrg();
    SetViewportOrg(old.x + nWidth, old.y + nHeight);
    return old;
}
CPoint CDC::GetWindowOrg() const { return m_hDC ? CPoint(m_hDC->windowOrg) : CPoint(); }
CPoint CDC::SetWindowOrg(int x, int y)
{
    if (!m_hDC)
        return CPoint();
    CPoint old(m_hDC->windowOrg);
    m_hDC->windowOrg = POINT{x, y};
    VxApplyDCState(m_hDC);
    return old;
}
// Device to logical is a shift by windowOrg - viewportOrg: with a viewport origin of (10, 20) and
// a window origin of 0, (15, 25) becomes (5, 5). There is no scaling.
void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const
{
    if (!m_hDC)
        return;
    for (int i = 0; i < nCount; ++i) {
        lpPoints[i].x += m_hDC->windowOrg.x - m_hDC->viewportOrg.x;
        lpPoints[i].y += m_hDC->windowOrg.y - m_hDC->viewportOrg.y;
    }
}
// Treats the rectangle as two points, left/top and right/bottom, which matches its layout in
// memory.
void CDC::DPtoLP(LPRECT lpRect) const { DPtoLP(reinterpret_cast<LPPOINT>(lpRect), 2); }
void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const
{
    if (!m_hDC)
        return;
    for (int i = 0; i < nCount; ++i) {
        lpPoints[i].x += m_hDC->viewportOrg.x - m_hDC->windowOrg.x;
        lpPoints[i].y += m_hDC->viewportOrg.y - m_hDC->windowOrg.y;
    }
}
void CDC::LPtoDP(LPRECT lpRect) const { LPtoDP(reinterpret_cast<LPPOINT>(lpRect), 2); }

// Narrows the recorded clip and sets it on the toolkit DC. Returns 1 if nothing is left to draw in
// and 2 for a rectangle.
int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    if (!m_hDC)
        return 0;
    RECT r{x1, y1, x2, y2};
    if (m_hDC->clipped)
        ::IntersectRect(&r, &r, &m_hDC->clip);
    m_hDC->clipped = true;
    m_hDC->clip = r;
    if (m_hDC->dc) {
        // The toolkit intersects a new clip with the current one, so the old one is removed before
        // the result is set.
        m_hDC->dc->DestroyClippingRegion();
        m_hDC->dc->SetClippingRegion(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    return IsRectEmpty(&r) ? 1 : 2;
}

int CDC::SelectClipRgn(CRgn* pRgn)
{
    if (!m_hDC)
        return 0;
    // A null region lifts the clipping altogether.
    if (!pRgn) {
        m_hDC->clipped = false;
        if (m_hDC->dc)
            m_hDC->dc->DestroyClippingRegion();
        return 2;
    }
    return SelectObject(pRgn);
}

int CDC::GetClipBox(LPRECT lpRect) const
{
    if (!m_hDC || !lpRect)
        return 0;
    // The recorded clip comes first, then the window's client area, then the size of the drawing
    // surface.
    if (m_hDC->clipped) {
        *lpRect = m_hDC->clip;
    } else if (m_hDC->hWnd) {
        ::GetClientRect(m_hDC->hWnd, lpRect);
    } else if (m_hDC->dc) {
        wxSize s = m_hDC->dc->GetSize();
        *lpRect = RECT{0, 0, s.x, s.y};
    }
    DPtoLP(lpRect);
    return 2;
}

CPoint CDC::GetCurrentPosition() const { return m_hDC ? CPoint(m_hDC->pos) : CPoint(); }
CPoint CDC::MoveTo(int x, int y)
{
    if (!m_hDC)
        return CPoint();
    CPoint old(m_hDC->pos);
    // Nothing is drawn; LineTo starts from this position.
    m_hDC->pos = POINT{x, y};
    return old;
}
BOOL CDC::LineTo(int x, int y)
{
    if (!m_hDC || !m_hDC->dc)
        return FALSE;
    VxApplyDCState(m_hDC);
    m_hDC->dc->DrawLine(m_hDC->pos.x, m_hDC->pos.y, x, y);
    // The end of this line is the start of the next, so successive calls draw a connected path.
    m_hDC->pos = POINT{x, y};
    return TRUE;
}
BOOL CDC::Polyline(const POINT* lpPoints, int nCount)
{
    if (!m_hDC || !m_hDC->dc || nCount < 2)
        return FALSE;
    VxApplyDCState(m_hDC);
    std::vector<wxPoint> pts;
    for (int i = 0; i < nCount; ++i)
        pts.emplace_back(lpPoints[i].x, lpPoints[i].y);
    m_hDC->dc->DrawLines(static_cast<int>(pts.size()), pts.data());
    return TRUE;
}
BOOL CDC::Polygon(const POINT* lpPoints, int nCount)
{
    if (!m_hDC || !m_hDC->dc || nCount < 2)
        return FALSE;
    VxApplyDCState(m_hDC);
    std::vector<wxPoint> pts;
    for (int i = 0; i < nCount; ++i)
        pts.emplace_back(lpPoints[i].x, lpPoints[i].y);
    m_hDC->dc->DrawPolygon(static_cast<int>(pts.size()), pts.data());
    return TRUE;
}
BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    if (!m_hDC || !m_hDC->dc)
        return FALSE;
    VxApplyDCState(m_hDC);
    // x2 and y2 lie just outside the figure: corners (2, 2) and (10, 10) cover 8 by 8 pixels.
    m_hDC->dc->DrawRectangle(x1, y1, x2 - x1, y2 - y1);
    return TRUE;
}
BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    if (!m_hDC || !m_hDC->dc)
        return FALSE;
    VxApplyDCState(m_hDC);
    m_hDC->dc->DrawEllipse(x1, y1, x2 - x1, y2 - y1);
    return TRUE;
}
BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    if (!m_hDC || !m_hDC->dc)
        return FALSE;
    VxApplyDCState(m_hDC);
    // x3 and y3 are the full width and height of the corner ellipse, while the toolkit takes a
    // single radius, so half the smaller one is used: 8 and 12 give a radius of 4.
    m_hDC->dc->DrawRoundedRectangle(x1, y1, x2 - x1, y2 - y1, std::min(x3, y3) / 2.0);
    return TRUE;
}
void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) { ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr); }
// Draws a one-pixel outline in the brush's colour, or in black without a valid brush, and leaves
// the inside untouched.
void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    if (!m_hDC || !m_hDC->dc || !lpRect)
        return;
    auto* b = static_cast<HBRUSH__*>(VxGdi(pBrush ? pBrush->m_hObject : nullptr));
    wxDC& dc = *m_hDC->dc;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(b ? VxColour(b->color) : *wxBLACK));
    dc.DrawRectangle(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    VxApplyDCState(m_hDC);
}
void CDC::InvertRect(LPCRECT lpRect)
{
    if (!m_hDC || !m_hDC->dc || !lpRect)
        return;
    wxDC& dc = *m_hDC->dc;
    dc.SetLogicalFunction(wxINVERT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    // Inversion ignores the brush's colour, but the brush has to be a visible one for the area to
    // be painted. Inverting the same rectangle twice restores it.
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    VxApplyDCState(m_hDC);
}
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    if (lpRect)
        FillSolidRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clr);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    if (!m_hDC || !m_hDC->dc)
        return;
    wxDC& dc = *m_hDC->dc;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(VxColour(clr)));
    dc.DrawRectangle(x, y, cx, cy);
    // The system's helper leaves the colour as the background colour.
    m_hDC->bkColor = clr;
    // Pushes the new background colour and also replaces the temporary pen and brush.
    VxApplyDCState(m_hDC);
}
void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    if (lpRect)
        Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, clrTopLeft, clrBottomRight);
}
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight)
{
    // The top line stops one pixel before the right edge and the left line one pixel before the
    // bottom, leaving those corners to the second colour.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx, y, -1, cy, clrBottomRight);
    FillSolidRect(x, y + cy, cx, -1, clrBottomRight);
}
BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags)
{
    if (!lpRect)
        return FALSE;
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF dark = GetSysColor(COLOR_3DDKSHADOW), face = GetSysColor(COLOR_3DLIGHT);
    // All drawing works on this copy, so the caller's rectangle is not changed.
    CRect r(*lpRect);
    // Draws one ring, limited to the sides named in nFlags, and then shrinks r. The outer ring
    // must therefore be drawn before the inner one.
    auto edge = [&](COLORREF tl, COLORREF br) {
        if (nFlags & BF_TOP) FillSolidRect(r.left, r.top, r.Width(), 1, tl);
        if (nFlags & BF_LEFT) FillSolidRect(r.left, r.top, 1, r.Height(), tl);
        if (nFlags & BF_BOTTOM) FillSolidRect(r.left, r.bottom - 1, r.Width(), 1, br);
        if (nFlags & BF_RIGHT) FillSolidRect(r.right - 1, r.top, 1, r.Height(), br);
        r.DeflateRect(1, 1);
    };
    if (nEdge & BDR_RAISEDOUTER) edge(face, dark);
    else if (nEdge & BDR_SUNKENOUTER) edge(shadow, light);
    if (nEdge & BDR_RAISEDINNER) edge(light, shadow);
    else if (nEdge & BDR_SUNKENINNER) edge(dark, face);
    return TRUE;
}
void CDC::DrawFocusRect(LPCRECT lpRect)
{
    if (!m_hDC || !m_hDC->dc || !lpRect)
        return;
    wxDC& dc = *m_hDC->dc;
    // Drawn by exclusive-or, so a second call with the same rectangle removes the frame again.
    dc.SetLogicalFunction(wxXOR);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    VxApplyDCState(m_hDC);
}
BOOL CDC::DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor)
{
    if (!m_hDC || !m_hDC->dc)
        return CLR_INVALID;
    // The toolkit draws points with the pen, so a pen of the wanted colour is set for this one
    // point and the DC's own is restored afterwards.
    m_hDC->dc->SetPen(wxPen(VxColour(crColor)));
    m_hDC->dc->DrawPoint(x, y);
    VxApplyDCState(m_hDC);
    return crColor;
}
COLORREF CDC::GetPixel(int x, int y) const
{
    if (!m_hDC || !m_hDC->dc)
        return CLR_INVALID;
    wxColour c;
    if (!m_hDC->dc->GetPixel(x, y, &c))
        return CLR_INVALID;
    return VxRGB(c);
}
// The null source sends BitBlt down its fill branch, which uses the DC's brush.
BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) { return ::BitBlt(m_hDC, x, y, nWidth, nHeight, nullptr, 0, 0, dwRop); }
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}
BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    if (!m_hDC || !m_hDC->dc || !pSrcDC || !pSrcDC->m_hDC || !pSrcDC->m_hDC->dc)
        return FALSE;
    // Both DCs need a toolkit DC. The recorded stretch mode is not consulted here, and an
    // operation without a translation in RopOf copies.
    return m_hDC->dc->StretchBlit(x, y, nWidth, nHeight, pSrcDC->m_hDC->dc, xSrc, ySrc, nSrcWidth, nSrcHeight, RopOf(dwRop));
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) { return ::TextOut(m_hDC, x, y, lpszString, nCount); }

// Optionally fills a rectangle behind the text and clips the text to a rectangle. The
// per-character distances are ignored.
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCTSTR lpszString, UINT nCount, LPINT)
{
    if (!m_hDC || !m_hDC->dc)
        return FALSE;
    // The fill has to come before the text, or it would cover it.
    if ((nOptions & ETO_OPAQUE) && lpRect)
        FillSolidRect(lpRect, m_hDC->bkColor);
    if ((nOptions & ETO_CLIPPED) && lpRect)
        m_hDC->dc->SetClippingRegion(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top);
    BOOL ok = TextOut(x, y, lpszString, static_cast<int>(nCount));
    if ((nOptions & ETO_CLIPPED) && lpRect) {
        // This removes every clip from the toolkit DC, including the DC's own, so the recorded one
        // is set again.
        m_hDC->dc->DestroyClippingRegion();
        if (m_hDC->clipped)
            m_hDC->dc->SetClippingRegion(m_hDC->clip.left, m_hDC->clip.top, m_hDC->clip.right - m_hDC->clip.left,
                                         m_hDC->clip.bottom - m_hDC->clip.top);
    }
    return ok;
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
{
    if (!m_hDC)
        return 0;
    // The free function draws with whatever the toolkit DC currently holds, so the recorded font
    // and colours are pushed first.
    VxApplyDCState(m_hDC);
    return ::DrawText(m_hDC, lpszString, nCount, lpRect, nFormat);
}

// The height is that of a line in the current font, not of the given characters, so empty text has
// width 0 but still a full line height.
CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    if (!m_hDC || !lpszString)
        return CSize(0, 0);
    std::string text(lpszString, static_cast<size_t>(std::max(0, nCount)));
    if (m_hDC->dc) {
        VxApplyDCState(m_hDC);
        wxCoord w = 0, h = 0;
        m_hDC->dc->GetTextExtent(VxW(text), &w, &h);
        return CSize(w, m_hDC->dc->GetCharHeight());
    }
    // Without the toolkit each byte counts as 6 pixels and a line as 13, the same figures
    // GetTextMetrics reports then: "abcd" measures 24 by 13.
    if (!VxToolkitRunning())
        return CSize(static_cast<int>(text.size()) * 6, 13);
    wxScreenDC dc;
    if (VxIsLiveGdi(m_hDC->font))
        dc.SetFont(m_hDC->font->font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(VxW(text), &w, &h);
    return CSize(w, dc.GetCharHeight());
}

// Measures text with tabs. One tab position is the distance between evenly spaced stops, several
// are a list of stops, and with none the stops are eight widths of "x" apart.
CSize CDC::GetTabbedTextExtent(LPCTSTR lpszString, int nCount, int nTabPositions, LPINT lpnTabStopPositions) const
{
    CSize total(0, 0);
    if (!lpszString)
        return total;
    std::string text(lpszString, static_cast<size_t>(std::max(0, nCount)));
    int tab = (nTabPositions == 1 && lpnTabStopPositions) ? lpnTabStopPositions[0] : GetTextExtent("x", 1).cx * 8;
    size_t start = 0;
    int x = 0;
    for (;;) {
        size_t t = text.find('\t', start);
        std::string part = text.substr(start, t == std::string::npos ? std::string::npos : t - start);
        CSize s = GetTextExtent(part.c_str(), static_cast<int>(part.size()));
        x += s.cx;
        total.cy = std::max<LONG>(total.cy, s.cy);
        if (t == std::string::npos)
            break;
        // With a list, the first stop to the right of the text is taken, which presumes ascending
        // order: with 40 and 100, text ending at 50 moves to 100.
        int next = -1;
        if (nTabPositions > 1 && lpnTabStopPositions)
            for (int i = 0; i < nTabPositions; ++i)
                if (lpnTabStopPositions[i] > x) {
                    next = lpnTabStopPositions[i];
                    break;
                }
        // Past the last listed stop, or without a list, the next multiple of the regular distance
        // is used: with 48, x = 50 goes to 96. A distance that is not positive leaves x in place
        // and avoids dividing by zero.
        x = next >= 0 ? next : (tab > 0 ? (x / tab + 1) * tab : x);
        start = t + 1;
    }
    total.cx = x;
    return total;
}

// Draws what GetTabbedTextExtent measures and returns the size covered. The tab rules in the two
// must stay the same, except that stops here are counted from nTabOrigin.
CSize CDC::TabbedTextOut(int x, int y, LPCTSTR lpszString, int nCount, int nTabPositions, LPINT lpnTabStopPositions,
                         int nTabOrigin)
{
    if (!lpszString || !m_hDC || !m_hDC->dc)
        return CSize(0, 0);
    std::string text(lpszString, static_cast<size_t>(std::max(0, nCount)));
    int tab = (nTabPositions == 1 && lpnTabStopPositions) ? lpnTabStopPositions[0] : GetTextExtent("x", 1).cx * 8;
    size_t start = 0;
    int cx = x;
    int height = 0;
    for (;;) {
        size_t t = text.find('\t', start);
        std::string part = text.substr(start, t == std::string::npos ? std::string::npos : t - start);
        TextOut(cx, y, part.c_str(), static_cast<int>(part.size()));
        CSize s = GetTextExtent(part.c_str(), static_cast<int>(part.size()));
        cx += s.cx;
        height = std::max<int>(height, s.cy);
        if (t == std::string::npos)
            break;
        // Stops are relative to the origin: with an origin of 10 and stops every 48, text ending
        // at 60 is at 50, moves to 96 and continues at 106.
        int rel = cx - nTabOrigin;
        int next = -1;
        if (nTabPositions > 1 && lpnTabStopPositions)
            for (int i = 0; i < nTabPositions; ++i)
                if (lpnTabStopPositions[i] > rel) {
                    next = lpnTabStopPositions[i];
                    break;
                }
        cx = nTabOrigin + (next >= 0 ? next : (tab > 0 ? (rel / tab + 1) * tab : rel));
        start = t + 1;
    }
    return CSize(cx - x, height);
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const
{
    // The recorded font has to be on the toolkit DC before it is measured. A null DC is answered
    // by the free function with FALSE.
    if (m_hDC && m_hDC->dc)
        VxApplyDCState(m_hDC);
    return ::GetTextMetrics(m_hDC, lpMetrics);
}

int CDC::GetTextFace(int nCount, LPTSTR lpszFacename) const
{
    if (!m_hDC || !VxIsLiveGdi(m_hDC->font) || !lpszFacename || nCount <= 0)
        return 0;
    // This is the name the font was requested with, not the face MapFace chose to draw it.
    std::string face = m_hDC->font->lf.lfFaceName;
    // One place is kept for the null: with room for 6, "Courier New" is returned as "Couri" and
    // the result is 5.
    size_t n = std::min<size_t>(face.size(), static_cast<size_t>(nCount) - 1);
    std::memcpy(lpszFacename, face.data(), n);
    lpszFacename[n] = 0;
    return static_cast<int>(n);
}

CPaintDC::CPaintDC(CWnd* pWnd)
{
    m_hWnd = pWnd ? pWnd->m_hWnd : nullptr;
    // If the window already has a DC for the painting in progress, that one is borrowed and not
    // owned. Otherwise a DC is made and released with this object.
    HDC current = VxCurrentPaintDC(m_hWnd);
    if (current) {
        m_hDC = m_hAttribDC = current;
        m_bOwnsHandle = false;
    } else {
        m_hDC = m_hAttribDC = ::GetDC(m_hWnd);
        m_bOwnsHandle = true;
    }
    m_ps.hdc = m_hDC;
    // The rectangle to paint is always the whole client area, not just the part that changed.
    if (VxIsLive(m_hWnd))
        ::GetClientRect(m_hWnd, &m_ps.rcPaint);
    // Beginning to paint erases the background first, as the system does.
    m_ps.fErase = VxSend(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(m_hDC), 0) == 0;
    // The erase handler was given this same DC and may have left other settings on the toolkit DC,
    // so the recorded state is pushed again before painting starts.
    if (m_hDC)
        VxApplyDCState(m_hDC);
}

CPaintDC::~CPaintDC()
{
    // A borrowed DC goes on being used by the painting in progress, so the handle is only dropped
    // here. An owned one is left for ~CDC to free.
    if (!m_bOwnsHandle) {
        if (m_hDC && m_hDC->pTemp == this)
            m_hDC->pTemp = nullptr;
        m_hDC = m_hAttribDC = nullptr;
    }
}

CClientDC::CClientDC(CWnd* pWnd)
{
    m_hWnd = pWnd ? pWnd->m_hWnd : nullptr;
    // If the window has no toolkit window this is null; the drawing members then return their
    // failure values without drawing.
    m_hDC = m_hAttribDC = ::GetDC(m_hWnd);
    m_bOwnsHandle = true;
}

CClientDC::~CClientDC() = default;

CWindowDC::CWindowDC(CWnd* pWnd)
{
    m_hWnd = pWnd ? pWnd->m_hWnd : nullptr;
    // Uses the same DC as CClientDC, so drawing covers the client area, with the origin at its
    // corner and not at the frame's.
    m_hDC = m_hAttribDC = ::GetDC(m_hWnd);
    m_bOwnsHandle = true;
}

CWindowDC::~CWindowDC() = default;

/*
 * Wraps GDI+'s flat functions, reached through api(), in small classes for paths, brushes, pens,
 * fonts, string formats, images and graphics, each method passing its native handle to call() and
 * reporting success as a bool. A ledger shared across threads counts live objects and records
 * which Graphics was made on which Image, so that disposing an image while a Graphics still draws
 * on it is counted. MemoryStream backs an IStream with a global memory block, used both to feed
 * bytes to the image decoder and to collect an encoder's output. Tooltip drives a common-controls
 * tooltip window through its messages.
 */
#include "draw/Drawing.h"

#include "draw/ImageHeader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace draw {
namespace {

const GdipApi& api() { return gdip(); }

// Pictures may be decoded off the window thread.
std::atomic<long> live{0};

} // namespace

// The count rises through ledger::created and falls through ledger::deleted; it reads as the
// objects not yet deleted.
long liveObjects() noexcept { return live.load(); }

namespace {

// Each Graphics made on an image, with that image; a handful at a time.
std::mutex targetsLock;
// Filled by Graphics::create(Image&) and emptied by graphicsGone; imageGone only reads it, so a
// pair stays until its Graphics goes.
std::vector<std::pair<const GpGraphics*, const GpImage*>> targets;
std::atomic<long> disposedUnderGraphics{0};

} // namespace

long imagesDisposedUnderGraphics() noexcept { return disposedUnderGraphics.load(); }

namespace ledger {
void created() noexcept { live.fetch_add(1); }
void deleted() noexcept { live.fetch_sub(1); }

void drawingOn(const GpGraphics* graphics, const GpImage* image) noexcept {
    // The guard sits inside the try so an allocation failure in emplace_back unlocks before the
    // catch swallows it, keeping the function noexcept.
    try {
        const std::lock_guard hold(targetsLock);
        targets.emplace_back(graphics, image);
    } catch (...) {
        // Out of memory: this pairing goes unchecked.
    }
}

void graphicsGone(const GpGraphics* graphics) noexcept {
    const std::lock_guard hold(targetsLock);
    // Drops every pairing of that Graphics, whichever images they name.
    std::erase_if(targets, [graphics](const auto& t) { return t.first == graphics; });
}

void imageGone(const GpImage* image) noexcept {
    const std::lock_guard hold(targetsLock);
    // Counts one disposal however many Graphics still draw on the image, and leaves the pairs in
    // place.
    if (std::ranges::any_of(targets, [image](const auto& t) { return t.second == image; }))
        disposedUnderGraphics.fetch_add(1);
}

// Only the disposal count goes back to zero; the live count is untouched.
void forgetDisposedUnderGraphics() noexcept { disposedUnderGraphics.store(0); }
} // namespace ledger

// ---- GraphicsPath ----

bool GraphicsPath::create() { return created(call(api().GdipCreatePath, 0, out())); }
bool GraphicsPath::reset() { return call(api().GdipResetPath, native()); }
bool GraphicsPath::addLine(float x1, float y1, float x2, float y2) {
    return call(api().GdipAddPathLine, native(), x1, y1, x2, y2);
}
bool GraphicsPath::addArc(float x, float y, float w, float h, float start, float sweep) {
    return call(api().GdipAddPathArc, native(), x, y, w, h, start, sweep);
}
bool GraphicsPath::addRectangle(float x, float y, float w, float h) {
    return call(api().GdipAddPathRectangle, native(), x, y, w, h);
}
bool GraphicsPath::addEllipse(float x, float y, float w, float h) {
    return call(api().GdipAddPathEllipse, native(), x, y, w, h);
}
bool GraphicsPath::startFigure() { return call(api().GdipStartPathFigure, native()); }
bool GraphicsPath::closeFigure() { return call(api().GdipClosePathFigure, native()); }

// ---- Brush ----

bool Brush::createSolid(Argb colour) { return created(call(api().GdipCreateSolidFill, colour, out())); }
bool Brush::createLinear(PointF p1, PointF p2, Argb c1, Argb c2, int wrapMode) {
    return created(call(api().GdipCreateLineBrush, &p1, &p2, c1, c2, wrapMode, out()));
}
bool Brush::setPresetBlend(std::span<const Argb> colours, std::span<const float> positions) {
    // Takes the shorter span so neither array is read past its end: three colours with two
    // positions blend two stops.
    const auto n = static_cast<INT>(std::min(colours.size(), positions.size()));
    return call(api().GdipSetLinePresetBlend, native(), colours.data(), positions.data(), n);
}
bool Brush::setLinearBlend(float focus, float scale) {
    return call(api().GdipSetLineLinearBlend, native(), focus, scale);
}
bool Brush::createPathGradient(const GraphicsPath& path) {
    return created(call(api().GdipCreatePathGradientFromPath, static_cast<const GpPath*>(path.native()), out()));
}
bool Brush::setCentreColour(Argb colour) { return call(api().GdipSetPathGradientCenterColor, native(), colour); }
bool Brush::setCentrePoint(PointF point) { return call(api().GdipSetPathGradientCenterPoint, native(), &point); }
bool Brush::setSurroundColours(std::span<const Argb> colours) {
    INT count = static_cast<INT>(colours.size());
    // The count goes by address, as the flat function takes an in-out count.
    return call(api().GdipSetPathGradientSurroundColorsWithCount, native(), colours.data(), &count);
}

// ---- Pen ----

bool Pen::create(Argb colour, float width) { return created(call(api().GdipCreatePen1, colour, width, 0, out())); }
bool Pen::create(const Brush& brush, float width) {
    return created(call(api().GdipCreatePen2, brush.native(), width, 0, out()));
}
bool Pen::setWidth(float width) { return call(api().GdipSetPenWidth, native(), width); }

// ---- Fonts and text formats ----

bool FontFamily::create(std::wstring_view name) {
    // A string_view need not end in a null, so it is copied into a string that does before its
    // c_str reaches GDI+.
    const std::wstring n(name);
    // A null collection makes GDI+ look the name up among the installed fonts.
    return created(call(api().GdipCreateFontFamilyFromName, n.c_str(), static_cast<GpFontCollection*>(nullptr), out()));
}

std::wstring FontFamily::name() const {
    WCHAR buffer[LF_FACESIZE] = {};
    if (!call(api().GdipGetFamilyName, static_cast<const GpFontFamily*>(native()), buffer, LANGID{0})) return {};
    // The buffer was zeroed, so the result ends at the name's null even if GDI+ wrote nothing past
    // it.
    return buffer;
}

bool Font::create(std::wstring_view family, float emSize, int style, int unit) {
    FontFamily f;
    // The family is looked up first; a name GDI+ does not know fails the font without calling
    // GdipCreateFont.
    if (!f.create(family)) return false;
    return created(call(api().GdipCreateFont, static_cast<const GpFontFamily*>(f.native()), emSize, style, unit, out()));
}

bool Font::create(HDC dc, HFONT font) {
    // Without a font handle the font currently selected into the DC is used.
    if (!font) return created(call(api().GdipCreateFontFromDC, dc, out()));
    LOGFONTW lf{};
    // GetObjectW returns 0 on failure; the last status is then set by hand, as no GDI+ call was
    // made to set it.
    if (!GetObjectW(font, sizeof lf, &lf)) {
        setLastStatus(kInvalidParameter);
        return false;
    }
    return created(call(api().GdipCreateFontFromLogfontW, dc, static_cast<const LOGFONTW*>(&lf), out()));
}

int Font::style() const {
    INT s = 0;
    // Failure is ignored: the style stays 0, as the size below stays 0.
    call(api().GdipGetFontStyle, native(), &s);
    return s;
}

float Font::size() const {
    float s = 0;
    call(api().GdipGetFontSize, native(), &s);
    return s;
}

std::wstring Font::familyName() const {
    GpFontFamily* family = nullptr;
    // The family handed out here is a separate object, deleted below whether or not its name was
    // read.
    if (!call(api().GdipGetFamily, native(), &family)) return {};
    WCHAR buffer[LF_FACESIZE] = {};
    call(api().GdipGetFamilyName, static_cast<const GpFontFamily*>(family), buffer, LANGID{0});
    call(api().GdipDeleteFontFamily, family);
    return buffer;
}

bool StringFormat::create(int flags) { return created(call(api().GdipCreateStringFormat, flags, LANGID{0}, out())); }
bool StringFormat::setAlignment(int align) { return call(api().GdipSetStringFormatAlign, native(), align); }
bool StringFormat::setLineAlignment(int align) { return call(api().GdipSetStringFormatLineAlign, native(), align); }
bool StringFormat::setTrimming(int trimming) { return call(api().GdipSetStringFormatTrimming, native(), trimming); }

// ---- MemoryStream ----

IStream* MemoryStream::create() {
    // Any earlier block and stream are freed first, so calling create twice does not keep the
    // first.
    release();
    // A zero-byte moveable block: the stream grows it as the encoder writes.
    memory_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    if (!memory_) return nullptr;
    // FALSE keeps the stream from freeing the block on its release, so release() frees it itself;
    // on failure the block is freed there too.
    if (FAILED(CreateStreamOnHGlobal(memory_, FALSE, &stream_))) {
        stream_ = nullptr;
        release();
    }
    return stream_;
}

IStream* MemoryStream::load(std::span<const std::byte> bytes) {
    release();
    // An empty span gives a zero-byte block and an empty stream.
    memory_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    if (!memory_) return nullptr;
    if (void* p = GlobalLock(memory_)) {
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(memory_);
    }
    if (FAILED(CreateStreamOnHGlobal(memory_, FALSE, &stream_))) {
        stream_ = nullptr;
        release();
    }
    return stream_;
}

size_t MemoryStream::size() const {
    if (!stream_) return 0;
    // An encoder writes through the stream, which may have grown the block past what it wrote.
    STATSTG stat{};
    // Stat gives the stream's logical length; GlobalSize is only the fallback, because a grown
    // block can be larger than what was written.
    if (SUCCEEDED(stream_->Stat(&stat, STATFLAG_NONAME))) return static_cast<size_t>(stat.cbSize.QuadPart);
    return memory_ ? GlobalSize(memory_) : 0;
}

Bytes MemoryStream::bytes() const {
    Bytes out;
    HGLOBAL memory = memory_;
    // Takes the block the stream writes to, falling back to memory_ when there is no stream.
    if (stream_) GetHGlobalFromStream(stream_, &memory);
    if (!memory) return out;
    // The smaller of the logical length and the block's size, so the copy never reads past the
    // block: 1000 bytes written into a block of 1024 copy 1000.
    const size_t n = std::min(size(), static_cast<size_t>(GlobalSize(memory)));
    if (const void* p = GlobalLock(memory)) {
        out.resize(n);
        if (n) std::memcpy(out.data(), p, n);
        GlobalUnlock(memory);
    }
    return out;
}

void MemoryStream::release() noexcept {
    HGLOBAL memory = memory_;
    if (stream_) {
        // The handle is taken from the stream before its release and freed after it, so the block
        // outlives every use the stream makes of it.
        GetHGlobalFromStream(stream_, &memory);
        stream_->Release();
        stream_ = nullptr;
    }
    if (memory) GlobalFree(memory);
    memory_ = nullptr;
}

// ---- Image ----

Image::~Image() {
    // The image first: GDI+ may read from the stream until it is disposed.
    remove();
}

void Image::renumber() noexcept {
    // Shared by every Image across threads; the pre-increment means the first serial is 1 and
    // renumber never hands out 0.
    static std::atomic<uint64_t> next{0};
    serial_ = ++next;
}

bool Image::load(std::span<const std::byte> bytes) {
    // The old image goes before stream_.load frees its stream, keeping the order the destructor
    // needs.
    remove();
    renumber();
    if (bytes.empty() || !imageSizeAcceptable(bytes)) {
        // An empty span is an invalid parameter; a header the size check refuses reports status 3,
        // the code marked OutOfMemory.
        setLastStatus(bytes.empty() ? kInvalidParameter : 3 /* OutOfMemory */);
        return false;
    }
    // The stream is kept in the member, since GDI+ may read from it while the image lives.
    IStream* stream = stream_.load(bytes);
    if (!stream) {
        setLastStatus(3);
        return false;
    }
    if (!created(call(api().GdipLoadImageFromStream, stream, out()))) {
        stream_.release();
        return false;
    }
    // A decoder that reports a size of zero has given us nothing to draw; a bitmap larger than the header
    // said (a format the header reader does not know) is refused before its pixels are touched.
    const bool tooLarge =
        !isMetafile() && static_cast<uint64_t>(width()) * static_cast<uint64_t>(height()) > kMaxImagePixels;
    if (width() <= 0 || height() <= 0 || tooLarge) {
        // The image is disposed before its stream is released, for the same reason as in the
        // destructor.
        remove();
        stream_.release();
        setLastStatus(kGenericError);
        return false;
    }
    return true;
}

bool Image::createBitmap(int width, int height, int format, void* bits, int stride) {
    renumber();
    // The same 64-bit product check as in load; the serial changes even when the bitmap is
    // refused.
    if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxImagePixels) {
        setLastStatus(kInvalidParameter);
        return false;
    }
    // A stride is passed only with caller-supplied bits; with none, GDI+ allocates the pixels and
    // is given 0.
    return created(call(api().GdipCreateBitmapFromScan0, width, height, bits ? stride : 0, format,
                        static_cast<BYTE*>(bits), out()));
}

bool Image::createFromIcon(HICON icon) {
    renumber();
    return created(call(api().GdipCreateBitmapFromHICON, icon, out()));
}

int Image::width() const {
    UINT w = 0;
    // A failed call leaves 0, which load reads as a decoder that gave nothing to draw.
    call(api().GdipGetImageWidth, native(), &w);
    return static_cast<int>(w);
}

int Image::height() const {
    UINT h = 0;
    call(api().GdipGetImageHeight, native(), &h);
    return static_cast<int>(h);
}

bool Image::isMetafile() const {
    constexpr int kImageTypeMetafile = 2;
    int type = 0;
    return call(api().GdipGetImageType, native(), &type) && type == kImageTypeMetafile;
}

bool Image::rotateFlip(int type) { return call(api().GdipImageRotateFlip, native(), type); }

Argb Image::pixel(int x, int y) const {
    Argb c = 0;
    call(api().GdipBitmapGetPixel, native(), x, y, &c);
    return c;
}

Bytes Image::encode(std::wstring_view format) const {
    CLSID clsid{};
    // A null image or a format with no encoder gives empty bytes, as does any later failure.
    if (!native() || !findEncoder(format, clsid)) return {};
    MemoryStream out;
    IStream* stream = out.create();
    if (!stream) return {};
    if (!call(api().GdipSaveImageToStream, native(), stream, static_cast<const CLSID*>(&clsid),
              static_cast<const void*>(nullptr)))
        return {};
    // The bytes are copied out of the stream's block before the MemoryStream goes out of scope.
    return out.bytes();
}

bool Image::save(std::wstring_view path, std::wstring_view format) const {
    CLSID clsid{};
    // An empty format falls back to kFormatBmp.
    if (!findEncoder(format.empty() ? std::wstring_view(kFormatBmp) : format, clsid)) return false;
    const std::wstring p(path);
    return call(api().GdipSaveImageToFile, native(), p.c_str(), static_cast<const CLSID*>(&clsid),
                static_cast<const void*>(nullptr));
}

HBITMAP createDib(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = std::max(width, 1);
    // Sizes are clamped to at least 1, and the negative height makes the DIB top-down, with row 0
    // first in memory.
    info.bmiHeader.biHeight = -std::max(height, 1);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // When the caller does not want the bits pointer, it is written to this local instead.
    void* unused = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits ? bits : &unused, nullptr, 0);
}

PixelRows dibRows(HDC dc) {
    if (!dc) return {};
    // Flushes GDI's pending drawing so the bits read through the returned rows include it.
    GdiFlush();
    DIBSECTION dib{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    // GetObjectW fills a whole DIBSECTION only for a DIB section, so an ordinary bitmap, missing
    // bits or a depth other than 32 gives empty rows.
    if (!bitmap || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits || dib.dsBm.bmBitsPixel != 32)
        return {};
    return {static_cast<std::byte*>(dib.dsBm.bmBits), dib.dsBm.bmWidth, dib.dsBm.bmHeight, dib.dsBm.bmWidthBytes};
}

bool findEncoder(std::wstring_view format, CLSID& clsid) {
    UINT count = 0, size = 0;
    // The size must hold at least count entries before the block is read as an array of them.
    if (!call(api().GdipGetImageEncodersSize, &count, &size) || count == 0 || size < count * sizeof(ImageCodecInfo))
        return false;
    // The block holds the entries followed by the texts they point to.
    std::unique_ptr<std::byte[]> block(new std::byte[size]);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(block.get());
    if (!call(api().GdipGetImageEncoders, count, size, codecs)) return false;
    for (UINT i = 0; i < count; ++i) {
        WCHAR text[40] = {};
        // StringFromGUID2 returns 0 when the buffer is too short; such an encoder is skipped, and
        // the comparison with the format's GUID text ignores case.
        if (!StringFromGUID2(codecs[i].formatId, text, 40)) continue;
        if (_wcsicmp(text, std::wstring(format).c_str()) == 0) {
            clsid = codecs[i].clsid;
            return true;
        }
    }
    return false;
}

// ---- Graphics ----

bool Graphics::create(HDC dc) { return created(call(api().GdipCreateFromHDC, dc, out())); }
bool Graphics::create(Image& image) {
    const bool ok = created(call(api().GdipGetImageGraphicsContext, image.native(), out()));
    // The pairing is recorded whenever a handle came back, so imageGone can see this Graphics on
    // the image.
    if (native()) ledger::drawingOn(native(), image.native());
    return ok;
}
bool Graphics::setSmoothing(int mode) { return call(api().GdipSetSmoothingMode, native(), mode); }
bool Graphics::setCompositingQuality(int quality) { return call(api().GdipSetCompositingQuality, native(), quality); }
bool Graphics::setInterpolation(int mode) { return call(api().GdipSetInterpolationMode, native(), mode); }
bool Graphics::setTextHint(int hint) { return call(api().GdipSetTextRenderingHint, native(), hint); }
bool Graphics::setClip(RectF r, int combine) {
    return call(api().GdipSetClipRect, native(), r.x, r.y, r.width, r.height, combine);
}
bool Graphics::setClip(const GraphicsPath& path, int combine) {
    return call(api().GdipSetClipPath, native(), path.native(), combine);
}
bool Graphics::resetClip() { return call(api().GdipResetClip, native()); }
bool Graphics::clear(Argb colour) { return call(api().GdipGraphicsClear, native(), colour); }
bool Graphics::fillRectangle(const Brush& brush, RectF r) {
    return call(api().GdipFillRectangle, native(), brush.native(), r.x, r.y, r.width, r.height);
}
bool Graphics::fillPath(const Brush& brush, const GraphicsPath& path) {
    return call(api().GdipFillPath, native(), brush.native(), path.native());
}
bool Graphics::drawPath(const Pen& pen, const GraphicsPath& path) {
    return call(api().GdipDrawPath, native(), pen.native(), path.native());
}
bool Graphics::drawRectangle(const Pen& pen, RectF r) {
    return call(api().GdipDrawRectangle, native(), pen.native(), r.x, r.y, r.width, r.height);
}
bool Graphics::drawLine(const Pen& pen, float x1, float y1, float x2, float y2) {
    return call(api().GdipDrawLine, native(), pen.native(), x1, y1, x2, y2);
}
bool Graphics::drawImage(const Image& image, float x, float y) {
    return call(api().GdipDrawImage, native(), image.native(), x, y);
}
bool Graphics::drawImage(const Image& image, RectF r) {
    return call(api().GdipDrawImageRect, native(), image.native(), r.x, r.y, r.width, r.height);
}
bool Graphics::drawString(std::wstring_view text, const Font& font, RectF layout, const StringFormat& format,
                          const Brush& brush) {
    const std::wstring t(text);
    // lstrlenW stops at the first null, so text after an embedded null character is not drawn.
    return call(api().GdipDrawString, native(), t.c_str(), static_cast<INT>(lstrlenW(t.c_str())),
                static_cast<const GpFont*>(font.native()), static_cast<const RectF*>(&layout),
                static_cast<const GpStringFormat*>(format.native()), static_cast<const GpBrush*>(brush.native()));
}

// ---- Tooltip ----

Tooltip::~Tooltip() {
    // The tooltip belongs to its owner and usually goes with it; only a live one is destroyed here.
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
}

TOOLINFOW Tooltip::tool(UINT_PTR id) const {
    TOOLINFOW info{};
    // Identifies a tool by its owner window and id, the pair the tooltip messages use to find it.
    info.cbSize = rt::kToolInfoSize;
    info.hwnd = owner_;
    info.uId = id;
    return info;
}

HWND Tooltip::create(HWND owner, bool balloon) {
    owner_ = owner;
    // TTS_ALWAYSTIP shows tips even when the owner's window is not active.
    const DWORD style = WS_POPUP | TTS_ALWAYSTIP | (balloon ? TTS_BALLOON : 0);
    window_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, L"", style, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    return window_;
}

bool Tooltip::addTool(const RECT& rect, std::wstring_view text, UINT_PTR id) {
    if (!window_) return false;
    std::wstring t(text);
    TOOLINFOW info = tool(id);
    // TTF_SUBCLASS lets the tooltip see the owner's mouse messages itself, so the owner need not
    // relay them.
    info.uFlags = TTF_SUBCLASS;
    info.rect = rect;
    // The text lives in t until the method returns, and SendMessageW completes before then.
    info.lpszText = t.data();
    return SendMessageW(window_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}

bool Tooltip::deleteTool(UINT_PTR id) {
    if (!window_) return false;
    TOOLINFOW info = tool(id);
    // The result is ignored: true means only that a tooltip window exists, as in setToolRect and
    // setText.
    SendMessageW(window_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    return true;
}

bool Tooltip::setToolRect(UINT_PTR id, const RECT& rect) {
    if (!window_) return false;
    TOOLINFOW info = tool(id);
    info.rect = rect;
    SendMessageW(window_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    return true;
}

bool Tooltip::setText(UINT_PTR id, std::wstring_view text) {
    if (!window_) return false;
    std::wstring t(text);
    TOOLINFOW info = tool(id);
    info.lpszText = t.data();
    SendMessageW(window_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    return true;
}

} // namespace draw

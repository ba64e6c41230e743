// Drawing in the manner of the system: colours as RGB values, bitmaps and icons loaded from the
// program's pictures by number, fonts by face and pixel height, and a device context that
// copies, stretches, fills and writes text. Toolkit-free header; platform/gui/dc.cpp draws with
// cairo, Pango and gdk-pixbuf.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/win_types.h"

using COLORREF = DWORD;
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

// An icon: a picture with its own transparency, at a fixed size.
struct IconImpl;
using HICON = IconImpl*;
// Icon picture `id` at cx × cy pixels (0 = the picture's own size); nullptr if there is none.
HICON LoadIconResource(int id, int cx = 0, int cy = 0);
void DestroyIcon(HICON icon);
// Width and height of a live icon; false for nullptr.
bool GetIconSize(HICON icon, int* cx, int* cy);

struct BitmapImpl;
class CBitmap {
 public:
  // Bitmap picture `id` of the program; false (and empty) if there is none.
  bool LoadBitmap(int id);
  // A bitmap file (BMP, PNG, ...); false (and empty) if it cannot be read.
  bool LoadFile(const std::string& path);
  // A new transparent bitmap of cx × cy pixels.
  bool CreateBitmap(int cx, int cy);
  // Pixels of `key` (usually RGB(255, 0, 255)) become transparent.
  void MakeTransparent(COLORREF key);
  void DeleteObject();
  bool IsNull() const { return !m_p; }
  SIZE GetSize() const;
  // Colour of one pixel (tests); 0 outside the bitmap.
  COLORREF GetPixel(int x, int y) const;
  BitmapImpl* Impl() const { return m_p.get(); }

 private:
  std::shared_ptr<BitmapImpl> m_p;
};

struct FontImpl;
class CFont {
 public:
  // `height` < 0 is the character height in pixels, as the system gives it; weight 400 normal,
  // 700 bold. A face the machine lacks falls back to a CJK font that has the characters.
  bool CreateFont(int height, int weight, bool italic, bool underline, const std::string& face);
  void DeleteObject();
  bool IsNull() const { return !m_p; }
  int Weight() const;
  int PixelHeight() const;
  FontImpl* Impl() const { return m_p.get(); }

 private:
  std::shared_ptr<FontImpl> m_p;
};

// A font as the system describes one: height (negative = character height in pixels), weight,
// italic and underline, face.
struct LOGFONT {
  int lfHeight = 0;
  int lfWeight = 400;
  bool lfItalic = false;
  bool lfUnderline = false;
  std::string lfFaceName;
};
bool CreateFontIndirect(CFont& font, const LOGFONT& lf);

// Colours of the desktop's button faces and texts, by the system's numbers.
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHILIGHT = 20;
COLORREF GetSysColor(int index);

class CBrush {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF c) : m_color(c), m_hollow(false) {}
  void CreateSolidBrush(COLORREF c) { m_color = c; m_hollow = false; }
  COLORREF Color() const { return m_color; }
  bool IsHollow() const { return m_hollow; }
  // The stock brush that paints nothing.
  static CBrush* Hollow();

 private:
  COLORREF m_color = 0;
  bool m_hollow = true;
};

// Background modes and text formats.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

struct DCImpl;
class CDC {
 public:
  // Device contexts are made by the platform for painting (see WM_PAINT and WM_ERASEBKGND:
  // wParam carries the CDC*) or over a bitmap for off-screen drawing.
  explicit CDC(DCImpl* impl) : m_p(impl) {}
  // Virtual: an off-screen context owns its drawing state and releases it in its own destructor.
  virtual ~CDC() = default;
  // Draws into `bmp`, which becomes a new cx × cy bitmap (for snapshots and off-screen work).
  static std::unique_ptr<CDC> ForBitmap(CBitmap& bmp, int cx, int cy);

  void FillSolidRect(const RECT& rc, COLORREF color);
  void FillRect(const RECT& rc, const CBrush* brush);
  // A plain copy (SRCCOPY) of the source rectangle of `bmp`, stretched to the destination.
  void StretchBlt(int x, int y, int cx, int cy, const CBitmap& bmp, int sx, int sy, int scx, int scy);
  void BitBlt(int x, int y, int cx, int cy, const CBitmap& bmp, int sx, int sy);
  void DrawIcon(int x, int y, HICON icon);
  // One-pixel edges: top and left in `topLeft`, bottom and right in `bottomRight`.
  void Draw3dRect(const RECT& rc, COLORREF topLeft, COLORREF bottomRight);
  void DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int width = 1);

  COLORREF SetTextColor(COLORREF c);
  COLORREF SetBkColor(COLORREF c);
  int SetBkMode(int mode);
  const CFont* SelectFont(const CFont* font);
  void TextOut(int x, int y, const std::string& text);
  // Text inside `rc` with DT_* flags; returns the text height.
  int DrawText(const std::string& text, const RECT& rc, UINT format);
  SIZE GetTextExtent(const std::string& text);
  // Moves the origin of later drawing to (x, y) of the device (cumulative with earlier moves).
  void OffsetViewportOrg(int x, int y);
  // Limits later drawing to `rc` until RestoreClip.
  void IntersectClipRect(const RECT& rc);
  void RestoreClip();

  DCImpl* Impl() const { return m_p; }

 private:
  DCImpl* m_p;
};

// A row of equally sized images cut from bitmaps, drawn with transparency.
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILD_TRANSPARENT = 0x0001;
class CImageList {
 public:
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  // Cuts `bmp` into images of the list's width; pixels of `mask` become transparent. Returns the
  // index of the first new image, -1 on failure.
  int Add(const CBitmap& bmp, COLORREF mask);
  BOOL SetImageCount(int count);
  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  SIZE GetImageSize() const { return m_size; }
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style) const;
  void DeleteImageList();
  bool IsNull() const { return !m_bCreated; }

 private:
  bool m_bCreated = false;
  SIZE m_size;
  std::vector<CBitmap> m_images;
};

// The CDC* carried by WM_PAINT / WM_ERASEBKGND / WM_CTLCOLOR.
inline CDC* DCFromWParam(WPARAM w) { return reinterpret_cast<CDC*>(w); }

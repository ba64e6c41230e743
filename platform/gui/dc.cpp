// Drawing objects over cairo, Pango and gdk-pixbuf; pictures come from the program's GResource
// bundle, where each file's name starts with its resource number ("134.bmp", "128-app.ico").
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <utility>

#include "platform/gui/gfx_private.h"

namespace {

// Finds numbered pictures in the resource bundle, decodes them, and draws shapes, images and Pango
// text through a cairo context. A picture number leads to a path, the path to a pixbuf, and the
// pixbuf either is painted onto a bitmap's surface or stays inside an icon. Text calls read the
// font, colours and background mode kept in the DCImpl, so those are to be set before drawing.
// Image lists cut a strip into cells by drawing each one into a bitmap of its own.
constexpr const char* kPictureDir = "/velmorant/pictures/";

// Resource paths of picture `id` by pixel size (0 = the main picture). A file's name carries
// the number after its kind: "bitmap134.bmp", "icon128.png", and "icon128_16.png" for a
// variant drawn for 16 pixels.
const std::map<int, std::string>* PictureVariants(int id) {
  // Built once, on the first lookup, and not changed afterwards, so the pointers handed out stay
  // valid.
  static std::map<int, std::map<int, std::string>> byId = [] {
    std::map<int, std::map<int, std::string>> m;
    char** names = g_resources_enumerate_children(kPictureDir, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    for (char** n = names; n && *n; ++n) {
      const char* s = *n;
      const char* d = s;
      while (*d && !isdigit(static_cast<unsigned char>(*d))) ++d;
      if (!*d) continue;
      char* end = nullptr;
      long num = strtol(d, &end, 10);
      long size = 0;
      // "icon128_16.png" gives num 128 and size 16; "bitmap134.bmp" has no underscore and keeps
      // size 0. A name with anything but a dot after its numbers is left out.
      if (*end == '_') size = strtol(end + 1, &end, 10);
      if (*end != '.') continue;
      m[static_cast<int>(num)][static_cast<int>(size)] = std::string(kPictureDir) + s;
    }
    g_strfreev(names);
    return m;
  }();
  auto it = byId.find(id);
  return it == byId.end() ? nullptr : &it->second;
}

// Tries the exact size, then the main picture, then the largest variant: with only 16 and 32
// present, a request for 24 gets 32. An unknown id gives an empty path.
std::string PicturePath(int id, int size = 0) {
  const auto* variants = PictureVariants(id);
  if (!variants) return "";
  if (auto it = variants->find(size); it != variants->end()) return it->second;
  if (auto it = variants->find(0); it != variants->end()) return it->second;
  return variants->rbegin()->second;
}

GdkPixbuf* PixbufFromBytes(GBytes* bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gsize len = 0;
  const guchar* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &len));
  GdkPixbuf* pb = nullptr;
  // The loader has the finished picture only after a successful close, which also reports
  // truncated data.
  if (gdk_pixbuf_loader_write(loader, data, len, nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    pb = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf, so the caller's own reference must be taken before the loader is
    // released.
    if (pb) g_object_ref(pb);
  } else {
    // A loader has to be closed before its last reference goes, also after a failed write.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pb;
}

// Expects a BitmapImpl without a surface, since the pointer is overwritten and not released.
// Painting through cairo converts the pixbuf's RGBA bytes to the premultiplied 32-bit pixels that
// the pixel methods of CBitmap read.
void SetSurfaceFromPixbuf(BitmapImpl* b, GdkPixbuf* pb) {
  b->cx = gdk_pixbuf_get_width(pb);
  b->cy = gdk_pixbuf_get_height(pb);
  b->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b->cx, b->cy);
  cairo_t* cr = cairo_create(b->surface);
  gdk_cairo_set_source_pixbuf(cr, pb, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
}

// Zero or less means no preference and gives the normal weight; other values are held within 100
// to 1000, so 50 becomes 100.
PangoWeight PangoWeightFor(int weight) {
  if (weight <= 0) return PANGO_WEIGHT_NORMAL;
  return static_cast<PangoWeight>(std::clamp(weight, 100, 1000));
}

// Removes the mnemonic marks of a caption: "&x" shows x, "&&" shows one "&".
std::string StripPrefix(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Skips the mark and lets the next character through unexamined, so the second "&" of "A&&B"
    // is kept as text. A lone "&" at the end is dropped.
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    else if (s[i] == '&') continue;
    out += s[i];
  }
  return out;
}

// The caller owns the returned layout and must unref it. Measuring and drawing both come through
// here, so they agree on the font.
PangoLayout* MakeLayout(DCImpl* d, const std::string& text) {
  PangoLayout* layout = pango_cairo_create_layout(d->cr);
  PangoFontDescription* fallback = nullptr;
  if (d->font && d->font->Impl()) {
    pango_layout_set_font_description(layout, d->font->Impl()->desc);
    if (d->font->Impl()->underline) {
      // A Pango font description has no underline, so it is added as an attribute over the whole
      // text. The list takes over the attribute and the layout keeps its own reference to the
      // list.
      PangoAttrList* attrs = pango_attr_list_new();
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
      pango_layout_set_attributes(layout, attrs);
      pango_attr_list_unref(attrs);
    }
  } else {
    // With no font selected, text is 12 pixels high. The layout copies the description, so it can
    // be freed at once.
    fallback = pango_font_description_from_string("SimSun, WenQuanYi Micro Hei, sans");
    pango_font_description_set_absolute_size(fallback, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, fallback);
    pango_font_description_free(fallback);
  }
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

}  // namespace

BitmapImpl::~BitmapImpl() {
  if (surface) cairo_surface_destroy(surface);
}

FontImpl::~FontImpl() {
  if (desc) pango_font_description_free(desc);
}

void SetCairoColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Returns a reference the caller must release, or nullptr when the id is unknown or the data
// cannot be decoded.
GdkPixbuf* LoadPicturePixbuf(int id, int size) {
  std::string path = PicturePath(id, size);
  if (path.empty()) return nullptr;
  GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return nullptr;
  GdkPixbuf* pb = PixbufFromBytes(bytes);
  g_bytes_unref(bytes);
  return pb;
}

HICON LoadIconResource(int id, int cx, int cy) {
  // Variants are filed under a single number, so only a square request can match one: 16 by 16
  // looks for size 16, while 16 by 24 starts from the main picture.
  GdkPixbuf* pb = LoadPicturePixbuf(id, cx == cy ? cx : 0);
  if (!pb) return nullptr;
  // The mask must be applied before scaling: bilinear scaling blends edge pixels with the mask
  // colour, and those blends would no longer match it exactly.
  if (!gdk_pixbuf_get_has_alpha(pb)) {
    // A picture without its own transparency uses the mask colour, as icon images do.
    GdkPixbuf* a = gdk_pixbuf_add_alpha(pb, TRUE, 255, 0, 255);
    g_object_unref(pb);
    pb = a;
  }
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  // A zero or negative side keeps the picture's own length on that side.
  if ((cx > 0 && cx != w) || (cy > 0 && cy != h)) {
    GdkPixbuf* s = gdk_pixbuf_scale_simple(pb, cx > 0 ? cx : w, cy > 0 ? cy : h, GDK_INTERP_BILINEAR);
    g_object_unref(pb);
    pb = s;
  }
  auto* icon = new IconImpl;
  icon->pixbuf = pb;
  return icon;
}

// Drops the pixbuf reference that LoadIconResource gave the icon. The handle must not be used
// afterwards.
void DestroyIcon(HICON icon) {
  if (!icon) return;
  if (icon->pixbuf) g_object_unref(icon->pixbuf);
  delete icon;
}

// On false, cx and cy are left untouched.
bool GetIconSize(HICON icon, int* cx, int* cy) {
  if (!icon || !icon->pixbuf) return false;
  *cx = gdk_pixbuf_get_width(icon->pixbuf);
  *cy = gdk_pixbuf_get_height(icon->pixbuf);
  return true;
}

namespace {
// The bitmap image of a loaded picture; takes the pixbuf's reference (nullptr stays nullptr).
std::shared_ptr<BitmapImpl> BitmapFromPixbuf(GdkPixbuf* pb) {
  if (!pb) return nullptr;
  auto b = std::make_shared<BitmapImpl>();
  SetSurfaceFromPixbuf(b.get(), pb);
  g_object_unref(pb);
  return b;
}
}  // namespace

// The former image is let go even when loading fails, which leaves the bitmap null.
bool CBitmap::LoadBitmap(int id) {
  m_p = BitmapFromPixbuf(LoadPicturePixbuf(id));
  return m_p != nullptr;
}

bool CBitmap::LoadFile(const std::string& path) {
  m_p = BitmapFromPixbuf(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
  return m_p != nullptr;
}

void CBitmap::MakeTransparent(COLORREF key) {
  if (!m_p) return;
  // Cairo must finish pending drawing before the pixels are touched directly, and be told
  // afterwards through mark_dirty, or it may go on using stale contents.
  cairo_surface_flush(m_p->surface);
  unsigned char* data = cairo_image_surface_get_data(m_p->surface);
  int stride = cairo_image_surface_get_stride(m_p->surface);
  // Only fully opaque pixels of exactly this colour match: RGB(255, 0, 255) looks for 0xFFFF00FF.
  // Near shades stay visible.
  uint32_t want = 0xFF000000u | (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
  for (int y = 0; y < m_p->cy; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < m_p->cx; ++x)
      if (row[x] == want) row[x] = 0;
  }
  cairo_surface_mark_dirty(m_p->surface);
}

void CBitmap::DeleteObject() { m_p.reset(); }

// Sides below 1 are raised to 1, so a surface always has at least one pixel. The new image starts
// fully transparent.
bool CBitmap::CreateBitmap(int cx, int cy) {
  auto b = std::make_shared<BitmapImpl>();
  b->cx = std::max(cx, 1);
  b->cy = std::max(cy, 1);
  b->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b->cx, b->cy);
  m_p = b;
  return true;
}

SIZE CBitmap::GetSize() const { return m_p ? SIZE{m_p->cx, m_p->cy} : SIZE{}; }

// Returns 0 outside the image or without one, which is the same value as black. Pixels are stored
// premultiplied, so a half-transparent one reads darker than its colour.
COLORREF CBitmap::GetPixel(int x, int y) const {
  if (!m_p || x < 0 || y < 0 || x >= m_p->cx || y >= m_p->cy) return 0;
  cairo_surface_flush(m_p->surface);
  const unsigned char* data = cairo_image_surface_get_data(m_p->surface);
  uint32_t px = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(m_p->surface))[x];
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

bool CFont::CreateFont(int height, int weight, bool italic, bool underline, const std::string& face) {
  auto f = std::make_shared<FontImpl>();
  // The requested face comes first, and Pango falls back along the list for a missing face or
  // character.
  std::string family = face.empty() ? std::string() : face + ",";
  // The system's Chinese faces are not on this platform; these carry the same characters.
  family += "SimSun,WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif";
  f->desc = pango_font_description_new();
  pango_font_description_set_family(f->desc, family.c_str());
  // The sign of the height is ignored: -16 and 16 both give 16 pixels, and 0 gives 12.
  f->pixelHeight = height < 0 ? -height : (height > 0 ? height : 12);
  pango_font_description_set_absolute_size(f->desc, f->pixelHeight * PANGO_SCALE);
  pango_font_description_set_weight(f->desc, PangoWeightFor(weight));
  pango_font_description_set_style(f->desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // Kept as passed in, so Weight() returns 0 for a font created with 0 although it is drawn at
  // normal weight.
  f->weight = weight;
  f->underline = underline;
  m_p = f;
  return true;
}

void CFont::DeleteObject() { m_p.reset(); }
int CFont::Weight() const { return m_p ? m_p->weight : 0; }
int CFont::PixelHeight() const { return m_p ? m_p->pixelHeight : 0; }

CBrush* CBrush::Hollow() {
  static CBrush hollow;
  return &hollow;
}

// Gives bmp a new, transparent image of cx by cy, so anything it held before is not drawn on. The
// context holds its own reference to the surface.
std::unique_ptr<CDC> CDC::ForBitmap(CBitmap& bmp, int cx, int cy) {
  // The CDC owns its DCImpl through this small holder.
  struct Owned : CDC {
    explicit Owned(DCImpl* d, cairo_t* c) : CDC(d), cr(c), impl(d) {}
    ~Owned() { cairo_destroy(cr); delete impl; }
    cairo_t* cr;
    DCImpl* impl;
  };
  bmp.CreateBitmap(cx, cy);
  auto* d = new DCImpl;
  d->cr = cairo_create(bmp.Impl()->surface);
  return std::make_unique<Owned>(d, d->cr);
}

// Save and restore keep the colour from leaking into later drawing; the other drawing methods
// follow the same pattern.
void CDC::FillSolidRect(const RECT& rc, COLORREF color) {
  cairo_t* cr = m_p->cr;
  cairo_save(cr);
  SetCairoColor(cr, color);
  cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_fill(cr);
  cairo_restore(cr);
}

void CDC::FillRect(const RECT& rc, const CBrush* brush) {
  if (brush && !brush->IsHollow()) FillSolidRect(rc, brush->Color());
}

void CDC::StretchBlt(int x, int y, int cx, int cy, const CBitmap& bmp, int sx, int sy, int scx, int scy) {
  BitmapImpl* b = bmp.Impl();
  if (!b || cx <= 0 || cy <= 0 || scx <= 0 || scy <= 0) return;
  cairo_t* cr = m_p->cr;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, cx, cy);
  cairo_clip(cr);
  // Moves the origin to the target corner, then scales source pixels to target size. Drawing 16 by
  // 16 from sx 32 into 32 by 32 scales by 2, and the source offset of -32 puts column 32 at x.
  cairo_translate(cr, x, y);
  cairo_scale(cr, static_cast<double>(cx) / scx, static_cast<double>(cy) / scy);
  cairo_set_source_surface(cr, b->surface, -sx, -sy);
  cairo_pattern_t* pat = cairo_get_source(cr);
  // These settings belong to the pattern made by the call above, so they must follow it. Padding
  // repeats the border pixels, so smoothing at the bitmap's edge does not blend in transparency.
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
  // At equal size pixels are copied unblended, which CImageList::Add needs for its exact mask
  // match.
  cairo_pattern_set_filter(pat, (cx == scx && cy == scy) ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
  cairo_restore(cr);
}

void CDC::BitBlt(int x, int y, int cx, int cy, const CBitmap& bmp, int sx, int sy) {
  StretchBlt(x, y, cx, cy, bmp, sx, sy, cx, cy);
}

// Draws at the pixbuf's own size; the size is settled when the icon is loaded.
void CDC::DrawIcon(int x, int y, HICON icon) {
  if (!icon || !icon->pixbuf) return;
  cairo_t* cr = m_p->cr;
  cairo_save(cr);
  gdk_cairo_set_source_pixbuf(cr, icon->pixbuf, x, y);
  cairo_rectangle(cr, x, y, gdk_pixbuf_get_width(icon->pixbuf), gdk_pixbuf_get_height(icon->pixbuf));
  cairo_fill(cr);
  cairo_restore(cr);
}

// The top and left strips stop one pixel short, so the top right and bottom left corners take br.
// For {0, 0, 10, 10} the top strip covers x 0 to 8 and the right one is column 9.
void CDC::Draw3dRect(const RECT& rc, COLORREF tl, COLORREF br) {
  FillSolidRect({rc.left, rc.top, rc.right - 1, rc.top + 1}, tl);
  FillSolidRect({rc.left, rc.top, rc.left + 1, rc.bottom - 1}, tl);
  FillSolidRect({rc.right - 1, rc.top, rc.right, rc.bottom}, br);
  FillSolidRect({rc.left, rc.bottom - 1, rc.right, rc.bottom}, br);
}

void CDC::DrawLine(int x1, int y1, int x2, int y2, COLORREF color, int width) {
  cairo_t* cr = m_p->cr;
  cairo_save(cr);
  SetCairoColor(cr, color);
  cairo_set_line_width(cr, width);
  // Half a pixel moves the line to pixel centres: a horizontal line of width 1 at y 5 then fills
  // row 5 instead of blurring over rows 4 and 5.
  cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
  cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// This and the next three setters return the former value, so a caller can put it back when done.
COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(m_p->text, c); }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(m_p->bk, c); }
int CDC::SetBkMode(int mode) { return std::exchange(m_p->bkMode, mode); }
// Only the pointer is kept, so the font must outlive its selection. nullptr brings back the
// default font.
const CFont* CDC::SelectFont(const CFont* font) { return std::exchange(m_p->font, font); }

void CDC::TextOut(int x, int y, const std::string& text) {
  // The rectangle is made exactly as large as the measured text, because DrawText clips to it.
  SIZE s = GetTextExtent(text);
  DrawText(text, {x, y, x + s.cx, y + s.cy}, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
}

// Lays out the text, measures it, then aligns the whole block by hand within rc and clips to rc.
// Returns the height of the laid out text in pixels, even when part of it was clipped away.
int CDC::DrawText(const std::string& text, const RECT& rc, UINT format) {
  std::string shown = (format & DT_NOPREFIX) ? text : StripPrefix(text);
  PangoLayout* layout = MakeLayout(m_p, shown);
  if (format & DT_SINGLELINE) pango_layout_set_single_paragraph_mode(layout, TRUE);
  // An ellipsis or wrapping needs a width limit; a plain single line gets none and is just
  // clipped. Pango reads a width of -1 as unlimited, so an inverted rectangle is held at 0.
  if (format & DT_END_ELLIPSIS) {
    pango_layout_set_width(layout, std::max(rc.Width(), 0) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  } else if (!(format & DT_SINGLELINE)) {
    pango_layout_set_width(layout, std::max(rc.Width(), 0) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double x = rc.left, y = rc.top;
  // In a rectangle 100 wide, text 41 wide starts 29.5 from the left. Text wider than rc starts
  // left of it and loses both ends to the clip. Centring wins if both flags are set.
  if (format & DT_CENTER) x = rc.left + (rc.Width() - w) / 2.0;
  else if (format & DT_RIGHT) x = rc.right - w;
  if ((format & DT_VCENTER) && (format & DT_SINGLELINE)) y = rc.top + (rc.Height() - h) / 2;
  cairo_t* cr = m_p->cr;
  cairo_save(cr);
  cairo_rectangle(cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(cr);
  // Fills only the box of the text, not the whole of rc.
  if (m_p->bkMode == OPAQUE) {
    SetCairoColor(cr, m_p->bk);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  }
  SetCairoColor(cr, m_p->text);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  return h;
}

// Measures the text as given, without wrapping and with any "&" marks counted.
SIZE CDC::GetTextExtent(const std::string& text) {
  PangoLayout* layout = MakeLayout(m_p, text);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return {w, h};
}

// Offsets add up. One made after IntersectClipRect is undone by the matching RestoreClip, which
// restores the whole cairo state.
void CDC::OffsetViewportOrg(int x, int y) { cairo_translate(m_p->cr, x, y); }

// Narrows the current clip and never widens it. The save is left open on purpose, and clipDepth
// counts it for RestoreClip.
void CDC::IntersectClipRect(const RECT& rc) {
  cairo_save(m_p->cr);
  cairo_rectangle(m_p->cr, rc.left, rc.top, rc.Width(), rc.Height());
  cairo_clip(m_p->cr);
  ++m_p->clipDepth;
}

void CDC::RestoreClip() {
  // Restoring without a matching save would put the cairo context into an error state, after which
  // it draws nothing more.
  if (m_p->clipDepth <= 0) return;
  cairo_restore(m_p->cr);
  --m_p->clipDepth;
}

bool CreateFontIndirect(CFont& font, const LOGFONT& lf) {
  return font.CreateFont(lf.lfHeight, lf.lfWeight, lf.lfItalic, lf.lfUnderline, lf.lfFaceName);
}

COLORREF GetSysColor(int index) {
  // The classic desktop colours the system's controls were drawn with.
  switch (index) {
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHILIGHT: return RGB(255, 255, 255);
    default: return RGB(0, 0, 0);
  }
}

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
  // Checked before the old list is cleared, so a refused call leaves it as it was.
  if (cx <= 0 || cy <= 0) return FALSE;
  DeleteImageList();
  m_bCreated = true;
  m_size = {cx, cy};
  return TRUE;
}

// Returns the index of the first image added, or -1 if none was. A strip 50 wide with cells of 16
// gives three, at x 0, 16 and 32, and the last 2 columns are ignored.
int CImageList::Add(const CBitmap& bmp, COLORREF mask) {
  if (!m_bCreated || bmp.IsNull()) return -1;
  int first = GetImageCount();
  SIZE s = bmp.GetSize();
  for (int x = 0; x + m_size.cx <= s.cx; x += m_size.cx) {
    CBitmap cell;
    auto dc = CDC::ForBitmap(cell, m_size.cx, m_size.cy);
    dc->BitBlt(0, 0, m_size.cx, m_size.cy, bmp, x, 0);
    // Drawing ends here, before MakeTransparent edits the pixels directly.
    dc.reset();
    cell.MakeTransparent(mask);
    m_images.push_back(cell);
  }
  return GetImageCount() > first ? first : -1;
}

// Shrinks from the end, or grows with transparent cells, so the remaining indexes keep their
// images.
BOOL CImageList::SetImageCount(int count) {
  if (!m_bCreated || count < 0) return FALSE;
  while (GetImageCount() > count) m_images.pop_back();
  while (GetImageCount() < count) {
    CBitmap empty;
    empty.CreateBitmap(m_size.cx, m_size.cy);
    m_images.push_back(empty);
  }
  return TRUE;
}

BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT) const {
  if (!dc || index < 0 || index >= GetImageCount()) return FALSE;
  dc->BitBlt(pt.x, pt.y, m_size.cx, m_size.cy, m_images[static_cast<size_t>(index)], 0, 0);
  return TRUE;
}

// Also forgets the cell size, so Create must be called again before Add or SetImageCount works.
void CImageList::DeleteImageList() {
  m_images.clear();
  m_bCreated = false;
  m_size = {};
}

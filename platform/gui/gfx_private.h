// Toolkit state behind the drawing objects of platform/dc.h, shared by the platform's GTK files.
#pragma once
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pango.h>

#include "platform/dc.h"

struct IconImpl {
  GdkPixbuf* pixbuf = nullptr;
};

struct BitmapImpl {
  cairo_surface_t* surface = nullptr;  // ARGB32 image surface
  int cx = 0;
  int cy = 0;
  ~BitmapImpl();
};

struct FontImpl {
  PangoFontDescription* desc = nullptr;
  int weight = 400;
  int pixelHeight = 12;
  bool underline = false;
  ~FontImpl();
};

struct DCImpl {
  cairo_t* cr = nullptr;
  COLORREF text = RGB(0, 0, 0);
  COLORREF bk = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  const CFont* font = nullptr;
  int clipDepth = 0;
};

// Picture `id` of the program's resources as a pixbuf (a new reference), or nullptr; `size`
// picks a variant drawn for that many pixels when there is one.
GdkPixbuf* LoadPicturePixbuf(int id, int size = 0);
void SetCairoColor(cairo_t* cr, COLORREF c);

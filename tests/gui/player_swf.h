// A tiny Flash movie for tests: a coloured stage on which a square slides from left to right and
// starts over, so that two pictures a moment apart show the square in different places.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace page_test {

constexpr unsigned kStageColour = 0x3366cc;   // the stage background
constexpr unsigned kSquareColour = 0xff3300;  // the moving square

class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      m_cur = static_cast<uint8_t>((m_cur << 1) | ((value >> i) & 1));
      if (++m_used == 8) Flush();
    }
  }
  void SignedBits(int32_t value, int count) { Bits(static_cast<uint32_t>(value) & ((1u << count) - 1), count); }
  void Align() {
    if (m_used) {
      m_cur = static_cast<uint8_t>(m_cur << (8 - m_used));
      Flush();
    }
  }
  std::string& Bytes() { return m_out; }

 private:
  void Flush() {
    m_out.push_back(static_cast<char>(m_cur));
    m_cur = 0;
    m_used = 0;
  }
  std::string m_out;
  uint8_t m_cur = 0;
  int m_used = 0;
};

// Bits needed to hold every value signed.
inline int SignedWidth(std::initializer_list<int32_t> values) {
  int n = 1;
  for (int32_t v : values) {
    while (!(v >= -(1 << (n - 1)) && v < (1 << (n - 1)))) ++n;
  }
  return n;
}

inline void Rect(BitWriter& w, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  int n = SignedWidth({x0, x1, y0, y1});
  w.Bits(n, 5);
  for (int32_t v : {x0, x1, y0, y1}) w.SignedBits(v, n);
  w.Align();
}

inline void U16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void U32(std::string& s, uint32_t v) {
  U16(s, v & 0xffff);
  U16(s, v >> 16);
}
inline void Rgb(std::string& s, unsigned rgb) {
  s.push_back(static_cast<char>((rgb >> 16) & 0xff));
  s.push_back(static_cast<char>((rgb >> 8) & 0xff));
  s.push_back(static_cast<char>(rgb & 0xff));
}

inline void Tag(std::string& out, unsigned code, const std::string& body) {
  if (body.size() < 0x3f) {
    U16(out, (code << 6) | static_cast<unsigned>(body.size()));
  } else {
    U16(out, (code << 6) | 0x3f);
    U32(out, static_cast<uint32_t>(body.size()));
  }
  out += body;
}

// PlaceObject2 of character 1 at depth 1, translated by (x, y) twips; `first` places it, the
// following frames move it.
inline std::string Place(bool first, int32_t x, int32_t y) {
  std::string b;
  b.push_back(static_cast<char>(first ? 0x06 : 0x05));  // has matrix, has character | move
  U16(b, 1);
  if (first) U16(b, 1);
  BitWriter m;
  m.Bits(0, 1);  // no scale
  m.Bits(0, 1);  // no rotation
  int n = SignedWidth({x, y});
  m.Bits(n, 5);
  m.SignedBits(x, n);
  m.SignedBits(y, n);
  m.Align();
  return b + m.Bytes();
}

// A movie of `width` × `height` pixels at 12 frames per second, `frames` frames long.
inline std::string MakeMovingSquareSwf(int width = 400, int height = 300, int frames = 16) {
  const int tw = width * 20, th = height * 20, side = 60 * 20;
  std::string tags;
  std::string attrs;
  U32(attrs, 0);
  Tag(tags, 69, attrs);  // FileAttributes: AVM1, nothing special
  std::string bg;
  Rgb(bg, kStageColour);
  Tag(tags, 9, bg);  // SetBackgroundColor

  // DefineShape 1: a filled square from (0,0) to (side, side).
  std::string shape;
  U16(shape, 1);
  BitWriter bounds;
  Rect(bounds, 0, side, 0, side);
  shape += bounds.Bytes();
  shape.push_back(1);  // one fill style
  shape.push_back(0);  // solid
  Rgb(shape, kSquareColour);
  shape.push_back(0);  // no line styles
  BitWriter rec;
  rec.Bits(1, 4);  // fill bits
  rec.Bits(0, 4);  // line bits
  // Style change: fill style 1, move to (0, 0).
  rec.Bits(0, 1);
  rec.Bits(0, 1);  // new styles
  rec.Bits(0, 1);  // line style
  rec.Bits(1, 1);  // fill style 1
  rec.Bits(0, 1);  // fill style 0
  rec.Bits(1, 1);  // move to
  rec.Bits(1, 5);
  rec.SignedBits(0, 1);
  rec.SignedBits(0, 1);
  rec.Bits(1, 1);  // fill style 1 = 1
  // Four straight edges: right, down, left, up (vertical/horizontal lines).
  int n = SignedWidth({side, -side});
  const int32_t edges[4][2] = {{side, 0}, {0, side}, {-side, 0}, {0, -side}};
  for (const auto& e : edges) {
    rec.Bits(1, 1);      // edge
    rec.Bits(1, 1);      // straight
    rec.Bits(n - 2, 4);  // bits - 2
    rec.Bits(0, 1);      // not a general line
    bool vertical = e[0] == 0;
    rec.Bits(vertical ? 1 : 0, 1);
    rec.SignedBits(vertical ? e[1] : e[0], n);
  }
  rec.Bits(0, 6);  // end of shape
  rec.Align();
  shape += rec.Bytes();
  Tag(tags, 2, shape);

  const int travel = tw - side;
  for (int f = 0; f < frames; ++f) {
    Tag(tags, 26, Place(f == 0, travel * f / (frames - 1), (th - side) / 2));
    Tag(tags, 1, "");  // ShowFrame
  }
  Tag(tags, 0, "");  // End

  std::string head = "FWS";
  head.push_back(8);  // version
  BitWriter stage;
  Rect(stage, 0, tw, 0, th);
  std::string rest = stage.Bytes();
  U16(rest, 12 << 8);  // 12.0 frames per second, 8.8 fixed point
  U16(rest, static_cast<unsigned>(frames));
  rest += tags;
  U32(head, static_cast<uint32_t>(8 + rest.size()));
  return head + rest;
}

// A one-frame movie whose frame script asks for `url` in the window `target` (getURL).
inline std::string MakeGetUrlSwf(const std::string& url, const std::string& target = "") {
  std::string tags;
  std::string attrs;
  U32(attrs, 0);
  Tag(tags, 69, attrs);  // FileAttributes: AVM1
  std::string bg;
  Rgb(bg, kStageColour);
  Tag(tags, 9, bg);
  std::string action;
  action.push_back(static_cast<char>(0x83));  // ActionGetURL
  U16(action, static_cast<unsigned>(url.size() + target.size() + 2));
  action += url;
  action.push_back('\0');
  action += target;
  action.push_back('\0');
  action.push_back('\0');  // ActionEnd
  Tag(tags, 12, action);    // DoAction
  Tag(tags, 1, "");         // ShowFrame
  Tag(tags, 0, "");
  std::string head = "FWS";
  head.push_back(8);
  BitWriter stage;
  Rect(stage, 0, 400 * 20, 0, 300 * 20);
  std::string rest = stage.Bytes();
  U16(rest, 12 << 8);
  U16(rest, 1);
  rest += tags;
  U32(head, static_cast<uint32_t>(8 + rest.size()));
  return head + rest;
}

}  // namespace page_test

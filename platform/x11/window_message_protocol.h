// How a numbered message travels between programs on the X display. The sender puts a
// ClientMessage of type kMessageAtom on the window (32-bit data: message, wParam, lParam, serial);
// the receiver's window layer hands it to the window's procedure and then writes the serial as
// the CARDINAL property kHandledAtom of the same window, which tells the sender it was handled.
#pragma once

namespace WindowMessageProtocol {
constexpr const char* kMessageAtom = "_VELMORANT_WINDOW_MESSAGE";
constexpr const char* kHandledAtom = "_VELMORANT_WINDOW_MESSAGE_HANDLED";
}  // namespace WindowMessageProtocol

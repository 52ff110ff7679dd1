// Asks a window to close as a window manager's close button does (the
// WM_DELETE_WINDOW message of WM_PROTOCOLS) and types the given keys right
// behind it through the XTEST extension, in one stream of requests, so that
// the program finds them queued after the close: a user who closes a window
// and presses keys within a second. Without keys: the close alone.
//   close_then_keys WINDOW [KEYSYM...]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The window may be gone already (its program is ending): nothing to close.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: close_then_keys WINDOW KEYSYM...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "close_then_keys: no display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[i]));
    if (code == 0) {
      std::fprintf(stderr, "close_then_keys: no key %s\n", argv[i]);
      status = 2;
      break;
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}

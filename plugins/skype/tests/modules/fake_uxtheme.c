/* A fake of the visual-styles library, which Linux does not have: it
 * exports a few of the library's functions with answers of its own, so the
 * theme binding's forwarding is seen for the functions it finds and its
 * fallbacks for those it does not. */
#include <stdint.h>

typedef struct {
  int32_t left, top, right, bottom;
} Rect;

static int opened;

__attribute__((visibility("default"))) int32_t IsAppThemed(void) { return 1; }

__attribute__((visibility("default"))) void* OpenThemeData(void* window, const uint16_t* classes) {
  (void)window;
  opened = classes && classes[0] == 'B';
  return opened ? (void*)0x5eed : 0;
}

/* Draws nothing; reports success and the part and state it was given in
 * the clip rectangle, so the arguments are seen to arrive. */
__attribute__((visibility("default"))) int32_t DrawThemeBackground(void* theme, void* dc, int part, int state,
                                                                   const Rect* r, Rect* clip) {
  (void)dc;
  (void)r;
  if (theme != (void*)0x5eed) return (int32_t)0x80070057; /* E_INVALIDARG */
  if (clip) {
    clip->left = part;
    clip->top = state;
  }
  return 0;
}

__attribute__((visibility("default"))) uint32_t GetThemeSysColor(void* theme, int id) {
  (void)theme;
  return 0x336600u + (uint32_t)id;
}

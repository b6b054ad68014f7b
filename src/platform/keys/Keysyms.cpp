/*
 * Translates an X keysym to a Windows virtual-key code in two stages: contiguous keysym ranges
 * (function keys, letters, digits, keypad digits) are mapped by their offset into the matching
 * code range, and every other keysym is looked up by a linear scan of a static pair table. A
 * keysym found in neither gives 0.
 */
#include "platform/keys/Keysyms.h"

// The keysyms' names; the values are the same in xkbcommon.
#include <X11/keysym.h>

#include "platform/Platform.h"

namespace plat {

std::uint32_t VirtualKeyFromKeysym(std::uint32_t ks) {
    // Both ranges run in step, so F5, four past XK_F1, gives VK_F1 + 4.
    if (ks >= XK_F1 && ks <= XK_F24) return VK_F1 + static_cast<std::uint32_t>(ks - XK_F1);
    // Lowercase letters fold to the uppercase character code, which is the letter's key code:
    // XK_c, two past XK_a, gives 'C'.
    if (ks >= XK_a && ks <= XK_z) return 'A' + static_cast<std::uint32_t>(ks - XK_a);
    // These keysyms already carry the ASCII value the key codes use, so they are returned
    // unchanged.
    if ((ks >= XK_A && ks <= XK_Z) || (ks >= XK_0 && ks <= XK_9)) return static_cast<std::uint32_t>(ks);
    // The keypad 7 keysym, seven past XK_KP_0, gives 0x67.
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return 0x60 + static_cast<std::uint32_t>(ks - XK_KP_0);  // VK_NUMPAD0..9
    // The table is many-to-one: left and right modifiers, keypad variants and shift-Tab share one
    // code, so it cannot be read backwards.
    struct Pair {
        std::uint32_t ks;
        std::uint32_t vk;
    };
    // clang-format off
    static const Pair table[] = {
        {XK_BackSpace, VK_BACK},   {XK_Tab, VK_TAB},         {XK_ISO_Left_Tab, VK_TAB},  {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN},  {XK_Escape, VK_ESCAPE},   {XK_space, VK_SPACE},       {XK_Prior, VK_PRIOR},
        {XK_KP_Prior, VK_PRIOR},   {XK_Next, VK_NEXT},       {XK_KP_Next, VK_NEXT},      {XK_End, VK_END},
        {XK_KP_End, VK_END},       {XK_Home, VK_HOME},       {XK_KP_Home, VK_HOME},      {XK_Left, VK_LEFT},
        {XK_KP_Left, VK_LEFT},     {XK_Up, VK_UP},           {XK_KP_Up, VK_UP},          {XK_Right, VK_RIGHT},
        {XK_KP_Right, VK_RIGHT},   {XK_Down, VK_DOWN},       {XK_KP_Down, VK_DOWN},      {XK_Insert, VK_INSERT},
        {XK_KP_Insert, VK_INSERT}, {XK_Delete, VK_DELETE},   {XK_KP_Delete, VK_DELETE},  {XK_Shift_L, VK_SHIFT},
        {XK_Shift_R, VK_SHIFT},    {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},
        {XK_Alt_R, VK_MENU},       {XK_Meta_L, VK_MENU},     {XK_Meta_R, VK_MENU},
        // The rest by their Windows numbers: pause, caps lock, print, the Windows and menu
        // keys, the keypad operators, num and scroll lock, and the OEM punctuation keys.
        {XK_Pause, 0x13},          {XK_Caps_Lock, 0x14},     {XK_Print, 0x2C},           {XK_Super_L, 0x5B},
        {XK_Super_R, 0x5C},        {XK_Menu, 0x5D},          {XK_KP_Multiply, 0x6A},     {XK_KP_Add, 0x6B},
        {XK_KP_Subtract, 0x6D},    {XK_KP_Decimal, 0x6E},    {XK_KP_Divide, 0x6F},       {XK_Num_Lock, 0x90},
        {XK_Scroll_Lock, 0x91},    {XK_semicolon, 0xBA},     {XK_equal, 0xBB},           {XK_comma, 0xBC},
        {XK_minus, 0xBD},          {XK_period, 0xBE},        {XK_slash, 0xBF},           {XK_grave, 0xC0},
        {XK_bracketleft, 0xDB},    {XK_backslash, 0xDC},     {XK_bracketright, 0xDD},    {XK_apostrophe, 0xDE},
    };
    // clang-format on
    for (const Pair& p : table)
        if (p.ks == ks) return p.vk;
    // No range or table entry matched.
    return 0;
}

}  // namespace plat

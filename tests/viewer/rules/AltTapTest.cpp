// Alt tapped alone opens the menu bar; Alt that ended a shortcut does not.
#include <gtest/gtest.h>

#include "viewer/rules/AltTap.h"

namespace {
// Virtual-key codes for Alt, left and right Alt, Enter, Down and F.
enum : unsigned { kAlt = 0x12, kLeftAlt = 0xA4, kRightAlt = 0xA5, kEnter = 0x0D, kDown = 0x28, kF = 'F' };
struct Key {
  unsigned vk;
  bool down;
};
// One scenario: a sequence of key events and whether CAltTap must then report Alt as pressed
// alone.
struct Case {
  const char* what;
  std::vector<Key> keys;
  bool alone;
};
}  // namespace

TEST(AltTap, OnlyAPressOfAltWithNoOtherKeyIsAlone) {
  const Case cases[] = {
      {"Alt tapped", {{kAlt, true}, {kAlt, false}}, true},
      {"Alt held and repeating", {{kAlt, true}, {kAlt, true}, {kAlt, true}, {kAlt, false}}, true},
      {"Alt+Enter", {{kAlt, true}, {kEnter, true}, {kEnter, false}, {kAlt, false}}, false},
      {"Alt+Enter, Enter up last", {{kAlt, true}, {kEnter, true}, {kAlt, false}, {kEnter, false}}, false},
      {"left Alt+F", {{kLeftAlt, true}, {kF, true}, {kLeftAlt, false}}, false},
      {"right Alt, repeats after Enter",
       {{kRightAlt, true}, {kEnter, true}, {kRightAlt, true}, {kRightAlt, false}},
       false},
      {"Alt+Enter, then Alt tapped", {{kAlt, true}, {kEnter, true}, {kAlt, false}, {kAlt, true}, {kAlt, false}}, true},
      {"Down before Alt", {{kDown, true}, {kAlt, true}, {kDown, false}, {kAlt, false}}, true},
      {"Down after Alt's release", {{kAlt, true}, {kAlt, false}, {kDown, true}}, true},
  };
  for (const Case& c : cases) {
    // A fresh CAltTap for each case keeps state from carrying over; "Down before Alt" expects
    // alone, since a key already down before Alt does not count, while "right Alt, repeats after
    // Enter" expects not alone even though Alt repeats after Enter.
    viewer_rules::CAltTap tap;
    for (const Key& k : c.keys) k.down ? tap.KeyDown(k.vk) : tap.KeyUp(k.vk);
    EXPECT_EQ(c.alone, tap.WasAlone()) << c.what;
  }
}

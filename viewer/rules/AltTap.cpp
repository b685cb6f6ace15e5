#include "viewer/rules/AltTap.h"

namespace viewer_rules {

namespace {
// VK_MENU, VK_LMENU and VK_RMENU.
bool IsAlt(unsigned vk) { return vk == 0x12 || vk == 0xA4 || vk == 0xA5; }
}  // namespace

void CAltTap::KeyDown(unsigned vk) {
  if (IsAlt(vk)) {
    if (!m_held) m_other = false;  // a new press; repeats keep what was seen
    m_held = true;
  } else if (m_held) {
    m_other = true;
  }
}

void CAltTap::KeyUp(unsigned vk) {
  if (IsAlt(vk)) m_held = false;
}

}  // namespace viewer_rules

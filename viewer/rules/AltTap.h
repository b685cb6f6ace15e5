// Whether a release of Alt was Alt tapped alone (which opens the menu bar)
// or ended a shortcut such as Alt+Enter, whose other key an accelerator took.
#pragma once

namespace viewer_rules {

class CAltTap {
 public:
  // Every key that goes down or up, by virtual-key code.
  void KeyDown(unsigned vk);
  void KeyUp(unsigned vk);
  // True when no other key went down between the last press of Alt and its release.
  bool WasAlone() const { return !m_other; }

 private:
  bool m_held = false;
  bool m_other = false;
};

}  // namespace viewer_rules

#pragma once
// The second menu bar's window: a panel that can always become key, although it is borderless,
// so that its search field takes typing.
#include "platform/appkit/Panel.h"

namespace tovelin {

class KeyablePanel : public platform::appkit::Panel {
  public:
    using Panel::Panel;
    bool canBecomeKey() const override { return true; }
};

}  // namespace tovelin

#pragma once
// Panels (NSPanel): auxiliary windows that float, hide when the application deactivates (unless
// told not to) and, when borderless, become key only if allowed — as the key-able panel of the
// browse window is. Everything else is a window's (Window.h).
#include <memory>
#include <optional>

#include "platform/appkit/Window.h"

namespace tovelin::platform::appkit {

class Panel : public Window {
  public:
    static std::shared_ptr<Panel> make(Rect contentRect, std::uint64_t styleMask,
                                       BackingStore backing = BackingStore::buffered,
                                       bool defer = false);
    Panel(Rect contentRect, std::uint64_t styleMask, BackingStore backing = BackingStore::buffered,
          bool defer = false);

    bool isFloatingPanel() const { return floating_; }
    /// A floating panel stands at the floating level.
    void setFloatingPanel(bool floating);
    bool becomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }
    void setBecomesKeyOnlyIfNeeded(bool v) { becomesKeyOnlyIfNeeded_ = v; }
    bool worksWhenModal() const { return worksWhenModal_; }
    void setWorksWhenModal(bool v) { worksWhenModal_ = v; }
    /// Overrides whether the panel can become key (a subclass answering true always).
    void setCanBecomeKey(std::optional<bool> value) { canBecomeKey_ = value; }
    bool canBecomeKey() const override;
    bool becomesKeyOnClick() const override { return canBecomeKey() && !becomesKeyOnlyIfNeeded_; }

  private:
    bool floating_ = false;
    bool becomesKeyOnlyIfNeeded_ = false;
    bool worksWhenModal_ = false;
    std::optional<bool> canBecomeKey_;
};

}  // namespace tovelin::platform::appkit

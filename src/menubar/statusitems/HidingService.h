#pragma once
// The hiding service: the one object that changes what the menu bar shows. It hides the icons left
// of the separator by giving the separator a length of 10000 points, which pushes everything to
// its left off the screen, and shows them by giving it back 20 points. The optional always-hidden
// separator bounds the Always Hidden zone the same way: while the Hidden zone is shown it is 10000
// points long (and blank), while hidden 14 points (and dotted). The service owns the hiding state,
// the two busy flags, the four in-process notifications that announce a change, and the
// auto-rehide task.
//
// It knows nothing of why a change is asked for: authentication, triggers and what may postpone a
// rehide belong to the visibility policy, which reaches the service through `shouldRehide`. The
// status-item set-up hands it the separators. One instance, owned by the manager for the process's
// life and held by shared ownership (the rehide task holds it weakly; a service without an owner
// arms nothing). Main thread only: the asynchronous operations never suspend in the middle of a
// change, so two operations never interleave, and a request made from inside the synchronous
// delivery of a change (observers of `state`, the notifications) finds the service busy and is
// dropped. Staleness of a pending rehide is decided by `rehideGeneration`, never by locks.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "menubar/statusitems/HidingState.h"
#include "platform/appkit/StatusItem.h"
#include "platform/runtime/Published.h"
#include "platform/runtime/Task.h"

namespace tovelin {

/// What the service needs of a status item that is not the platform's own: its length.
class StatusItemProtocol {
  public:
    virtual ~StatusItemProtocol() = default;
    virtual double length() const = 0;
    virtual void setLength(double length) = 0;
};

/// A status item as the service is handed one: the platform's own, whose button it also styles,
/// or any other object with a length, which it only sizes.
class DelimiterItem {
  public:
    DelimiterItem(std::shared_ptr<platform::appkit::StatusItem> item)
        : platform_(std::move(item)) {}
    template <class Item>
    requires std::derived_from<Item, StatusItemProtocol> DelimiterItem(std::shared_ptr<Item> item)
        : other_(std::move(item)) {}

    double length() const;
    void setLength(double length) const;
    /// The platform item, when it is one (null otherwise).
    const std::shared_ptr<platform::appkit::StatusItem>& platformItem() const { return platform_; }
    explicit operator bool() const { return platform_ || other_; }
    bool operator==(const DelimiterItem&) const = default;

  private:
    friend class HidingService;
    DelimiterItem() = default;
    std::shared_ptr<platform::appkit::StatusItem> platform_;
    std::shared_ptr<StatusItemProtocol> other_;
};

class HidingService : public platform::ObservableObject,
                      public std::enable_shared_from_this<HidingService> {
  public:
    static constexpr double kSeparatorShownLength = 20;
    static constexpr double kHiddenLength = 10000;
    static constexpr double kAlwaysHiddenDottedLength = 14;
    /// The longest auto-rehide delay the service arms, in seconds.
    static constexpr double kMaximumRehideDelay = 86400;
    static constexpr double kGuardRetryDelay = 0.2;

    static constexpr const char* hiddenSectionShownNotification = "Tovelin.hiddenSectionShown";
    static constexpr const char* hiddenSectionHiddenNotification = "Tovelin.hiddenSectionHidden";
    static constexpr const char* hiddenSectionShowAllNotification = "Tovelin.hiddenSectionShowAll";
    static constexpr const char* hiddenSectionRestoredFromShowAllNotification =
        "Tovelin.hiddenSectionRestoredFromShowAll";

    /// Whether the Hidden zone is pushed off the screen; every assignment is published.
    platform::Published<HidingState> state{this, HidingState::expanded};
    /// True while show() or hide() runs.
    platform::Published<bool> isAnimating{this, false};
    /// True while showAll() or restoreFromShowAll() runs.
    platform::Published<bool> isTransitioning{this, false};
    /// Advanced by every schedule or cancel of the auto-rehide, so stale rehides stand down.
    std::uint64_t rehideGeneration = 0;
    /// The generation whose guard deferral was logged: a deferral is logged once, not at each
    /// of its 0.2 s retries (each of which is a new generation of the same deferral).
    std::optional<std::uint64_t> loggedRehideDeferral;
    /// The fire-time guard of the auto-rehide: while it answers false the hide waits.
    std::function<bool()> shouldRehide;

    HidingService() = default;

    /// Adopts the separator at 20 points, state expanded.
    void configure(DelimiterItem delimiterItem);
    /// Adopts a new separator (after the items were recreated) while keeping `state`, whose
    /// lengths and looks are applied at once. With `deferRestore` the hidden state is still to be
    /// restored once the anchors are live (only the log says so): a new separator left short
    /// would show every hidden icon, and one that hides its icons is still measured by its
    /// window's right end.
    void reconfigure(DelimiterItem delimiterItem, HidingState state, bool deferRestore);
    /// Adopts (weakly) or drops the always-hidden separator (an empty item drops it too); an
    /// adopted one gets the current state's look.
    void setAlwaysHiddenDelimiterItem(std::optional<DelimiterItem> item);
    /// Re-applies the current state's lengths and looks to both separators and logs it.
    void applyStateToDelimiters();

    platform::Async<void> toggle();
    platform::Async<void> show();
    /// Hides, or re-applies the hidden lengths when already hidden.
    platform::Async<void> hide();
    /// Both zones on the screen, by a collapse-then-expand relayout.
    platform::Async<void> showAll();
    /// Back from showAll() to the normal expanded layout, whatever the state was before.
    platform::Async<void> restoreFromShowAll();
    /// Both zones are on the screen by showAll(), until restoreFromShowAll() or a hide.
    bool isShowingAll() const { return showingAll_; }

    /// Arms the auto-rehide after `after` seconds, replacing any pending one. The delay comes
    /// from the settings file: a value that is not finite is refused (nothing changes), one below
    /// 0 or above kMaximumRehideDelay is clamped.
    void scheduleRehide(double after);
    /// Drops any pending auto-rehide.
    void cancelRehide();
    /// An auto-rehide is pending (waiting for its delay, or held back by the fire-time guard).
    bool isRehideArmed() const;

    const DelimiterItem* delimiterItem() const { return delimiter_ ? &delimiter_ : nullptr; }
    /// The always-hidden separator while its owner keeps it.
    std::optional<DelimiterItem> alwaysHiddenDelimiterItem() const;
    const std::optional<platform::Task<void>>& rehideTask() const { return rehideTask_; }

  private:
    void showNow();
    void hideNow();
    void showAllNow();
    void restoreFromShowAllNow();
    void applyLengthsAndLooks();
    /// The state's length and look for the always-hidden separator.
    void applyAlwaysHiddenLook(const DelimiterItem& alwaysHidden) const;

    DelimiterItem delimiter_;
    std::weak_ptr<platform::appkit::StatusItem> alwaysHiddenPlatform_;
    std::weak_ptr<StatusItemProtocol> alwaysHiddenOther_;
    /// Both zones are on the screen by showAll(), until restoreFromShowAll() or a hide. An
    /// always-hidden separator adopted or re-styled meanwhile (a settings save re-adopts it)
    /// keeps the Always Hidden zone in sight: a move under that reveal drops its icon there.
    bool showingAll_ = false;
    std::optional<platform::Task<void>> rehideTask_;
};

}  // namespace tovelin

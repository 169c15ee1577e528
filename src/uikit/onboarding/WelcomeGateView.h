#pragma once
// The library's welcome gate: a paged onboarding screen that the library offers the applications
// of its family (this application's own first-run window is onboarding/WelcomeView.h and does not
// use it). Five pages: welcome, walkthrough, workflow (WelcomeGateContentPages.cpp), philosophy
// and permission (WelcomeGatePermissionPages.cpp), with progress dots, Back / Next and, on the last
// page, the finishing buttons. The wording of several pages follows the product key of `appName`
// (WelcomeGateLook.h).
//
// State lives in the view: the current page (the clamped `initialPage` at first), the direction
// of the last change (it picks the edges the pages slide along), the grant state of each
// permission section (asked again through `refreshGranted` whenever the application becomes
// active) and whether an outbound link is being opened (presses on companion cards are ignored
// until a second has passed). `onPageChange` hears the page when the gate appears and at every
// later change; finishing runs `onSecondaryCompletion` (second button only), `onComplete`, then
// the host's dismiss action (in a window: it closes). The window presenter is WelcomeWindow.h.
// Main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Node.h"
#include "platform/ui/State.h"
#include "uikit/onboarding/WelcomeGateLook.h"

namespace tovelin::vellui {

/// A member of the family that a companion card links to.
struct CompanionApp {
    std::string name;
    std::string detail;
    std::string iconResourceName;
    ui::Color accent;
    std::string url;
    bool operator==(const CompanionApp&) const = default;
};

/// Icon resource name and accent colour of a companion, by its display name.
struct CompanionStyle {
    std::string iconResourceName;
    ui::Color accent;
};
CompanionStyle companionStyle(const std::string& name);

struct WelcomeGateView {
    static constexpr int totalPages = 5;

    WelcomeGateView(
        std::string appName, std::string appIcon, std::vector<WelcomeGateIconText> features,
        std::optional<WelcomeGatePermissionConfig> permissionConfig, int initialPage,
        std::optional<std::string> secondaryCompletionActionLabel = std::nullopt,
        std::optional<std::string> secondaryCompletionAccessibilityIdentifier = std::nullopt,
        std::function<void()> onSecondaryCompletion = nullptr,
        std::function<void(int)> onPageChange = nullptr,
        std::function<void()> onComplete = nullptr);

    std::string appName;
    std::string appIcon;
    std::vector<WelcomeGateIconText> features;
    WelcomeGatePermissionConfig permissionConfig;
    std::optional<std::string> secondaryCompletionActionLabel;
    std::optional<std::string> secondaryCompletionAccessibilityIdentifier;
    std::function<void()> onSecondaryCompletion;
    std::function<void(int)> onPageChange;
    std::function<void()> onComplete;

    ui::Node body(ui::Scope& s) const;

    /// `initialPage` held to the pages there are.
    int startPage() const { return startPage_; }
    std::string productKey() const { return welcomeGateProductKey(appName); }

    // Per product key (companionApps: by the lower-cased name with its spaces).
    std::string welcomeTagline() const;
    std::string welcomeSecondLine() const;
    std::vector<WelcomeGateIconText> welcomeChips() const;
    bool welcomeChipsAccent() const;
    std::vector<WelcomeGateIconText> welcomeHighlights() const;
    std::vector<CompanionApp> companionApps() const;

    /// The gate's state, as its pages and actions see it.
    struct Live {
        ui::State<int> currentPage;
        ui::State<bool> navigateForward;
        ui::State<std::vector<bool>> permissionGrantedStates;
        ui::State<bool> outboundActionInFlight;
        std::function<void()> dismiss;
    };

    void goNext(const Live& live) const;
    void goBack(const Live& live) const;
    void finish(const Live& live) const;
    void finishWithSecondaryAction(const Live& live) const;
    void refreshPermissionGrants(const Live& live) const;
    void openCompanion(const Live& live, const CompanionApp& app) const;

    // The pages (bodies without the page switch's wrappers).
    ui::Node welcomePage() const;
    ui::Node walkthroughPage() const;
    ui::Node workflowPage() const;
    ui::Node philosophyPage() const;
    ui::Node permissionPage(const Live& live) const;
    /// The row of companion cards with its header, for a closing page.
    ui::Node companionSection(const Live& live) const;

  private:
    int startPage_ = 0;
};

// Building blocks of the pages.
ui::Node welcomeChip(const std::string& icon, const std::string& text, bool isAccent);
ui::Node numberedStepsCard(const std::string& title,
                           const std::vector<std::pair<std::string, std::string>>& steps);
ui::Node bulletCard(const std::string& title, const std::vector<std::string>& lines);
/// The first word in the gradient and the rest in white; a title without two words all gradient.
ui::Node gradientLeadTitle(const std::string& title);
std::vector<ui::Node> permissionBulletRow(const std::string& icon, const std::string& text);

/// One pillar of the philosophy page.
struct PromisePillarCard {
    std::string icon;
    ui::Color color;
    std::string title;
    std::vector<std::string> lines;
    bool operator==(const PromisePillarCard&) const = default;
    ui::Node body(ui::Scope&) const;
};

struct CompanionIconImage {
    std::string resourceName;
    bool operator==(const CompanionIconImage&) const = default;
    ui::Node body(ui::Scope&) const;
};

struct CompanionAppCard {
    CompanionApp app;
    std::function<void()> action;
    ui::Node body(ui::Scope& s) const;
};

}  // namespace tovelin::vellui

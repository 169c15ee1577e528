#pragma once
// Explaining controls: one help text that is both a control's hover tooltip and its
// accessibility hint (`vellHelp`), the paragraph of explanatory text a settings row carries below
// it (`VellInlineHelp`), and the library's table of system symbol names (`VellIcons`, which the
// system's own views do not read: they name their symbols directly). Main thread.
#include <string>

#include "platform/ui/Node.h"

namespace tovelin {

namespace ui = platform::ui;

/// The view with `text` as its tooltip and, the same text, as its accessibility hint.
ui::Node vellHelp(ui::Node view, const std::string& text);

/// A paragraph under a settings row: wraps onto as many lines as it needs, never truncates.
struct VellInlineHelp {
    std::string text;
    ui::Node body(ui::Scope&) const;
};

/// Named constants for 49 system symbol names.
struct VellIcons {
    static constexpr const char* plus = "plus";
    static constexpr const char* trash = "trash";
    static constexpr const char* pencil = "pencil";
    static constexpr const char* docOnDoc = "doc.on.doc";
    static constexpr const char* power = "power";
    static constexpr const char* pauseCircle = "pause.circle";
    static constexpr const char* xmark = "xmark";
    static constexpr const char* arrowClockwise = "arrow.clockwise";
    static constexpr const char* checkmarkCircleFill = "checkmark.circle.fill";
    static constexpr const char* exclamationmarkTriangleFill = "exclamationmark.triangle.fill";
    static constexpr const char* xmarkCircleFill = "xmark.circle.fill";
    static constexpr const char* infoCircleFill = "info.circle.fill";
    static constexpr const char* folderFill = "folder.fill";
    static constexpr const char* gear = "gear";
    static constexpr const char* chevronLeft = "chevron.left";
    static constexpr const char* chevronRight = "chevron.right";
    static constexpr const char* network = "network";
    static constexpr const char* globe = "globe";
    static constexpr const char* serverRack = "server.rack";
    static constexpr const char* lockFill = "lock.fill";
    static constexpr const char* lockOpenFill = "lock.open.fill";
    static constexpr const char* docText = "doc.text";
    static constexpr const char* docOnClipboard = "doc.on.clipboard";
    static constexpr const char* arrowDownCircle = "arrow.down.circle";
    static constexpr const char* arrowUpCircle = "arrow.up.circle";
    static constexpr const char* arrowTriangle2Circlepath = "arrow.triangle.2.circlepath";
    static constexpr const char* arrowDownToLine = "arrow.down.to.line";
    static constexpr const char* arrowUpToLine = "arrow.up.to.line";
    static constexpr const char* checkmarkCircle = "checkmark.circle";
    static constexpr const char* circle = "circle";
    static constexpr const char* externaldrive = "externaldrive";
    static constexpr const char* cloud = "cloud";
    static constexpr const char* gearshape = "gearshape";
    static constexpr const char* circleDashed = "circle.dashed";
    static constexpr const char* handRaisedSlash = "hand.raised.slash";
    static constexpr const char* hammer = "hammer";
    static constexpr const char* bubbleLeftAndBubbleRight = "bubble.left.and.bubble.right";
    static constexpr const char* eyeSlash = "eye.slash";
    static constexpr const char* menubarRectangle = "menubar.rectangle";
    static constexpr const char* macwindow = "macwindow";
    static constexpr const char* sidebarLeft = "sidebar.left";
    static constexpr const char* listBullet = "list.bullet";
    static constexpr const char* squareGrid2x2 = "square.grid.2x2";
    static constexpr const char* starFill = "star.fill";
    static constexpr const char* heartFill = "heart.fill";
    static constexpr const char* squareAndArrowUp = "square.and.arrow.up";
    static constexpr const char* magnifyingglass = "magnifyingglass";
    static constexpr const char* line3HorizontalDecreaseCircle =
        "line.3.horizontal.decrease.circle";
    static constexpr const char* arrowUpArrowDown = "arrow.up.arrow.down";
};

}  // namespace tovelin

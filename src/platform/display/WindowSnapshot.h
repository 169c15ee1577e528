#pragma once
// Our windows as drawn: the display page's window contents and window snapshots (PNG) come from
// here, so a snapshot shows what the page shows.
//
//     display::SnapshotRenderer renderer;
//     Result<std::string> png = display::snapshotWindow(*settingsWindow, renderer, 2);
//
// A window is drawn in its own coordinates (origin at the top-left corner of its frame, y down,
// points): its background, a titled window's title bar (the three window buttons, the close one
// tagged "window.close" when the window is closable, and the title), then the view tree its
// content hosts (ui/HostingView.h), laid out at the content size, under the title bar unless the
// content is full-size. A titled window's corners are rounded. The tree is rendered first when
// it is dirty (never inside an action: the host refuses then and the last tree is drawn).
//
// Main thread (windows and view trees belong to it); the renderer may then run anywhere.
#include <memory>
#include <string>

#include "platform/appkit/Window.h"
#include "platform/display/DrawList.h"
#include "platform/display/SnapshotRenderer.h"
#include "platform/foundation/Result.h"
#include "platform/ui/Host.h"

namespace tovelin::platform::display {

/// The view tree a window's content shows, or null (a content view of another kind).
std::shared_ptr<ui::Host> hostOf(const appkit::Window& window);
/// Where the content starts below the frame's top edge: the title bar's height, or 0.
double contentTop(const appkit::Window& window);
/// The window as the page draws it.
DrawList paintWindow(const appkit::Window& window);
/// The window's snapshot: paintWindow rendered at `scale` pixels a point, as PNG bytes.
Result<std::string> snapshotWindow(const appkit::Window& window, SnapshotRenderer& renderer,
                                   double scale = 2);
/// The view tree the window's content hosts, laid out and drawn at the content's size (no
/// title bar, no window background): what the content view caches of its display.
DrawList paintContent(const appkit::Window& window);
/// An error when the window hosts no view tree or its content has no area.
Result<std::string> snapshotContent(const appkit::Window& window, SnapshotRenderer& renderer,
                                    double scale = 2);

}  // namespace tovelin::platform::display

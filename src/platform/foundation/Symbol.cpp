#include "platform/foundation/Symbol.h"

#include <cmath>

namespace tovelin::platform {

namespace {

// Guards only the installed pointer, not the contents of the registry it points to.
std::mutex symbolMutex;
std::shared_ptr<SymbolRegistry> installedRegistry;

// The symbols the system draws, and their common neighbours.
constexpr const char* kBuiltInNames[] = {
    "airdrop",
    "airplayvideo",
    "app",
    "app.fill",
    "arrow.clockwise",
    "arrow.down.circle",
    "arrow.down.circle.fill",
    "arrow.down.to.line",
    "arrow.right.arrow.left.circle.fill",
    "arrow.right.circle",
    "arrow.triangle.2.circlepath",
    "arrow.up.arrow.down",
    "arrow.up.circle",
    "arrow.up.doc",
    "arrow.up.forward",
    "arrow.up.right",
    "arrow.up.right.square",
    "arrow.up.to.line",
    "battery.0",
    "battery.25",
    "battery.50",
    "battery.75",
    "battery.100",
    "bluetooth",
    "bolt.fill",
    "book",
    "brain.head.profile",
    "bubble.left.and.bubble.right",
    "bubble.left.fill",
    "character.book.closed",
    "chart.bar.xaxis",
    "checkmark",
    "checkmark.circle",
    "checkmark.circle.fill",
    "checkmark.seal",
    "checkmark.seal.fill",
    "checkmark.shield",
    "chevron.down",
    "chevron.left",
    "chevron.right",
    "chevron.up",
    "chevron.up.chevron.down",
    "circle",
    "circle.circle",
    "circle.dashed",
    "circle.fill",
    "circle.grid.2x2",
    "clock",
    "cloud",
    "cloud.fill",
    "command",
    "cursorarrow",
    "desktopcomputer",
    "display",
    "doc",
    "doc.on.clipboard",
    "doc.on.doc",
    "doc.text",
    "doc.text.magnifyingglass",
    "ellipsis",
    "ellipsis.circle",
    "envelope",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "externaldrive",
    "eye",
    "eye.slash",
    "eye.slash.fill",
    "folder",
    "folder.fill",
    "gear",
    "gearshape",
    "gearshape.fill",
    "globe",
    "hammer",
    "hand.raised.circle.fill",
    "hand.raised.slash",
    "hand.wave.fill",
    "headphones",
    "heart.fill",
    "icloud",
    "icloud.slash",
    "info.circle",
    "info.circle.fill",
    "key.fill",
    "keyboard",
    "ladybug",
    "ladybug.fill",
    "lifepreserver",
    "line.3.horizontal",
    "line.3.horizontal.decrease",
    "line.3.horizontal.decrease.circle",
    "link",
    "list.bullet",
    "list.number",
    "lock",
    "lock.fill",
    "lock.open.fill",
    "lock.shield",
    "lock.shield.fill",
    "macwindow",
    "magnet",
    "magnifyingglass",
    "menubar.rectangle",
    "minus",
    "moon.fill",
    "music.note",
    "paintpalette",
    "paperclip",
    "pause.circle",
    "pencil",
    "photo",
    "photo.badge.plus",
    "photo.on.rectangle.angled",
    "plus",
    "point.3.connected.trianglepath.dotted",
    "power",
    "questionmark.circle",
    "questionmark.circle.fill",
    "rectangle",
    "rectangle.grid.1x2",
    "rectangle.stack",
    "rectangle.tophalf.inset.filled",
    "server.rack",
    "sidebar.left",
    "slider.horizontal.3",
    "sparkles",
    "speaker.wave.2",
    "square.and.arrow.down",
    "square.and.arrow.up",
    "square.grid.2x2",
    "star.fill",
    "stethoscope",
    "switch.2",
    "terminal",
    "trash",
    "tray",
    "video.slash.fill",
    "wand.and.stars",
    "wifi",
    "wifi.slash",
    "wrench.and.screwdriver",
    "xmark",
    "xmark.circle",
    "xmark.circle.fill",
};

// Side of a symbol image, in points, when no configuration sets one.
constexpr double kUnconfiguredPoints = 16;

// Callers pass a finite, positive size of at most 1024, which bounds the bitmap.
Image placeholder(const std::string& name, double points) {
    // The pixel side is rounded but never 0, while the image keeps the exact size in points: 12.5
    // gives 13 pixels, and 0.3 gives 1 pixel with a size of 0.3 points.
    int pixels = std::max(1, static_cast<int>(std::lround(points)));
    // An opaque square: only the name tells the placeholders apart.
    Bitmap bitmap = Bitmap::filled(pixels, pixels, {0, 0, 0, 255});
    Image image(std::move(bitmap), ImageSize{points, points});
    image.setTemplate(true);
    image.setSymbol(name, std::nullopt);
    return image;
}

}  // namespace

SymbolRegistry::SymbolRegistry() : known_(std::begin(kBuiltInNames), std::end(kBuiltInNames)) {}

// Creates a registry of built-in names when none is installed. Callers share ownership, so one
// that still holds a registry can go on using it after another is installed.
std::shared_ptr<SymbolRegistry> SymbolRegistry::current() {
    std::lock_guard lock(symbolMutex);
    if (!installedRegistry) {
        installedRegistry = std::make_shared<SymbolRegistry>();
    }
    return installedRegistry;
}

// Returns the registry that was installed, so a caller can put it back afterwards; that is null
// when none had been made yet. Installing null makes the next current() start a new registry.
std::shared_ptr<SymbolRegistry> SymbolRegistry::install(std::shared_ptr<SymbolRegistry> registry) {
    std::lock_guard lock(symbolMutex);
    auto previous = std::move(installedRegistry);
    installedRegistry = std::move(registry);
    return previous;
}

// Takes the lock itself. The mutex is not recursive, so a method must not call this while holding
// it.
bool SymbolRegistry::isAvailable(std::string_view name) const {
    std::lock_guard lock(mutex_);
    // Being missing wins over being known, so a missing name stays in known_ and returns once the
    // mark is removed.
    return known_.count(name) != 0 && missing_.count(name) == 0;
}

std::optional<Image> SymbolRegistry::image(std::string_view name,
                                           std::string_view accessibilityDescription) const {
    if (!isAvailable(name)) {
        return std::nullopt;
    }
    Image image = placeholder(std::string(name), kUnconfiguredPoints);
    image.setAccessibilityDescription(std::string(accessibilityDescription));
    return image;
}

// Looks the name up again rather than relying on the image, so an image obtained before its name
// was made missing gives none here.
std::optional<Image> SymbolRegistry::configured(const Image& symbol,
                                                SymbolConfiguration configuration) const {
    const auto& name = symbol.symbolName();
    // The name is tested before it is dereferenced. NaN needs the finite test, as it would pass
    // both comparisons. A size of 1024 is accepted; 0 and 1024.5 are not.
    if (!name || !isAvailable(*name) || !std::isfinite(configuration.pointSize) ||
        configuration.pointSize <= 0 || configuration.pointSize > 1024) {
        return std::nullopt;
    }
    {
        // Locked only now because isAvailable above takes the same mutex, and released before the
        // image is drawn.
        std::lock_guard lock(mutex_);
        if (missingConfigurations_.count(*name) != 0) {
            return std::nullopt;
        }
    }
    Image image = placeholder(*name, configuration.pointSize);
    // Replaces the tag placeholder() set without a configuration.
    image.setSymbol(*name, configuration);
    // A caller may have changed the template flag on the source image, so it is carried over along
    // with the description.
    image.setTemplate(symbol.isTemplate());
    image.setAccessibilityDescription(symbol.accessibilityDescription());
    return image;
}

// In byte order, and including names currently made missing.
std::vector<std::string> SymbolRegistry::knownNames() const {
    std::lock_guard lock(mutex_);
    return {known_.begin(), known_.end()};
}

// Adding a name does not clear a missing mark on it, so it can stay unavailable.
void SymbolRegistry::add(std::string name) {
    std::lock_guard lock(mutex_);
    known_.insert(std::move(name));
}

// The name need not be known: the mark is kept and takes effect if the name is added later.
void SymbolRegistry::makeMissing(std::string name, bool missing) {
    std::lock_guard lock(mutex_);
    if (missing) {
        missing_.insert(std::move(name));
    } else {
        missing_.erase(name);
    }
}

// Affects configured() only; image() still returns the plain symbol.
void SymbolRegistry::makeConfigurationMissing(std::string name, bool missing) {
    std::lock_guard lock(mutex_);
    if (missing) {
        missingConfigurations_.insert(std::move(name));
    } else {
        missingConfigurations_.erase(name);
    }
}

// Clears the marks only. Names put in with add() stay known.
void SymbolRegistry::restoreAll() {
    std::lock_guard lock(mutex_);
    missing_.clear();
    missingConfigurations_.clear();
}

}  // namespace tovelin::platform

#pragma once
// The last good x positions of the program's own separator, main icon and always-hidden separator,
// each tagged with the screen configuration it was measured in. While icons are hidden the
// separator is 10000 points long and its window says nothing, and after a wake or a display change
// the windows report stale frames for a while: the geometry resolver then falls back on these.
// A position measured under another screen configuration is never used; it stays stored, ignored,
// and becomes usable again when that configuration returns.
//
// One instance, made by the manager and shared by reference with the resolver. Main thread only.
// Every read recomputes the configuration fingerprint, so a read never answers from a
// configuration that changed a moment ago.
#include <functional>
#include <optional>
#include <string>

#include "platform/appkit/Screen.h"

namespace tovelin {

class MenuBarGeometryCache {
  public:
    /// A position and the fingerprint current when it was stored.
    struct Entry {
        double value = 0;
        std::string configID;
        bool operator==(const Entry&) const = default;
    };
    using FingerprintProvider = std::function<std::string()>;

    /// With no provider the current screens' fingerprint is used.
    explicit MenuBarGeometryCache(FingerprintProvider provider = {});

    /// Reading gives the value only under the current configuration; writing a value stores it
    /// with the current fingerprint, writing nothing clears that entry.
    std::optional<double> separatorX() const { return read(separatorXEntry); }
    void setSeparatorX(std::optional<double> x) { write(separatorXEntry, x); }
    std::optional<double> separatorRightEdgeX() const { return read(separatorRightEdgeXEntry); }
    void setSeparatorRightEdgeX(std::optional<double> x) { write(separatorRightEdgeXEntry, x); }
    std::optional<double> mainStatusItemX() const { return read(mainStatusItemXEntry); }
    void setMainStatusItemX(std::optional<double> x) { write(mainStatusItemXEntry, x); }
    std::optional<double> alwaysHiddenSeparatorX() const {
        return read(alwaysHiddenSeparatorXEntry);
    }
    void setAlwaysHiddenSeparatorX(std::optional<double> x) {
        write(alwaysHiddenSeparatorXEntry, x);
    }
    std::optional<double> alwaysHiddenSeparatorRightEdgeX() const {
        return read(alwaysHiddenSeparatorRightEdgeXEntry);
    }
    void setAlwaysHiddenSeparatorRightEdgeX(std::optional<double> x) {
        write(alwaysHiddenSeparatorRightEdgeXEntry, x);
    }

    /// Clears the five entries; the two log flags keep their values.
    void invalidateAll();

    /// "N:X,Y,WxH@S": the screen number ("?" without one), the frame's origin and size as whole
    /// numbers (fraction dropped), the backing scale with a decimal point.
    static std::string screenFingerprint(const platform::appkit::Screen& screen);
    /// The sorted descriptors of every attached screen joined by "|"; "no-screens" without any.
    static std::string screenConfigurationFingerprint();

    FingerprintProvider configFingerprintProvider;
    std::optional<Entry> separatorXEntry;
    std::optional<Entry> separatorRightEdgeXEntry;
    std::optional<Entry> mainStatusItemXEntry;
    std::optional<Entry> alwaysHiddenSeparatorXEntry;
    std::optional<Entry> alwaysHiddenSeparatorRightEdgeXEntry;
    /// The resolver already logged that it answers the separator's right edge from a fallback.
    bool hasLoggedStaleSeparatorRightEdgeFallback = false;
    /// The same for the main icon's left edge.
    bool hasLoggedStaleMainStatusItemFallback = false;

  private:
    std::optional<double> read(const std::optional<Entry>& entry) const;
    void write(std::optional<Entry>& entry, std::optional<double> value) const;
};

}  // namespace tovelin

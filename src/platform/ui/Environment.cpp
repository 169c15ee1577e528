// Environments a modifier makes: applying the environment modifiers, and telling when two nodes'
// modifiers make the same environment (so the one made last render can be kept).
#include "platform/ui/Environment.h"

#include "platform/ui/EnvironmentInternal.h"

namespace tovelin::platform::ui::detail {

// Must stay in step with `applyEnvironment` and `sameEffect`: sameEnvironmentModifiers skips a
// modifier type not listed here, so a change in one would go unnoticed and the environment of the
// last render would be kept.
bool affectsEnvironment(const mod::Modifier& m) {
    return std::holds_alternative<mod::FontMod>(m) || std::holds_alternative<mod::Foreground>(m) ||
           std::holds_alternative<mod::Tint>(m) || std::holds_alternative<mod::Disabled>(m) ||
           std::holds_alternative<mod::Hidden>(m) ||
           std::holds_alternative<mod::ControlSizeMod>(m) ||
           std::holds_alternative<mod::EnvironmentMod>(m) ||
           std::holds_alternative<mod::ButtonStyleMod>(m) ||
           std::holds_alternative<mod::ToggleStyleMod>(m) ||
           std::holds_alternative<mod::Style>(m) || std::holds_alternative<mod::LineLimit>(m) ||
           std::holds_alternative<mod::MinimumScaleFactor>(m);
}

namespace {

/// Whether two environment modifiers have the same effect. Styles are told apart by name and
/// parameters; a plain environment closure is never known to be the same.
bool sameEffect(const mod::Modifier& a, const mod::Modifier& b) {
    // Once the alternatives match, each `std::get` on `b` below names the type `b` holds, so it
    // cannot throw.
    if (a.index() != b.index())
        return false;
    if (auto* x = std::get_if<mod::FontMod>(&a))
        return x->font == std::get<mod::FontMod>(b).font;
    if (auto* x = std::get_if<mod::Foreground>(&a))
        return x->paint == std::get<mod::Foreground>(b).paint;
    if (auto* x = std::get_if<mod::Tint>(&a))
        return x->paint == std::get<mod::Tint>(b).paint;
    if (auto* x = std::get_if<mod::Disabled>(&a))
        return x->disabled == std::get<mod::Disabled>(b).disabled;
    // Hidden has no value to compare: applying it sets the same flag each time.
    if (std::holds_alternative<mod::Hidden>(a))
        return true;
    if (auto* x = std::get_if<mod::ControlSizeMod>(&a))
        return x->size == std::get<mod::ControlSizeMod>(b).size;
    if (auto* x = std::get_if<mod::ButtonStyleMod>(&a)) {
        auto& y = std::get<mod::ButtonStyleMod>(b);
        // The body closure cannot be compared, so two styles with equal name and parameters count
        // as the same even when their closures were made in different renders.
        return x->style.name == y.style.name && x->style.parameters == y.style.parameters;
    }
    if (auto* x = std::get_if<mod::ToggleStyleMod>(&a))
        return x->style.name == std::get<mod::ToggleStyleMod>(b).style.name;
    if (auto* x = std::get_if<mod::Style>(&a)) {
        auto& y = std::get<mod::Style>(b);
        return x->category == y.category && x->name == y.name;
    }
    if (auto* x = std::get_if<mod::LineLimit>(&a))
        return x->lines == std::get<mod::LineLimit>(b).lines;
    if (auto* x = std::get_if<mod::MinimumScaleFactor>(&a))
        return x->factor == std::get<mod::MinimumScaleFactor>(b).factor;
    if (auto* x = std::get_if<mod::EnvironmentMod>(&a)) {
        auto& y = std::get<mod::EnvironmentMod>(b);
        // Both sides must declare themselves comparable and carry the same description; otherwise
        // the closures are taken to differ and a new environment is made.
        if (!x->comparable || !y.comparable || x->description != y.description)
            return false;
        // With no comparison function on either side, the matching description alone decides.
        if (!x->equal && !y.equal)
            return true;
        // The same function and the same stored type are required before the call, because `equal`
        // receives two `std::any` and has to know what is inside both.
        return x->equal && x->equal == y.equal && x->value.type() == y.value.type() &&
               x->equal(x->value, y.value);
    }
    // Reached only by a modifier that does not affect the environment; sameEnvironmentModifiers
    // filters those out first.
    return false;
}

}  // namespace

// Walks both lists at once, stepping over modifiers that leave the environment alone. [FontMod,
// Background, Tint] matches [FontMod, Tint] when the values agree, but [Tint, FontMod] does not,
// since order decides which of two writes wins.
bool sameEnvironmentModifiers(const Node& a, const Node& b) {
    auto i = a.modifiers.begin(), j = b.modifiers.begin();
    while (true) {
        while (i != a.modifiers.end() && !affectsEnvironment(*i))
            ++i;
        while (j != b.modifiers.end() && !affectsEnvironment(*j))
            ++j;
        // One list has run out. They match only if the other has too; a leftover modifier on
        // either side makes a difference.
        if (i == a.modifiers.end() || j == b.modifiers.end())
            return i == a.modifiers.end() && j == b.modifiers.end();
        if (!sameEffect(*i, *j))
            return false;
        ++i;
        ++j;
    }
}

// Writes straight into `env`, so of two modifiers setting the same field the one applied last
// wins; the caller picks the order.
void applyEnvironment(const mod::Modifier& m, Environment& env) {
    if (auto* f = std::get_if<mod::FontMod>(&m)) {
        env.font = f->font;
    } else if (auto* fg = std::get_if<mod::Foreground>(&m)) {
        env.foreground = fg->paint;
    } else if (auto* t = std::get_if<mod::Tint>(&m)) {
        env.tint = t->paint;
    } else if (auto* d = std::get_if<mod::Disabled>(&m)) {
        // Only ever switches off: `disabled(false)` leaves the flag as it is, so a view inside a
        // disabled ancestor cannot enable itself this way.
        if (d->disabled)
            env.isEnabled = false;
    } else if (std::holds_alternative<mod::Hidden>(m)) {
        env.isHidden = true;
    } else if (auto* cs = std::get_if<mod::ControlSizeMod>(&m)) {
        env.controlSize = cs->size;
    } else if (auto* e = std::get_if<mod::EnvironmentMod>(&m)) {
        if (e->apply)
            e->apply(env);
    } else if (auto* bs = std::get_if<mod::ButtonStyleMod>(&m)) {
        // Each application allocates a new style object, so equal styles still have different
        // pointers; compare them by content, as sameEffect does.
        env.buttonStyle = std::make_shared<const ButtonStyle>(bs->style);
    } else if (auto* ts = std::get_if<mod::ToggleStyleMod>(&m)) {
        env.toggleStyle = std::make_shared<const ToggleStyle>(ts->style);
    } else if (auto* st = std::get_if<mod::Style>(&m)) {
        // The map may be shared with the parent's environment; operator[] detaches it before the
        // write, so the parent keeps its own entries.
        env.styles[st->category] = st->name;
    } else if (auto* ll = std::get_if<mod::LineLimit>(&m)) {
        env.lineLimit = ll->lines;
    } else if (auto* sf = std::get_if<mod::MinimumScaleFactor>(&m)) {
        env.minimumScaleFactor = sf->factor;
    }
}

}  // namespace tovelin::platform::ui::detail

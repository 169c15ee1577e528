#pragma once
// Small helpers the fuzz targets share: a rule check that names its line, and value equality
// for property lists where a stored NaN equals itself (a file may hold one, and it must survive a
// rewrite like any other value).
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/PropertyList.h"

namespace tovelin::fuzz {

/// Ends the run, naming the line of the broken rule, unless `condition` holds.
inline void check(bool condition, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    if (condition)
        return;
    std::fprintf(stderr, "%s:%d: check failed\n", file, line);
    std::abort();
}

/// Equal values, where a real or a date that is NaN equals itself.
inline bool same(const platform::PropertyList& a, const platform::PropertyList& b) {
    using Kind = platform::PropertyList::Kind;
    if (a.kind() != b.kind())
        return false;
    const auto sameNumber = [](double x, double y) {
        return x == y || (std::isnan(x) && std::isnan(y));
    };
    if (a.kind() == Kind::real)
        return sameNumber(*a.numberValue(), *b.numberValue());
    if (a.kind() == Kind::date)
        return sameNumber(a.asDate()->sinceReferenceDate, b.asDate()->sinceReferenceDate);
    if (const auto* items = a.ifArray()) {
        const auto* others = b.ifArray();
        if (items->size() != others->size())
            return false;
        for (std::size_t i = 0; i < items->size(); ++i)
            if (!same((*items)[i], (*others)[i]))
                return false;
        return true;
    }
    if (const auto* entries = a.ifDictionary()) {
        const auto* others = b.ifDictionary();
        if (entries->size() != others->size())
            return false;
        for (const auto& [key, value] : *entries) {
            auto other = others->find(key);
            if (other == others->end() || !same(value, other->second))
                return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace tovelin::fuzz

#pragma once

// Process elements made on demand for tables of cases: made<T>(setup) gives a maker of a fresh
// T with `setup` applied to it, made<T>() one with its defaults.

#include <functional>
#include <memory>

#include "data/process_element.h"

namespace znmr::test {

using Make = std::function<std::unique_ptr<TProcessElement>()>;

template <class T, class Setup> Make made(Setup setup) {
    return [setup] {
        auto e = std::make_unique<T>();
        setup(*e);
        return std::unique_ptr<TProcessElement>(std::move(e));
    };
}
template <class T> Make made() {
    return made<T>([](T&) {});
}

} // namespace znmr::test

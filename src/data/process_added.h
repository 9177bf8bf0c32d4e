#pragma once

// The operations added beside the data-process page's original ones (digital-filter removal,
// automatic phase, fitted baselines, magnitude and power, the ppm reference). Each reads and
// writes its own recipe argument, so that the recipe table needs one row per kind and nothing
// else, and the list keeps every parameter of an applied one.

#include <memory>
#include <string>

#include "data/process_element.h"

namespace znmr {

class AddedProcessElement : public TProcessElement {
public:
    // The text after "name=" in a recipe; empty when the step has no argument.
    virtual std::string recipeArgument() const = 0;
    // Takes every parameter of `other`, an element of the same kind.
    virtual void copyParameters(const AddedProcessElement& other) = 0;

protected:
    using TProcessElement::TProcessElement;
};

// Each kind T also has `static std::unique_ptr<T> fromRecipe(const std::string& arg)`, which
// reads a recipe argument ("" when none was given) and gives nothing when it is unreadable.
template <class Derived> class AddedElementOf : public AddedProcessElement {
public:
    void copyParameters(const AddedProcessElement& other) override {
        static_cast<Derived&>(*this) = static_cast<const Derived&>(other);
    }

protected:
    using AddedProcessElement::AddedProcessElement;
};

} // namespace znmr

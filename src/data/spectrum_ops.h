#pragma once

// Operations on spectra: automatic phase correction, fitted baselines, magnitude and power.

#include "data/process_added.h"

namespace znmr {

// Zeroth- and first-order phase found from each spectrum and applied to it.
class TAutoPhase : public AddedElementOf<TAutoPhase> {
public:
    TAutoPhase() : AddedElementOf(TProcessMode::autoPhase) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override;
    static std::unique_ptr<TAutoPhase> fromRecipe(const std::string& arg);
};

// baseline=poly:N[...] or baseline=airpls[...].
class TBaselineFit : public AddedElementOf<TBaselineFit> {
public:
    TBaselineFit() : AddedElementOf(TProcessMode::baselineFit) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override;
    static std::unique_ptr<TBaselineFit> fromRecipe(const std::string& arg);
};

// |z| into the real channel, 0 into the imaginary one.
class TMagnitudeMode : public AddedElementOf<TMagnitudeMode> {
public:
    TMagnitudeMode() : AddedElementOf(TProcessMode::magnitudeMode) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override { return ""; }
    static std::unique_ptr<TMagnitudeMode> fromRecipe(const std::string& arg);
};

// |z|^2 into the real channel, 0 into the imaginary one.
class TPowerMode : public AddedElementOf<TPowerMode> {
public:
    TPowerMode() : AddedElementOf(TProcessMode::powerMode) {}
    using TProcessElement::Process;
    int Process(TFID& fid) override;
    int Process(TFID_2D& set) override;
    std::string caption() const override;
    std::string recipeArgument() const override { return ""; }
    static std::unique_ptr<TPowerMode> fromRecipe(const std::string& arg);
};

} // namespace znmr

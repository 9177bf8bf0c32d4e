/*
 * Turns the text of a processing step into a RecipeStep that carries either a configured
 * TProcessElement or a kind the caller must carry out itself. parseRecipeStep trims the text, cuts
 * it at the first '=' and hands name and argument to parse, which reads the numbers through the
 * small Arg helpers and returns null for anything it cannot read. That null becomes one fault text
 * listing the known operations. readRecipeFile yields only the step texts, so the lines of a file
 * still have to go through parseRecipeStep. Steps whose argument makes them a no-op come back as
 * Kind::nothing and not as an error.
 */
#include "cli/process_recipe.h"

#include <filesystem>

#include "common/ascii.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/process_1d.h"
#include "data/process_array.h"
#include "data/process_matrix.h"

namespace znmr::cli {

namespace {

// Numbers are written with '.' as decimal point, as in the processing edits.
bool floatArg(const std::string& text, float& out) {
    const auto x = parseNumber(text);
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too.
    // The bounds lie just inside the range of a float, so the cast below cannot overflow: 1e39 is
    // refused and not turned into infinity.
    if (!x || !(*x >= -3.4e38 && *x <= 3.4e38))
        return false;
    out = static_cast<float>(*x);
    return true;
}

bool doubleArg(const std::string& text, double& out) {
    const auto x = parseNumber(text);
    if (!x)
        return false;
    out = *x;
    return true;
}

bool countArg(const std::string& text, std::uint32_t& out) {
    const auto k = parseInteger(text);
    // The bounds are tested on the wide integer before the cast: -1 or 4294967296 is refused here,
    // where a cast alone would wrap them to 4294967295 and 0.
    if (!k || *k < 0 || *k > 4294967295LL)
        return false;
    out = static_cast<std::uint32_t>(*k);
    return true;
}

bool intArg(const std::string& text, std::int32_t& out) {
    const auto k = parseInteger(text);
    // The same test as in countArg for a signed range, so negative points such as -5 are accepted.
    if (!k || *k < -2147483648LL || *k > 2147483647LL)
        return false;
    out = static_cast<std::int32_t>(*k);
    return true;
}

// FILE or FILE:WEIGHT; the parameter and data files are FILE with .sm2p and .sm2d.
bool fileArg(const std::string& text, bool weighted, std::string& par, std::string& dat,
             float& weight) {
    std::string file = text;
    // The weight is set even when the text names none, so the caller need not preset it.
    weight = 1;
    if (weighted) {
        // The last colon separates the weight, so "a:b:0.5" is file "a:b" with weight 0.5. With
        // weighted set, whatever follows that colon must be a number, or the step is refused.
        // Without it, a colon stays part of the file name.
        const auto colon = text.rfind(':');
        if (colon != std::string::npos) {
            if (!floatArg(text.substr(colon + 1), weight))
                return false;
            file = text.substr(0, colon);
        }
    }
    if (file.empty())
        return false;
    // replace_extension swaps the last extension or adds one when there is none, so "ref",
    // "ref.sm2p" and "ref.sm2d" all name the same pair. A name like "run.1" loses its ".1" and
    // becomes "run.sm2p".
    par = std::filesystem::path(file).replace_extension(".sm2p").string();
    dat = std::filesystem::path(file).replace_extension(".sm2d").string();
    return true;
}

// Wraps an element in a step and leaves kind at its default, Kind::element. The step owns the
// element from here on, so setters are called on it before it is passed in.
template <class T> std::unique_ptr<RecipeStep> elementStep(std::unique_ptr<T> element) {
    auto step = std::make_unique<RecipeStep>();
    step->element = std::move(element);
    return step;
}

// A step that was read correctly but has no effect. Its element stays null, so a caller must look
// at kind before using element.
std::unique_ptr<RecipeStep> nothingStep() {
    auto step = std::make_unique<RecipeStep>();
    step->kind = RecipeStep::Kind::nothing;
    return step;
}

// Maps a name to its step, or to null when the name is unknown or its argument malformed. hasArg
// tells "fft" from "fft=": the second has an empty argument, goes past the bare names and ends as
// null. A new operation belongs in the branch that fits its form, and in recipeStepSummary as
// well.
std::unique_ptr<RecipeStep> parse(const std::string& name, const std::string& arg, bool hasArg) {
    using K = RecipeStep::Kind;
    auto direct = [](K kind) {
        auto step = std::make_unique<RecipeStep>();
        step->kind = kind;
        return step;
    };
    if (!hasArg) {
        if (name == "fft")
            return elementStep(std::make_unique<TFIDFFT>());
        if (name == "ifft")
            return elementStep(std::make_unique<TFIDInverseFFT>());
        if (name == "flatten")
            return elementStep(std::make_unique<TFlatten>());
        if (name == "transpose")
            return elementStep(std::make_unique<TTranspose>());
        if (name == "average") {
            auto step = elementStep(std::make_unique<TaverageOverT1>());
            // The number of records is not known while parsing, so the condition is only marked
            // here and left to whoever runs the step.
            step->arrayedOnly = true;
            return step;
        }
        if (name == "cov")
            return elementStep(std::make_unique<TCovariance>());
        if (name == "xcorr")
            return elementStep(std::make_unique<TCrossCorrelation>());
        if (name == "householder")
            return elementStep(std::make_unique<THausholder>());
        if (name == "invhouseholder")
            return elementStep(std::make_unique<TinverseHausholder>());
        if (name == "rootmatrix")
            return direct(K::rootMatrix);
        // This step and rootmatrix carry a kind and no element, so the caller has to do the work
        // itself.
        if (name == "sqr")
            return direct(K::sqr);
        return nullptr;
    }
    if (name == "lt" || name == "ilt") {
        float a = 0;
        if (!floatArg(arg, a))
            return nullptr;
        if (name == "lt") {
            auto e = std::make_unique<TFIDLT>();
            e->setA(a);
            return elementStep(std::move(e));
        }
        auto e = std::make_unique<TFIDILT>();
        e->setA(a);
        return elementStep(std::move(e));
    }
    if (name == "phase0" || name == "phase1") {
        double angle = 0;
        if (!doubleArg(arg, angle))
            return nullptr;
        if (name == "phase0") {
            auto e = std::make_unique<TFIDPhase0>();
            e->setAngle(angle);
            return elementStep(std::move(e));
        }
        auto e = std::make_unique<TFIDPhase1>();
        e->setAngle(angle);
        return elementStep(std::move(e));
    }
    if (name == "pivot") {
        std::uint32_t point = 0;
        if (!countArg(arg, point))
            return nullptr;
        auto e = std::make_unique<TPivot>();
        e->setPoint(point);
        return elementStep(std::move(e));
    }
    if (name == "cuthead" || name == "cuttail" || name == "dc") {
        std::uint32_t points = 0;
        if (!countArg(arg, points))
            return nullptr;
        // The count is read before this test, so a malformed argument is still an error and only a
        // real 0 becomes a step that does nothing.
        if (points == 0)
            return nothingStep();
        if (name == "cuthead") {
            auto e = std::make_unique<TFIDCutHead>();
            e->setPoints(points);
            return elementStep(std::move(e));
        }
        if (name == "cuttail") {
            auto e = std::make_unique<TFIDCutTail>();
            e->setPoints(points);
            return elementStep(std::move(e));
        }
        auto e = std::make_unique<TFIDdcOffsetCut>();
        e->setPoints(points);
        return elementStep(std::move(e));
    }
    if (name == "zerofill") {
        const auto parts = splitAt(arg, ':');
        std::uint32_t points = 0;
        // splitAt returns at least one part, so parts[0] exists even for an empty argument.
        // "1024:prepend" gives the parts "1024" and "prepend"; a third part or any other word in
        // second place is refused.
        if (parts.size() > 2 || !countArg(parts[0], points) ||
            (parts.size() == 2 && parts[1] != "prepend" && parts[1] != "append"))
            return nullptr;
        if (points == 0)
            return nothingStep();
        auto e = std::make_unique<TFIDZeroFill>();
        e->setPoints(points);
        // Only prepend touches the mode. "append" and a missing mode both leave the element's own
        // default in force.
        if (parts.size() == 2 && parts[1] == "prepend")
            e->zeroFillMode = TZeroFillMode::zfPrepend;
        return elementStep(std::move(e));
    }
    if (name == "longzerofill") {
        // Unlike zerofill, a count of 0 is not turned into Kind::nothing: the step keeps its kind,
        // with records at 0.
        auto step = direct(K::longZeroFill);
        if (!countArg(arg, step->records))
            return nullptr;
        return step;
    }
    if (name == "baseline") {
        const auto p = splitAt(arg, ',');
        std::int32_t x1 = 0, x2 = 0;
        float y[4] = {0, 0, 0, 0};
        // The size is tested first, so the short-circuit keeps the indexing within bounds.
        // "0,1,0,100,2,0" sets the initial point to 0 with value (1, 0) and the final point to 100
        // with value (2, 0), each value as real and imaginary part.
        if (p.size() != 6 || !intArg(p[0], x1) || !floatArg(p[1], y[0]) || !floatArg(p[2], y[1]) ||
            !intArg(p[3], x2) || !floatArg(p[4], y[2]) || !floatArg(p[5], y[3]))
            return nullptr;
        auto e = std::make_unique<TFIDlinearBaselineCorrection>();
        e->setInitialPoint(x1, y[0], y[1]);
        e->setFinalPoint(x2, y[2], y[3]);
        return elementStep(std::move(e));
    }
    if (name == "extrapolate") {
        const auto p = splitAt(arg, ',');
        std::uint32_t add = 0, average = 0;
        if (p.size() != 2 || !countArg(p[0], add) || !countArg(p[1], average))
            return nullptr;
        // Both counts must be read before this test: "0,x" is an error, while "0,8" and "8,0" do
        // nothing.
        if (add == 0 || average == 0)
            return nothingStep();
        auto e = std::make_unique<TFIDExtrapolate>();
        e->setAddPoints(add);
        e->setAveragePoints(average);
        return elementStep(std::move(e));
    }
    if (name == "apod") {
        const auto p = splitAt(arg, ':');
        float width = 0;
        if (p.size() != 2 || !floatArg(p[1], width))
            return nullptr;
        TapodizationType type;
        if (p[0] == "gauss")
            type = TapodizationType::Gaussian;
        else if (p[0] == "lorentz")
            type = TapodizationType::Lorenzian;
        else if (p[0] == "sinc")
            type = TapodizationType::Sinc;
        else
            return nullptr;
        // Tested after the window name, so a misspelt window is reported even with a width of 0.
        if (width == 0)
            return nothingStep();
        auto e = std::make_unique<TFIDApodization>();
        e->setWidth(width);
        e->setApType(type);
        return elementStep(std::move(e));
    }
    if (name == "mul" || name == "div") {
        float s = 0;
        if (!floatArg(arg, s))
            return nullptr;
        if (name == "mul") {
            // Multiplying or dividing by exactly 1 changes nothing, so no element is made for it.
            if (s == 1)
                return nothingStep();
            auto e = std::make_unique<TFIDMultiplyScalar>();
            e->setScalar(s);
            return elementStep(std::move(e));
        }
        if (s == 1)
            return nothingStep();
        auto e = std::make_unique<TFIDDivideScalar>();
        e->setScalar(s);
        return elementStep(std::move(e));
    }
    if (name == "add" || name == "sub" || name == "join" || name == "mulfile" ||
        name == "divfile") {
        // Only these three take a weight; for mulfile and divfile the whole argument is the file
        // name.
        const bool weighted = name == "add" || name == "sub" || name == "join";
        std::string par, dat;
        float weight = 1;
        if (!fileArg(arg, weighted, par, dat, weight))
            return nullptr;
        // A weight of 0 adds or subtracts nothing; a join of it still adds the points.
        if (weight == 0 && name != "join")
            return nothingStep();
        // The five operations share this base class, so the file names are set once below. The
        // files are only named here; a missing one does not show up while parsing.
        std::unique_ptr<TFIDFileArithmetic> e;
        if (name == "add")
            e = std::make_unique<TFIDAddFID>(weight);
        else if (name == "sub")
            e = std::make_unique<TFIDSubtractFID>(weight);
        else if (name == "join")
            e = std::make_unique<TFIDJoinFID>(weight);
        else if (name == "mulfile")
            e = std::make_unique<TFIDMultiplyFID>();
        else
            e = std::make_unique<TFIDDivideFID>();
        e->setParFilename(par);
        e->setDatFilename(dat);
        return elementStep(std::move(e));
    }
    if (name == "cov") {
        auto e = std::make_unique<TCovariance>();
        // Options may come in either order, and a repeated one sets the same field again. "cov="
        // is refused, because an empty argument splits into one empty option that matches neither
        // word.
        for (const std::string& option : splitAt(arg, ',')) {
            if (option == "hypercomplex")
                e->covarianceMode = TCovarianceMode::cvHyperComplex;
            else if (option == "inner")
                e->innerProductQ = true;
            else
                return nullptr;
        }
        return elementStep(std::move(e));
    }
    if (name == "pcw") {
        auto e = std::make_unique<TPCW>();
        if (arg == "soft") {
            e->softwarePhaseIncrement = true;
            e->phaseIncrementDeg = 0;
        } else if (!floatArg(arg, e->phaseIncrementDeg)) {
            // floatArg writes straight into the element; on failure the element is dropped with
            // this return, so no half-set step gets out.
            return nullptr;
        }
        auto step = elementStep(std::move(e));
        step->arrayedOnly = true;
        return step;
    }
    return nullptr;
}

} // namespace

// The loop always adds the part after the last separator, so the result is never empty: "" gives
// one empty part and "a," gives "a" and "". In the second case start equals the length of s, which
// substr still accepts.
std::vector<std::string> splitAt(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Written by hand, separately from the names in parse, so the two must be changed together.
// parseRecipeStep puts this text into its fault message.
const char* recipeStepSummary() {
    return "fft, ifft, lt=A, ilt=A, phase0=DEG, phase1=DEG, pivot=POINT, cuthead=N, cuttail=N, "
           "zerofill=N[:prepend], dc=N, baseline=X1,Y1RE,Y1IM,X2,Y2RE,Y2IM, "
           "extrapolate=ADD,AVERAGE, apod=gauss|lorentz|sinc:HZ, mul=S, div=S, "
           "add=FILE[:WEIGHT], sub=FILE[:WEIGHT], join=FILE[:WEIGHT], mulfile=FILE, "
           "divfile=FILE, flatten, transpose, average, cov[=hypercomplex][,inner], xcorr, "
           "pcw=DEG|soft, householder, invhouseholder, rootmatrix, sqr, longzerofill=N";
}

std::unique_ptr<RecipeStep> parseRecipeStep(const std::string& text, std::string& fault) {
    const std::string step = trimBlanks(text);
    const auto equals = step.find('=');
    // With no '=' the position is npos and substr takes the whole step as the name. Only the first
    // '=' counts, so "add=a=b:2" has the argument "a=b:2". Blanks next to the '=' are not removed,
    // so "pivot =5" is not recognised.
    const std::string name = step.substr(0, equals);
    const std::string arg = equals == std::string::npos ? "" : step.substr(equals + 1);
    auto parsed = parse(name, arg, equals != std::string::npos);
    if (!parsed) {
        fault = "cannot read the operation \"" + step +
                "\"; the operations are: " + recipeStepSummary();
        return nullptr;
    }
    // The trimmed text is kept for steps that do nothing as well. On success fault is left as the
    // caller passed it.
    parsed->text = step;
    return parsed;
}

std::vector<std::string> readRecipeFile(const std::string& path) {
    std::vector<std::string> steps;
    for (std::string line : readLines(path)) {
        // A '#' cuts the line wherever it stands, even inside a file name. Trimming follows the
        // cut, so "fft  # first" becomes "fft" and a line with only a comment becomes empty and is
        // dropped.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        line = trimBlanks(line);
        if (!line.empty())
            steps.push_back(line);
    }
    return steps;
}

} // namespace znmr::cli

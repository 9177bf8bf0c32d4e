#include "data/process_recipe.h"

#include <charconv>
#include <filesystem>
#include <stdexcept>

#include "common/ascii.h"
#include "common/number_format.h"
#include "common/text_file.h"
#include "data/group_delay.h"
#include "data/process_1d.h"
#include "data/process_array.h"
#include "data/process_matrix.h"
#include "data/reference_ppm.h"
#include "data/spectrum_ops.h"

namespace znmr {

namespace {

// ----------------------------------------------------------------------------- reading values

// Numbers are written with '.' as decimal point, as in the processing edits.
bool readValue(const std::string& text, float& out) {
    const auto x = parseNumber(text);
    if (!x || !(*x >= -3.4e38 && *x <= 3.4e38))
        return false;
    out = static_cast<float>(*x);
    return true;
}

bool readValue(const std::string& text, double& out) {
    const auto x = parseNumber(text);
    if (!x)
        return false;
    out = *x;
    return true;
}

bool readValue(const std::string& text, std::uint32_t& out) {
    const auto k = parseInteger(text);
    if (!k || *k < 0 || *k > 4294967295LL)
        return false;
    out = static_cast<std::uint32_t>(*k);
    return true;
}

bool readValue(const std::string& text, std::int32_t& out) {
    const auto k = parseInteger(text);
    if (!k || *k < -2147483648LL || *k > 2147483647LL)
        return false;
    out = static_cast<std::int32_t>(*k);
    return true;
}

// ----------------------------------------------------------------------------- writing values

// The shortest text that reads back, through readValue, as exactly this number.
std::string valueText(float x) {
    char buffer[48];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    std::string text(buffer, end);
    // The reader goes through a double; the shortest float text could in principle round
    // differently on that way, and nine digits never do.
    float back = 0;
    if (readValue(text, back) && back == x)
        return text;
    end = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 9).ptr;
    return std::string(buffer, end);
}

std::string valueText(double x) {
    return formatShortestC(x);
}

std::string valueText(std::uint32_t x) {
    return std::to_string(x);
}

std::string valueText(std::int32_t x) {
    return std::to_string(x);
}

template <class T> const T& as(const TProcessElement& e) {
    return dynamic_cast<const T&>(e);
}

// ----------------------------------------------------------------------------- step parsers

std::unique_ptr<RecipeStep> elementStep(std::unique_ptr<TProcessElement> element) {
    auto step = std::make_unique<RecipeStep>();
    step->element = std::move(element);
    return step;
}

std::unique_ptr<RecipeStep> kindStep(RecipeStep::Kind kind) {
    auto step = std::make_unique<RecipeStep>();
    step->kind = kind;
    return step;
}

std::unique_ptr<RecipeStep> nothingStep() {
    return kindStep(RecipeStep::Kind::nothing);
}

template <class> struct SetterValue;
template <class T, class V> struct SetterValue<void (T::*)(V)> { using type = V; };

template <class T> std::unique_ptr<RecipeStep> plain(const std::string&) {
    return elementStep(std::make_unique<T>());
}

// One number given to `set`; with zeroDoesNothing a 0 makes a step that does nothing.
template <class T, auto set, bool zeroDoesNothing = false>
std::unique_ptr<RecipeStep> oneValue(const std::string& arg) {
    using V = typename SetterValue<decltype(set)>::type;
    V v{};
    if (!readValue(arg, v))
        return nullptr;
    if (zeroDoesNothing && v == V{})
        return nothingStep();
    auto e = std::make_unique<T>();
    (e.get()->*set)(v);
    return elementStep(std::move(e));
}

template <class T, auto get> std::string oneValueText(const TProcessElement& e) {
    return valueText((as<T>(e).*get)());
}

// Multiplying or dividing by 1 does nothing.
template <class T> std::unique_ptr<RecipeStep> scalar(const std::string& arg) {
    float s = 0;
    if (!readValue(arg, s))
        return nullptr;
    if (s == 1)
        return nothingStep();
    auto e = std::make_unique<T>();
    e->setScalar(s);
    return elementStep(std::move(e));
}

// FILE or FILE:WEIGHT; the parameter and data files are FILE with .sm2p and .sm2d. A weight of
// 0 adds or subtracts nothing; a join of it still adds the points.
template <class T, bool weighted, bool zeroWeightDoesNothing = false>
std::unique_ptr<RecipeStep> fileStep(const std::string& arg) {
    std::string file = arg;
    float weight = 1;
    if (weighted) {
        const auto colon = arg.rfind(':');
        if (colon != std::string::npos) {
            if (!readValue(arg.substr(colon + 1), weight))
                return nullptr;
            file = arg.substr(0, colon);
        }
    }
    if (file.empty())
        return nullptr;
    if (zeroWeightDoesNothing && weight == 0)
        return nothingStep();
    auto e = std::make_unique<T>();
    if constexpr (weighted)
        e->setWeight(weight);
    e->setParFilename(std::filesystem::path(file).replace_extension(".sm2p").string());
    e->setDatFilename(std::filesystem::path(file).replace_extension(".sm2d").string());
    return elementStep(std::move(e));
}

// The weight is always written: it makes the last ':' the separator even when the file name
// holds one.
template <class T, bool weighted> std::string fileText(const TProcessElement& e) {
    const auto& f = as<T>(e);
    if constexpr (weighted)
        return f.parFilename() + ":" + valueText(f.weight());
    else
        return f.parFilename();
}

std::unique_ptr<RecipeStep> zeroFill(const std::string& arg) {
    const auto parts = splitAt(arg, ':');
    std::uint32_t points = 0;
    if (parts.size() > 2 || !readValue(parts[0], points) ||
        (parts.size() == 2 && parts[1] != "prepend" && parts[1] != "append"))
        return nullptr;
    if (points == 0)
        return nothingStep();
    auto e = std::make_unique<TFIDZeroFill>();
    e->setPoints(points);
    if (parts.size() == 2 && parts[1] == "prepend")
        e->zeroFillMode = TZeroFillMode::zfPrepend;
    return elementStep(std::move(e));
}

std::string zeroFillText(const TProcessElement& e) {
    const auto& z = as<TFIDZeroFill>(e);
    return valueText(z.points()) + (z.zeroFillMode == TZeroFillMode::zfPrepend ? ":prepend" : "");
}

// The added kinds read and write their own arguments.
template <class T> std::unique_ptr<RecipeStep> added(const std::string& arg) {
    auto e = T::fromRecipe(arg);
    if (!e)
        return nullptr;
    return elementStep(std::move(e));
}

std::string addedText(const TProcessElement& e) {
    return as<AddedProcessElement>(e).recipeArgument();
}

std::unique_ptr<RecipeStep> baseline(const std::string& arg) {
    // baseline=poly:... and baseline=airpls... are the fitted baselines; the rest is the line.
    if (arg.rfind("poly", 0) == 0 || arg.rfind("airpls", 0) == 0)
        return added<TBaselineFit>(arg);
    const auto p = splitAt(arg, ',');
    std::int32_t x1 = 0, x2 = 0;
    float y[4] = {0, 0, 0, 0};
    if (p.size() != 6 || !readValue(p[0], x1) || !readValue(p[1], y[0]) || !readValue(p[2], y[1]) ||
        !readValue(p[3], x2) || !readValue(p[4], y[2]) || !readValue(p[5], y[3]))
        return nullptr;
    auto e = std::make_unique<TFIDlinearBaselineCorrection>();
    e->setInitialPoint(x1, y[0], y[1]);
    e->setFinalPoint(x2, y[2], y[3]);
    return elementStep(std::move(e));
}

std::string baselineText(const TProcessElement& e) {
    const auto& b = as<TFIDlinearBaselineCorrection>(e);
    return valueText(b.x1()) + "," + valueText(b.y1Re()) + "," + valueText(b.y1Im()) + "," +
           valueText(b.x2()) + "," + valueText(b.y2Re()) + "," + valueText(b.y2Im());
}

std::unique_ptr<RecipeStep> extrapolate(const std::string& arg) {
    const auto p = splitAt(arg, ',');
    std::uint32_t add = 0, average = 0;
    if (p.size() != 2 || !readValue(p[0], add) || !readValue(p[1], average))
        return nullptr;
    if (add == 0 || average == 0)
        return nothingStep();
    auto e = std::make_unique<TFIDExtrapolate>();
    e->setAddPoints(add);
    e->setAveragePoints(average);
    return elementStep(std::move(e));
}

std::string extrapolateText(const TProcessElement& e) {
    const auto& x = as<TFIDExtrapolate>(e);
    return valueText(x.addPoints()) + "," + valueText(x.averagePoints());
}

struct WindowName {
    TapodizationType type;
    const char* name;
};
constexpr WindowName windowNames[] = {
    {TapodizationType::Gaussian, "gauss"},
    {TapodizationType::Lorenzian, "lorentz"},
    {TapodizationType::Sinc, "sinc"},
};

// sine:OFFSET_DEG[:POWER]: a sine bell (POWER 1, the default) or a squared one (2). An
// offset of 0 is the pure sine bell, not a step that does nothing.
std::unique_ptr<RecipeStep> sineBell(const std::vector<std::string>& p) {
    float offset = 0;
    std::uint32_t power = 1;
    if (p.size() < 2 || p.size() > 3 || !readValue(p[1], offset) || !(offset >= 0) ||
        !(offset < 180) || (p.size() == 3 && (!readValue(p[2], power) || power < 1 || power > 2)))
        return nullptr;
    auto e = std::make_unique<TFIDApodization>();
    e->setWidth(offset);
    e->setApType(power == 1 ? TapodizationType::SineBell : TapodizationType::SquaredSineBell);
    return elementStep(std::move(e));
}

std::unique_ptr<RecipeStep> apodization(const std::string& arg) {
    const auto p = splitAt(arg, ':');
    if (p[0] == "sine")
        return sineBell(p);
    float width = 0;
    if (p.size() != 2 || !readValue(p[1], width))
        return nullptr;
    for (const WindowName& w : windowNames) {
        if (p[0] != w.name)
            continue;
        if (width == 0)
            return nothingStep();
        auto e = std::make_unique<TFIDApodization>();
        e->setWidth(width);
        e->setApType(w.type);
        return elementStep(std::move(e));
    }
    return nullptr;
}

std::string apodizationText(const TProcessElement& e) {
    const auto& a = as<TFIDApodization>(e);
    if (a.apType() == TapodizationType::SineBell)
        return "sine:" + valueText(a.width());
    if (a.apType() == TapodizationType::SquaredSineBell)
        return "sine:" + valueText(a.width()) + ":2";
    for (const WindowName& w : windowNames)
        if (w.type == a.apType())
            return std::string(w.name) + ":" + valueText(a.width());
    return "";
}

// No argument, or options after '=': hypercomplex, inner.
std::unique_ptr<RecipeStep> covariance(const std::string& arg) {
    auto e = std::make_unique<TCovariance>();
    if (arg.empty())
        return elementStep(std::move(e));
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

std::string covarianceText(const TProcessElement& e) {
    const auto& c = as<TCovariance>(e);
    const bool hyper = c.covarianceMode == TCovarianceMode::cvHyperComplex;
    return std::string(hyper ? "hypercomplex" : "") + (hyper && c.innerProductQ ? "," : "") +
           (c.innerProductQ ? "inner" : "");
}

// The software increment ignores the degrees, so "soft" stands for any of them.
std::unique_ptr<RecipeStep> pcw(const std::string& arg) {
    auto e = std::make_unique<TPCW>();
    if (arg == "soft") {
        e->softwarePhaseIncrement = true;
        e->phaseIncrementDeg = 0;
    } else if (!readValue(arg, e->phaseIncrementDeg)) {
        return nullptr;
    }
    return elementStep(std::move(e));
}

std::string pcwText(const TProcessElement& e) {
    const auto& p = as<TPCW>(e);
    return p.softwarePhaseIncrement ? "soft" : valueText(p.phaseIncrementDeg);
}

std::unique_ptr<RecipeStep> rootMatrix(const std::string&) {
    return kindStep(RecipeStep::Kind::rootMatrix);
}

std::unique_ptr<RecipeStep> matrixSquare(const std::string&) {
    return kindStep(RecipeStep::Kind::sqr);
}

std::unique_ptr<RecipeStep> longZeroFill(const std::string& arg) {
    auto step = kindStep(RecipeStep::Kind::longZeroFill);
    if (!readValue(arg, step->records))
        return nullptr;
    return step;
}

// ----------------------------------------------------------------------------- the table

enum class Argument { none, required, optional };

// One operation of the recipes: its name, its argument as --help shows it, the kind of element
// it makes (none for the steps the list does not keep), how its argument is read and written.
struct RecipeOperation {
    const char* name;
    const char* usage;
    Argument argument;
    std::optional<TProcessMode> mode;
    std::unique_ptr<RecipeStep> (*parse)(const std::string& arg); // nothing when unreadable
    std::string (*write)(const TProcessElement&);                 // empty: no argument
    bool arrayedOnly = false;
};

using M = TProcessMode;
using A = Argument;
using Cut = TFIDCutHead;
using Tail = TFIDCutTail;
using Dc = TFIDdcOffsetCut;

const RecipeOperation operations[] = {
    {"fft", "fft", A::none, M::FFT, plain<TFIDFFT>, nullptr},
    {"ifft", "ifft", A::none, M::IFFT, plain<TFIDInverseFFT>, nullptr},
    {"lt", "lt=A", A::required, M::LT, oneValue<TFIDLT, &TFIDLT::setA>,
     oneValueText<TFIDLT, &TFIDLT::a>},
    {"ilt", "ilt=A", A::required, M::ILT, oneValue<TFIDILT, &TFIDILT::setA>,
     oneValueText<TFIDILT, &TFIDILT::a>},
    {"phase0", "phase0=DEG", A::required, M::phaseZero, oneValue<TFIDPhase0, &TFIDPhase0::setAngle>,
     oneValueText<TFIDPhase0, &TFIDPhase0::angle>},
    {"phase1", "phase1=DEG", A::required, M::phaseFirst,
     oneValue<TFIDPhase1, &TFIDPhase1::setAngle>, oneValueText<TFIDPhase1, &TFIDPhase1::angle>},
    {"pivot", "pivot=POINT", A::required, M::Pivot, oneValue<TPivot, &TPivot::setPoint>,
     oneValueText<TPivot, &TPivot::point>},
    {"cuthead", "cuthead=N", A::required, M::cutHead, oneValue<Cut, &Cut::setPoints, true>,
     oneValueText<Cut, &Cut::points>},
    {"cuttail", "cuttail=N", A::required, M::cutTail, oneValue<Tail, &Tail::setPoints, true>,
     oneValueText<Tail, &Tail::points>},
    {"zerofill", "zerofill=N[:prepend]", A::required, M::ZeroFill, zeroFill, zeroFillText},
    {"dc", "dc=N", A::required, M::DCOffsetCut, oneValue<Dc, &Dc::setPoints, true>,
     oneValueText<Dc, &Dc::points>},
    {"baseline", "baseline=X1,Y1RE,Y1IM,X2,Y2RE,Y2IM", A::required, M::linearBaselineCorrection,
     baseline, baselineText},
    {"extrapolate", "extrapolate=ADD,AVERAGE", A::required, M::extrapolate, extrapolate,
     extrapolateText},
    {"apod", "apod=gauss|lorentz|sinc:HZ|sine:OFFSET_DEG[:POWER]", A::required, M::apodization,
     apodization, apodizationText},
    {"mul", "mul=S", A::required, M::multiplyScalar, scalar<TFIDMultiplyScalar>,
     oneValueText<TFIDMultiplyScalar, &TFIDMultiplyScalar::scalar>},
    {"div", "div=S", A::required, M::divideScalar, scalar<TFIDDivideScalar>,
     oneValueText<TFIDDivideScalar, &TFIDDivideScalar::scalar>},
    {"add", "add=FILE[:WEIGHT]", A::required, M::AddFID, fileStep<TFIDAddFID, true, true>,
     fileText<TFIDAddFID, true>},
    {"sub", "sub=FILE[:WEIGHT]", A::required, M::subtractFID, fileStep<TFIDSubtractFID, true, true>,
     fileText<TFIDSubtractFID, true>},
    {"join", "join=FILE[:WEIGHT]", A::required, M::JoinFID, fileStep<TFIDJoinFID, true>,
     fileText<TFIDJoinFID, true>},
    {"mulfile", "mulfile=FILE", A::required, M::multiplyFID, fileStep<TFIDMultiplyFID, false>,
     fileText<TFIDMultiplyFID, false>},
    {"divfile", "divfile=FILE", A::required, M::divideFID, fileStep<TFIDDivideFID, false>,
     fileText<TFIDDivideFID, false>},
    {"flatten", "flatten", A::none, M::Flatten, plain<TFlatten>, nullptr},
    {"transpose", "transpose", A::none, M::Transpose, plain<TTranspose>, nullptr},
    {"average", "average", A::none, M::averageOverT1, plain<TaverageOverT1>, nullptr, true},
    {"cov", "cov[=hypercomplex][,inner]", A::optional, M::Covariance, covariance, covarianceText},
    {"xcorr", "xcorr", A::none, M::CrossCorrelation, plain<TCrossCorrelation>, nullptr},
    {"pcw", "pcw=DEG|soft", A::required, M::phaseCovarianceWeighting, pcw, pcwText, true},
    {"householder", "householder", A::none, M::Hausholder, plain<THausholder>, nullptr},
    {"invhouseholder", "invhouseholder", A::none, M::inverseHausholder, plain<TinverseHausholder>,
     nullptr},
    {"grpdly", "grpdly[=POINTS]", A::optional, M::groupDelay, added<TGroupDelay>, addedText},
    {"autophase", "autophase[=p0|each|each:p0]", A::optional, M::autoPhase, added<TAutoPhase>,
     addedText},
    // Read through the row of the straight line above, which hands these on.
    {"baseline", "baseline=poly:N[:PPM-PPM,...]|airpls[:LAMBDA]", A::required, M::baselineFit,
     added<TBaselineFit>, addedText},
    {"magnitude", "magnitude", A::none, M::magnitudeMode, added<TMagnitudeMode>, nullptr},
    {"power", "power", A::none, M::powerMode, added<TPowerMode>, nullptr},
    {"conj", "conj", A::none, M::conjugate, added<TConjugate>, nullptr},
    {"ref", "ref=PPM@PPM", A::required, M::referencePPM, added<TReferencePPM>, addedText},
    {"rootmatrix", "rootmatrix", A::none, std::nullopt, rootMatrix, nullptr},
    {"sqr", "sqr", A::none, std::nullopt, matrixSquare, nullptr},
    {"longzerofill", "longzerofill=N", A::required, std::nullopt, longZeroFill, nullptr},
};

const RecipeOperation* operationNamed(const std::string& name) {
    for (const RecipeOperation& op : operations)
        if (name == op.name)
            return &op;
    return nullptr;
}

const RecipeOperation* operationMaking(TProcessMode mode) {
    for (const RecipeOperation& op : operations)
        if (op.mode == mode)
            return &op;
    return nullptr;
}

std::unique_ptr<RecipeStep> parse(const std::string& name, const std::string& arg, bool hasArg) {
    const RecipeOperation* op = operationNamed(name);
    if (op == nullptr || (op->argument == A::none && hasArg) ||
        (op->argument == A::required && !hasArg))
        return nullptr;
    // "cov=" is no shorter way of writing "cov".
    if (op->argument == A::optional && hasArg && arg.empty())
        return nullptr;
    auto step = op->parse(arg);
    if (step && step->kind != RecipeStep::Kind::nothing)
        step->arrayedOnly = op->arrayedOnly;
    return step;
}

} // namespace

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

const char* recipeStepSummary() {
    static const std::string summary = [] {
        std::string text;
        for (const RecipeOperation& op : operations)
            text += (text.empty() ? "" : ", ") + std::string(op.usage);
        return text;
    }();
    return summary.c_str();
}

std::unique_ptr<RecipeStep> parseRecipeStep(const std::string& text, std::string& fault) {
    const std::string step = trimBlanks(text);
    const auto equals = step.find('=');
    const std::string name = step.substr(0, equals);
    const std::string arg = equals == std::string::npos ? "" : step.substr(equals + 1);
    auto parsed = parse(name, arg, equals != std::string::npos);
    if (!parsed) {
        fault = "cannot read the operation \"" + step +
                "\"; the operations are: " + recipeStepSummary();
        return nullptr;
    }
    parsed->text = step;
    return parsed;
}

std::vector<RecipeFileStep> readRecipeFileSteps(const std::string& path) {
    std::vector<RecipeFileStep> steps;
    std::size_t number = 0;
    for (std::string line : readLines(path)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        line = trimBlanks(line);
        if (!line.empty())
            steps.push_back({line, number});
    }
    return steps;
}

std::vector<std::string> readRecipeFile(const std::string& path) {
    std::vector<std::string> steps;
    for (RecipeFileStep& step : readRecipeFileSteps(path))
        steps.push_back(std::move(step.text));
    return steps;
}

std::string recipeStep(const TProcessElement& element) {
    // Every kind of element has its operation: the table is complete.
    const RecipeOperation& op = *operationMaking(element.Mode());
    const std::string arg = op.write ? op.write(element) : "";
    return arg.empty() ? op.name : op.name + ("=" + arg);
}

std::vector<std::string> recipeOf(const ProcessList& list) {
    std::vector<std::string> steps;
    for (const auto& element : list.operations().Items)
        steps.push_back(recipeStep(*element));
    return steps;
}

void writeRecipeFile(const std::filesystem::path& path, const std::vector<std::string>& steps,
                     const std::string& writtenBy) {
    std::vector<std::string> lines = {
        "# Processing recipe written by " + writtenBy,
        "# One operation a line, applied in order; read by znmr process --script.",
    };
    for (const std::string& step : steps) {
        // A file name holding '#' would come back cut at it; refuse before the file is touched.
        if (step.find('#') != std::string::npos)
            throw std::invalid_argument("Cannot write the recipe \"" + path.string() +
                                        "\": the step \"" + step +
                                        "\" holds '#', which starts a comment");
        lines.push_back(step);
    }
    writeLines(path, lines);
}

} // namespace znmr

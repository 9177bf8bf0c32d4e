#include "data/process_recipe.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <string>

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
    // The range is tested on the double because converting a value outside the float range is
    // undefined. The test is written as a negated "inside", so NaN, for which both comparisons are
    // false, is refused too. As in the other overloads, out is left unchanged on failure.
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
    // Parsed as a wider signed integer and then checked, so "-1" is refused instead of wrapping to
    // 4294967295, and "4294967296" instead of becoming 0.
    const auto k = parseInteger(text);
    if (!k || *k < 0 || *k > 4294967295LL)
        return false;
    out = static_cast<std::uint32_t>(*k);
    return true;
}

bool readValue(const std::string& text, std::int32_t& out) {
    // Both ends of the 32-bit range are accepted; anything beyond them is refused before the
    // narrowing cast.
    const auto k = parseInteger(text);
    if (!k || *k < -2147483648LL || *k > 2147483647LL)
        return false;
    out = static_cast<std::int32_t>(*k);
    return true;
}

// ----------------------------------------------------------------------------- writing values

// The shortest text that reads back, through readValue, as exactly this number.
std::string valueText(float x) {
    // to_chars writes '.' whatever the locale and adds no terminating zero, so the text is built
    // from the returned end pointer.
    char buffer[48];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    std::string text(buffer, end);
    // The reader goes through a double; the shortest float text could in principle round
    // differently on that way, and nine digits never do.
    float back = 0;
    if (readValue(text, back) && back == x)
        return text;
    // Nine significant digits identify any finite float, at the price of longer text: 0.1f becomes
    // "0.100000001" here and "0.1" above.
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

// Finds the parameter type of a setter from its member pointer, so that oneValue reads the
// argument with the matching readValue overload: a setter taking float yields float. Only setters
// with one parameter and no result match; for another shape the undefined primary template stops
// compilation.
template <class> struct SetterValue;
template <class T, class V> struct SetterValue<void (T::*)(V)> { using type = V; };

// ----------------------------------------------------------------------------- step readers

// What reading a step's argument into the element its row made gave.
enum class Read {
    unreadable,
    element, // the element, with the argument's parameters
    nothing  // a step that, as on the data-process page, does nothing (cuthead=0 ...)
};

// Each listed kind reads its argument into a fresh element of its own and writes it back from
// one; the row that names the kind turns the two into the table's untyped functions.
template <class T> using Reader = Read (*)(const std::string& arg, T& element);
template <class T> using Writer = std::string (*)(const T& element);

// A kind without parameters, or one whose defaults a step without argument keeps.
template <class T> Read asMade(const std::string&, T&) {
    return Read::element;
}

// One number given to `set`; with zeroDoesNothing a 0 makes a step that does nothing.
template <class T, auto set, bool zeroDoesNothing = false>
Read oneValue(const std::string& arg, T& e) {
    using V = typename SetterValue<decltype(set)>::type;
    V v{};
    if (!readValue(arg, v))
        return Read::unreadable;
    if (zeroDoesNothing && v == V{})
        return Read::nothing;
    (e.*set)(v);
    return Read::element;
}

template <class T, auto get> std::string oneValueText(const T& e) {
    return valueText((e.*get)());
}

// Multiplying or dividing by 1 does nothing.
template <class T> Read scalar(const std::string& arg, T& e) {
    float s = 0;
    if (!readValue(arg, s))
        return Read::unreadable;
    if (s == 1)
        return Read::nothing;
    e.setScalar(s);
    return Read::element;
}

template <class T> std::string scalarText(const T& e) {
    return valueText(e.scalar());
}

// FILE or FILE:WEIGHT; the parameter and data files are FILE with .sm2p and .sm2d. A weight of
// 0 adds or subtracts nothing; a join of it still adds the points.
template <class T, bool weighted, bool zeroWeightDoesNothing = false>
Read fileStep(const std::string& arg, T& e) {
    std::string file = arg;
    float weight = 1;
    if (weighted) {
        const auto colon = arg.rfind(':');
        if (colon != std::string::npos) {
            if (!readValue(arg.substr(colon + 1), weight))
                return Read::unreadable;
            file = arg.substr(0, colon);
        }
    }
    if (file.empty())
        return Read::unreadable;
    if (zeroWeightDoesNothing && weight == 0)
        return Read::nothing;
    if constexpr (weighted)
        e.setWeight(weight);
    e.setParFilename(std::filesystem::path(file).replace_extension(".sm2p").string());
    e.setDatFilename(std::filesystem::path(file).replace_extension(".sm2d").string());
    return Read::element;
}

// The weight is always written: it makes the last ':' the separator even when the file name
// holds one.
template <class T, bool weighted> std::string fileText(const T& f) {
    if constexpr (weighted)
        return f.parFilename() + ":" + valueText(f.weight());
    else
        return f.parFilename();
}

Read zeroFill(const std::string& arg, TFIDZeroFill& e) {
    const auto parts = splitAt(arg, ':');
    std::uint32_t points = 0;
    if (parts.size() > 2 || !readValue(parts[0], points) ||
        (parts.size() == 2 && parts[1] != "prepend" && parts[1] != "append"))
        return Read::unreadable;
    if (points == 0)
        return Read::nothing;
    e.setPoints(points);
    if (parts.size() == 2 && parts[1] == "prepend")
        e.zeroFillMode = TZeroFillMode::zfPrepend;
    return Read::element;
}

std::string zeroFillText(const TFIDZeroFill& z) {
    return valueText(z.points()) + (z.zeroFillMode == TZeroFillMode::zfPrepend ? ":prepend" : "");
}

// The added kinds read and write their own arguments.
template <class T> Read added(const std::string& arg, T& e) {
    const auto read = T::fromRecipe(arg);
    if (!read)
        return Read::unreadable;
    e.copyParameters(*read);
    return Read::element;
}

template <class T> std::string addedText(const T& e) {
    return e.recipeArgument();
}

// "baseline" names two kinds: baseline=poly:... and baseline=airpls... are the fitted
// baselines, any other argument is the straight line between two points.
bool fittedBaselineArgument(const std::string& arg) {
    return arg.rfind("poly", 0) == 0 || arg.rfind("airpls", 0) == 0;
}

bool lineBaselineArgument(const std::string& arg) {
    return !fittedBaselineArgument(arg);
}

Read lineBaseline(const std::string& arg, TFIDlinearBaselineCorrection& e) {
    const auto p = splitAt(arg, ',');
    std::int32_t x1 = 0, x2 = 0;
    float y[4] = {0, 0, 0, 0};
    if (p.size() != 6 || !readValue(p[0], x1) || !readValue(p[1], y[0]) || !readValue(p[2], y[1]) ||
        !readValue(p[3], x2) || !readValue(p[4], y[2]) || !readValue(p[5], y[3]))
        return Read::unreadable;
    e.setInitialPoint(x1, y[0], y[1]);
    e.setFinalPoint(x2, y[2], y[3]);
    return Read::element;
}

std::string lineBaselineText(const TFIDlinearBaselineCorrection& b) {
    return valueText(b.x1()) + "," + valueText(b.y1Re()) + "," + valueText(b.y1Im()) + "," +
           valueText(b.x2()) + "," + valueText(b.y2Re()) + "," + valueText(b.y2Im());
}

Read extrapolate(const std::string& arg, TFIDExtrapolate& e) {
    const auto p = splitAt(arg, ',');
    std::uint32_t add = 0, average = 0;
    if (p.size() != 2 || !readValue(p[0], add) || !readValue(p[1], average))
        return Read::unreadable;
    if (add == 0 || average == 0)
        return Read::nothing;
    e.setAddPoints(add);
    e.setAveragePoints(average);
    return Read::element;
}

std::string extrapolateText(const TFIDExtrapolate& x) {
    return valueText(x.addPoints()) + "," + valueText(x.averagePoints());
}

struct WindowName {
    TapodizationType type;
    const char* name;
};
// Shared by apodization and apodizationText, so a window added here can be both read and written.
constexpr WindowName windowNames[] = {
    {TapodizationType::Gaussian, "gauss"},
    {TapodizationType::Lorenzian, "lorentz"},
    {TapodizationType::Sinc, "sinc"},
};

// sine:OFFSET_DEG[:POWER]: a sine bell (POWER 1, the default) or a squared one (2). An
// offset of 0 is the pure sine bell, not a step that does nothing.
Read sineBell(const std::vector<std::string>& p, TFIDApodization& e) {
    float offset = 0;
    std::uint32_t power = 1;
    if (p.size() < 2 || p.size() > 3 || !readValue(p[1], offset) || !(offset >= 0) ||
        !(offset < 180) || (p.size() == 3 && (!readValue(p[2], power) || power < 1 || power > 2)))
        return Read::unreadable;
    e.setWidth(offset);
    e.setApType(power == 1 ? TapodizationType::SineBell : TapodizationType::SquaredSineBell);
    return Read::element;
}

Read apodization(const std::string& arg, TFIDApodization& e) {
    const auto p = splitAt(arg, ':');
    if (p[0] == "sine")
        return sineBell(p, e);
    float width = 0;
    if (p.size() != 2 || !readValue(p[1], width))
        return Read::unreadable;
    for (const WindowName& w : windowNames) {
        if (p[0] != w.name)
            continue;
        if (width == 0)
            return Read::nothing;
        e.setWidth(width);
        e.setApType(w.type);
        return Read::element;
    }
    return Read::unreadable;
}

std::string apodizationText(const TFIDApodization& a) {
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
Read covariance(const std::string& arg, TCovariance& e) {
    if (arg.empty())
        return Read::element;
    for (const std::string& option : splitAt(arg, ',')) {
        if (option == "hypercomplex")
            e.covarianceMode = TCovarianceMode::cvHyperComplex;
        else if (option == "inner")
            e.innerProductQ = true;
        else
            return Read::unreadable;
    }
    return Read::element;
}

std::string covarianceText(const TCovariance& c) {
    const bool hyper = c.covarianceMode == TCovarianceMode::cvHyperComplex;
    return std::string(hyper ? "hypercomplex" : "") + (hyper && c.innerProductQ ? "," : "") +
           (c.innerProductQ ? "inner" : "");
}

// The software increment ignores the degrees, so "soft" stands for any of them.
Read pcw(const std::string& arg, TPCW& e) {
    if (arg == "soft") {
        e.softwarePhaseIncrement = true;
        e.phaseIncrementDeg = 0;
        return Read::element;
    }
    return readValue(arg, e.phaseIncrementDeg) ? Read::element : Read::unreadable;
}

std::string pcwText(const TPCW& p) {
    return p.softwarePhaseIncrement ? "soft" : valueText(p.phaseIncrementDeg);
}

// The steps the list does not keep make no element.
std::unique_ptr<RecipeStep> kindStep(RecipeStep::Kind kind) {
    auto step = std::make_unique<RecipeStep>();
    step->kind = kind;
    return step;
}

// This step and the matrix square are told apart by their kind alone. They have no element and so
// no mode by which recipeStep could write them.
std::unique_ptr<RecipeStep> rootMatrix(const std::string&) {
    return kindStep(RecipeStep::Kind::rootMatrix);
}

std::unique_ptr<RecipeStep> matrixSquare(const std::string&) {
    return kindStep(RecipeStep::Kind::sqr);
}

std::unique_ptr<RecipeStep> longZeroFill(const std::string& arg) {
    // The number goes into the step itself, as there is no element to hold it. Unlike in zerofill,
    // 0 is not turned into an idle step here.
    auto step = kindStep(RecipeStep::Kind::longZeroFill);
    if (!readValue(arg, step->records))
        return nullptr;
    return step;
}

// ----------------------------------------------------------------------------- the table

enum class Argument { none, required, optional };

// One operation of the recipes: its name, its argument as --help shows it, and, for a kind the
// list keeps, the fresh element of that kind that the list and every step of the kind start
// from, how a step's argument is read into it and how it is written back.
struct RecipeOperation {
    const char* name;
    const char* usage;
    Argument argument;
    std::unique_ptr<TProcessElement> (*make)(); // nothing for the steps the list does not keep
    std::unique_ptr<RecipeStep> (*parse)(const std::string& arg); // nothing when unreadable
    std::string (*write)(const TProcessElement&);                 // nothing: no argument
    bool arrayedOnly = false;
    // For a name that two kinds share, the arguments that are this row's; nothing: all.
    bool (*claims)(const std::string& arg) = nullptr;
};

template <class T> std::unique_ptr<TProcessElement> makeElement() {
    return std::make_unique<T>();
}

template <class T, Reader<T> read>
std::unique_ptr<RecipeStep> parseElement(const std::string& arg) {
    auto element = std::make_unique<T>();
    auto step = std::make_unique<RecipeStep>();
    switch (read(arg, *element)) {
    case Read::unreadable:
        return nullptr;
    case Read::nothing:
        step->kind = RecipeStep::Kind::nothing;
        return step;
    case Read::element:
        break;
    }
    step->element = std::move(element);
    return step;
}

template <class T, Writer<T> write> std::string writeElement(const TProcessElement& e) {
    return write(dynamic_cast<const T&>(e));
}

// The row of a kind the list keeps: one type T makes the element, reads it and writes it, so
// that the three cannot disagree about the kind. Without `write` the step has no argument.
template <class T, Reader<T> read = asMade<T>>
constexpr RecipeOperation listed(const char* name, const char* usage, Argument argument,
                                 bool arrayedOnly = false) {
    return {name, usage, argument, makeElement<T>, parseElement<T, read>, nullptr, arrayedOnly};
}

template <class T, Reader<T> read, Writer<T> write>
constexpr RecipeOperation listed(const char* name, const char* usage, Argument argument,
                                 bool arrayedOnly = false,
                                 bool (*claims)(const std::string&) = nullptr) {
    RecipeOperation row = listed<T, read>(name, usage, argument, arrayedOnly);
    row.write = writeElement<T, write>;
    row.claims = claims;
    return row;
}

constexpr RecipeOperation unlisted(const char* name, const char* usage, Argument argument,
                                   std::unique_ptr<RecipeStep> (*parse)(const std::string&)) {
    return {name, usage, argument, nullptr, parse, nullptr};
}

using A = Argument;
using Cut = TFIDCutHead;
using Tail = TFIDCutTail;
using Dc = TFIDdcOffsetCut;
using Lt = TFIDLT;
using Ilt = TFIDILT;
using Phase0 = TFIDPhase0;
using Phase1 = TFIDPhase1;
using Line = TFIDlinearBaselineCorrection;
using Mul = TFIDMultiplyScalar;
using Div = TFIDDivideScalar;
using Add = TFIDAddFID;
using Sub = TFIDSubtractFID;
using Join = TFIDJoinFID;
using MulFile = TFIDMultiplyFID;
using DivFile = TFIDDivideFID;

// In the order --help lists them.
constexpr RecipeOperation operations[] = {
    listed<TFIDFFT>("fft", "fft", A::none),
    listed<TFIDInverseFFT>("ifft", "ifft", A::none),
    listed<Lt, oneValue<Lt, &Lt::setA>, oneValueText<Lt, &Lt::a>>("lt", "lt=A", A::required),
    listed<Ilt, oneValue<Ilt, &Ilt::setA>, oneValueText<Ilt, &Ilt::a>>("ilt", "ilt=A", A::required),
    listed<Phase0, oneValue<Phase0, &Phase0::setAngle>, oneValueText<Phase0, &Phase0::angle>>(
        "phase0", "phase0=DEG", A::required),
    listed<Phase1, oneValue<Phase1, &Phase1::setAngle>, oneValueText<Phase1, &Phase1::angle>>(
        "phase1", "phase1=DEG", A::required),
    listed<TPivot, oneValue<TPivot, &TPivot::setPoint>, oneValueText<TPivot, &TPivot::point>>(
        "pivot", "pivot=POINT", A::required),
    listed<Cut, oneValue<Cut, &Cut::setPoints, true>, oneValueText<Cut, &Cut::points>>(
        "cuthead", "cuthead=N", A::required),
    listed<Tail, oneValue<Tail, &Tail::setPoints, true>, oneValueText<Tail, &Tail::points>>(
        "cuttail", "cuttail=N", A::required),
    listed<TFIDZeroFill, zeroFill, zeroFillText>("zerofill", "zerofill=N[:prepend]", A::required),
    listed<Dc, oneValue<Dc, &Dc::setPoints, true>, oneValueText<Dc, &Dc::points>>("dc", "dc=N",
                                                                                  A::required),
    listed<Line, lineBaseline, lineBaselineText>("baseline", "baseline=X1,Y1RE,Y1IM,X2,Y2RE,Y2IM",
                                                 A::required, false, lineBaselineArgument),
    listed<TFIDExtrapolate, extrapolate, extrapolateText>("extrapolate", "extrapolate=ADD,AVERAGE",
                                                          A::required),
    listed<TFIDApodization, apodization, apodizationText>(
        "apod", "apod=gauss|lorentz|sinc:HZ|sine:OFFSET_DEG[:POWER]", A::required),
    listed<Mul, scalar<Mul>, scalarText<Mul>>("mul", "mul=S", A::required),
    listed<Div, scalar<Div>, scalarText<Div>>("div", "div=S", A::required),
    listed<Add, fileStep<Add, true, true>, fileText<Add, true>>("add", "add=FILE[:WEIGHT]",
                                                                A::required),
    listed<Sub, fileStep<Sub, true, true>, fileText<Sub, true>>("sub", "sub=FILE[:WEIGHT]",
                                                                A::required),
    listed<Join, fileStep<Join, true>, fileText<Join, true>>("join", "join=FILE[:WEIGHT]",
                                                             A::required),
    listed<MulFile, fileStep<MulFile, false>, fileText<MulFile, false>>("mulfile", "mulfile=FILE",
                                                                        A::required),
    listed<DivFile, fileStep<DivFile, false>, fileText<DivFile, false>>("divfile", "divfile=FILE",
                                                                        A::required),
    listed<TFlatten>("flatten", "flatten", A::none),
    listed<TTranspose>("transpose", "transpose", A::none),
    listed<TaverageOverT1>("average", "average", A::none, true),
    listed<TCovariance, covariance, covarianceText>("cov", "cov[=hypercomplex][,inner]",
                                                    A::optional),
    listed<TCrossCorrelation>("xcorr", "xcorr", A::none),
    listed<TPCW, pcw, pcwText>("pcw", "pcw=DEG|soft", A::required, true),
    listed<THausholder>("householder", "householder", A::none),
    listed<TinverseHausholder>("invhouseholder", "invhouseholder", A::none),
    listed<TGroupDelay, added<TGroupDelay>, addedText<TGroupDelay>>("grpdly", "grpdly[=POINTS]",
                                                                    A::optional),
    listed<TAutoPhase, added<TAutoPhase>, addedText<TAutoPhase>>(
        "autophase", "autophase[=p0|each|each:p0]", A::optional),
    listed<TBaselineFit, added<TBaselineFit>, addedText<TBaselineFit>>(
        "baseline", "baseline=poly:N[:PPM-PPM,...]|airpls[:LAMBDA]", A::required, false,
        fittedBaselineArgument),
    listed<TMagnitudeMode, added<TMagnitudeMode>>("magnitude", "magnitude", A::none),
    listed<TPowerMode, added<TPowerMode>>("power", "power", A::none),
    listed<TConjugate, added<TConjugate>>("conj", "conj", A::none),
    listed<TReferencePPM, added<TReferencePPM>, addedText<TReferencePPM>>("ref", "ref=PPM@PPM",
                                                                          A::required),
    unlisted("rootmatrix", "rootmatrix", A::none, rootMatrix),
    unlisted("sqr", "sqr", A::none, matrixSquare),
    unlisted("longzerofill", "longzerofill=N", A::required, longZeroFill),
};

// The row that reads a step of this name and argument.
const RecipeOperation* operationReading(const std::string& name, const std::string& arg) {
    for (const RecipeOperation& op : operations)
        if (name == op.name && (op.claims == nullptr || op.claims(arg)))
            return &op;
    return nullptr;
}

// The row of each kind, found once from the element each row makes.
const RecipeOperation* operationMaking(TProcessMode mode) {
    static const auto rows = [] {
        std::array<const RecipeOperation*, processModeCount> byMode{};
        for (const RecipeOperation& op : operations) {
            if (op.make == nullptr)
                continue;
            const auto k = static_cast<std::size_t>(op.make()->Mode());
            if (k >= byMode.size() || byMode[k] != nullptr)
                throw std::logic_error("The recipe operation \"" + std::string(op.usage) +
                                       "\" makes a kind of element (" + std::to_string(k) +
                                       ") that is beyond the kinds or already has a row");
            byMode[k] = &op;
        }
        return byMode;
    }();
    const auto k = static_cast<std::size_t>(mode);
    return k < rows.size() ? rows[k] : nullptr;
}

std::unique_ptr<RecipeStep> parse(const std::string& name, const std::string& arg, bool hasArg) {
    const RecipeOperation* op = operationReading(name, arg);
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

// Gives one part more than there are separators and keeps empty ones: "a,,b" gives "a", "", "b",
// and empty text gives one empty part. The result is therefore never empty, and callers index part
// 0 without a test.
std::vector<std::string> splitAt(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        // After a separator at the very end, start equals the length. substr allows that and
        // yields the last, empty part.
        start = at + 1;
    }
}

const char* recipeStepSummary() {
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // and callers must not free it.
    static const std::string summary = [] {
        std::string text;
        for (const RecipeOperation& op : operations)
            text += (text.empty() ? "" : ", ") + std::string(op.usage);
        return text;
    }();
    return summary.c_str();
}

// Returns null and fills fault when the text cannot be read; on success fault is not touched, so
// the result and not the message tells the outcome.
std::unique_ptr<RecipeStep> parseRecipeStep(const std::string& text, std::string& fault) {
    const std::string step = trimBlanks(text);
    // Only the first '=' separates, so a file name may hold another: "add=a=b:2" has the name
    // "add" and the argument "a=b:2". Blanks are trimmed at the ends of the step alone, so "phase0
    // = 90" looks for a name with a trailing blank and finds none.
    const auto equals = step.find('=');
    const std::string name = step.substr(0, equals);
    const std::string arg = equals == std::string::npos ? "" : step.substr(equals + 1);
    auto parsed = parse(name, arg, equals != std::string::npos);
    if (!parsed) {
        fault = "cannot read the operation \"" + step +
                "\"; the operations are: " + recipeStepSummary();
        return nullptr;
    }
    // Keeps the step as it was given, apart from the outer blanks; recipeStep may spell the same
    // operation differently.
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

std::unique_ptr<TProcessElement> newProcessElement(TProcessMode mode) {
    const RecipeOperation* op = operationMaking(mode);
    return op ? op->make() : nullptr;
}

std::string recipeStep(const TProcessElement& element) {
    const RecipeOperation* op = operationMaking(element.Mode());
    if (op == nullptr)
        throw std::logic_error("No recipe operation writes the kind of element " +
                               std::to_string(static_cast<int>(element.Mode())) + " (\"" +
                               element.caption() + "\")");
    const std::string arg = op->write ? op->write(element) : "";
    return arg.empty() ? op->name : op->name + ("=" + arg);
}

// Keeps the order of the list, which is the order of application. Idle steps and those without an
// element cannot appear, because the list holds elements only.
std::vector<std::string> recipeOf(const ProcessList& list) {
    std::vector<std::string> steps;
    for (const auto& element : list.operations().Items)
        steps.push_back(recipeStep(*element));
    return steps;
}

void writeRecipeFile(const std::filesystem::path& path, const std::vector<std::string>& steps,
                     const std::string& writtenBy) {
    // These lines start with '#', so readRecipeFile drops them and returns just the steps.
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

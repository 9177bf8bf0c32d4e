// DataSet: records to and from NumPy complex arrays, the parameters, the own files, the imports
// and the exports, and the processing recipes.

#include "bindings.h"
#include "data_set.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <complex>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/text_encoding.h"
#include "common/text_file.h"
#include "data/group_delay.h"
#include "data/jcamp_reader.h"
#include "data/jcamp_writer.h"
#include "data/process_list.h"
#include "data/process_recipe.h"
#include "data/processed_output.h"
#include "data/spectral_axis.h"
#include "data/table_export.h"

namespace znmr::python {

namespace fs = std::filesystem;

namespace {

using ComplexArray = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

// Pairs a domain with the word Python sees for it.
struct DomainName {
    TDomain domain;
    const char* name;
};
// Read in both directions, by nameOf and domainNamed, so an entry added here is known to both; the
// error text of domainNamed names the choices separately.
constexpr DomainName domainNames[] = {{TDomain::dmTime, "time"},
                                      {TDomain::dmFrequency, "frequency"}};

// A domain missing from the table gives an empty string rather than an exception.
const char* nameOf(TDomain d) {
    for (const DomainName& e : domainNames)
        if (e.domain == d)
            return e.name;
    return "";
}

// The match is exact and case-sensitive: "Time" raises ValueError.
TDomain domainNamed(const std::string& name) {
    for (const DomainName& e : domainNames)
        if (name == e.name)
            return e.domain;
    throw py::value_error("domain wants \"time\" or \"frequency\", not \"" + name + "\"");
}

// The conversion to UTF-8 matters because pybind11 decodes a std::string as UTF-8 when it hands it
// to Python as a str.
std::string textOf(const fs::path& file) {
    return asUtf8(readFileBytes(file));
}

// Replaces the records with the array's rows (one row for a 1-D array); every other field stays.
void setRecords(TFID_2D& set, const ComplexArray& data) {
    // Passing this check means there are one or two dimensions, which the shape lookups below rely
    // on; a 0-dimensional array would have no last dimension to ask for.
    if (data.ndim() != 1 && data.ndim() != 2)
        throw py::value_error("data wants a 1-D array (one record) or a 2-D array (records x "
                              "points), not one of " +
                              std::to_string(data.ndim()) + " dimensions");
    // The last dimension is always the points: shape (4096,) is one record of 4096 points, shape
    // (8, 4096) is eight of them.
    const auto records = static_cast<std::size_t>(data.ndim() == 1 ? 1 : data.shape(0));
    const auto points = static_cast<std::size_t>(data.shape(data.ndim() - 1));
    if (points == 0 || records == 0)
        throw py::value_error("data holds no point: a data set needs at least one record of one "
                              "point");
    // Guards the cast to 32 bits in setAl: 4294967296 points would otherwise become 0.
    if (points > 0xFFFFFFFFu || records > 0xFFFFFFFFu)
        throw py::value_error("data holds more points or records than a data set can");
    // The dwell time and the domains are noted before clear() drops the records, and are put back
    // on the new ones below.
    const float dw = set.dw();
    std::vector<TDomain> domains;
    for (const TFID& f : set.FID)
        domains.push_back(f.domain);
    // The order counts: the old records go first, then the new length is set, and only then are
    // records added, since the loop below writes that many points into each.
    set.clear();
    set.setAl(static_cast<std::uint32_t>(points));
    // The array type asks for C order and converts other input to it, so the rows lie one after
    // another and a single pointer can walk through them all without being reset per record.
    const std::complex<double>* p = data.data();
    for (std::size_t k = 0; k < records; ++k) {
        set.add();
        TFID& f = set.FID.back();
        for (std::size_t i = 0; i < points; ++i, ++p) {
            f.real.sig[i] = p->real();
            f.imag.sig[i] = p->imag();
        }
        // Has to follow the copy loop, as it works from the real and imaginary values just
        // written.
        f.updateAbs();
        // A record keeps the domain of the old record with its index, and extra ones take that of
        // the last old record. Replacing two records, time and frequency, by four gives time,
        // frequency, frequency, frequency. A set that had none starts as time signals.
        f.domain =
            k < domains.size() ? domains[k] : (domains.empty() ? TDomain::dmTime : domains.back());
    }
    set.setDw(dw);
}

// Builds a new array of records x points, so changing it in Python leaves the set alone. It
// allocates a Python object and needs the interpreter lock.
ComplexArray recordsArray(const TFID_2D& set) {
    const std::size_t records = set.length_2D();
    const std::size_t points = set.al();
    ComplexArray out({records, points});
    // The pointer runs on from record to record, which fills the array in row order as long as
    // each record holds al() points.
    std::complex<double>* p = out.mutable_data();
    for (const TFID& f : set.FID)
        for (std::size_t i = 0; i < points; ++i)
            *p++ = {f.real.sig[i], f.imag.sig[i]};
    return out;
}

// Turns Python's optional list into checked indices for the exports. None means every record; a
// given list keeps its order and its repeats, so [2, 0, 2] exports three records.
std::vector<std::uint32_t> recordIndices(const DataSet& d,
                                         const std::optional<std::vector<long long>>& given) {
    std::vector<std::uint32_t> records;
    if (!given) {
        for (std::uint32_t k = 0; k < d.set.length_2D(); ++k)
            records.push_back(k);
        return records;
    }
    for (const long long k : *given) {
        // Checked while still signed: after the cast -1 would be 4294967295 and the message would
        // name the wrong number.
        requireRecord(d, k);
        records.push_back(static_cast<std::uint32_t>(k));
    }
    // An empty list is refused instead of being taken for all records, which is what None asks
    // for.
    if (records.empty())
        throw py::value_error("records names no record");
    return records;
}

// Called by processing, saving and the text and byte exports before they start, so they can count
// on at least one record of at least one point.
void requireData(const DataSet& d) {
    if (d.set.length_2D() == 0 || d.set.al() == 0)
        throw py::value_error("the data set holds no data");
}

std::unique_ptr<DataSet> readOwn(const std::string& file) {
    auto d = std::make_unique<DataSet>();
    {
        // File reading needs no Python object, so other threads may run. The lock is taken back at
        // the end of the block, also when a reader throws.
        py::gil_scoped_release unlocked;
        // As the data-process page reads a set: the parameters, then the data; records saved as
        // spectra are spectra again.
        readOwnParameters(d->set, file);
        d->set.clear();
        d->set.Readsm2dFile(file);
        // Comes after the data file is read, since the domains are set on records that must exist
        // by then.
        d->set.applySavedDomains();
        // The extension is replaced, so the text comes from the parameter file whichever of the
        // pair was named: run.sm2d leads to run.sm2p.
        d->parameterText = textOf(fs::path(file).replace_extension(".sm2p"));
    }
    return d;
}

std::unique_ptr<DataSet> importBruker(const std::string& dir, bool removeGroupDelay) {
    auto d = std::make_unique<DataSet>();
    // Carries a failure out of the block below as plain text, because raise builds Python objects
    // and needs the lock, which is released in there.
    std::string fault;
    {
        py::gil_scoped_release unlocked;
        const fs::path folder(dir);
        // Parameters are read before the data, as in the other folder import, and clear() in
        // between leaves the set without records for the data reader to fill.
        readAvanceParameters(d->set, (folder / "acqus").string());
        d->set.clear();
        // The file ser is preferred when it exists, and fid is read otherwise; a folder holding
        // both gives the data of ser.
        const fs::path ser = folder / "ser";
        d->set.ReadAvanceDataFile((fs::exists(ser) ? ser : folder / "fid").string());
        d->parameterText = textOf(folder / "acqus");
        if (removeGroupDelay) {
            TGroupDelay shift;
            // A result other than 0 means the shift failed. The message is copied here, as shift
            // ends with this scope.
            if (shift.Process(d->set) != 0)
                fault = shift.errorMessage;
        }
    }
    // Raising here also discards the imported set, so Python gets either a set with its delay
    // removed or a ProcessError, not an unshifted set.
    if (!fault.empty())
        raise(errors().process, fault);
    return d;
}

std::unique_ptr<DataSet> importVarian(const std::string& dir) {
    auto d = std::make_unique<DataSet>();
    // The lock stays released to the end of the function, which is possible because nothing here
    // raises through raise() or builds a Python object; pybind11 wraps the returned set after the
    // lock is back.
    py::gil_scoped_release unlocked;
    const fs::path folder(dir);
    readVnmrParameters(d->set, (folder / "procpar").string());
    d->set.clear();
    d->set.ReadVnmrDataFile((folder / "fid").string());
    d->parameterText = textOf(folder / "procpar");
    return d;
}

std::unique_ptr<DataSet> importJcamp(const std::string& file) {
    auto d = std::make_unique<DataSet>();
    py::gil_scoped_release unlocked;
    // One file holds both parameters and data, so a single reader fills the set, and the whole
    // file is kept as the parameter text.
    readJcampFile(d->set, file);
    d->parameterText = textOf(file);
    return d;
}

// Applies the recipe as znmr process does: every step is read first, so that an unreadable one
// changes nothing; the first failing step stops it with the steps before it applied.
py::dict process(DataSet& d, const std::vector<std::string>& steps, bool verbose) {
    // An empty set is refused before the recipe is even read.
    requireData(d);
    std::vector<std::unique_ptr<RecipeStep>> parsed;
    // Parsing all the steps first is what lets "unreadable" be true here: an exception with that
    // attribute means the set was not touched. The index and the step show which entry to mend.
    if (const auto fault = parseRecipe(steps, parsed))
        raise(errors().process, fault->message,
              py::dict(py::arg("index") = fault->index, py::arg("step") = fault->step,
                       py::arg("unreadable") = true));
    ProcessList list;
    RecipeLog log;
    // Declared outside the block, as is the log, so both survive until the lock is held again for
    // printing and raising.
    std::optional<RecipeFault> fault;
    {
        py::gil_scoped_release unlocked;
        fault = applyRecipe(parsed, d.set, list, &log);
    }
    // Printed before the fault is raised, so a run that stops halfway still shows what was logged
    // up to then. Warnings go to sys.stderr and the operations to the normal output, which keeps
    // them apart when either is redirected.
    if (verbose) {
        for (const std::string& warning : log.warnings)
            py::print(warning, py::arg("file") = py::module_::import("sys").attr("stderr"));
        for (const std::string& line : log.lines)
            py::print(line);
    }
    // Here "unreadable" is false, telling the caller that the set may already be changed by the
    // steps before this one. The warnings travel on the exception, as no result dict is returned.
    if (fault)
        raise(errors().process, fault->step + ": " + fault->message,
              py::dict(py::arg("index") = fault->index, py::arg("step") = fault->step,
                       py::arg("unreadable") = false, py::arg("warnings") = log.warnings));
    return py::dict(py::arg("lines") = log.lines, py::arg("warnings") = log.warnings);
}

// The set is held by a unique_ptr throughout, so any of the checks below can throw without leaking
// it or showing Python a half-made one.
std::unique_ptr<DataSet> makeDataSet(const ComplexArray& data, float dw, float sf1, double carrier,
                                     double reference, const py::object& domain,
                                     const std::vector<double>& delays,
                                     const std::string& delayName, double groupDelay) {
    // Written as a negated comparison so that NaN is refused too: dw <= 0 would be false for it
    // and let it through.
    if (!(dw > 0))
        throw py::value_error("dw wants the dwell time in microseconds, more than 0");
    auto d = std::make_unique<DataSet>();
    // Has to come before setRecords, which reads the dwell time at its start and sets that same
    // value again at its end.
    d->set.setDw(dw);
    setRecords(d->set, data);
    d->set.setSf1(sf1);
    d->set.carrierMHz = carrier;
    d->set.referenceMHz = reference;
    d->set.groupDelayPoints = groupDelay;
    // Without a domain the records stay time signals, the kind setRecords gives to the records of
    // a fresh set.
    if (!domain.is_none()) {
        // One string applies to all records; anything else is read as a list of strings with
        // exactly one per record, so a single record may use either form.
        if (py::isinstance<py::str>(domain)) {
            const TDomain one = domainNamed(domain.cast<std::string>());
            for (TFID& f : d->set.FID)
                f.domain = one;
        } else {
            const auto names = domain.cast<std::vector<std::string>>();
            if (names.size() != d->set.length_2D())
                throw py::value_error("domain names " + std::to_string(names.size()) +
                                      " kinds for " + std::to_string(d->set.length_2D()) +
                                      " records");
            for (std::size_t k = 0; k < names.size(); ++k)
                d->set.FID[k].domain = domainNamed(names[k]);
        }
    }
    // An empty list means the delays are not known and passes. Any other length than the number of
    // records is refused, because the delays are matched to records by index.
    if (!delays.empty() && delays.size() != d->set.length_2D())
        throw py::value_error("arrayed_delays gives " + std::to_string(delays.size()) +
                              " delays for " + std::to_string(d->set.length_2D()) + " records");
    d->set.arrayedDelaysSeconds = delays;
    d->set.arrayedDelayName = delayName;
    return d;
}

} // namespace

// Negative numbers do not count from the end as in Python lists: with 3 records, 0 to 2 are valid
// and -1 raises IndexError. The signed parameter keeps such a value visible for the check.
void requireRecord(const DataSet& d, long long k) {
    const long long records = d.set.length_2D();
    if (k < 0 || k >= records)
        throw py::index_error("record " + std::to_string(k) + " is out of range: the set holds " +
                              std::to_string(records) + (records == 1 ? " record" : " records") +
                              " (counted from 0)");
}

// Registers the class that addAnalysis later looks up on the module, so it must run before that.
// addErrors comes earlier still, as import_bruker and process raise one of its exceptions.
void addDataSet(py::module_& m) {
    py::class_<DataSet> c(m, "DataSet", R"(A data set: records of complex points of one length
and dwell time, with the acquisition parameters. Records are counted from 0.)");
    // The group delay defaults to -1 because 0 is a real delay and could not also stand for not
    // known; for the frequencies 0 does that job.
    c.def(py::init(&makeDataSet), py::arg("data"), py::kw_only(), py::arg("dw"),
          py::arg("sf1") = 0.0f, py::arg("carrier") = 0.0, py::arg("reference") = 0.0,
          py::arg("domain") = py::none(), py::arg("arrayed_delays") = std::vector<double>{},
          py::arg("arrayed_delay_name") = "", py::arg("group_delay") = -1.0,
          R"(A set from a complex array (records x points, or one record), the dwell time dw in
microseconds, SF1 and the carrier and reference frequencies in MHz (0: not known), the domain
("time" or "frequency", one for all or one per record) and the delays an array stepped.)");
    c.def_static("read", &readOwn, py::arg("path"),
                 "Reads a .sm2p/.sm2d pair as the data-process page does.");
    c.def_static("import_bruker", &importBruker, py::arg("folder"), py::kw_only(),
                 py::arg("remove_group_delay") = false,
                 "Reads a Bruker experiment folder (acqus and ser or fid).");
    c.def_static("import_varian", &importVarian, py::arg("folder"),
                 "Reads a Varian/Agilent experiment folder (procpar and fid).");
    c.def_static("import_jcamp", &importJcamp, py::arg("path"), "Reads a 1-D JCAMP-DX file.");
    c.def(
        "save",
        [](const DataSet& d, const std::string& path) {
            // The check raises while the lock is held; only the writing runs without it.
            requireData(d);
            py::gil_scoped_release unlocked;
            saveProcessedData(d.set, path);
        },
        py::arg("path"), "Writes the .sm2p/.sm2d pair as znmr process saves its result.");
    c.def("copy", [](const DataSet& d) { return std::make_unique<DataSet>(d); });
    c.def("__len__", [](const DataSet& d) { return d.set.length_2D(); });
    // Because the getter copies, ds.data[0, 0] = 1 changes only a temporary array. To change the
    // set, edit the copy and assign it back. The setter converts other number types to complex128
    // and follows the rules of setRecords, so the domains and the dwell time stay.
    c.def_property(
        "data", [](const DataSet& d) { return recordsArray(d.set); },
        [](DataSet& d, const ComplexArray& a) { setRecords(d.set, a); },
        "The records as a complex128 array (records x points), a copy; set it to replace them.");
    c.def(
        "record",
        [](const DataSet& d, long long k) {
            // Guards the direct indexing of FID below and raises IndexError, the exception Python
            // expects for a bad index.
            requireRecord(d, k);
            ComplexArray row(d.set.al());
            const TFID& f = d.set.FID[static_cast<std::size_t>(k)];
            for (std::size_t i = 0; i < d.set.al(); ++i)
                row.mutable_data()[i] = {f.real.sig[i], f.imag.sig[i]};
            return row;
        },
        py::arg("k"), "Record k as a complex128 array, a copy.");
    c.def_property_readonly(
        "al", [](const DataSet& d) { return d.set.al(); }, "Points per record (AL).");
    c.def_property_readonly("records", [](const DataSet& d) { return d.set.length_2D(); });
    c.def_property(
        "dw", [](const DataSet& d) { return d.set.dw(); },
        [](DataSet& d, float dw) { d.set.setDw(dw); }, "The dwell time in microseconds (DW).");
    c.def_property(
        "sf1", [](const DataSet& d) { return d.set.sf1(); },
        [](DataSet& d, float f) { d.set.setSf1(f); }, "The observe frequency in MHz (SF1).");
    c.def_property(
        "carrier", [](const DataSet& d) { return d.set.carrierMHz; },
        [](DataSet& d, double f) { d.set.carrierMHz = f; },
        "MHz at a spectrum's centre; 0: not known.");
    c.def_property(
        "reference", [](const DataSet& d) { return d.set.referenceMHz; },
        [](DataSet& d, double f) { d.set.referenceMHz = f; }, "MHz of 0 ppm; 0: not known.");
    c.def_property(
        "group_delay", [](const DataSet& d) { return d.set.groupDelayPoints; },
        [](DataSet& d, double p) { d.set.groupDelayPoints = p; },
        "The digital filter's delay in points; -1: not known.");
    // The getter makes a new list on each call, so changing an item of it does nothing to the set;
    // assign a whole list instead.
    c.def_property(
        "domains",
        [](const DataSet& d) {
            std::vector<std::string> names;
            for (const TFID& f : d.set.FID)
                names.push_back(nameOf(f.domain));
            return names;
        },
        [](DataSet& d, const std::vector<std::string>& names) {
            // Setting a domain only relabels the record and transforms no points. The label is
            // what peaks, integrals and fit_relaxation test before they accept a record.
            if (names.size() != d.set.length_2D())
                throw py::value_error("domains names " + std::to_string(names.size()) +
                                      " kinds for " + std::to_string(d.set.length_2D()) +
                                      " records");
            for (std::size_t k = 0; k < names.size(); ++k)
                d.set.FID[k].domain = domainNamed(names[k]);
        },
        "Each record's kind, \"time\" or \"frequency\".");
    c.def_property(
        "arrayed_delays", [](const DataSet& d) { return d.set.arrayedDelaysSeconds; },
        [](DataSet& d, const std::vector<double>& delays) {
            // An empty list clears the delays. Otherwise there must be one per record, which
            // fit_relaxation needs in order to cut them to the records it fits.
            if (!delays.empty() && delays.size() != d.set.length_2D())
                throw py::value_error("arrayed_delays gives " + std::to_string(delays.size()) +
                                      " delays for " + std::to_string(d.set.length_2D()) +
                                      " records");
            d.set.arrayedDelaysSeconds = delays;
        },
        "The delay each record was acquired with, in seconds (empty: not known).");
    c.def_property(
        "arrayed_delay_name", [](const DataSet& d) { return d.set.arrayedDelayName; },
        [](DataSet& d, const std::string& name) { d.set.arrayedDelayName = name; });
    c.def_property_readonly(
        "parameter_text", [](const DataSet& d) { return d.parameterText; },
        "The parameter file the set was read from (.sm2p, acqus, procpar or the JCAMP-DX "
        "file), as text; empty for a set made from an array.");

    c.def("process", &process, py::arg("steps"), py::kw_only(), py::arg("verbose") = false,
          R"(Applies recipe steps in order, as znmr process does ("grpdly", "zerofill=24576",
"fft", "autophase", ...). Returns {"lines": the operations as listed, "warnings": ...};
raises ProcessError at the first step that cannot be read (nothing applied) or applied (those
before it stay applied). verbose prints the lines and warnings.)");

    c.def(
        "to_jcamp",
        [](const DataSet& d, const std::optional<std::vector<long long>>& records, bool compress,
           const std::string& nucleus, const std::string& title,
           const std::vector<std::tuple<std::string, std::string, std::string>>& parameters) {
            requireData(d);
            JcampOptions options;
            options.title = title;
            options.form = compress ? JcampForm::difdup : JcampForm::affn;
            options.nucleus = nucleus;
            // Each tuple is taken apart in the order name, value, comment; swapped entries would
            // not be noticed, as all three are strings.
            for (const auto& [name, value, comment] : parameters)
                options.parameters.push_back({name, value, comment});
            // Resolved before the lock is released, so a bad index raises first and the writer
            // gets only valid ones. The returned text becomes a Python str after the lock is back.
            const auto indices = recordIndices(d, records);
            py::gil_scoped_release unlocked;
            return jcampText(d.set, indices, options);
        },
        py::arg("records") = py::none(), py::kw_only(), py::arg("compress") = false,
        py::arg("nucleus") = "", py::arg("title") = "",
        py::arg("parameters") = std::vector<std::tuple<std::string, std::string, std::string>>{},
        "The JCAMP-DX text of the records (all by default), as znmr export --format jcamp "
        "writes it; parameters are (name, value, comment) for ##$ labels.");
    c.def(
        "to_csv",
        [](const DataSet& d, const std::optional<std::vector<long long>>& records) {
            requireData(d);
            return csvText(d.set, recordIndices(d, records));
        },
        py::arg("records") = py::none(), "The CSV text of the records, as znmr export writes it.");
    c.def(
        "to_npy",
        [](const DataSet& d, const std::optional<std::vector<long long>>& records) {
            requireData(d);
            // Wrapped in py::bytes because a plain std::string would be decoded as UTF-8, which
            // binary data generally is not.
            return py::bytes(npyBytes(d.set, recordIndices(d, records)));
        },
        py::arg("records") = py::none(), "The .npy bytes (complex64, records x points).");
    c.def(
        "axis",
        [](const DataSet& d, const std::string& unit) {
            py::array_t<double> out(d.set.al());
            double* x = out.mutable_data();
            // Checked once before the loop, since pointPpm has no scale to work with when the axis
            // is missing.
            if (unit == "ppm" && !hasPpmAxis(d.set))
                throw py::value_error("the set has no ppm axis (no observe frequency)");
            // One value per point, from index 0. For "s" the dwell time is turned from
            // microseconds into seconds: with dw 50, point 100 lies at 100 * 50 * 1e-6 = 0.005 s.
            // The cast to double comes first, so the product is not rounded to float.
            for (std::uint32_t i = 0; i < d.set.al(); ++i) {
                if (unit == "ppm")
                    x[i] = pointPpm(d.set, i);
                else if (unit == "hz")
                    x[i] = pointOffsetHz(d.set, i);
                else if (unit == "s")
                    x[i] = i * static_cast<double>(d.set.dw()) * 1e-6;
                else
                    throw py::value_error("axis wants \"ppm\", \"hz\" or \"s\", not \"" + unit +
                                          "\"");
            }
            return out;
        },
        py::arg("unit") = "ppm",
        R"(The axis of the records' points: "ppm" or "hz" (from the carrier) for spectra, point 0
the left, highest-frequency end; "s" for time signals.)");
    // Bound to the module, not to a set: the list it returns can be handed to process as its
    // steps, for as many sets as needed.
    m.def("read_recipe", &readRecipeFile, py::arg("path"),
          "The steps of a recipe file, one a line, without blank lines and '#' comments.");
    // Worked out once while the module is set up and stored as a plain attribute, so Python reads
    // it without a call.
    m.attr("recipe_steps") = recipeStepSummary();

    // std::to_string writes six decimals, so 8 records of 4096 points at 50 us show as "<DataSet:
    // 8 x 4096 points, DW 50.000000 us>".
    c.def("__repr__", [](const DataSet& d) {
        return "<DataSet: " + std::to_string(d.set.length_2D()) + " x " +
               std::to_string(d.set.al()) + " points, DW " + std::to_string(d.set.dw()) + " us>";
    });
}

} // namespace znmr::python

// zorvanek_nmr: the data sets, the processing, the pulse program compiler and acquisition of
// Zorvanek NMR for Python. Nothing here prints: what the libraries report comes back as values
// or as exceptions carrying their messages.

#include "bindings.h"

#include "common/errors.h"

namespace znmr::python {

namespace {

// Kept for the life of the process: the interpreter may be gone before static destructors run.
Errors& errorTable() {
    static Errors* table = new Errors;
    return *table;
}

} // namespace

const Errors& errors() {
    return errorTable();
}

void raise(const py::object& type, const std::string& message, const py::dict& attributes) {
    py::object exception = type(message);
    for (const auto& [name, value] : attributes)
        py::setattr(exception, name, value);
    PyErr_SetObject(type.ptr(), exception.ptr());
    throw py::error_already_set();
}

void addErrors(py::module_& m) {
    Errors& e = errorTable();
    const auto make = [&](const char* name, py::handle base, const char* doc) {
        py::object type = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
            (std::string("zorvanek_nmr.") + name).c_str(), doc, base.ptr(), nullptr));
        if (!type)
            throw py::error_already_set();
        m.attr(name) = type;
        return type;
    };
    e.base = make("Error", PyExc_Exception, "Every error of zorvanek_nmr.");
    e.file = make("FileError", e.base, "A file that cannot be read or written, with why.");
    e.conversion =
        make("ConversionError", e.base, "What a file or a value says that cannot be read.");
    e.process = make("ProcessError", e.base,
                     "A recipe step that cannot be read or applied: index, step, unreadable.");
    e.compile =
        make("CompileError", e.base, "A pulse program that did not compile: messages, program.");
    e.update = make("UpdateError", e.base, "A live update the compiled program refused.");
    e.acquisition = make("AcquisitionError", e.base,
                         "A run that failed or ended short of its scans: messages, data.");

    // The libraries' own exceptions, wherever they escape, become these.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p)
                std::rethrow_exception(p);
        } catch (const FileError& x) {
            PyErr_SetString(errors().file.ptr(), x.what());
        } catch (const ConversionError& x) {
            PyErr_SetString(errors().conversion.ptr(), x.what());
        }
    });
}

} // namespace znmr::python

PYBIND11_MODULE(zorvanek_nmr, m) {
    m.doc() = "Data sets, processing recipes, analysis, the pulse program compiler and "
              "acquisition of Zorvanek NMR.";
    znmr::python::addErrors(m);
    znmr::python::addDataSet(m);
    znmr::python::addAnalysis(m);
    znmr::python::addProgram(m);
    znmr::python::addAcquisition(m);
}

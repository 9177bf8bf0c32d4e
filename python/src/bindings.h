#pragma once

// The parts of the zorvanek_nmr module, each adding its classes and functions to it, and the
// Python exceptions they raise.

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace znmr::python {

namespace py = pybind11;

// The module's exception classes, made by addErrors before any other part is added.
struct Errors {
    py::object base;        // zorvanek_nmr.Error
    py::object file;        // zorvanek_nmr.FileError: a file that cannot be read or written
    py::object conversion;  // zorvanek_nmr.ConversionError: what a file says cannot be read
    py::object process;     // zorvanek_nmr.ProcessError: a recipe step unreadable or failing
    py::object compile;     // zorvanek_nmr.CompileError: a program with compile errors
    py::object update;      // zorvanek_nmr.UpdateError: a live update refused
    py::object acquisition; // zorvanek_nmr.AcquisitionError: a run that failed or ended short
};
const Errors& errors();

// Raises an exception of `type` with `message` as its text and the given attributes set on it.
[[noreturn]] void raise(const py::object& type, const std::string& message,
                        const py::dict& attributes = py::dict());

void addErrors(py::module_& m);
void addDataSet(py::module_& m);
void addAnalysis(py::module_& m);
void addProgram(py::module_& m);
void addAcquisition(py::module_& m);

} // namespace znmr::python

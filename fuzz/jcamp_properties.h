#pragma once

// What the JCAMP-DX reader must do with any bytes, checked the same way by fuzz_jcamp and by the
// replay of its seeds and findings in the tests: the read either fails with FileError or
// ConversionError and leaves the set as it was, or it gives records of the set's AL whose points
// are 32-bit floats with their magnitudes, and which the writer writes in AFFN and the reader
// reads back bit for bit, parameters included. Returns what was violated, empty when nothing
// was; `records` gets the number of records a whole read made.

#include <bit>
#include <cmath>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "data/fid.h"
#include "data/jcamp_reader.h"
#include "data/jcamp_writer.h"

namespace znmr::fuzz {

inline std::string checkJcamp(std::string_view input, std::size_t* records = nullptr) {
    TFID_2D set(3.0f, 5);
    set.add();
    TFID_2D read = set;
    try {
        readJcampText(read, input, "fuzz.jdx");
    } catch (const FileError&) {
        return read.length_2D() == 1 && read.al() == 5 ? "" : "a failed read changed the set";
    } catch (const ConversionError&) {
        return read.length_2D() == 1 && read.al() == 5 ? "" : "a failed read changed the set";
    }
    if (records != nullptr)
        *records = read.length_2D();
    if (read.length_2D() == 0 || read.al() == 0)
        return "a read gave no points";
    if (!(read.dw() > 0) || !std::isfinite(read.dw()))
        return "a read gave a dwell time that is not a positive number";
    std::vector<std::uint32_t> all;
    for (std::uint32_t r = 0; r < read.length_2D(); ++r) {
        const TFID& f = read.FID[r];
        if (f.AL() != read.al() || f.real.sig.size() != read.al() ||
            f.imag.sig.size() != read.al() || f.abs.sig.size() != read.al())
            return "record " + std::to_string(r) + ": its length is not the set's AL";
        for (std::size_t i = 0; i < read.al(); ++i)
            for (const double y : {f.real.sig[i], f.imag.sig[i]})
                if (!std::isfinite(y) || y != static_cast<double>(static_cast<float>(y)))
                    return "record " + std::to_string(r) + " point " + std::to_string(i) +
                           " is not a finite 32-bit float";
        if (f.domain != read.FID.front().domain)
            return "records of two kinds";
        all.push_back(r);
    }
    TFID_2D again(0, 0);
    try {
        readJcampText(again, jcampText(read, all, {}), "again.jdx");
    } catch (const std::exception& e) {
        return std::string("the written file does not read: ") + e.what();
    }
    if (again.length_2D() != read.length_2D() || again.al() != read.al() ||
        std::bit_cast<std::uint32_t>(again.dw()) != std::bit_cast<std::uint32_t>(read.dw()) ||
        std::bit_cast<std::uint32_t>(again.sf1()) != std::bit_cast<std::uint32_t>(read.sf1()) ||
        std::bit_cast<std::uint64_t>(again.carrierMHz) !=
            std::bit_cast<std::uint64_t>(read.carrierMHz) ||
        std::bit_cast<std::uint64_t>(again.referenceMHz) !=
            std::bit_cast<std::uint64_t>(read.referenceMHz))
        return "the written file reads other parameters";
    for (std::uint32_t r = 0; r < read.length_2D(); ++r)
        for (std::size_t i = 0; i < read.al(); ++i)
            if (std::bit_cast<std::uint64_t>(again.FID[r].real.sig[i]) !=
                    std::bit_cast<std::uint64_t>(read.FID[r].real.sig[i]) ||
                std::bit_cast<std::uint64_t>(again.FID[r].imag.sig[i]) !=
                    std::bit_cast<std::uint64_t>(read.FID[r].imag.sig[i]) ||
                again.FID[r].domain != read.FID[r].domain)
                return "record " + std::to_string(r) + " point " + std::to_string(i) +
                       " reads back otherwise";
    return {};
}

} // namespace znmr::fuzz

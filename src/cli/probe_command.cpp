/*
 * Tries out a connected board step by step and reports how far it got. runProbe has probe fill one
 * Probe record, then prints it as text or JSON; the exit status depends on whether the record
 * holds a problem. probe lists chips and channels, lets diagnoseListing judge the list, opens the
 * pair through UsbLink, closes it, and opens both channels again for two exchanges: askPulser
 * times an answer and measureReadRate times blocks of data. A step that the next ones need ends
 * the probe when it fails, with its reason added to the problems.
 */
#include "cli/probe_command.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/receiver_settings.h"
#include "link/transport/ftdi_bus.h"
#include "link/transport/ftdi_survey.h"
#include "link/usb_link.h"

namespace znmr::cli {
namespace {

using Steady = std::chrono::steady_clock;

// Group access to the FT2232H for the members of plugdev, as the README gives it.
constexpr const char* udevRule =
    "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"6010\", "
    "GROUP=\"plugdev\", MODE=\"0660\"";

// The messages below spell these limits out as "500 ms" and "3 s", so text and value must change
// together. blockWait starts afresh for each block.
constexpr std::chrono::milliseconds replyWait{500};
constexpr std::chrono::milliseconds blockWait{3000};
// The help of --blocks names this number too. One block is 1024 x 8 = 8192 bytes.
constexpr std::uint32_t ratePoints = 1024;
constexpr std::size_t bytesPerPoint = 8;

// What was found, in the order of the steps. An empty optional means that its step was not reached
// or gave no result. The entries in `problems` decide the exit status: 0 while there are none, 1
// otherwise.
struct Probe {
    link::FtdiSurvey survey;
    std::vector<std::string> channels;
    bool opened = false;
    std::vector<std::string> openErrors;
    std::optional<std::string> pulserReply;
    // Holds the time waited even when no answer came, so it means something only together with
    // pulserReply.
    double roundTripMs = 0;
    std::optional<double> readRateMBs;
    // After a receiver failure this includes the part of the block that did arrive, while
    // readRateMBs stays empty.
    std::uint64_t bytesRead = 0;
    std::vector<std::string> problems;
};

// The link's messages, kept for the report instead of shown.
struct KeptMessages final : link::LinkMessages {
    void showError(const std::string& text) override { errors.push_back(text); }
    void log(const std::string&) override {}
    // In order of arrival: the first is quoted as the reason when the pair does not open, and the
    // JSON report lists them all.
    std::vector<std::string> errors;
};

void write(link::Device& device, const std::string& bytes) {
    std::size_t written = 0;
    device.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), written);
}

// Reads until `enough` holds of what came or the time is up; the bytes read.
std::string readUntil(link::Device& device, std::chrono::milliseconds limit, const auto& enough) {
    std::string got;
    // The steady clock does not jump when the system time is set, so the limit holds.
    const auto deadline = Steady::now() + limit;
    // `enough` is given everything collected in this call, not the newest chunk, and is asked
    // before the clock, so bytes that complete an answer count even if the time has just run out.
    // A failing queueStatus ends the wait early with what is there.
    while (!enough(got) && Steady::now() < deadline) {
        std::uint32_t waiting = 0;
        if (device.queueStatus(waiting) != link::ft::OK)
            break;
        if (waiting == 0) {
            // A short pause keeps the loop from occupying a processor core while adding little to
            // the round trip being timed.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // Asks for just what is queued, so the read has nothing to wait for, and keeps the n bytes
        // that were delivered. The result may run past what `enough` needed; callers have to deal
        // with the surplus.
        std::string chunk(waiting, '\0');
        std::size_t n = 0;
        device.read(reinterpret_cast<std::uint8_t*>(chunk.data()), waiting, n);
        got.append(chunk, 0, n);
    }
    return got;
}

double millisecondsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

void askPulser(link::Device& pulser, Probe& p) {
    // The condition is never met, so this reads for the full 20 ms and drops what it gets. Old
    // bytes left in the queue would otherwise pass for the answer to "V".
    readUntil(pulser, std::chrono::milliseconds(20), [](const std::string&) { return false; });
    const auto start = Steady::now();
    write(pulser, "V\r");
    // The answer is the first line with text in it; the pulser may open with a line end.
    const auto firstLine = [](const std::string& s) -> std::optional<std::string> {
        // "\r\nabc\r" gives from = 2 and end = 5, so "abc". Line ends alone, or "abc" with no CR
        // after it yet, give nothing, and the wait goes on.
        const std::size_t from = s.find_first_not_of("\r\n");
        const std::size_t end = from == std::string::npos ? from : s.find('\r', from);
        if (end == std::string::npos)
            return std::nullopt;
        return s.substr(from, end - from);
    };
    const std::string got = readUntil(
        pulser, replyWait, [&](const std::string& s) { return firstLine(s).has_value(); });
    // Taken before the reply is examined, so it covers sending, answering and the polling, and
    // nothing after that.
    p.roundTripMs = millisecondsSince(start);
    const std::optional<std::string> reply = firstLine(got);
    if (!reply) {
        p.problems.push_back("The pulser (USB A) did not answer \"V\" within 500 ms: is its "
                             "firmware loaded?");
        return;
    }
    p.pulserReply = *reply;
}

// The receiver started without a sequence triggers itself; its blocks come as fast as the
// link takes them, each acknowledged with a CR as a run does.
void measureReadRate(link::Device& receiver, int blocks, Probe& p) {
    // These must go out before "G" starts the receiver. AL is sent as the number of points less
    // one, 1023 for 1024, and NA is the number of blocks the loop below expects.
    for (const std::string& line :
         {"SET AL " + link::receiverHex(ratePoints - 1), "SET NA " + link::receiverHex(blocks),
          "SET ST " + link::receiverHex(1)})
        write(receiver, link::receiverCommandBytes(line));
    // Whatever the receiver answers to its settings is not part of the data.
    readUntil(receiver, std::chrono::milliseconds(100), [](const std::string&) { return false; });
    // Sent once the queue has been emptied: an answer to a setting that arrived among the data
    // would shift the block boundaries.
    write(receiver, link::receiverCommandBytes("G"));
    const std::size_t blockBytes = ratePoints * bytesPerPoint;
    const auto start = Steady::now();
    // Carries bytes of the next block that came along with the current one.
    std::string pending;
    for (int b = 0; b < blocks; ++b) {
        // The condition sees `pending` as it was before this call, since the append happens after
        // readUntil returns. With 100 bytes carried over, it is satisfied by 8092 new ones; with a
        // whole block carried over it returns at once.
        pending += readUntil(receiver, blockWait, [&](const std::string& s) {
            return pending.size() + s.size() >= blockBytes;
        });
        // With 8 blocks asked for, two complete and 1000 bytes of the third, the report says 17384
        // of 65536 bytes.
        if (pending.size() < blockBytes) {
            p.bytesRead += pending.size();
            p.problems.push_back("The receiver (USB B) sent " + std::to_string(p.bytesRead) +
                                 " of " + std::to_string(blocks * blockBytes) +
                                 " bytes and then nothing for 3 s.");
            return;
        }
        p.bytesRead += blockBytes;
        pending.erase(0, blockBytes);
        // Sent after the last block too, and inside the timed stretch, so the rate includes the
        // cost of acknowledging.
        write(receiver, "\r");
    }
    // MB here means 10^6 bytes: 65536 bytes in 0.05 s give 1.31. The test for zero avoids a
    // division by it.
    const double seconds = millisecondsSince(start) / 1000.0;
    p.readRateMBs = seconds > 0 ? static_cast<double>(p.bytesRead) / seconds / 1e6 : 0.0;
}

// The first two findings return at once, because the later tests would only repeat the same cause
// in other words. Unreadable chips do not return: each gets its own entry, and the channels are
// still judged.
void diagnoseListing(Probe& p) {
    if (!p.survey.usbAvailable) {
        p.problems.push_back("USB cannot be used on this machine (libusb did not start).");
        return;
    }
    if (p.survey.chips.empty()) {
        p.problems.push_back("No FTDI device found: is the board powered and its USB cable "
                             "plugged in?");
        return;
    }
    for (const link::FtdiChipFound& chip : p.survey.chips)
        if (!chip.readable) {
            char id[16];
            std::snprintf(id, sizeof id, "0403:%04X", chip.product);
            p.problems.push_back(std::string("No permission to open the FTDI device ") + id + " (" +
                                 chip.error + "). Add the udev rule\n  " + udevRule +
                                 "\nto /etc/udev/rules.d/99-znmr.rules, make sure you are in "
                                 "the plugdev group, and plug the board in again.");
        }
    if (p.channels.size() == 1) {
        p.problems.push_back("Only one FTDI channel found (\"" + p.channels[0] +
                             "\"): the spectrometer needs the two channels of its FT2232H.");
        return;
    }
    if (p.channels.size() >= 2) {
        const std::string& a = p.channels[0];
        const std::string& b = p.channels[1];
        // The lengths are compared first, so that size() - 2 cannot wrap below zero in the later
        // terms. "X A" with "X B" passes; "X A" with "Y B" fails, and so does "X B" before "X A",
        // since the first is opened as the pulser and the second as the receiver. Further channels
        // are not looked at.
        const bool pair = a.size() >= 2 && b.size() == a.size() &&
                          a.compare(a.size() - 2, 2, " A") == 0 &&
                          b.compare(b.size() - 2, 2, " B") == 0 &&
                          a.compare(0, a.size() - 2, b, 0, b.size() - 2) == 0;
        if (!pair)
            p.problems.push_back("The first two channels, \"" + a + "\" and \"" + b +
                                 "\", are not channels A and B of one chip: the pulser and the "
                                 "receiver would be opened on the wrong devices.");
    }
}

Probe probe(const ProbeCommandOptions& options) {
    Probe p;
    p.survey = link::surveyFtdiChips();
    auto bus = link::makeFtdiBus();
    // Starts at 0, so a deviceCount that fails without setting it leaves the list of channels
    // empty.
    std::uint32_t count = 0;
    bus->deviceCount(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string d;
        if (bus->description(i, d) == link::ft::OK)
            p.channels.push_back(d);
    }
    diagnoseListing(p);
    if (!p.problems.empty() || p.channels.size() < 2)
        return p; // opening what is listed would only add to the confusion
    // First as the window opens the pair, so that its messages are the ones reported.
    {
        // Declared before the link that refers to it, and so destroyed after it.
        KeptMessages messages;
        link::UsbLink usb(*bus, messages);
        p.opened = usb.openUSB();
        // Copied before closeUSB, so that a message from closing cannot appear among the reasons
        // for a failed open.
        p.openErrors = messages.errors;
        // The channels have to be released here, as they are opened again below, one by one.
        usb.closeUSB();
    }
    if (!p.opened) {
        p.problems.push_back(
            "The pair could not be opened (" +
            (p.openErrors.empty() ? std::string("no reason given") : p.openErrors.front()) +
            "): another program may hold the channel.");
        return p;
    }
    // Then each channel on its own, without the pulser terminal's reader, for the exchanges.
    std::unique_ptr<link::Device> pulser;
    // Both devices are declared after the bus, so they are destroyed before it.
    std::unique_ptr<link::Device> receiver;
    // If the pulser does not open, the receiver is not tried.
    if (bus->openByDescription(p.channels[0], pulser) != link::ft::OK ||
        bus->openByDescription(p.channels[1], receiver) != link::ft::OK) {
        p.problems.push_back("The pair opened once and then no more: is the cable loose?");
        return p;
    }
    pulser->setBaudRate(link::kPulserBaudRate);
    askPulser(*pulser, p);
    // Runs even when the pulser stayed silent, so one report can name trouble on both channels.
    measureReadRate(*receiver, options.blocks, p);
    return p;
}

std::string chipName(const link::FtdiChipFound& chip) {
    char id[16];
    std::snprintf(id, sizeof id, "0403:%04X", chip.product);
    return std::string(id) + " " +
           (chip.readable ? "\"" + chip.productString + "\"" : std::string("(not readable)"));
}

void printText(const Probe& p, std::ostream& out) {
    out << "FTDI chips: " << p.survey.chips.size() << "\n";
    for (const auto& chip : p.survey.chips)
        out << "  " << chipName(chip) << "\n";
    out << "Channels: " << p.channels.size() << "\n";
    // The first two places are labelled as probe uses them; further channels are listed without a
    // role.
    for (std::size_t i = 0; i < p.channels.size(); ++i)
        out << "  " << i << ": " << p.channels[i]
            << (i == 0   ? " (USB A, pulser)"
                : i == 1 ? " (USB B, receiver)"
                         : "")
            << "\n";
    if (p.opened)
        out << "Opened USB A and USB B.\n";
    if (p.pulserReply) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f", p.roundTripMs);
        out << "Pulser: \"" << *p.pulserReply << "\" after " << ms << " ms\n";
    }
    if (p.readRateMBs) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.2f", *p.readRateMBs);
        out << "Receiver: " << p.bytesRead << " bytes at " << rate << " MB/s\n";
    }
    for (const auto& problem : p.problems)
        out << "Problem: " << problem << "\n";
    if (p.problems.empty())
        out << "The board answers on both channels.\n";
}

// Writes the same keys in the same order whatever happened, with null where a step gave no value,
// so a reader need not test whether a key is there.
void printJson(const Probe& p, std::ostream& out) {
    nlohmann::ordered_json j;
    j["chips"] = nlohmann::ordered_json::array();
    for (const auto& chip : p.survey.chips)
        j["chips"].push_back({{"product", chip.product},
                              {"readable", chip.readable},
                              {"description", chip.productString},
                              {"error", chip.error}});
    j["channels"] = p.channels;
    j["opened"] = p.opened;
    j["openErrors"] = p.openErrors;
    // The value is wrapped in a JSON object type so that both branches of the choice convert to
    // one type; nullptr becomes null.
    j["pulserReply"] = p.pulserReply ? nlohmann::ordered_json(*p.pulserReply) : nullptr;
    // Depends on the reply rather than on the time itself, which is also set when the wait ran
    // out.
    j["roundTripMs"] = p.pulserReply ? nlohmann::ordered_json(p.roundTripMs) : nullptr;
    j["bytesRead"] = p.bytesRead;
    j["readRateMBs"] = p.readRateMBs ? nlohmann::ordered_json(*p.readRateMBs) : nullptr;
    j["problems"] = p.problems;
    out << j.dump(2) << "\n";
}

} // namespace

// Problems are part of the report on `out`, in both formats, so the error stream goes unused.
int runProbe(const ProbeCommandOptions& options, std::ostream& out, std::ostream&) {
    const Probe p = probe(options);
    if (options.json)
        printJson(p, out);
    else
        printText(p, out);
    return p.problems.empty() ? 0 : 1;
}

// The shared options outlive this function because the callback holds a copy of the pointer;
// `status` is borrowed and must still exist when the command line is parsed.
void addProbeCommand(CLI::App& app, int& status) {
    auto options = std::make_shared<ProbeCommandOptions>();
    CLI::App* cmd = app.add_subcommand(
        "probe",
        "Bring up a real board: list the FTDI chips and channels, open the pair, time the "
        "pulser's answer to \"V\" and the receiver's read rate, and say what is missing (no "
        "device, no permission, one channel only, channels of different chips, a busy channel). "
        "Exit status 0 when both channels answered, 1 otherwise");
    cmd->add_flag("--json", options->json,
                  "print one JSON object: chips, channels, opened, openErrors, pulserReply, "
                  "roundTripMs, bytesRead, readRateMBs, problems");
    // The check refuses 0 and negative counts during parsing, before the board is touched. The
    // upper end, 1000 blocks, means 8192000 bytes.
    cmd->add_option("--blocks", options->blocks,
                    "receiver blocks of 1024 points to time the read rate over (default 8)")
        ->check(CLI::Range(1, 1000));
    cmd->callback([options, &status] { status = runProbe(*options, std::cout, std::cerr); });
}

} // namespace znmr::cli

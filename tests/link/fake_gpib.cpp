// A stand-in for linux-gpib's libgpib, built as a shared library for the tests of the dlopen
// path. It exports the entry points the program calls with linux-gpib's signatures, records
// every call, and answers as the test sets it up through the fake_gpib_* functions (found by
// the test with dlsym on the same library). Built a second time without ibrd, to stand for a
// library that lacks an entry point.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x0100;
constexpr int descriptor = 7;

struct State {
    std::string calls; // one call a line
    std::string reply;
    bool failOpen = false;
    bool failWrites = false;
    int sta = 0;
    int cnt = 0;
};

State& state() {
    static State s;
    return s;
}

} // namespace

extern "C" {

int ibdev(int board, int pad, int sad, int timo, int sendEoi, int eos) {
    char text[96];
    std::snprintf(text, sizeof text, "ibdev(%d,%d,%d,%d,%d,%d)\n", board, pad, sad, timo, sendEoi,
                  eos);
    State& s = state();
    s.calls += text;
    s.sta = s.failOpen ? ERR : CMPL;
    s.cnt = 0;
    return s.failOpen ? -1 : descriptor;
}

// The bytes are recorded as hexadecimal, so control characters show.
int ibwrt(int ud, const void* data, long count) {
    State& s = state();
    std::string bytes;
    for (long i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(data)[i]);
        bytes += hex;
    }
    s.calls += "ibwrt(" + std::to_string(ud) + "," + bytes + "," + std::to_string(count) + ")\n";
    s.sta = s.failWrites ? ERR : CMPL;
    s.cnt = s.failWrites ? 0 : static_cast<int>(count);
    return s.sta;
}

#ifndef FAKE_GPIB_WITHOUT_IBRD
int ibrd(int ud, void* data, long count) {
    State& s = state();
    s.calls += "ibrd(" + std::to_string(ud) + "," + std::to_string(count) + ")\n";
    if (s.reply.empty()) {
        s.sta = ERR | TIMO;
        s.cnt = 0;
        return s.sta;
    }
    const long n = std::min(count, static_cast<long>(s.reply.size()));
    std::memcpy(data, s.reply.data(), static_cast<std::size_t>(n));
    s.sta = CMPL | END;
    s.cnt = static_cast<int>(n);
    return s.sta;
}
#endif

int ibonl(int ud, int online) {
    state().calls += "ibonl(" + std::to_string(ud) + "," + std::to_string(online) + ")\n";
    state().sta = CMPL;
    return state().sta;
}

int ThreadIbsta() {
    return state().sta;
}

int ThreadIbcnt() {
    return state().cnt;
}

// The test's side.
const char* fake_gpib_calls() {
    return state().calls.c_str();
}

void fake_gpib_reset() {
    state() = State{};
}

void fake_gpib_set_reply(const char* reply) {
    state().reply = reply;
}

void fake_gpib_fail_open(int fail) {
    state().failOpen = fail != 0;
}

void fake_gpib_fail_writes(int fail) {
    state().failWrites = fail != 0;
}

} // extern "C"

// The thread count: how a value is read, which of option, variable and setting decides, and the
// default taken from the affinity mask, checked against the kernel's own account of the mask
// in /proc/thread-self/status.
#include "common/thread_count.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace znmr {
namespace {

// Checks how a thread count is read, which source decides it and what is used when there is none.
// Refusals are compared as whole texts, including the name of the source at fault. The mask tests
// set the affinity count against a second reading of the same mask from /proc. Mask and
// environment variable belong to the running thread and process, so two small guard classes change
// them for a scope and put them back at its end; without that, one case would leak into the next.
std::string refusal(const std::string& name, const std::string& value) {
    return name + ": \"" + value + "\" is not a number of threads (a whole number from 1 to 4096)";
}

TEST(ThreadCount, ValuesAreWholeNumbersFromOneTo4096) {
    struct Case {
        std::string value;
        std::optional<unsigned> count; // nothing: refused
    };
    // Leading zeros are allowed and do not mean octal, so 007 is 7. 4294967297 is 2^32 + 1, which
    // would pass as 1 if it were cut to 32 bits; the last value does not fit in 64 bits either.
    const std::vector<Case> cases = {
        {"1", 1},
        {"16", 16},
        {"4096", 4096},
        {"007", 7},
        {"0", {}},
        {"4097", {}},
        {"-2", {}},
        {"+2", {}},
        {"", {}},
        {" 2", {}},
        {"2 ", {}},
        {"2.0", {}},
        {"1e3", {}},
        {"0x10", {}},
        {"two", {}},
        {"4294967297", {}},
        {"99999999999999999999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.value + "\"");
        if (c.count) {
            EXPECT_EQ(parseThreadCount("--threads", c.value), *c.count);
            continue;
        }
        try {
            parseThreadCount("--threads", c.value);
            // Reached when nothing was thrown. ADD_FAILURE records the failure without throwing,
            // so the handler below does not hide it.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), refusal("--threads", c.value));
        }
    }
}

// The CPUs of the calling thread's mask as the kernel lists them ("0-3,8,10-11").
unsigned cpusAllowedByTheKernel() {
    // thread-self and not self: the affinity mask belongs to a thread, and self would show the
    // main thread's.
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match at the start of the line alone, which
        // makes this a test for a prefix.
        if (line.rfind("Cpus_allowed_list:", 0) != 0)
            continue;
        unsigned count = 0;
        // The blank after the colon stays in the text; stoul skips it before the first number.
        std::string list = line.substr(line.find(':') + 1);
        std::size_t at = 0;
        while (at < list.size()) {
            // After the last range find gives npos, and the minimum turns that into the end of the
            // list.
            const std::size_t end = std::min(list.find(',', at), list.size());
            const std::string range = list.substr(at, end - at);
            // Without a dash this is npos, so the substr below takes the whole text and the range
            // is a single CPU.
            const std::size_t dash = range.find('-');
            const unsigned first = static_cast<unsigned>(std::stoul(range.substr(0, dash)));
            const unsigned last = dash == std::string::npos
                                      ? first
                                      : static_cast<unsigned>(std::stoul(range.substr(dash + 1)));
            // Both ends count: "0-3,8,10-11" gives 4 + 1 + 2 = 7.
            count += last - first + 1;
            at = end + 1;
        }
        return count;
    }
    // Zero means that no such line was found. The mask test asserts a count above zero before it
    // relies on it.
    return 0;
}

// Puts the calling thread on the first `n` CPUs of its mask, and back when it goes.
class NarrowedMask {
public:
    explicit NarrowedMask(int n) {
        CPU_ZERO(&saved_);
        // A mask of fewer than n CPUs is refused here, before anything is changed.
        ok_ = sched_getaffinity(0, sizeof saved_, &saved_) == 0 && CPU_COUNT(&saved_) >= n;
        if (!ok_)
            return;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        // Takes the lowest n CPUs that are set, which need not start at 0: from 2, 5 and 7 with n
        // = 2 it takes 2 and 5.
        for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < n; ++c)
            if (CPU_ISSET(c, &saved_)) {
                CPU_SET(c, &narrow);
                ++taken;
            }
        // From here on ok_ says that the narrow mask is in force, which is also what the
        // destructor goes by.
        ok_ = sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~NarrowedMask() {
        if (ok_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    bool ok() const { return ok_; }

private:
    cpu_set_t saved_;
    bool ok_ = false;
};

TEST(ThreadCount, TheDefaultIsTheAffinityMask) {
    const unsigned whole = cpusAllowedByTheKernel();
    ASSERT_GT(whole, 0u);
    EXPECT_EQ(affinityCpuCount(), whole);
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const NarrowedMask mask(n);
        if (!mask.ok())
            continue; // fewer CPUs than that here
        EXPECT_EQ(cpusAllowedByTheKernel(), static_cast<unsigned>(n));
        EXPECT_EQ(affinityCpuCount(), static_cast<unsigned>(n));
    }
    // The guard in the loop ended with each round, so the whole mask must be back.
    EXPECT_EQ(affinityCpuCount(), whole);
}

// ZNMR_THREADS set for the test, and put back as it was.
class Variable {
public:
    explicit Variable(const std::optional<std::string>& value) {
        // Copied into a string, because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv(threadsVariable))
            saved_ = old;
        // No value and an empty value are kept apart: the first removes the variable, the second
        // sets it to "".
        if (value)
            setenv(threadsVariable, value->c_str(), 1);
        else
            unsetenv(threadsVariable);
    }
    ~Variable() {
        if (saved_)
            setenv(threadsVariable, saved_->c_str(), 1);
        else
            unsetenv(threadsVariable);
    }

private:
    std::optional<std::string> saved_;
};

TEST(ThreadCount, OptionThenVariableThenSettingThenMask) {
    // Read once as the expected count for the case with no source at all, since it depends on the
    // machine.
    const unsigned mask = affinityCpuCount();
    const ThreadCountSource setting{"nmr.ini [Processing] Threads", "5"};
    const ThreadCountSource badSetting{"nmr.ini [Processing] Threads", "many"};
    struct Case {
        const char* what;
        std::optional<std::string> option;
        std::optional<std::string> variable;
        std::optional<ThreadCountSource> setting;
        unsigned count;    // when accepted
        std::string error; // when refused
    };
    // In the cases with two or more sources their values differ, so the count or the name in the
    // error shows which one decided. A bad value in the deciding source is an error; the next
    // source does not step in.
    const std::vector<Case> cases = {
        {"nothing given", {}, {}, {}, mask, ""},
        {"the option", "3", "7", setting, 3, ""},
        {"the variable", {}, "7", setting, 7, ""},
        {"the setting", {}, {}, setting, 5, ""},
        {"an empty variable is none", {}, "", setting, 5, ""},
        {"a good option hides a bad variable", "2", "x", {}, 2, ""},
        {"a good variable hides a bad setting", {}, "4", badSetting, 4, ""},
        {"a bad option", "0", "7", {}, 0, refusal("--threads", "0")},
        {"a bad variable", {}, "-1", setting, 0, refusal("ZNMR_THREADS", "-1")},
        {"a bad setting", {}, {}, badSetting, 0, refusal("nmr.ini [Processing] Threads", "many")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one round of the loop, so the next case starts from the environment as it was.
        const Variable variable(c.variable);
        std::optional<ThreadCountSource> option;
        if (c.option)
            option = ThreadCountSource{"--threads", *c.option};
        // An empty error text marks a case that must be accepted; count is not looked at in the
        // others.
        if (c.error.empty()) {
            EXPECT_EQ(decideThreadCount(option, c.setting), c.count);
            continue;
        }
        try {
            decideThreadCount(option, c.setting);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

} // namespace
} // namespace znmr
